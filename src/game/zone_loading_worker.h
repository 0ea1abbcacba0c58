#pragma once
// The zone loader's worker: one run builds one zone's world (the zone map, the catalogue's
// spaces, camera and environment, the zone's own props, then the chosen cells nearest first
// with every asset each names preloaded and pinned). Used only by zone_loading.cpp, which
// starts it on a thread of its own and reads its results after the join.
//
// The run shares with the main thread only the progress record, under the zone lock (cancel
// in, progress out), and the asset cache. A failed or cancelled run publishes done with no
// world.
#include <cstdint>

#include "base/array.h"
#include "base/thread.h"
#include "game/zone_loading.h"

struct MapObject;

// What to build; written by the main thread before the worker starts.
struct ZoneRequest {
  int32_t zone;
  int32_t has_position;
  float x, y, z;
  int32_t level;  // CLIP_DISTANCE when the request was taken
};

// The worker's own results, read by the main thread only after the join.
struct ZoneWork {
  EntityWorld* world;
  const MapObject* zone_map;
  Array* pins;  // of ZoneAssetRef, each pinned once; the main thread unpins them
  uint32_t cells;
  uint32_t props;
  double started_ms;
  double finished_ms;  // when the worker published (the swap may wait for a spawn)
};

// The main thread's side: the record shared under the lock, and the cell listeners.
struct ZoneWorkerLinks {
  Lock* lock;
  ZoneProgress* progress;
  void (*notify)(int32_t phase, const MapObject* map, EntityWorld* world);
};

void zone_worker_run(const ZoneRequest* request, ZoneWork* work, const ZoneWorkerLinks* links);

// Wall time in milliseconds, not the frame clock: the headless harness runs a fixed clock.
double zone_now_ms(void);
