/*
 * Builds a temporary archive holding an 8 by 8 grid of 100-unit cells for zone 7, plus a few
 * broken or blocking entries, and drives the streaming module through real asset loading in a
 * fresh entity world that has a camera and a zone environment. The fixture installs decoders that
 * count decodes of the bad map and hold any BSP whose first material key is BLOCKING_KEY until
 * TearDown opens the gate. Each test sets the grid from the zone's own map entry, places the
 * camera and calls zone_stream_update in loops. The hooks are checked through g_log and the table
 * through zone_cell_slot.
 */
#include "scene/zone_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/bsp.h"
#include "assets/cache.h"
#include "assets/map.h"
#include "base/event_bus.h"
#include "base/ini.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "scene/environment.h"
#include "settings/settings.h"
#include "support/test_files.h"
#include "support/test_wait.h"
#include "support/zone_fixture.h"

namespace {

constexpr uint32_t ZONE = 7;
constexpr uint32_t SIZE = 100;  // cell size: a 50-unit view keeps the radius at one cell
constexpr uint16_t BLOCKING_KEY = 0xBEEF;

// Packs the id as the header describes; for example cell(2, 3) = 7 << 16 | 2 << 8 | 3 = 459267.
uint32_t cell(uint32_t column, uint32_t row) { return ZONE << 16 | column << 8 | row; }
// Gives each of the 64 cells its own BSP id, 5000..5063; for example (3, 3) maps to 5027.
uint32_t bsp_of(uint32_t column, uint32_t row) { return 5000 + column * 8 + row; }

// Special cells around (1, 6): a BSP that fails to decode, a BSP that is not in the archive,
// a map that fails to decode, a BSP whose load never finishes.
const uint32_t BAD_BSP_CELL = cell(0, 5), MISSING_BSP_CELL = cell(0, 7), BAD_MAP_CELL = cell(1, 7),
               STUCK_BSP_CELL = cell(2, 7);
// Cells (2, 3) and (3, 3) share one BSP entry.
uint32_t bsp_id_of(uint32_t column, uint32_t row) {
  uint32_t id = cell(column, row);
  // The special ids 6001..6003 sit outside the 5000 range, and the suite never writes 6002 to the
  // archive.
  if (id == BAD_BSP_CELL) return 6001;
  if (id == MISSING_BSP_CELL) return 6002;
  if (id == STUCK_BSP_CELL) return 6003;
  // (2, 3) names 5027, so the fixture loop writes no entry for its own id 5019.
  if (column == 2 && row == 3) return bsp_of(3, 3);
  return bsp_of(column, row);
}

// The BSP decoder with a gate: an entry whose first material key is BLOCKING_KEY waits
// until the gate opens, as a load that never finishes does.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
} g_gate;
std::atomic<uint32_t> g_bad_map_decodes;

void* gated_bsp_decode(const uint8_t* bytes, uint32_t length) {
  // Reads a little-endian 16-bit value from bytes 32 and 33; only matching entries block.
  if (length >= BSP_HEADER_SIZE + 2 && (bytes[32] | bytes[33] << 8) == BLOCKING_KEY) {
    std::unique_lock<std::mutex> hold(g_gate.lock);
    // The predicate form keeps waiting through spurious wakeups until TearDown sets open and
    // notifies.
    g_gate.changed.wait(hold, [] { return g_gate.open; });
  }
  return bsp_decode_asset(bytes, length);
}

void* counting_map_decode(const uint8_t* bytes, uint32_t length) {
  // Compares the first four bytes, read as little-endian, with the bad cell's id, so only that
  // map's decodes are counted for the check that it is not asked for twice.
  if (length >= 4 && (uint32_t)(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24) == BAD_MAP_CELL)
    g_bad_map_decodes++;
  return map_decode_asset(bytes, length);
}

std::vector<std::string> g_log;
void log_prepare(uint32_t id, MapObject* map) {
  // Appends "wrong map" when the hook gets a null map or a map for another cell; the first
  // streaming test expects no such line.
  g_log.push_back("prepare " + std::to_string(id) + (map && map->id == id ? "" : " wrong map"));
}
void log_create(uint32_t id, MapObject*) { g_log.push_back("create " + std::to_string(id)); }
void log_remove(uint32_t id, MapObject*) { g_log.push_back("remove " + std::to_string(id)); }
void log_loaded(uint32_t id) { g_log.push_back("loaded " + std::to_string(id)); }

class ZoneStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TestTempDir("zone_stream");
    std::vector<std::pair<uint32_t, ZoneFixtureBytes>> maps, bsps;
    // Origin (0, 0), eight columns and eight rows of SIZE units.
    ZoneFixtureGrid grid{0, 0, 8, 8, SIZE};
    // The zone's own entry names no BSP and only carries the grid.
    maps.push_back({ZONE, zone_fixture_map(ZONE, 0, &grid)});
    for (uint32_t c = 0; c < 8; c++) {
      for (uint32_t r = 0; r < 8; r++) {
        uint32_t id = cell(c, r);
        ZoneFixtureBytes map = zone_fixture_map(id, bsp_id_of(c, r), nullptr);
        // The extra bytes make the entry fail to decode, so the cell fails on its map.
        if (id == BAD_MAP_CELL) map.resize(map.size() + 3);  // a length no map has
        maps.push_back({id, map});
        // Writes a BSP only for cells that name their own id, so shared and special ids get no
        // entry here.
        if (bsp_id_of(c, r) == bsp_of(c, r)) {
          // Each BSP covers its cell's square and carries a distinct first material key, c * 8 +
          // r, which never equals BLOCKING_KEY.
          bsps.push_back({bsp_of(c, r), zone_fixture_bsp({{(float)(c * SIZE), (float)(r * SIZE), (float)SIZE,
                                                           0, (uint16_t)(c * 8 + r), 0x80808080u}})});
        }
      }
    }
    // Forty filler bytes that the decoder rejects.
    bsps.push_back({6001, ZoneFixtureBytes(40, 7)});
    // The square at (200, 700) is cell (2, 7), and BLOCKING_KEY as its first key makes its decode
    // wait on the gate.
    bsps.push_back({6003, zone_fixture_bsp({{200, 700, 100, 0, BLOCKING_KEY, 0x80808080u}})});
    ASSERT_TRUE(zone_fixture_write_archive(*dir_ / "map.dat", maps));
    ASSERT_TRUE(zone_fixture_write_archive(*dir_ / "bsp.dat", bsps));
    zone_fixture_write_empty_archives(dir_->path, {"map.dat", "bsp.dat"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    settings_load((*dir_ / "settings.ini").c_str());
    event_bus_start();
    {
      std::lock_guard<std::mutex> hold(g_gate.lock);
      // The gate closes before assets start, so the stuck BSP blocks in every test.
      g_gate.open = false;
    }
    g_bad_map_decodes = 0;
    // Decoders are replaced before assets_startup so every load in the test goes through them.
    asset_set_decoder(ASSET_BSP, {gated_bsp_decode, bsp_destroy_asset});
    asset_set_decoder(ASSET_MAP, {counting_map_decode, map_destroy_asset});
    assets_startup(dir_->path.c_str());
    // zone_cells_setup empties hooks and loaded functions, so they are registered after it.
    zone_cells_setup();
    g_log.clear();
    ZoneCellHooks hooks{log_prepare, log_create, log_remove};
    zone_stream_set_hooks(&hooks);
    zone_on_cell_loaded(log_loaded);

    // The update does nothing without a world that has a camera and an environment, so both are
    // created here.
    EntityWorld* world = catalogue_world_create(ZONE, nullptr);
    game_world_replace(world);
    camera_ = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
    uint32_t h = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
    ZoneEnvironment* e = (ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, h);
    const float white[3] = {1, 1, 1};
    env_record_init(e, white, 50, 50, 10, 50, 2, SIZE);

    AssetHandle handle;
    // The zone map is loaded synchronously so tests can hand it to zone_stream_set_grid.
    asset_request_wait(&handle, ASSET_MAP, ZONE);
    ASSERT_TRUE(handle.object);
    zone_map_ = (MapObject*)handle.object;
  }

  void TearDown() override {
    {
      // Opening the gate first lets a decode waiting on it finish before reset and shutdown.
      std::lock_guard<std::mutex> hold(g_gate.lock);
      g_gate.open = true;
    }
    g_gate.changed.notify_all();
    // Reset releases every cell through the hooks; setup then clears the hooks and functions for
    // the next test.
    zone_stream_reset();
    zone_cells_setup();
    game_world_replace(nullptr);
    assets_shutdown();
    event_bus_stop();
    asset_set_decoder(ASSET_BSP, {});
    asset_set_decoder(ASSET_MAP, {});
    settings_close();
  }

  // The camera at the centre of a cell, looking level along -z with a 50-unit far plane.
  void place_camera(float x, float z) {
    CameraState* s = (CameraState*)entity_component(game_world(), COMPONENT_CAMERA_STATE, camera_);
    camera_build(&s->camera, x, 10, z, 0, 0, 0, 60, 0.1f, 50, 64, 48);
  }
  void place_camera_in(uint32_t column, uint32_t row) {
    // For example column 3 gives x = 350, the middle of the 300..400 square.
    place_camera((column + 0.5f) * SIZE, (row + 0.5f) * SIZE);
  }

  // Updates until `loaded` cells completed, checking that no frame completes two.
  bool stream_until_loaded(uint32_t loaded) {
    // Each poll runs one frame; the loop ends once the total reaches the target.
    return test_wait_until([&] {
      uint32_t before = zone_stream_loaded_total();
      zone_stream_update();
      // Enforces the rule that at most one requested cell completes per frame.
      EXPECT_LE(zone_stream_loaded_total(), before + 1) << "two cells completed in one frame";
      return zone_stream_loaded_total() >= loaded;
    });
  }

  // Scans all 256 slots and answers FREE when the id is in none of them.
  static int32_t state_of(uint32_t id) {
    for (uint32_t i = 0; i < ZONE_CELL_SLOTS; i++) {
      const ZoneCell* s = zone_cell_slot(i);
      if (s->state != ZONE_CELL_FREE && s->id == id) return s->state;
    }
    return ZONE_CELL_FREE;
  }

  static TestTempDir* dir_;
  uint32_t camera_ = 0;
  MapObject* zone_map_ = nullptr;
};
TestTempDir* ZoneStream::dir_ = nullptr;

TEST(ZoneRings, EnumeratesRingByRingInsideTheGrid) {
  struct Case {
    const char* why;
    int32_t column, row, radius;
    uint32_t columns, rows;
    std::vector<uint32_t> expected;  // column << 8 | row
  } cases[] = {
      {"ring 0 is the cell itself", 3, 3, 0, 8, 8, {0x0303}},
      {"ring 1: the row before, the two sides, the row after",
       3,
       3,
       1,
       8,
       8,
       {0x0303, 0x0202, 0x0302, 0x0402, 0x0203, 0x0403, 0x0204, 0x0304, 0x0404}},
      {"cells outside the grid are skipped", 0, 0, 1, 8, 8, {0x0000, 0x0100, 0x0001, 0x0101}},
      {"a one-cell grid", 0, 0, 6, 1, 1, {0x0000}},
  };
  for (const Case& c : cases) {
    uint32_t out[ZONE_RING_MAX_CELLS];
    uint32_t n = zone_ring_cells(c.column, c.row, c.radius, c.columns, c.rows, out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.expected) << c.why;
  }
  // Radius 6 in the middle of a large grid: 13 x 13 cells, each once, nearest rings first.
  uint32_t out[ZONE_RING_MAX_CELLS];
  // Radius 6 far from any edge gives 13 * 13 = 169 cells.
  uint32_t n = zone_ring_cells(100, 100, 6, 256, 256, out);
  ASSERT_EQ(n, 169u);
  int32_t last = 0;
  for (uint32_t i = 0; i < n; i++) {
    // The Chebyshev distance from (100, 100) is the ring, which may never decrease along the
    // output.
    int32_t ring = std::max(abs((int32_t)(out[i] >> 8) - 100), abs((int32_t)(out[i] & 255) - 100));
    EXPECT_GE(ring, last) << i;
    last = ring;
    for (uint32_t j = 0; j < i; j++) ASSERT_NE(out[i], out[j]);
  }
  // The cap: never more than 256 entries.
  EXPECT_EQ(zone_ring_cells(100, 100, 10, 256, 256, out), ZONE_RING_MAX_CELLS);
}

// Walking east one cell at a time: requests go out in ring order, one cell completes per
// frame with its hooks in order, moving one cell releases exactly the cells that end up two
// rings beyond the radius, and the shared BSP goes with its last user.
TEST_F(ZoneStream, StreamsRingsAndReleasesBehindThePlayer) {
  ASSERT_TRUE(zone_stream_set_grid(ZONE, zone_map_));
  place_camera_in(3, 3);
  zone_stream_update();
  // The 50-unit far plane from a cell centre stays within one cell, hence radius 1.
  ASSERT_EQ(zone_stream_radius(), 1);
  uint32_t ring[ZONE_RING_MAX_CELLS];
  uint32_t n = zone_ring_cells(3, 3, 1, 8, 8, ring);
  // The table starts empty, so the nine requests fill slots 0..8 in ring order.
  for (uint32_t i = 0; i < n; i++) {
    EXPECT_EQ(zone_cell_slot(i)->id, cell(ring[i] >> 8, ring[i] & 255)) << "slot " << i;
  }
  ASSERT_TRUE(stream_until_loaded(9));
  // Each cell: its map prepared, then entities created, then the loaded functions.
  for (uint32_t i = 0; i < n; i++) {
    std::string id = std::to_string(cell(ring[i] >> 8, ring[i] & 255));
    auto at = [&](const std::string& line) {
      return std::find(g_log.begin(), g_log.end(), line) - g_log.begin();
    };
    // The map is prepared before creation, and the loaded functions run right after create.
    ASSERT_LT(at("prepare " + id), at("create " + id)) << id;
    ASSERT_EQ(at("create " + id) + 1, at("loaded " + id)) << id;
  }
  EXPECT_EQ(std::count_if(g_log.begin(), g_log.end(),
                          [](const std::string& s) { return s.find("wrong") != s.npos; }),
            0);
  // The list: nearest first, ties in table order.
  ASSERT_EQ(zone_loaded_cell_count(), 9u);
  // Ring 0 comes first, then ring 1 in table order, which here equals ring order.
  EXPECT_EQ(zone_cell_map(0)->id, cell(3, 3));
  for (uint32_t i = 1; i < 9; i++) EXPECT_EQ(zone_cell_map(i)->id, cell(ring[i] >> 8, ring[i] & 255));
  EXPECT_EQ(zone_loaded_cell(0)->id, bsp_of(3, 3));

  // At (4, 3) the new column 5 cells (5, 2), (5, 3) and (5, 4) bring the total to 12, while column
  // 2 is at distance 2, one ring past the radius, and stays.
  place_camera_in(4, 3);
  ASSERT_TRUE(stream_until_loaded(12));
  EXPECT_EQ(zone_stream_released_total(), 0u) << "cells one ring beyond the radius stay";
  EXPECT_EQ(zone_cell_map(0)->id, cell(4, 3));

  g_log.clear();
  // At (5, 3) column 2 is at distance 3, two rings past the radius, so its three cells are
  // released in table order.
  place_camera_in(5, 3);
  zone_stream_update();
  std::vector<std::string> removed;
  for (const std::string& line : g_log)
    if (line.rfind("remove ", 0) == 0) removed.push_back(line);
  EXPECT_EQ(removed, (std::vector<std::string>{"remove " + std::to_string(cell(2, 2)),
                                               "remove " + std::to_string(cell(2, 3)),
                                               "remove " + std::to_string(cell(2, 4))}));
  AssetHandle h;
  for (uint32_t row : {2u, 3u, 4u}) EXPECT_FALSE(asset_find(&h, ASSET_MAP, cell(2, row))) << row;
  // (2, 2) and (2, 4) own their BSPs, so those go; (2, 3) shares 5027 with (3, 3), which is still
  // in range.
  EXPECT_FALSE(asset_find(&h, ASSET_BSP, bsp_of(2, 2)));
  EXPECT_FALSE(asset_find(&h, ASSET_BSP, bsp_of(2, 4)));
  EXPECT_TRUE(asset_find(&h, ASSET_BSP, bsp_of(3, 3))) << "(3, 3) still uses the shared BSP";
  EXPECT_TRUE(asset_find(&h, ASSET_MAP, cell(3, 3)));

  ASSERT_TRUE(stream_until_loaded(15));
  // At (6, 3) column 3 is at distance 3, so (3, 3) goes and 5027 loses its last user.
  place_camera_in(6, 3);
  zone_stream_update();
  EXPECT_EQ(state_of(cell(3, 3)), ZONE_CELL_FREE);
  EXPECT_FALSE(asset_find(&h, ASSET_BSP, bsp_of(3, 3))) << "released with its last user";
  for (uint32_t i = 0; i < zone_loaded_cell_count(); i++) {
    uint32_t id = zone_cell_map(i)->id;
    // What remains lies within radius + 1 of (6, 3).
    EXPECT_LE(std::max(abs((int32_t)(id >> 8 & 255) - 6), abs((int32_t)(id & 255) - 3)), 2) << id;
  }
}

TEST_F(ZoneStream, FailedCellsAreReadyAndNotRetriedAndAStuckBspBlocksNoOne) {
  ASSERT_TRUE(zone_stream_set_grid(ZONE, zone_map_));
  // Ring 1 around (1, 6) holds nine cells: four special ones and five good ones, (1, 5), (2, 5),
  // (0, 6), (1, 6) and (2, 6).
  place_camera_in(1, 6);
  // Six good cells complete; the three failures settle meanwhile.
  ASSERT_TRUE(stream_until_loaded(5));
  ASSERT_TRUE(test_wait_until([&] {
    zone_stream_update();
    return state_of(BAD_BSP_CELL) == ZONE_CELL_FAILED && state_of(MISSING_BSP_CELL) == ZONE_CELL_FAILED &&
           state_of(BAD_MAP_CELL) == ZONE_CELL_FAILED;
  }));
  // Extra frames show that failed cells are not asked for again and that the stuck cell stays
  // requested without holding up the others.
  for (int i = 0; i < 30; i++) zone_stream_update();
  struct Case {
    const char* why;
    uint32_t id;
    int32_t state;
    int ready;
  } cases[] = {
      {"a BSP that does not decode", BAD_BSP_CELL, ZONE_CELL_FAILED, 1},
      {"a BSP missing from the archive", MISSING_BSP_CELL, ZONE_CELL_FAILED, 1},
      {"a map that does not decode", BAD_MAP_CELL, ZONE_CELL_FAILED, 1},
      {"a BSP that never arrives", STUCK_BSP_CELL, ZONE_CELL_REQUESTED, 0},
      {"a good cell", cell(1, 6), ZONE_CELL_LOADED, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(state_of(c.id), c.state) << c.why;
    // The centre of the cell's square, taken from the column and row in its id.
    float x = ((c.id >> 8 & 255) + 0.5f) * SIZE, z = ((c.id & 255) + 0.5f) * SIZE;
    EXPECT_EQ(zone_cell_ready(x, z), c.ready) << c.why;
    EXPECT_EQ(zone_cell_at(x, z) != nullptr, c.state == ZONE_CELL_LOADED) << c.why;
  }
  EXPECT_EQ(zone_loaded_cell_count(), 5u);
  EXPECT_EQ(g_bad_map_decodes.load(), 1u) << "a failed map is not asked for again while in range";
  EXPECT_EQ(zone_cell_ready(0.5f * SIZE, 6.5f * SIZE), 1) << "the loaded edge cell (0, 6)";
  EXPECT_EQ(zone_cell_ready(-1e9f, 6.5f * SIZE), 0) << "beyond that edge: outside every cell";
  // Any negative x lies left of column 0, so no cell holds it.
  EXPECT_EQ(zone_cell_ready(-1e-3f, 6.5f * SIZE), 0) << "just outside the grid";
  // z = 800 is the far edge of row 7 and counts as outside the grid.
  EXPECT_EQ(zone_cell_ready(0.5f * SIZE, 8.0f * SIZE), 0) << "past the failed edge cell (0, 7)";
  EXPECT_EQ(zone_cell_ready(NAN, 6.5f * SIZE), 0) << "not a point";
  // (7, 0) is far from (1, 6), so it never entered the table.
  EXPECT_EQ(zone_cell_ready(750, 50), 0) << "a cell never requested is not ready";
}

TEST_F(ZoneStream, NoGridStreamsNothing) {
  struct Case {
    const char* why;
    uint32_t zone;
    float origin_x;
    uint32_t columns, rows, cell_size;
  } cases[] = {
      {"cell size 0", ZONE, 0, 8, 8, 0},
      {"no columns", ZONE, 0, 0, 8, 100},
      {"257 rows", ZONE, 0, 8, 257, 100},
      {"non-finite origin", ZONE, NAN, 8, 8, 100},
      {"infinite origin", ZONE, INFINITY, 8, 8, 100},
      {"zone 0", 0, 0, 8, 8, 100},
      {"zone 65536", 65536, 0, 8, 8, 100},
  };
  place_camera_in(3, 3);
  for (const Case& c : cases) {
    // A copy, so the cached zone map keeps its grid for the last check.
    MapObject map = *zone_map_;
    map.grid_origin_x = c.origin_x;
    map.grid_columns = c.columns;
    map.grid_rows = c.rows;
    map.cell_size = c.cell_size;
    EXPECT_EQ(zone_stream_set_grid(c.zone, &map), 0) << c.why;
    for (int i = 0; i < 3; i++) zone_stream_update();
    EXPECT_EQ(zone_cell_slot(0)->state, ZONE_CELL_FREE) << c.why;
    // Nothing may be requested from the asset cache without a grid.
    EXPECT_EQ(asset_pending(), 0u) << c.why;
    // Without a grid every point counts as ready.
    EXPECT_EQ(zone_cell_ready(350, 350), 1) << c.why;
    EXPECT_EQ(zone_loaded_cell_count(), 0u) << c.why;
  }
  EXPECT_EQ(zone_stream_set_grid(ZONE, zone_map_), 1) << "the fixture's own grid is one";
}

TEST_F(ZoneStream, FollowsTheCameraUntilALocalPlayerExists) {
  ASSERT_TRUE(zone_stream_set_grid(ZONE, zone_map_));
  place_camera_in(1, 1);
  zone_stream_update();
  EXPECT_EQ(zone_stream_player_column(), 1);
  EXPECT_EQ(zone_stream_player_row(), 1);

  EntityWorld* world = game_world();
  // The local player takes over the centre from the camera.
  uint32_t player = catalogue_entity_create(world, SPACE_LOCAL_PLAYER, 0, 0);
  ASSERT_TRUE(player);
  ASSERT_TRUE(entity_register_id(42, player));
  Transform* t = (Transform*)entity_component(world, COMPONENT_TRANSFORM, player);
  ASSERT_TRUE(t);
  // x 650 and z 520 lie in column 6 and row 5 with 100-unit cells.
  t->position = Vec3{650, 0, 520};
  zone_stream_update();
  EXPECT_EQ(zone_stream_player_column(), 6) << "the camera stays at (1, 1)";
  EXPECT_EQ(zone_stream_player_row(), 5);
  EXPECT_EQ(zone_stream_radius(), 6) << "the view reaches from the player to the far camera's corners";
  EXPECT_EQ(state_of(cell(6, 5)), ZONE_CELL_REQUESTED);
}

TEST(ZoneStreamAdopt, AdoptedCellsEnterLoadedAndCallTheLoadedFunctions) {
  // This test has no fixture, so it starts and ends with zone_cells_setup to share no state with
  // the others.
  zone_cells_setup();
  static uint32_t calls;
  calls = 0;
  // Sixteen registrations fill every slot.
  for (int i = 0; i < 16; i++) EXPECT_EQ(zone_on_cell_loaded([](uint32_t) { calls++; }), 1);
  EXPECT_EQ(zone_on_cell_loaded([](uint32_t) { calls += 100; }), 0) << "a 17th is ignored";
  MapObject zone{};
  zone.grid_columns = zone.grid_rows = 4;
  zone.cell_size = 10;
  // The value-initialised origin is (0, 0), so the grid is four columns and four rows of 10-unit
  // cells covering 0..40.
  ASSERT_TRUE(zone_stream_set_grid(3, &zone));
  MapObject map{};
  map.bsp_id = 9;
  BspObject bsp{};
  // Column 1, row 2 covers x 10..20 and z 20..30, the square holding the point (15, 25).
  EXPECT_EQ(zone_stream_adopt(3 << 16 | 1 << 8 | 2, &map, &bsp), 1);
  EXPECT_EQ(zone_stream_adopt(3 << 16 | 1 << 8 | 2, &map, &bsp), 0) << "already in the table";
  // Column 2, row 2 enters as failed and holds (25, 25).
  EXPECT_EQ(zone_stream_adopt(3 << 16 | 2 << 8 | 2, &map, nullptr), 1) << "no BSP: failed";
  EXPECT_EQ(zone_stream_adopt(3 << 16 | 3 << 8 | 2, nullptr, &bsp), 0) << "no map";
  // Only the one loaded cell ran the functions, once each: 16 calls and no +100.
  EXPECT_EQ(calls, 16u) << "a failed cell calls no loaded function";
  EXPECT_EQ(zone_loaded_cell_count(), 1u);
  EXPECT_EQ(zone_loaded_cell(0), &bsp);
  EXPECT_EQ(zone_cell_at(15, 25)->bsp, &bsp);
  EXPECT_EQ(zone_cell_at(25, 25), nullptr);
  EXPECT_EQ(zone_cell_at(45, 25), nullptr) << "outside the grid";
  EXPECT_EQ(zone_cell_ready(15, 25), 1);
  EXPECT_EQ(zone_cell_ready(25, 25), 1) << "failed counts as ready";
  // (5, 5) lies in cell (0, 0), which is not in the table.
  EXPECT_EQ(zone_cell_ready(5, 5), 0);
  zone_cells_setup();
}

}  // namespace
