#include "base/event_bus.h"

#include <cstring>

#include "base/arena.h"
#include "base/array.h"
#include "base/mem.h"
#include "base/mem_short.h"
#include "base/thread.h"

struct Event {
  uint32_t number;
  void* data;
  EventRelease release;
};

// Events in posting order, held by value so a post is one store under the lock.
struct EventList {
  Event* items;
  uint32_t count;
  uint32_t capacity;
};

static Lock* g_queue_lock;
static Lock* g_subscriber_lock;
// Of EventHandler: the subscribers in order, then always one null entry. The dispatcher walks
// the live list by index up to the null, so a handler that subscribes or unsubscribes moves
// the walk on from the same index in the changed list at no cost to the walks that change
// nothing.
static Array* g_subscribers;
// Producers append to the posted list under the queue lock; the dispatcher swaps it with
// the (empty) delivering list in one step and then works through its batch without the
// lock. Only the main thread touches the delivering list.
static EventList g_posted;
static EventList g_delivering;
static uint32_t g_delivered;  // events of the batch already delivered
static Arena* g_arena;        // copied payloads
static bool g_started;
static bool g_dispatching;

static void event_list_push(EventList* list, Event e) {
  if (list->count == list->capacity) {
    list->capacity = list->capacity ? list->capacity * 2 : 64;
    list->items = (Event*)mem_realloc(list->items, (size_t)list->capacity * sizeof(Event));
  }
  list->items[list->count++] = e;
}

static void event_list_release(EventList* list, uint32_t from) {
  for (uint32_t i = from; i < list->count; i++)
    if (list->items[i].release) list->items[i].release(list->items[i].data);
  mem_free(list->items);
  *list = {};
}

void event_bus_start(void) {
  g_queue_lock = lock_create();
  g_subscriber_lock = lock_create();
  g_subscribers = array_create(sizeof(EventHandler), 8, compare_pointer);
  const EventHandler end = nullptr;
  array_push(g_subscribers, &end);
  g_posted = {};
  g_delivering = {};
  g_delivered = 0;
  g_arena = arena_create(1024);
  g_started = true;
  g_dispatching = false;
}

void event_bus_stop(void) {
  g_started = false;
  lock_destroy(g_queue_lock);
  lock_destroy(g_subscriber_lock);
  g_queue_lock = g_subscriber_lock = nullptr;
  array_destroy(g_subscribers, nullptr);
  g_subscribers = nullptr;
  event_list_release(&g_delivering, g_delivered);
  event_list_release(&g_posted, 0);
  g_delivered = 0;
  arena_destroy(g_arena);
  g_arena = nullptr;
}

void event_subscribe(EventHandler handler) {
  if (!handler || !g_subscribers) return;
  lock_enter(g_subscriber_lock);
  // The handler takes the null's place and a new null follows it.
  ((EventHandler*)g_subscribers->data)[g_subscribers->count - 1] = handler;
  const EventHandler end = nullptr;
  array_push(g_subscribers, &end);
  lock_leave(g_subscriber_lock);
}

void event_unsubscribe(EventHandler handler) {
  if (!handler || !g_subscribers) return;
  lock_enter(g_subscriber_lock);
  array_remove_match(g_subscribers, &handler, nullptr);  // keeps the order, the null last
  lock_leave(g_subscriber_lock);
}

void event_post(uint32_t event, void* data, EventRelease release) {
  if (!g_started) return;
  lock_enter(g_queue_lock);
  event_list_push(&g_posted, {event, data, release});
  lock_leave(g_queue_lock);
}

// The rest of a post once the lock is held: for the cases the fast path below leaves out.
[[gnu::noinline]] static void event_post_copy_held(uint32_t event, const void* bytes, size_t length) {
  void* copy = nullptr;
  if (length) {
    copy = arena_alloc_inline(g_arena, length);
    mem_copy_short((uint8_t*)copy, (const uint8_t*)bytes, length);
  }
  event_list_push(&g_posted, {event, copy, nullptr});
  lock_leave(g_queue_lock);
}

[[gnu::noinline]] static void event_post_copy_waiting(uint32_t event, const void* bytes, size_t length) {
  lock_enter(g_queue_lock);
  event_post_copy_held(event, bytes, length);
}

// Input posts several events a frame: the common case (a free lock, room in the list and in
// the arena's block, a short payload) calls nothing but the wake a waiting thread may need,
// so it saves no registers; anything else ends in one of the two functions above.
void event_post_copy(uint32_t event, const void* bytes, size_t length) {
  Lock* lock = g_queue_lock;
  if (!g_started) return;
  if (!lock_try_enter(lock)) return event_post_copy_waiting(event, bytes, length);
  EventList* list = &g_posted;
  void* copy = nullptr;
  if (list->count == list->capacity || length >= MEM_SHORT_LIMIT ||
      (length && !(copy = arena_alloc_in_block(g_arena, length))))
    return event_post_copy_held(event, bytes, length);
  if (length) mem_copy_short((uint8_t*)copy, (const uint8_t*)bytes, length);
  list->items[list->count++] = {event, copy, nullptr};
  if (lock_leave_unwoken(lock)) lock_wake(lock);
}

// Calls every subscriber with the event. Only the main thread changes the list and only the
// main thread dispatches, so the list is read without the lock; a handler that changes it
// makes the walk go on from the same index in the changed list.
static void event_deliver(uint32_t event, const void* data) {
  for (size_t i = 0; EventHandler handler = ((const EventHandler*)g_subscribers->data)[i]; i++)
    handler(event, data);
}

void event_dispatch(void) {
  // A nested dispatch would reset the arena under the outer handler's payload.
  if (!g_started || g_dispatching) return;
  g_dispatching = true;
  for (;;) {
    lock_enter(g_queue_lock);
    EventList batch = g_posted;
    g_posted = g_delivering;  // empty, keeps its storage
    lock_leave(g_queue_lock);
    g_delivering = batch;
    g_delivered = 0;
    if (batch.count == 0) break;
    // Events posted meanwhile go to the other list and make the next batch.
    while (g_delivered < g_delivering.count) {
      Event e = g_delivering.items[g_delivered++];
      event_deliver(e.number, e.data);
      if (e.release) {
        lock_enter(g_queue_lock);
        e.release(e.data);
        lock_leave(g_queue_lock);
      }
    }
    g_delivering.count = 0;
    g_delivered = 0;
  }
  lock_enter(g_queue_lock);
  if (g_posted.count == 0) arena_reset(g_arena);
  lock_leave(g_queue_lock);
  g_dispatching = false;
}

uint32_t event_pending(void) {
  if (!g_started) return 0;
  lock_enter(g_queue_lock);
  uint32_t n = g_posted.count;
  lock_leave(g_queue_lock);
  // The rest of the batch being delivered (main thread only, as the dispatcher).
  return n + (g_delivering.count - g_delivered);
}

size_t event_arena_reserved(void) {
  if (!g_arena) return 0;
  lock_enter(g_queue_lock);
  size_t n = arena_reserved(g_arena);
  lock_leave(g_queue_lock);
  return n;
}
