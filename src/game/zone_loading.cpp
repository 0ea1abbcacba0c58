/*
 * Loads zones. zone_machine turns each event (enter, change, background, frame, worker done or
 * failed, a held spawn, shutdown) into action bits, and run carries them out in a fixed order. A
 * worker thread builds a new entity world from request into work and reports progress under the
 * lock. The main thread then joins the worker, swaps the world in, tells the cell listeners each
 * phase, releases the asset pins and sends the zone-loaded message. A change first drops the old
 * world and builds a placeholder world while waiting. Every entry point does nothing until
 * zone_init has run.
 */
#include "game/zone_loading.h"

#include <cmath>
#include <cstdio>

#include "assets/cache.h"
#include "base/array.h"
#include "base/event_bus.h"
#include "base/thread.h"
#include "game/game_world.h"
#include "game/zone_cells.h"
#include "game/zone_loading_worker.h"
#include "game/zone_machine.h"
#include "game/zone_props.h"
#include "net/dispatch.h"
#include "net/net.h"
#include "net/payloads.h"
#include "settings/settings.h"

namespace {

// The worker (zone_loading_worker.cpp) touches only request (read), work and, under the
// lock, progress; the main thread reads work after the join.
struct Loader {
  Lock* lock;  // guards progress only
  ZoneProgress progress;
  WorkerThread* thread;
  ZoneRequest request;
  ZoneWork work;
  ZoneMachine machine;
  // Copied into the request by start_worker only while has_position is set.
  float position[3];  // of the pending zone-enter
  int32_t has_position;
  ZoneCellListener listeners[ZONE_CELL_LISTENERS_MAX];
  uint32_t listener_count;
  void (*sink)(const char* line);
  ZoneLoadReport report;
  // Set by zone_init; cleared with the whole Loader by zone_shutdown.
  int32_t started;
  uint32_t ready_sent;
  double polled_ms;  // waited in the placeholder's polls, for the report
};

Loader g;

void line(const char* text) {
  if (g.sink)
    g.sink(text);
  else
    printf("%s\n", text);
}

void notify(int32_t phase, const MapObject* map, EntityWorld* world) {
  // notify is also handed to the worker through links, so listeners run on whichever thread calls
  // it, in registration order.
  for (uint32_t i = 0; i < g.listener_count; i++) g.listeners[i](phase, map, world);
}

void worker_run(void) {
  const ZoneWorkerLinks links = {g.lock, &g.progress, notify};
  zone_worker_run(&g.request, &g.work, &links);
}

void unpin_all(void) {
  if (!g.work.pins) return;
  // Each pin from the last load is released once; the array is emptied but kept for the next load.
  for (uint32_t i = 0; i < g.work.pins->count; i++) {
    const ZoneAssetRef* ref = array_item<ZoneAssetRef>(g.work.pins, i);
    asset_unpin(ref->type, ref->id);
  }
  array_clear(g.work.pins, nullptr);
}

void start_worker(int32_t zone) {
  g.request = {zone, g.has_position, g.position[0], g.position[1], g.position[2], setting_clip_distance()};
  if (!g.work.pins) g.work.pins = array_create(sizeof(ZoneAssetRef), 64, nullptr);
  // The pins array survives the reset, and the load's time starts counting here.
  g.work = {nullptr, nullptr, g.work.pins, 0, 0, zone_now_ms(), 0};
  lock_enter(g.lock);
  g.progress = {0, 0, 0.0f, zone, 0, 0, 0};
  lock_leave(g.lock);
  g.thread = thread_start(worker_run, 0);
  if (!g.thread) {  // no thread: the load fails like a missing zone
    lock_enter(g.lock);
    g.progress.done = 1;
    g.progress.failed = 1;
    lock_leave(g.lock);
  }
}

// Joins the worker; answers its world (or null) and leaves the pins for the caller.
EntityWorld* join_worker(void) {
  if (g.thread) thread_stop(g.thread);
  g.thread = nullptr;
  EntityWorld* world = g.work.world;
  g.work.world = nullptr;
  return world;
}

void cancel_worker(void) {
  lock_enter(g.lock);
  // The flag is raised before the join so the worker can stop early; a world it already built is
  // destroyed.
  g.progress.cancel = 1;
  lock_leave(g.lock);
  EntityWorld* world = join_worker();
  if (world) world_destroy(world);
  unpin_all();
}

void swap_in(EntityWorld* world) {
  // The world goes in first, then listeners get the current phase and zone_cells adopts its
  // pending cells. The pins are released only after that.
  game_world_replace(world);
  notify(ZONE_PHASE_CURRENT, g.work.zone_map, world);
  unpin_all();
}

void report_loaded(int32_t zone) {
  // The milliseconds cover the worker's start to finish; polled_ms holds only the placeholder's
  // waits.
  g.report = {zone,
              g.work.cells,
              g.work.props,
              g.work.finished_ms - g.work.started_ms,
              zone_props_outside(game_world()),
              g.polled_ms};
  char text[160];
  snprintf(text, sizeof text, "zone %d loaded: %u cells, %u props, %.0f ms", zone, g.report.cells,
           g.report.props, g.report.milliseconds);
  line(text);
  if (g.report.outside) {
    snprintf(text, sizeof text, "zone %d: %u props outside the zone's bounds", zone, g.report.outside);
    line(text);
  }
}

void report_failed(int32_t zone) {
  int32_t payload = zone;
  event_post_copy(EVENT_ZONE_FAILED, &payload, sizeof payload);
  char text[96];
  snprintf(text, sizeof text, "zone %d could not be loaded", zone);
  line(text);
}

// The old world goes, the cache is emptied, and the placeholder is built while the main
// thread waits: it is small.
void drop_and_placeholder(void) {
  game_world_replace(nullptr);
  // With a null world, zone_cells resets its stream and pending cells on the begin phase. The
  // current phase that follows then finds no zone map and adopts nothing.
  notify(ZONE_PHASE_BEGIN, nullptr, nullptr);
  notify(ZONE_PHASE_CURRENT, nullptr, nullptr);
  // The purge returns holding the cache lock: nothing may come in between.
  asset_purge_begin();
  asset_purge_end();
  // The pending enter's position is held back from the placeholder's request and restored for the
  // load that follows.
  const int32_t has_position = g.has_position;
  g.has_position = 0;
  g.polled_ms = 0;
  start_worker(1);
  // Looked at every millisecond at most: the wait ends as soon as the worker returns, so a
  // placeholder built in a tenth of that is not charged a whole sleep.
  for (;;) {
    lock_enter(g.lock);
    int done = g.progress.done;
    lock_leave(g.lock);
    if (done) break;
    const double before = zone_now_ms();
    // Waits up to one millisecond, and the time actually waited is added to polled_ms.
    thread_wait(g.thread, 1);
    g.polled_ms += zone_now_ms() - before;
  }
  EntityWorld* world = join_worker();
  if (world) swap_in(world);
  unpin_all();
  g.has_position = has_position;
}

void send_zone_ready(int32_t zone) {
  int32_t value = net_zone_reply(zone);
  PayloadWriter w = {&value, [](MsgBuf* b, void* c) { payload_int(b, *(int32_t*)c); }};
  net_world_send_with(OUT_WORLD_ZONE_LOADED, &w);
  g.ready_sent++;
}

// The order matters. A cancel precedes the hold changes; held messages are discarded before
// holding resumes; the placeholder is built before the real worker starts; the ready message goes
// after the start. A swap ends by zeroing progress.
void run(uint32_t a) {
  const int32_t zone = g.machine.zone;
  if (a & ZONE_DO_CANCEL) cancel_worker();
  if (a & ZONE_DO_HOLD_OFF) net_set_hold(0, zone_hold_filter);
  if (a & ZONE_DO_DISCARD_HELD) net_discard_held();
  if (a & ZONE_DO_HOLD_ON) net_set_hold(1, zone_hold_filter);
  if (a & ZONE_DO_DROP_HELD_14) net_drop_held(MSG_ZONE_ENTER);
  if (a & ZONE_DO_PLACEHOLDER) drop_and_placeholder();
  if (a & ZONE_DO_START) start_worker(zone);
  if (a & ZONE_DO_SEND_6) send_zone_ready(zone);
  if (a & ZONE_DO_SWAP) {
    swap_in(join_worker());
    report_loaded(zone);
    lock_enter(g.lock);
    g.progress = ZoneProgress{};
    lock_leave(g.lock);
  }
  if (a & ZONE_DO_FAIL) {
    // A failed load may still have left a world; it is destroyed and its pins released before the
    // failure is reported.
    if (EntityWorld* world = join_worker()) world_destroy(world);
    unpin_all();
    report_failed(zone);
  }
}

void step(ZoneEvent event, int32_t zone) { run(zone_machine_step(&g.machine, event, zone)); }

void refuse(int32_t zone) { report_failed(zone); }

void on_zone_enter(const NetEvent*, const MsgZone* r) {
  zone_enter(net_zone_number(r->zone), r->position[0], r->position[1], r->position[2], 1);
}
void on_zone_change(const NetEvent*, const MsgZone* r) { zone_change(net_zone_number(r->zone), 1); }

}  // namespace

void zone_init(void) {
  if (!g.lock) g.lock = lock_create();
  g.machine = zone_machine_initial();
  g.listener_count = 0;
  g.started = 1;
}

void zone_shutdown(void) {
  if (!g.started) return;
  // Any thread still running after the machine's actions is cancelled as well, and the hold is
  // lifted with no filter.
  uint32_t a = zone_machine_step(&g.machine, ZONE_EV_SHUTDOWN, 0);
  if (a & ZONE_DO_CANCEL) cancel_worker();
  if (a & ZONE_DO_HOLD_OFF) net_set_hold(0, nullptr);
  if (g.thread) cancel_worker();
  unpin_all();
  if (g.work.pins) array_destroy(g.work.pins, nullptr);
  net_effects()->zone_enter = nullptr;
  net_effects()->zone_change = nullptr;
  // The whole Loader is reset, but the lock is kept aside so it can be destroyed after the reset.
  Lock* lock = g.lock;
  g = Loader{};
  lock_destroy(lock);
}

// The module slots: the lock at start-up, the requests once every module is set up, the
// zone work last in each frame.
void zone_loading_setup_locks(void) { zone_init(); }
void zone_loading_frame(void) { zone_frame(); }
void zone_loading_shutdown(void) {
  zone_cells_uninstall();
  zone_shutdown();
}

void zone_loading_setup_requests(void) {
  zone_cells_install();
  net_effects()->zone_enter = on_zone_enter;
  net_effects()->zone_change = on_zone_change;
  zone_background();
}

void zone_enter(int32_t zone, float x, float y, float z, int32_t wait) {
  if (!g.started) return;
  const uint32_t a = zone_machine_step(&g.machine, ZONE_EV_ENTER, zone);
  if (a & ZONE_DO_REFUSE) return refuse(zone);
  // With wait 0 the machine's wait flag is cleared after the step and before the actions run.
  if (!wait) g.machine.wait = 0;
  g.position[0] = x;
  g.position[1] = y;
  g.position[2] = z;
  // A NaN or infinite coordinate leaves the request without a position.
  g.has_position = std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
  run(a);
}

void zone_change(int32_t zone, int32_t wait) {
  if (!g.started) return;
  g.has_position = 0;
  // The machine answers the placeholder and the start together; the wait flag is the
  // caller's, so it is settled before the actions run.
  uint32_t a = zone_machine_step(&g.machine, ZONE_EV_CHANGE, zone);
  if (a & ZONE_DO_REFUSE) return refuse(zone);
  if (!wait) g.machine.wait = 0;
  run(a);
}

void zone_background(void) {
  if (!g.started) return;
  g.has_position = 0;
  run(zone_machine_step(&g.machine, ZONE_EV_BACKGROUND, 2));
}

void zone_frame(void) {
  if (!g.started) return;
  // The done or failed step's actions are not run here; only those of the ZONE_EV_FRAME step that
  // follows are.
  if (g.machine.worker && !g.machine.done) {
    lock_enter(g.lock);
    const int32_t done = g.progress.done, failed = g.progress.failed;
    lock_leave(g.lock);
    if (done) zone_machine_step(&g.machine, failed ? ZONE_EV_FAILED : ZONE_EV_DONE, 0);
  }
  step(ZONE_EV_FRAME, 0);
}

int zone_loading(void) { return g.machine.loading; }

ZoneProgress zone_progress(void) {
  ZoneProgress copy = {};
  // Before zone_init there is no lock, and the progress reads as all zeros.
  if (!g.lock) return copy;
  lock_enter(g.lock);
  copy = g.progress;
  lock_leave(g.lock);
  return copy;
}

int zone_add_cell_listener(ZoneCellListener listener) {
  // A null listener, a listener already present or a full list is refused with 0.
  if (!listener || g.listener_count >= ZONE_CELL_LISTENERS_MAX) return 0;
  for (uint32_t i = 0; i < g.listener_count; i++)
    if (g.listeners[i] == listener) return 0;
  g.listeners[g.listener_count++] = listener;
  return 1;
}

void zone_remove_cell_listener(ZoneCellListener listener) {
  for (uint32_t i = 0; i < g.listener_count; i++) {
    if (g.listeners[i] != listener) continue;
    // Later listeners shift down one place, keeping the calling order.
    for (uint32_t j = i + 1; j < g.listener_count; j++) g.listeners[j - 1] = g.listeners[j];
    g.listener_count--;
    return;
  }
}

int32_t zone_hold_filter(uint16_t opcode) {
  // The answer is 0 for a zone change and a return to characters, and 1 for every other opcode. A
  // local player's spawn also steps the machine.
  if (opcode == MSG_ZONE_CHANGE || opcode == MSG_BACK_TO_CHARACTERS) return 0;
  if (opcode == MSG_SPAWN_LOCAL_PLAYER) step(ZONE_EV_SPAWN, 0);
  return 1;
}

void zone_set_line_sink(void (*sink)(const char* text)) { g.sink = sink; }
ZoneLoadReport zone_last_report(void) { return g.report; }
uint32_t zone_ready_sent(void) { return g.ready_sent; }
