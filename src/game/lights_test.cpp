// Light ranking at the local player, what makes it rank again, the queries, world replacement,
// and the carried light's search, colour cycle and place.
#include "game/lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/catalogue.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/local_lists.h"
#include "game/object_effects.h"
#include "game/spawn.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {

// Id of the local player spawned by every test.
constexpr uint32_t kLocal = 500;

struct Lights : ::testing::Test {
  // Each test gets a fresh world and listens for replacements. TearDown's lights_uninstall resets
  // all light state between tests.
  void SetUp() override {
    game_world_replace(catalogue_world_create(3, nullptr));
    game_objects_start();
    lights_listen();
  }
  void TearDown() override {
    lights_uninstall();
    game_objects_shutdown();
    game_world_shutdown();
  }
  void spawn_at(float x, float y, float z, std::vector<ItemEntry> worn = {},
                std::vector<ItemEntry> bag = {}) {
    SpawnCharacter c = {};
    c.id = kLocal;
    c.scale = 1;
    c.appearance = 1;
    c.position[0] = x, c.position[1] = y, c.position[2] = z;
    // All three motion samples are set to the spawn point so the player starts at rest there.
    c.motion.a[0] = c.motion.b[0] = c.motion.c[0] = x;
    c.motion.a[1] = c.motion.b[1] = c.motion.c[1] = y;
    c.motion.a[2] = c.motion.b[2] = c.motion.c[2] = z;
    c.worn.items = worn.data();
    c.worn.count = (int32_t)worn.size();
    c.bag.items = bag.data();
    c.bag.count = (int32_t)bag.size();
    spawn_local_player(&c);
    local_lists_fill(&c);
  }
  Transform* player(void) {
    return (Transform*)entity_component(game_world(), COMPONENT_TRANSFORM, entity_by_id(kLocal));
  }
};

// Lights are placed on the x axis, so with the player at the origin their distance is |x|.
uint32_t make(float radius, uint8_t r, uint8_t g, uint8_t b, float x) {
  const uint8_t colour[3] = {r, g, b};
  return light_create(radius, colour, Vec3{x, 0, 0});
}

// Handles of the ranked list in order, ranking first if due.
std::vector<uint32_t> order(void) {
  uint32_t n = 0;
  const RankedLight* r = lights_ranked(&n);
  std::vector<uint32_t> handles;
  for (uint32_t i = 0; i < n; i++) handles.push_back(r[i].handle);
  return handles;
}

TEST_F(Lights, RankedByScoreThenRadiusThenHandleAndDisabledLightsLeftOut) {
  spawn_at(0, 0, 0);
  // The player is at the origin; the scores follow score_of.
  const uint32_t dim_near = make(10, 40, 40, 40, 1);       // (1 - 0.1)^2 x 40 = 32.4
  const uint32_t bright_far = make(10, 0, 0, 255, 5);      // (1 - 0.5)^2 x 255 = 63.75
  // Scores tie at 0 for both out-of-reach lights, so the wider radius (5) ranks before 4.
  const uint32_t beyond = make(4, 255, 255, 255, 6);       // farther than its radius: 0
  const uint32_t beyond_wide = make(5, 255, 255, 255, 7);  // 0 too, but the wider one first
  // Same radius and score as dim_near, so only the handle orders the two, ascending.
  const uint32_t twin_a = make(10, 40, 40, 40, -1);        // the same score as dim_near
  // At distance 0 it would outscore every other light, so its absence from expected shows inactive
  // lights are dropped.
  const uint32_t disabled = make(10, 255, 255, 255, 0);
  ((EntityHeader*)entity_component(game_world(), COMPONENT_ENTITY_HEADER, disabled))->active = 0;
  // Writing the header directly raises no flag, so the test raises it.
  lights_mark_changed();
  const std::vector<uint32_t> expected = {bright_far, std::min(dim_near, twin_a), std::max(dim_near, twin_a),
                                          beyond_wide, beyond};
  EXPECT_EQ(order(), expected);
  uint32_t n = 0;
  const RankedLight* r = lights_ranked(&n);
  EXPECT_FLOAT_EQ(r[0].score, 63.75f);
  EXPECT_FLOAT_EQ(r[1].score, 0.9f * 0.9f * 40.0f);
}

TEST_F(Lights, RanksAgainOnlyWhenALightChangesOrThePlayerMoves) {
  spawn_at(0, 0, 0);
  const uint32_t a = make(10, 255, 0, 0, 2);
  // Settles the first ranking so each case starts with nothing due.
  order();
  struct Case {
    const char* what;
    void (*change)(Lights* t, uint32_t light);
    int ranks;
  };
  const Case cases[] = {
      {"nothing", [](Lights*, uint32_t) {}, 0},
      {"a light created", [](Lights*, uint32_t) { make(3, 1, 1, 1, 9); }, 1},
      {"a light moved",
       [](Lights*, uint32_t l) {
         const uint8_t c[3] = {255, 0, 0};
         light_set(l, 10, c, Vec3{3, 0, 0});
       },
       1},
      {"the player moved", [](Lights* t, uint32_t) { t->player()->position.x += 0.5f; }, 1},
      {"a light destroyed", [](Lights*, uint32_t) { light_destroy(make(3, 1, 1, 1, 9)); }, 1},
      {"nothing again", [](Lights*, uint32_t) {}, 0},
  };
  for (const Case& c : cases) {
    const uint32_t before = lights_rank_total();
    c.change(this, a);
    LightSource out[4];
    lights_nearest(out, 4);
    // The second query must find nothing due, so each case counts at most one ranking.
    lights_nearest(out, 4);
    EXPECT_EQ(lights_rank_total() - before, (uint32_t)c.ranks) << c.what;
  }
}

TEST_F(Lights, QueriesKeepTheRankedOrderAndNeverPassMax) {
  spawn_at(0, 0, 0);
  // With radius 2, only the lights at 0 and 1 score above 0 (200 and 50). From x = 2 on, d^2 >= 4
  // gives 0, so those fall back to handle order, which follows creation here.
  for (int i = 0; i < 8; i++) make(2, 200, 200, 200, (float)i);  // nearer ones rank first
  LightSource out[4];
  ASSERT_EQ(lights_nearest(out, 3), 3);
  EXPECT_EQ(out[0].position.x, 0.0f);
  EXPECT_EQ(out[2].position.x, 2.0f);
  // A box touching the reach of the light at x = 7 (its bounds end at 5 and 9) and no other's.
  Bounds box = bounds_from_sphere(Vec3{10, 0, 0}, 1);  // 9 ... 11
  // The light at 6 reaches only to 8, so just the one at 7, whose bounds touch at 9, is kept.
  ASSERT_EQ(lights_for_box(&box, out, 4), 1);
  EXPECT_EQ(out[0].position.x, 7.0f);
  uint32_t n = 0;
  const RankedLight* r = lights_ranked(&n);
  // r[5] is the light at x = 5 and r[1] the one at x = 1, given in reverse of ranked order.
  const uint32_t list[2] = {r[5].handle, r[1].handle};
  ASSERT_EQ(lights_for_list(list, 2, out, 4), 2);
  EXPECT_EQ(out[0].position.x, 1.0f) << "ranked order, not the list's";
}

TEST_F(Lights, AReplacedWorldEmptiesTheListAndDropsTheCarriedLight) {
  spawn_at(0, 0, 0);
  make(10, 255, 255, 255, 1);
  EXPECT_EQ(order().size(), 1u);
  // The listener installed in SetUp empties the list and drops the carried handle.
  game_world_replace(catalogue_world_create(3, nullptr));
  EXPECT_TRUE(order().empty());
  EXPECT_EQ(carried_light_handle(), 0u);
}

// The ranking against a float32 transcription in numpy over random lights and reference
// points: sizes and colours from a few values so scores and radii tie, copies of one light
// (equal in all but the handle), lights beyond their reach and disabled lights.
TEST_F(Lights, TheOrderMatchesAFloat32TranscriptionInNumpy) {
  spawn_at(0, 0, 0);
  TestTempDir dir{"lights_rank"};
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run builds the same lights. The
  // shift drops its weak low bits.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::string lights;
  for (int i = 0; i < 120; i++) {
    // Radii 2.5 ... 15 in steps of 2.5, and colour channels from few values, so radii and
    // brightest bytes often coincide.
    const float radius = (float)(1 + next(6)) * 2.5f;
    const uint8_t c = (uint8_t)(next(4) * 85);
    const uint8_t colour[3] = {c, (uint8_t)next(3), (uint8_t)(255 - c)};
    const Vec3 at = {(float)next(41) - 20.0f, (float)next(9) * 0.5f, (float)next(41) - 20.0f};
    // About one light in eight is created twice, giving pairs that differ only in handle.
    const int copies = next(8) == 0 ? 2 : 1;
    for (int k = 0; k < copies; k++) {
      const uint32_t h = light_create(radius, colour, at);
      ASSERT_NE(h, 0u);
      const int active = next(10) != 0;
      ((EntityHeader*)entity_component(game_world(), COMPONENT_ENTITY_HEADER, h))->active = (uint8_t)active;
      char line[160];
      // %.9g prints enough digits for a float32 to read back exactly in numpy.
      snprintf(line, sizeof line, "%u %.9g %.9g %.9g %.9g %d %d %d %d\n", h, at.x, at.y, at.z, radius,
               colour[0], colour[1], colour[2], active);
      lights += line;
    }
  }
  lights_mark_changed();
  std::string points, ours;
  for (int p = 0; p < 40; p++) {
    const Vec3 at = {(float)next(4001) * 0.01f - 20.0f, (float)next(300) * 0.01f,
                     (float)next(4001) * 0.01f - 20.0f};
    // Moving the player changes the reference point, so each order() ranks again.
    player()->position = at;
    char line[96];
    snprintf(line, sizeof line, "%.9g %.9g %.9g\n", at.x, at.y, at.z);
    points += line;
    for (uint32_t h : order()) ours += std::to_string(h) + " ";
    ours += "\n";
  }
  test_write_file(dir / "lights.txt", lights);
  test_write_file(dir / "points.txt", points);
  test_write_file(
      dir / "rank.py",
      "import sys\n"
      "import numpy as np\n"
      "f = np.float32\n"
      "rows = [l.split() for l in open(sys.argv[1])]\n"
      "lights = [(int(r[0]), [f(v) for v in r[1:5]], max(int(v) for v in r[5:8]), int(r[8])) for r in rows]\n"
      "for line in open(sys.argv[2]):\n"
      "    p = [f(v) for v in line.split()]\n"
      "    ranked = []\n"
      "    for h, (x, y, z, r), bright, active in lights:\n"
      "        if not active:\n"
      "            continue\n"
      "        dx, dy, dz = x - p[0], y - p[1], z - p[2]\n"
      "        d2 = dx * dx + dy * dy + dz * dz\n"
      "        s = f(0)\n"
      "        if d2 < r * r:\n"
      "            near = f(1) - np.sqrt(d2) * (f(1) / r)\n"
      "            s = near * near * f(bright)\n"
      "        ranked.append((-s, -r, h))\n"
      "    print(' '.join(str(h) for _, _, h in sorted(ranked)) + ' ')\n");
  const std::string command = "/usr/bin/python3 " + (dir / "rank.py") + " " + (dir / "lights.txt") + " " +
                              (dir / "points.txt") + " > " + (dir / "theirs.txt");
  // Fails when python3 or numpy is unavailable.
  ASSERT_EQ(system(command.c_str()), 0) << "numpy (python3-numpy) is needed";
  const std::string theirs = test_read_file(dir / "theirs.txt");
  EXPECT_EQ(ours, theirs);
  // Some scores tie by more than copies, and some lights are out of reach at every point.
  EXPECT_NE(ours.find(' '), std::string::npos);
}

// Kinds by item id; kind_of answers 0 for ids outside 0 ... 7, so other items count as unlit.
int32_t g_kinds[8];
int32_t kind_of(int32_t item) { return item >= 0 && item < 8 ? g_kinds[item] : 0; }

TEST_F(Lights, TheCarriedLightTakesTheFirstKindWornThenCarriedAndCyclesItsColours) {
  for (int32_t& k : g_kinds) k = 0;
  // Kind 7 is outside 1 ... 3, so item 3 in worn slot 2 is passed over for item 4 in slot 5. Kind
  // 1 then wins over the bag's kind 3.
  g_kinds[3] = 7;  // no such kind: the search goes on
  g_kinds[4] = 1;
  g_kinds[5] = 3;
  carried_light_set_kind_source(kind_of);
  TestTempDir dir{"lights"};
  test_write_file(dir / "settings.ini", "[Rendering]\nDYNAMIC_LIGHTS=1\n");
  settings_load((dir / "settings.ini").c_str());
  // Worn slot 2 holds item 3 (kind 7), slot 5 item 4 (kind 1); the bag's item 5 comes after.
  spawn_at(10, 0, 20, {{2, 3, 1}, {5, 4, 1}}, {{0, 5, 1}});
  // A zero dt creates the light at the cycle's first colour without advancing.
  carried_light_frame(0);
  const uint32_t h = carried_light_handle();
  ASSERT_NE(h, 0u);
  const PointLight* l = (const PointLight*)entity_component(game_world(), COMPONENT_POINT_LIGHT, h);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->radius, 20.0f) << "kind 1";
  EXPECT_EQ(l->colour[0], 255);
  EXPECT_EQ(l->colour[1], 214);
  // time becomes 0.1, f = 0.5 within step 0: halfway between 214 and 196.
  carried_light_frame(0.1f);  // half way from the first colour to the second
  l = (const PointLight*)entity_component(game_world(), COMPONENT_POINT_LIGHT, h);
  EXPECT_EQ(l->colour[1], 205);                           // 214 + (196 - 214) / 2
  for (int i = 0; i < 7; i++) carried_light_frame(0.1f);  // 0.8 s in all: back to the first
  l = (const PointLight*)entity_component(game_world(), COMPONENT_POINT_LIGHT, h);
  EXPECT_EQ(l->colour[1], 214);
  // Heading 0 faces -z: the light stands ahead of the player, above it.
  EXPECT_NEAR(l->position.x, 10.0f, 1e-4);
  EXPECT_LT(l->position.z, 20.0f);
  EXPECT_GT(l->position.y, 0.0f);

  setting_set_dynamic_lights(0);
  // With the setting off, the frame destroys the entity as well as clearing the handle.
  carried_light_frame(0.1f);
  EXPECT_EQ(carried_light_handle(), 0u) << "the setting off";
  EXPECT_EQ(entity_component(game_world(), COMPONENT_POINT_LIGHT, h), nullptr);
  carried_light_set_kind_source(nullptr);
  settings_close();
}

}  // namespace
