/*
 * Holds all input state in one global record. Event callbacks copy each payload into an arena and
 * queue it; input_update then applies the queued keys, buttons and axes, letting each key or
 * button change at most once per frame and pushing later changes back for following frames. Typed
 * text and key-press marks share one byte queue, which becomes a zero-terminated buffer that the
 * text_* readers walk with a shared cursor. When every queue is empty the arena is reset;
 * otherwise, once it grows too large, the waiting payloads are compacted into the spare arena and
 * the two arenas swap.
 */
#include <cmath>
#include <cstring>

#include "base/arena.h"
#include "base/array.h"
#include "base/event_bus.h"
#include "base/queue.h"
#include "base/utf8.h"
#include "input/input.h"
#include "platform/clipboard.h"
#include "platform/keymap.h"

enum : int { STATE_UP = 0, STATE_HELD = 1, STATE_PRESSED = 2, STATE_RELEASED = 3 };
// In the text buffer, a key press or auto-repeat is one of these bytes followed by its code.
enum : uint8_t { TYPED_MARK_PRESS = 0xFE, TYPED_MARK_REPEAT = 0xFF };

// State plus the frame of its last change. A query treats pressed and released as current only
// when the stamp equals the present frame.
struct Stamped {
  uint8_t state;
  uint32_t stamp;
};

struct AxisState {
  float value;
  uint32_t stamp;
};

struct InputState {
  bool started;
  uint32_t frame;
  Stamped keys[INPUT_KEY_COUNT];
  // The frame of each key's latest auto-repeat, which key_pressed_or_repeated compares with the
  // current frame.
  uint32_t repeat_stamps[INPUT_KEY_COUNT];
  Stamped buttons[INPUT_BUTTON_COUNT];
  AxisState axes[INPUT_AXIS_COUNT];
  Queue* axis_queue;
  Queue* button_queue;
  Queue* key_queue;
  Queue* text_queue;
  Arena* arena;
  Arena* spare;            // compaction target while events keep waiting
  uint32_t wheel_waiting;  // wheel events in the axis queue
  Array* text;             // last frame's bytes, zero-terminated
  // Byte offset of the shared read cursor into text, reset to 0 each frame by update_text.
  uint32_t text_read;
};

static InputState g_input;
// Never null: setting a null paste restores the clipboard paste.
static void (*g_paste)(void) = clipboard_paste;

void input_set_paste(void (*paste)(void)) { g_paste = paste ? paste : clipboard_paste; }

void input_start(void) {
  if (g_input.started) return;
  g_input = InputState{};
  g_input.started = true;
  // Starts at 1 while every stamp starts at 0, so untouched keys never read as changed in the
  // current frame.
  g_input.frame = 1;
  g_input.axis_queue = queue_create();
  g_input.button_queue = queue_create();
  g_input.key_queue = queue_create();
  g_input.text_queue = queue_create();
  g_input.arena = arena_create(1024);
  g_input.spare = arena_create(1024);
  // The buffer holds only a terminator until the first update, so the text readers report nothing.
  g_input.text = array_create(1, 64, nullptr);
  const char zero = 0;
  array_push(g_input.text, &zero);
  event_subscribe(input_on_event);
}

void input_stop(void) {
  if (!g_input.started) return;
  event_unsubscribe(input_on_event);
  queue_destroy(g_input.axis_queue, nullptr);
  queue_destroy(g_input.button_queue, nullptr);
  queue_destroy(g_input.key_queue, nullptr);
  queue_destroy(g_input.text_queue, nullptr);
  arena_destroy(g_input.arena);
  arena_destroy(g_input.spare);
  array_destroy(g_input.text, nullptr);
  g_input = InputState{};
}

// The event's data belongs to the sender, so the payload is copied into the arena and lives until
// that arena is reset.
static void queue_copy(Queue* queue, const void* data, size_t size) {
  void* copy = arena_alloc(g_input.arena, size);
  memcpy(copy, data, size);
  queue_push(queue, copy);
}

void input_on_event(uint32_t event, const void* data) {
  if (!g_input.started) return;
  // On deactivate, everything held is dropped, so no key stays down across a focus loss.
  if (event == EVENT_DEACTIVATE) {
    input_reset();
    return;
  }
  if (!data) return;
  switch (event) {
    case EVENT_AXIS:
      if (((const EventAxis*)data)->axis == 0) {
        // A burst of notches would otherwise scroll for many frames after the wheel stopped.
        if (g_input.wheel_waiting >= INPUT_WHEEL_WAITING_MAX) return;
        g_input.wheel_waiting++;
      }
      queue_copy(g_input.axis_queue, data, sizeof(EventAxis));
      break;
    case EVENT_MOUSE_BUTTON:
      if (queue_count(g_input.button_queue) >= INPUT_QUEUE_MAX) return;
      queue_copy(g_input.button_queue, data, sizeof(EventButton));
      break;
    case EVENT_KEY: {
      const EventKey* key = (const EventKey*)data;
      // A text field takes its editing keys from the typed stream, in their place among the
      // characters: the key states below lag behind when keys change faster than frames.
      if ((key->action == ACTION_PRESSED || key->action == ACTION_REPEAT) && key->key != 0 &&
          key->key < INPUT_KEY_COUNT) {
        const uint8_t mark[2] = {key->action == ACTION_PRESSED ? TYPED_MARK_PRESS : TYPED_MARK_REPEAT,
                                 (uint8_t)key->key};
        queue_copy(g_input.text_queue, &mark[0], 1);
        queue_copy(g_input.text_queue, &mark[1], 1);
      }
      // Changes that come faster than one per frame wait; past this many the newest go.
      if (queue_count(g_input.key_queue) >= INPUT_QUEUE_MAX) return;
      queue_copy(g_input.key_queue, data, sizeof(EventKey));
      break;
    }
    case EVENT_TEXT: {
      // Never part of UTF-8, so they are free to mark keys; as text they would be skipped.
      const uint8_t byte = *(const uint8_t*)data;
      if (byte == TYPED_MARK_PRESS || byte == TYPED_MARK_REPEAT) return;
      queue_copy(g_input.text_queue, data, 1);
      break;
    }
    default:
      break;
  }
}

// The arena is reset only after all queues are drained, since they point into it. Last frame's
// text buffer and read cursor are left as they are.
void input_reset(void) {
  if (!g_input.started) return;
  for (Stamped& k : g_input.keys) k.state = STATE_UP;
  for (Stamped& b : g_input.buttons) b.state = STATE_UP;
  for (AxisState& a : g_input.axes) a.value = 0.0f;
  memset(g_input.repeat_stamps, 0, sizeof g_input.repeat_stamps);
  queue_drain(g_input.axis_queue, nullptr);
  queue_drain(g_input.button_queue, nullptr);
  queue_drain(g_input.key_queue, nullptr);
  queue_drain(g_input.text_queue, nullptr);
  g_input.wheel_waiting = 0;
  arena_reset(g_input.arena);
}

// Pressed only from up or released, held only from pressed, released only from held: a
// state is never skipped, so each one is seen for a whole frame.
static void apply_transition(Stamped* s, uint32_t action, uint32_t frame) {
  // An action that fits none of these, such as a release while the state is still pressed, is
  // consumed without a change, and it leaves the stamp alone, so a later event for the same key
  // can still apply in this frame.
  uint8_t next;
  if (action == ACTION_PRESSED && (s->state == STATE_UP || s->state == STATE_RELEASED))
    next = STATE_PRESSED;
  else if (action == ACTION_HELD && s->state == STATE_PRESSED)
    next = STATE_HELD;
  else if (action == ACTION_RELEASED && s->state == STATE_HELD)
    next = STATE_RELEASED;
  else
    return;
  s->state = next;
  s->stamp = frame;
}

static void update_keys(uint32_t frame) {
  // The count is taken before the loop, so events pushed back are not seen again this frame.
  // Example: a press then a release queued together apply the press now, and the release is
  // considered on the next update.
  for (uint32_t n = queue_count(g_input.key_queue); n > 0; n--) {
    EventKey* e = (EventKey*)queue_pop(g_input.key_queue);
    if (e->key >= INPUT_KEY_COUNT) continue;
    Stamped* k = &g_input.keys[e->key];
    // This key has already changed this frame: the event goes to the back of the queue.
    if (k->stamp == frame) {
      queue_push(g_input.key_queue, e);
      continue;
    }
    // A repeat does not move the stamp, although it waits behind a change made in the same frame.
    if (e->action == ACTION_REPEAT)
      g_input.repeat_stamps[e->key] = frame;
    else
      apply_transition(k, e->action, frame);
  }
}

static void update_buttons(uint32_t frame) {
  for (uint32_t n = queue_count(g_input.button_queue); n > 0; n--) {
    EventButton* e = (EventButton*)queue_pop(g_input.button_queue);
    if (e->button >= INPUT_BUTTON_COUNT) continue;
    Stamped* b = &g_input.buttons[e->button];
    if (b->stamp == frame) {
      queue_push(g_input.button_queue, e);
      continue;
    }
    apply_transition(b, e->action, frame);
  }
}

static void update_axes(uint32_t frame) {
  for (uint32_t n = queue_count(g_input.axis_queue); n > 0; n--) {
    EventAxis* e = (EventAxis*)queue_pop(g_input.axis_queue);
    if (e->axis >= INPUT_AXIS_COUNT) continue;
    AxisState* a = &g_input.axes[e->axis];
    // A non-finite value counts as 0.
    float value = std::isfinite(e->value) ? e->value : 0.0f;
    if (e->axis == 0) {
      if (a->stamp == frame) {
        queue_push(g_input.axis_queue, e);
        continue;
      }
      // Only wheel events were counted on arrival, so only applied wheel events uncount. A wheel
      // event pushed back stays counted.
      g_input.wheel_waiting--;
      // Only the sign is kept. Example: three notches arriving together read +1 on three frames in
      // a row.
      a->value = value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f;
      a->stamp = frame;
    } else if (a->stamp == frame) {
      a->value += value;
    } else {
      a->value = value;
      a->stamp = frame;
    }
  }
}

// Copies every waiting byte out of the arena into the buffer; this must happen before the arena is
// reset in input_update.
static void update_text(void) {
  array_clear(g_input.text, nullptr);
  while (char* byte = (char*)queue_pop(g_input.text_queue)) array_push(g_input.text, byte);
  const char zero = 0;
  array_push(g_input.text, &zero);
  g_input.text_read = 0;
}

// Moves the waiting payloads into the spare arena and resets the old one.
static void compact_queue(Queue* queue, size_t size) {
  for (uint32_t n = queue_count(queue); n > 0; n--) {
    void* copy = arena_alloc(g_input.spare, size);
    memcpy(copy, queue_pop(queue), size);
    queue_push(queue, copy);
  }
}

enum : size_t { INPUT_COMPACT_AFTER = 4096 };

void input_update(void) {
  if (!g_input.started) return;
  uint32_t frame = ++g_input.frame;
  update_keys(frame);
  update_buttons(frame);
  update_axes(frame);
  // Ctrl counts when it is held, or pressed in this very frame; a press from an earlier frame that
  // was never followed by a held change does not count.
  Stamped ctrl = g_input.keys[KEY_CTRL];
  if (key_pressed(key_letter('V')) &&
      (ctrl.state == STATE_HELD || (ctrl.state == STATE_PRESSED && ctrl.stamp == frame)))
    g_paste();
  // The paste runs before the text is gathered, so any text events it raises during the call join
  // this frame's text.
  update_text();
  if (queue_count(g_input.axis_queue) == 0 && queue_count(g_input.button_queue) == 0 &&
      queue_count(g_input.key_queue) == 0 && queue_count(g_input.text_queue) == 0) {
    // Nothing waits, so no queue points into the arena and it can be reset whole.
    arena_reset(g_input.arena);
  } else if (arena_reserved(g_input.arena) > INPUT_COMPACT_AFTER) {
    // Events that keep arriving for keys that change every frame would keep the queues from
    // ever emptying, and the arena would grow without end.
    compact_queue(g_input.axis_queue, sizeof(EventAxis));
    compact_queue(g_input.button_queue, sizeof(EventButton));
    compact_queue(g_input.key_queue, sizeof(EventKey));
    compact_queue(g_input.text_queue, 1);
    // The old arena is reset only after every payload has been copied out of it, and it then
    // becomes the spare for the next compaction.
    Arena* old = g_input.arena;
    arena_reset(old);
    g_input.arena = g_input.spare;
    g_input.spare = old;
  }
}

uint32_t input_frame_number(void) { return g_input.frame; }

// Before input_start, started is false, so every query answers 0.
static int current(const Stamped* s, int state) {
  return g_input.started && s->state == state && s->stamp == g_input.frame;
}
// A pressed state stamped in an earlier frame does not read as down; only held, or pressed this
// frame, does.
static int down(const Stamped* s) {
  return g_input.started && (s->state == STATE_HELD || current(s, STATE_PRESSED));
}

int key_down(uint32_t code) { return code < INPUT_KEY_COUNT && down(&g_input.keys[code]); }
int key_pressed(uint32_t code) {
  return code < INPUT_KEY_COUNT && current(&g_input.keys[code], STATE_PRESSED);
}
int key_released(uint32_t code) {
  return code < INPUT_KEY_COUNT && current(&g_input.keys[code], STATE_RELEASED);
}
// True on the frame of a press, and on any frame in which an auto-repeat was applied.
int key_pressed_or_repeated(uint32_t code) {
  return key_pressed(code) ||
         (code < INPUT_KEY_COUNT && g_input.started && g_input.repeat_stamps[code] == g_input.frame);
}
int key_state(uint32_t code) { return code < INPUT_KEY_COUNT ? g_input.keys[code].state : 0; }

int button_down(uint32_t b) { return b < INPUT_BUTTON_COUNT && down(&g_input.buttons[b]); }
int button_pressed(uint32_t b) {
  return b < INPUT_BUTTON_COUNT && current(&g_input.buttons[b], STATE_PRESSED);
}
int button_released(uint32_t b) {
  return b < INPUT_BUTTON_COUNT && current(&g_input.buttons[b], STATE_RELEASED);
}
int button_state(uint32_t b) { return b < INPUT_BUTTON_COUNT ? g_input.buttons[b].state : 0; }
// Sets the state to up without touching the stamp, so neither pressed nor down reads true again
// this frame.
void button_clear(uint32_t b) {
  if (b < INPUT_BUTTON_COUNT) g_input.buttons[b].state = STATE_UP;
}

float axis_value(uint32_t axis) {
  if (axis >= INPUT_AXIS_COUNT || !g_input.started) return 0.0f;
  return g_input.axes[axis].stamp == g_input.frame ? g_input.axes[axis].value : 0.0f;
}

// Each call advances the shared cursor past exactly one entry: a mark and its code, or one decoded
// code point together with any undecodable bytes before it.
int32_t text_next_typed(uint32_t* value) {
  if (value) *value = 0;
  if (!g_input.started) return INPUT_TYPED_NONE;
  const char* start = (const char*)array_at(g_input.text, 0);
  const char* cursor = start + g_input.text_read;
  int32_t kind = INPUT_TYPED_NONE;
  uint32_t v = 0;
  for (;;) {
    const uint8_t lead = (uint8_t)*cursor;
    if (lead == TYPED_MARK_PRESS || lead == TYPED_MARK_REPEAT) {
      // The code byte was queued with its mark, so it is there (and never the terminator:
      // codes start at 1).
      kind = lead == TYPED_MARK_PRESS ? INPUT_TYPED_PRESS : INPUT_TYPED_REPEAT;
      v = (uint8_t)cursor[1];
      cursor += 2;
      break;
    }
    // A byte that does not decode reads as U+FFFD and is skipped, so the text after it arrives.
    v = utf8_decode_lenient(&cursor);
    // Undecodable bytes are passed by within the same call, so the caller only sees the next real
    // entry.
    if (v == 0xFFFD) continue;
    kind = v ? INPUT_TYPED_CHAR : INPUT_TYPED_NONE;
    break;
  }
  // Reaching the terminator yields INPUT_TYPED_NONE with v 0.
  g_input.text_read = (uint32_t)(cursor - start);
  if (value) *value = v;
  return kind;
}

// The cursor is restored whether or not a press was found, so nothing is consumed.
int32_t text_typed_press_ahead(uint32_t key) {
  const uint32_t read = g_input.text_read;
  const int32_t found = text_typed_skip_press(key);
  g_input.text_read = read;
  return found;
}

// On failure the cursor goes back to where it was; on success it is left just past the matched
// press.
int32_t text_typed_skip_press(uint32_t key) {
  const uint32_t read = g_input.text_read;
  uint32_t v;
  for (int32_t kind; (kind = text_next_typed(&v)) != INPUT_TYPED_NONE;)
    if (kind == INPUT_TYPED_PRESS && v == key && key != 0) return 1;
  g_input.text_read = read;
  return 0;
}

// Stops at the first press that matches any of the keys. Example: with a, Enter and Tab ahead,
// keys {Tab, Enter} give Enter. The cursor is always restored.
uint32_t text_typed_first_press(const uint32_t* keys, uint32_t count) {
  const uint32_t read = g_input.text_read;
  uint32_t first = 0, v;
  for (int32_t kind; !first && (kind = text_next_typed(&v)) != INPUT_TYPED_NONE;) {
    if (kind != INPUT_TYPED_PRESS) continue;
    for (uint32_t i = 0; i < count; i++)
      if (keys[i] == v && v != 0) first = v;
  }
  g_input.text_read = read;
  return first;
}

// Key marks met on the way are consumed, so a later text_next_typed no longer sees them.
uint32_t text_next_char(void) {
  uint32_t c;
  for (;;) {
    int32_t kind = text_next_typed(&c);
    if (kind == INPUT_TYPED_NONE) return 0;
    if (kind == INPUT_TYPED_CHAR) return c;
  }
}

// After input_stop the arena pointer is null, and this reports 0.
uint64_t input_arena_reserved(void) { return g_input.arena ? arena_reserved(g_input.arena) : 0; }
