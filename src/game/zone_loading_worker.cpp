#include "game/zone_loading_worker.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "assets/cache.h"
#include "assets/map.h"
#include "game/catalogue.h"
#include "game/zone_props.h"
#include "scene/environment.h"
#include "scene/zone_stream.h"

namespace {

// One run at a time: the run's own record and its links to the main thread.
ZoneWork* g_work;
const ZoneWorkerLinks* g_links;

// Assets one cell may name (more are not preloaded; streaming asks for them when drawing).
constexpr uint32_t ZONE_CELL_ASSETS_MAX = 512;

int cancelled(void) {
  lock_enter(g_links->lock);
  int c = g_links->progress->cancel;
  lock_leave(g_links->lock);
  return c;
}

void publish_progress(float progress, uint32_t cells, uint32_t props) {
  lock_enter(g_links->lock);
  ZoneProgress* p = g_links->progress;
  if (progress > p->progress) p->progress = progress;  // never falls
  p->cells = (int32_t)cells;
  p->props = (int32_t)props;
  lock_leave(g_links->lock);
}

void pin(uint32_t type, uint32_t id) {
  if (asset_pin(type, id)) {
    ZoneAssetRef ref = {type, id};
    array_push(g_work->pins, &ref);
  }
}

// Blocking read through the cache, pinned until the swap or the load's end. The poll is
// finer than asset_request_wait's millisecond: a zone is hundreds of small entries, and a
// millisecond's sleep on each made sleeping most of the load.
void* load_pinned(uint32_t type, uint32_t id) {
  AssetHandle h;
  for (;;) {
    asset_request(&h, type, id);
    if (h.ready) break;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  pin(type, id);
  return h.failed ? nullptr : h.object;
}

void build_camera_and_environment(EntityWorld* world, const MapObject* map) {
  uint32_t camera = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
  if (CameraState* c = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, camera)) {
    c->near_plane = 0.1f;
    c->far_distance = map->far_distance;
    c->fov_degrees = 60.0f;
  }
  uint32_t env = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
  if (ZoneEnvironment* e = (ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, env))
    env_record_init(e, map->env_colour, map->env_value1, map->far_distance, map->env_value2, map->env_value3,
                    map->env_word, map->cell_size);
  zone_props_setup(world, map);
}

float view_distance(const MapObject* map, int32_t level) {
  ZoneEnvironment e = {};
  env_record_init(&e, map->env_colour, map->env_value1, map->far_distance, map->env_value2, map->env_value3,
                  map->env_word, map->cell_size);
  return env_view_distance_for_level(&e, level, nullptr);
}

void request_assets(const MapObject* cell) {
  ZoneAssetRef refs[ZONE_CELL_ASSETS_MAX];
  const uint32_t n = zone_map_assets(cell, refs, ZONE_CELL_ASSETS_MAX);
  for (uint32_t i = 0; i < n; i++) {
    AssetHandle h;
    asset_request(&h, refs[i].type, refs[i].id);
  }
}

// One cell whose assets are already queued: each awaited in order, then the cell's props.
// 0 when cancelled.
int preload_cell(EntityWorld* world, const MapObject* cell, uint32_t index, uint32_t cell_count) {
  const float span = (float)(cell_count + 1);
  if (cell) {
    ZoneAssetRef refs[ZONE_CELL_ASSETS_MAX];
    const uint32_t n = zone_map_assets(cell, refs, ZONE_CELL_ASSETS_MAX);
    for (uint32_t i = 0; i < n; i++) {
      if (cancelled()) return 0;
      load_pinned(refs[i].type, refs[i].id);
      publish_progress(((float)index + (float)(i + 1) / (float)n) / span, g_work->cells, g_work->props);
    }
    if (cancelled()) return 0;  // the asset in flight completed after the cancel: build no more
    g_work->props += zone_cell_props_create(world, cell);
    g_work->cells++;
    g_links->notify(ZONE_PHASE_BUILT, cell, world);
  }
  publish_progress((float)(index + 1) / span, g_work->cells, g_work->props);
  return !cancelled();
}

// The cells' maps, queued at once in ring order and then awaited in that order, each one's
// assets queued as it arrives: the loader's queue then never runs dry between cells (an
// empty queue costs the loader thread a wait of up to a millisecond).
int preload_maps(uint32_t zone, const uint32_t* cells, uint32_t n, const MapObject** maps) {
  for (uint32_t i = 0; i < n; i++) {
    AssetHandle h;
    asset_request(&h, ASSET_MAP, (zone << 16) | cells[i]);
  }
  for (uint32_t i = 0; i < n; i++) {
    if (cancelled()) return 0;
    maps[i] = (const MapObject*)load_pinned(ASSET_MAP, (zone << 16) | cells[i]);
    request_assets(maps[i]);
  }
  return 1;
}

}  // namespace

void zone_worker_run(const ZoneRequest* request, ZoneWork* w, const ZoneWorkerLinks* links) {
  g_work = w;
  g_links = links;
  const ZoneRequest r = *request;
  const MapObject* map = (const MapObject*)load_pinned(ASSET_MAP, (uint32_t)r.zone);
  if (map && !cancelled()) {
    w->zone_map = map;
    PropCounts counts = zone_prop_counts(map);
    w->world = catalogue_world_create((uint32_t)r.zone, &counts);
    build_camera_and_environment(w->world, map);
    links->notify(ZONE_PHASE_BEGIN, nullptr, w->world);
    w->props += zone_cell_props_create(w->world, map);
    links->notify(ZONE_PHASE_BUILT, map, w->world);
    uint32_t cells[ZONE_PRELOAD_CELLS_MAX];
    const uint32_t n = zone_preload_cells(map, r.has_position, r.x, r.z, view_distance(map, r.level), cells);
    const MapObject* maps[ZONE_PRELOAD_CELLS_MAX] = {};
    if (preload_maps((uint32_t)r.zone, cells, n, maps))
      for (uint32_t i = 0; i < n; i++)
        if (!preload_cell(w->world, maps[i], i, n)) break;
  }
  w->finished_ms = zone_now_ms();
  lock_enter(links->lock);
  ZoneProgress* p = links->progress;
  p->done = 1;
  p->failed = w->world == nullptr;
  p->progress = 1.0f;
  p->cells = (int32_t)w->cells;
  p->props = (int32_t)w->props;
  lock_leave(links->lock);
}

double zone_now_ms(void) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int32_t zone_ring_count(float view_distance, uint32_t cell_size) {
  if (cell_size == 0 || !(view_distance > 0)) return 1;
  const float r = ceilf(view_distance / (float)cell_size);
  return r < 1 ? 1 : (r > 6 ? 6 : (int32_t)r);
}

uint32_t zone_preload_cells(const MapObject* map, int32_t has_position, float x, float z, float view_distance,
                            uint32_t out[ZONE_PRELOAD_CELLS_MAX]) {
  if (!map || map->cell_size == 0 || map->grid_columns == 0 || map->grid_rows == 0 ||
      map->grid_columns > MAP_GRID_MAX || map->grid_rows > MAP_GRID_MAX)
    return 0;
  const int32_t columns = (int32_t)map->grid_columns, rows = (int32_t)map->grid_rows;
  if (!has_position) {
    const int32_t r = columns > rows ? columns : rows;
    return zone_ring_cells(0, 0, r, map->grid_columns, map->grid_rows, out);
  }
  const float cell = (float)map->cell_size;
  float fc = floorf((x - map->grid_origin_x) / cell), fr = floorf((z - map->grid_origin_z) / cell);
  if (!std::isfinite(fc)) fc = 0;
  if (!std::isfinite(fr)) fr = 0;
  const int32_t column = fc < 0 ? 0 : (fc > (float)(columns - 1) ? columns - 1 : (int32_t)fc);
  const int32_t row = fr < 0 ? 0 : (fr > (float)(rows - 1) ? rows - 1 : (int32_t)fr);
  return zone_ring_cells(column, row, zone_ring_count(view_distance, map->cell_size), map->grid_columns,
                         map->grid_rows, out);
}
