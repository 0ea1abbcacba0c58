/*
 * Keeps which tune is requested, a serial that changes with every request, stop or cleared end,
 * the loop flag, the volume, the pause state, and a table of the player's own copies of loaded
 * music assets, all guarded by g_lock. Asset load and release events reach music_on_event, which
 * adds or removes copies. music_acquire marks a copy in use, so a release event that arrives
 * meanwhile only sets release_pending, and music_release then frees it. Copies are made and freed
 * outside the lock; entries are taken out of the table under it first.
 */
#include "audio/music.h"

#include <cmath>
#include <cstring>

#include "assets/cache.h"
#include "assets/music.h"
#include "base/event_bus.h"
#include "base/intmap.h"
#include "base/mem.h"
#include "base/thread.h"

namespace {

// in_use is a flag rather than a count, so one music_release clears it whatever the number of
// acquires. release_pending is set by a release event while in use and cleared by a new load.
struct MusicEntry {
  int32_t id;
  MusicObject* tune;  // the player's copy
  uint32_t in_use;
  uint32_t release_pending;
};

// Everything below is guarded by g_lock.
Lock* g_lock;
IntMap* g_tunes;
// -1 means no tune is requested.
int32_t g_requested = -1;
// Unsigned, so it wraps around rather than overflowing.
uint32_t g_serial;
uint32_t g_loop;
uint32_t g_volume;
uint32_t g_paused;

// Accepts null so callers can pass whatever intmap_take gave them.
void entry_free(void* value) {
  MusicEntry* entry = (MusicEntry*)value;
  if (!entry) return;
  music_destroy(entry->tune);
  mem_free(entry);
}

// If an entry already exists, the new load only cancels a pending release and keeps the existing
// copy. Otherwise the copy is made with no lock held, and it is freed again if intmap_insert
// returns 0, so a failed insert leaks nothing.
void copy_loaded(int32_t id) {
  AssetHandle handle;
  if (!asset_find(&handle, ASSET_MUSIC, (uint32_t)id) || !handle.object) return;
  lock_enter(g_lock);
  MusicEntry* present = (MusicEntry*)intmap_find(g_tunes, (uint32_t)id);
  if (present) present->release_pending = 0;
  lock_leave(g_lock);
  if (present) return;
  MusicEntry* entry = (MusicEntry*)mem_calloc(1, sizeof(MusicEntry));
  entry->id = id;
  entry->tune = music_copy((const MusicObject*)handle.object);
  lock_enter(g_lock);
  int inserted = intmap_insert(g_tunes, (uint32_t)id, entry);
  lock_leave(g_lock);
  if (!inserted) entry_free(entry);
}

// A tune the MIDI thread holds is only marked; otherwise it is taken out under the lock and freed
// after the lock is left.
void on_released(int32_t id) {
  MusicEntry* freed = nullptr;
  lock_enter(g_lock);
  MusicEntry* entry = (MusicEntry*)intmap_find(g_tunes, (uint32_t)id);
  if (entry && entry->in_use)
    entry->release_pending = 1;
  else if (entry)
    freed = (MusicEntry*)intmap_take(g_tunes, (uint32_t)id);
  lock_leave(g_lock);
  entry_free(freed);
}

// Both id and serial must match. With request 1 at serial 5, an end report {1, 4} is ignored. The
// serial is bumped so that a cleared request is also distinct.
void on_ended(const EventMusic* ended) {
  lock_enter(g_lock);
  if (ended->id == g_requested && ended->serial == g_serial) {
    g_requested = -1;
    g_serial++;
  }
  lock_leave(g_lock);
}

// Bumps the serial even for the same id, so asking for the same tune twice restarts it.
void set_request(int32_t id) {
  lock_enter(g_lock);
  g_requested = id;
  g_serial++;
  lock_leave(g_lock);
}

}  // namespace

// g_lock doubles as the started flag, so a second call does nothing.
void music_start(void) {
  if (g_lock) return;
  g_lock = lock_create();
  g_tunes = intmap_create(32);
  g_requested = -1;
  g_serial = 0;
  g_loop = 0;
  g_volume = 0;
  g_paused = 0;
  event_subscribe(music_on_event);
}

void music_stop_player(void) {
  if (!g_lock) return;
  event_unsubscribe(music_on_event);
  lock_destroy(g_lock);
  g_lock = nullptr;
  intmap_destroy(g_tunes, entry_free);
  g_tunes = nullptr;
}

// The posted payload carries serial 0, not the new serial.
void music_play(int32_t id) {
  if (!g_lock) return;
  set_request(id);
  EventMusic payload = {id, 0};
  event_post_copy(EVENT_MUSIC_REQUEST, &payload, sizeof payload);
}

void music_stop(void) {
  if (g_lock) set_request(-1);
}

int music_requested(void) {
  int32_t id = -1;
  music_current(&id, nullptr);
  return id != -1;
}

void music_current(int32_t* id, uint32_t* serial) {
  MusicRequest r = music_snapshot();
  if (id) *id = r.id;
  if (serial) *serial = r.serial;
}

int music_is_loaded(int32_t id) {
  if (!g_lock) return 0;
  lock_enter(g_lock);
  int loaded = intmap_contains(g_tunes, (uint32_t)id);
  lock_leave(g_lock);
  return loaded;
}

void music_set_loop(int loop) {
  if (!g_lock) return;
  lock_enter(g_lock);
  g_loop = loop != 0;
  lock_leave(g_lock);
}

int music_loop(void) { return (int)music_snapshot().loop; }

void music_set_volume(float a, float b) {
  if (!g_lock) return;
  float product = a * b;
  // Example: 0.25 × 1 gives the root 0.5, and 0.5 × 127 = 63.5 floors to 63. A NaN, infinite or
  // non-positive product gives 0.
  float level = std::isfinite(product) && product > 0.0f ? std::sqrt(product) : 0.0f;
  if (level > 1.0f) level = 1.0f;
  lock_enter(g_lock);
  g_volume = (uint32_t)std::floor(level * 127.0f);
  lock_leave(g_lock);
}

uint32_t music_volume(void) { return music_snapshot().volume; }

MusicRequest music_snapshot(void) {
  MusicRequest r = {-1, 0, 0, 0};
  if (!g_lock) return r;
  lock_enter(g_lock);
  r.id = g_requested;
  r.serial = g_serial;
  r.loop = g_loop;
  // Pausing leaves g_volume intact, so the volume returns on activation.
  r.volume = g_paused ? 0 : g_volume;
  lock_leave(g_lock);
  return r;
}

// The pointer is returned after the lock is left; it stays valid because a release event never
// frees an entry that is in use.
const MusicObject* music_acquire(int32_t id) {
  if (!g_lock) return nullptr;
  lock_enter(g_lock);
  MusicEntry* entry = (MusicEntry*)intmap_find(g_tunes, (uint32_t)id);
  if (entry) entry->in_use = 1;
  lock_leave(g_lock);
  return entry ? entry->tune : nullptr;
}

void music_release(int32_t id) {
  if (!g_lock) return;
  MusicEntry* freed = nullptr;
  lock_enter(g_lock);
  MusicEntry* entry = (MusicEntry*)intmap_find(g_tunes, (uint32_t)id);
  if (entry) {
    entry->in_use = 0;
    if (entry->release_pending) freed = (MusicEntry*)intmap_take(g_tunes, (uint32_t)id);
  }
  lock_leave(g_lock);
  entry_free(freed);
}

void music_on_event(uint32_t event, const void* data) {
  if (!g_lock) return;
  // Activation events carry no payload, so they are handled before the null-data check.
  if (event == EVENT_ACTIVATE || event == EVENT_DEACTIVATE) {
    lock_enter(g_lock);
    g_paused = event == EVENT_DEACTIVATE;
    lock_leave(g_lock);
    return;
  }
  if (!data) return;
  if (event == EVENT_MUSIC_ENDED) {
    on_ended((const EventMusic*)data);
    return;
  }
  if (event != EVENT_ASSET_LOADED && event != EVENT_ASSET_RELEASED) return;
  const AssetEvent* e = (const AssetEvent*)data;
  if (e->type != ASSET_MUSIC) return;
  if (event == EVENT_ASSET_LOADED)
    copy_loaded((int32_t)e->id);
  else
    on_released((int32_t)e->id);
}
