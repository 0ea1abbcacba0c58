/*
 * Tests the sky's per-vertex stages and the pass sequence of sky_draw. The first group runs random
 * dome vertices through sky_layer_stage and sky_horizon_stage and compares every colour and
 * texture coordinate bit for bit with a NumPy script given the same parameters and vertex bytes,
 * then checks the band's alpha at chosen directions. The second group wraps the recording
 * backend's draw slot with capture_draw, serves a built octahedron through dome_source, and builds
 * a world with a camera and a sky environment in the SkyDraw fixture. It then checks the recorded
 * passes: flags, textures, blends, matrices, billboard placement and scroll offsets. g_drawn,
 * g_dome and g_dome_state are shared by the fixture and these callbacks, so draw_once clears the
 * capture before each draw.
 */
#include "scene/sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assets/locale.h"
#include "assets/mesh.h"
#include "base/camera.h"
#include "base/ini.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/draw.h"
#include "render/render.h"
#include "scene/environment.h"
#include "scene/model_draw.h"
#include "scene/water.h"
#include "settings/settings.h"
#include "support/backend_testing.h"
#include "support/fake_frame_clock.h"
#include "support/locale_blob.h"
#include "support/math_test_support.h"
#include "support/test_files.h"

namespace {

// ---- The stages against an independent float32 transcription.

const char* kStages = R"PY(
import sys
import numpy as np
f32 = np.float32
lines = [l for l in sys.stdin.read().split('\n') if l]
w = lines[0].split()
fl = np.array([int(x, 16) for x in w[0:9]], dtype=np.uint32).view(np.float32)
uoff, voff, fog, layer, inv = fl[0], fl[1], fl[2:5], fl[5:8], fl[8]
index = int(w[9])
V = np.frombuffer(b''.join(bytes.fromhex(x) for x in lines[1:]), dtype=np.uint8).reshape(-1, 32)
pos = V[:, 0:12].copy().view(np.float32).reshape(-1, 3)
uv = V[:, 24:32].copy().view(np.float32).reshape(-1, 2)
def byte(c):
    return int(np.rint(f32(np.clip(f32(c), f32(0), f32(1)) * f32(255))))
F = [byte(c) for c in fog]
K = [byte(c) for c in layer]
with np.errstate(all='ignore'):
    x = (pos[:, 1] * inv) * f32(255)
    t = np.rint(np.clip(np.nan_to_num(x, nan=0.0), 0, 256)).astype(np.int64)
    out = np.zeros(len(V), dtype=np.int64)
    for c, sh in ((0, 16), (1, 8), (2, 0)):
        value = (F[c] + (((K[c] - F[c]) * t + 128) >> 8)) >> index
        out |= value << sh
    out |= (255 >> index) << 24
    print(' '.join('%08x' % v for v in out))
    print(' '.join('%08x %08x' % (a, b) for a, b in zip((uv[:, 0] + uoff).view(np.uint32), (uv[:, 1] + voff).view(np.uint32))))
    d2 = (pos[:, 0] * pos[:, 0] + pos[:, 1] * pos[:, 1]) + pos[:, 2] * pos[:, 2]
    s = np.where(d2 <= f32(0.0001), f32(0), pos[:, 1] / np.sqrt(d2))
    a = np.clip((f32(0.2) - s) * f32(6.6666665), f32(0), f32(1))
    alpha = np.rint(a * f32(255)).astype(np.int64)
    band = (alpha << 24) | (F[0] << 16) | (F[1] << 8) | F[2]
    print(' '.join('%08x' % v for v in band))
)PY";

// Calls a stage the way the draw pipeline would. out is sized to the input so the stage can write
// one vertex per input, both counts in the source are the input size, and the parameters travel
// through user_data.
void run(DrawStageFn stage, std::vector<RenderVertex>* in, std::vector<RenderVertex>* out,
         SkyStageParams* p) {
  out->assign(in->size(), RenderVertex{});
  DrawRecord record{};
  DrawSource source = {in->data(), out->data(), (uint32_t)in->size(), (uint32_t)in->size()};
  record.current_source = &source;
  record.user_data = p;
  stage(&record);
}

// Splits on whitespace and reads each token as hex; std::stoul throws on a token that is not hex.
std::vector<uint32_t> hex_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<uint32_t> words;
  std::string w;
  while (in >> w) words.push_back((uint32_t)std::stoul(w, nullptr, 16));
  return words;
}

// Random dome vertices (some below the horizon, some past the top, some at the centre),
// fog and cloud colours with the cloud both brighter and darker than the fog, both layers.
TEST(SkyStages, MatchAnIndependentTranscriptionByteForByte) {
  // A fixed seed makes every round reproducible, so a failing vertex index stays the same from run
  // to run.
  std::mt19937 rng(83);
  // Colours from -0.1 to 1.1 push some channels outside 0..1, which exercises the clamp before
  // scaling to a byte.
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), colour(-0.1f, 1.1f);
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    SkyStageParams p = {};
    p.u_offset = (unit(rng) + 1) * 0.5f;
    p.v_offset = round == 3 ? 0.25f : 0.0f;
    for (int c = 0; c < 3; c++) p.fog[c] = colour(rng), p.layer[c] = colour(rng);
    if (round == 1)  // night: clouds darker than the fog in every channel
      for (int c = 0; c < 3; c++) p.fog[c] = 0.6f, p.layer[c] = 0.1f;
    // (unit + 1) * 2 lies in [0, 4), so the height lies in [0.5, 4.5) and inverse_height in
    // (1/4.5, 2].
    p.inverse_height = 1.0f / (0.5f + (unit(rng) + 1) * 2);
    // Alternates 0 and 1. The script shifts every channel byte right by this index, so layer 1
    // ends up with halved colours and an alpha of 255 >> 1 = 127.
    p.layer_index = round & 1;
    std::vector<RenderVertex> in(600), layer, band;
    for (size_t i = 0; i < in.size(); i++) {
      RenderVertex& v = in[i];
      v.x = unit(rng) * 3, v.y = unit(rng) * 3, v.z = unit(rng) * 3;
      // Each coordinate is at most 0.001 in size, so the squared length is at most 3e-6. That is
      // below the 0.0001 cutoff, so the band uses s = 0 for these vertices.
      if (i % 50 == 0) v.x = v.y = v.z = 0.001f * unit(rng);
      v.u = unit(rng), v.v = unit(rng);
      // A random input colour shows that the stages replace the colour rather than blend with it.
      v.colour = rng();
    }
    // The band's edges: s exactly 0.05 and 0.2, a direction of length 1 with y = s.
    in[1] = RenderVertex{0.0f, 0.05f, std::sqrt(1 - 0.05f * 0.05f), 1, 0, 0, 0, 0};
    // in[1] and in[2] replace random vertices so that both ends of the band's ramp are hit
    // exactly.
    in[2] = RenderVertex{0.0f, 0.2f, std::sqrt(1 - 0.2f * 0.2f), 1, 0, 0, 0, 0};
    run(sky_layer_stage, &in, &layer, &p);
    run(sky_horizon_stage, &in, &band, &p);

    std::string input;
    char word[32];
    // The script's first line holds the nine parameter floats as hex bit patterns followed by the
    // layer index. Each later line holds one vertex's raw bytes; the script takes the position
    // from bytes 0..11 and u, v from bytes 24..31 of each 32-byte vertex.
    const float head[9] = {p.u_offset, p.v_offset, p.fog[0],   p.fog[1],        p.fog[2],
                           p.layer[0], p.layer[1], p.layer[2], p.inverse_height};
    for (float f : head) snprintf(word, sizeof word, "%x ", float_bits(f)), input += word;
    input += std::to_string(p.layer_index) + "\n";
    for (const RenderVertex& v : in) input += hex_of_bytes(&v, sizeof v) + "\n";
    std::string output;
    // Worked layer channel: t = y * inverse_height * 255, rounded and clamped to 0..256, and byte
    // = F + (((K - F) * t + 128) >> 8). With F = 100, K = 200 and t = 128 that is 100 + (12928 >>
    // 8) = 150. The band alpha is round(clamp((0.2 - s) * 6.6666665, 0, 1) * 255), where s = y /
    // length.
    REQUIRE_REFERENCE_PYTHON(kStages, input, &output);
    std::istringstream lines(output);
    std::string colours, uvs, bands;
    // The three lines come in the order the script prints them: layer colours, u and v bit pairs,
    // band colours.
    std::getline(lines, colours), std::getline(lines, uvs), std::getline(lines, bands);
    std::vector<uint32_t> want = hex_words(colours), want_uv = hex_words(uvs), want_band = hex_words(bands);
    ASSERT_EQ(want.size(), in.size());
    ASSERT_EQ(want_uv.size(), 2 * in.size());
    ASSERT_EQ(want_band.size(), in.size());
    for (size_t i = 0; i < in.size(); i++) {
      EXPECT_EQ(layer[i].colour, want[i]) << "layer vertex " << i;
      EXPECT_EQ(float_bits(layer[i].u), want_uv[2 * i]) << "u of vertex " << i;
      EXPECT_EQ(float_bits(layer[i].v), want_uv[2 * i + 1]) << "v of vertex " << i;
      EXPECT_EQ(band[i].colour, want_band[i]) << "band vertex " << i;
      // The horizon stage changes only the colour, so the texture coordinates must pass through
      // unchanged.
      EXPECT_EQ(band[i].u, in[i].u);
      EXPECT_EQ(band[i].v, in[i].v);
    }
    // Stops after the first failing round so one fault does not print thousands of mismatches.
    if (HasFailure()) return;
  }
}

// The band's landmarks by hand: at or below 5 % of the way up it is opaque, from 20 % clear,
// and a vertex at the centre counts as on the horizon.
TEST(SkyStages, BandAlphaAtItsLandmarks) {
  struct Case {
    float x, y, z;
    uint32_t alpha;
  } cases[] = {{0, 0, 0, 255}, {0.005f, 0.005f, 0, 255}, {1, 0, 0, 255},      {0, -1, 0, 255},
               {0, 1, 0, 0},   {0.6f, 0.8f, 0, 0},       {0.98f, 0.2f, 0, 0}, {0.995f, 0.1f, 0, 170}};
  SkyStageParams p = {};
  p.fog[0] = 1, p.fog[1] = 0.5f, p.fog[2] = 0;
  for (const Case& c : cases) {
    RenderVertex v = {c.x, c.y, c.z, 1, 0, 0, 0, 0}, out = {};
    sky_horizon_vertices(&v, &out, 1, &p);
    float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // s = 0.1 / sqrt(0.995² + 0.01) ≈ 0.1, and (0.2 - 0.1) * 6.6667 * 255 ≈ 170. The tolerance
    // absorbs the rounding step.
    if (c.alpha == 170) {  // s just over 0.1: two thirds of the way, within one step
      EXPECT_NEAR((double)(out.colour >> 24), 255.0 * (0.2 - c.y / length) * 6.6666665, 1.0);
    } else {
      EXPECT_EQ(out.colour >> 24, c.alpha) << c.x << " " << c.y << " " << c.z;
    }
    // Fog (1, 0.5, 0) becomes bytes 255, 128 (127.5 rounded) and 0, whatever the alpha.
    EXPECT_EQ(out.colour & 0xFFFFFF, 0xFF8000u);
  }
}

// ---- sky_draw through the recording backend.

enum : int { OP_DRAW = 8 };
// Ids for the dome mesh and the four sky textures. dome_source answers only DOME, so a dome key of
// LOADING gets null with neither flag set, and the case named for loading expects only the fog
// fill.
enum : uint32_t { DOME = 200, CLOUDS_1 = 2000, CLOUDS_2 = 2001, SUN = 2002, MOON = 2003, LOADING = 999 };

// Each draw's vertices as they were at the call (later passes reuse the output buffer).
int (*g_recording_draw)(DrawRecord*);
std::vector<std::vector<RenderVertex>> g_drawn;
// Copies the vertices the record points at, then forwards the record to the recording backend's
// own draw, which install_recording saved.
int capture_draw(DrawRecord* r) {
  g_drawn.emplace_back(r->vertices, r->vertices + r->count);
  return g_recording_draw(r);
}
// Fills the table with the recording entries, keeps their draw in g_recording_draw and puts
// capture_draw in its place.
int install_recording(Window*, RenderBackend* table) {
  recording_backend_fill(table);
  g_recording_draw = table->draw;
  table->draw = capture_draw;
  return 1;
}

// Keeps only the draw operations, in order, so state-setting operations do not shift the pass
// indexes.
std::vector<DrawRecord> draws(void) {
  std::vector<DrawRecord> out;
  for (int i = 0; i < recording_backend_count(); i++)
    if (recording_backend_op(i)->slot == OP_DRAW) out.push_back(recording_backend_op(i)->record);
  return out;
}

// A dome file: a small octahedron of the given top height, with texture coordinates.
Mesh* make_dome(float top) {
  // An octahedron with its top vertex at (0, top, 0). top = 0 flattens the upper half onto y = 0,
  // which the height-0 case relies on.
  const float vs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, top, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const uint32_t tris[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0},
                               {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}};
  std::vector<uint8_t> b;
  auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
  auto u32 = [&](uint32_t v) { put(&v, 4); };
  auto f32 = [&](float v) { put(&v, 4); };
  // Written in this order: flag word, vertex count 6, triangle count 8, bounds (min then max),
  // then per vertex u and v (twice x and z), a white colour and the position, then the index
  // triples.
  u32(MESH_UV | MESH_COLOUR);
  u32(6);
  u32(8);
  const float bounds[6] = {-1, -1, -1, 1, top, 1};
  for (float f : bounds) f32(f);
  for (const auto& v : vs) {
    f32(v[0] * 2), f32(v[2] * 2);
    u32(0xFFFFFFFFu);
    f32(v[0]), f32(v[1]), f32(v[2]);
  }
  for (const auto& t : tris)
    for (uint32_t i : t) u32(i);
  Mesh* m = mesh_decode(b.data(), (uint32_t)b.size());
  // mesh_decode may give null, so the id is set only on a decoded mesh.
  if (m) m->id = DOME;
  return m;
}

Mesh* g_dome;
int g_dome_state;  // 0 ready, 1 loading, 2 failed
// Unknown ids and the loading state return null and leave both flags untouched. The failed state
// reports ready and failed and hands back the unit cube, which sky_draw is then expected to draw
// in the dome's place.
const Mesh* dome_source(uint32_t id, int* ready, int* failed) {
  if (id != DOME || g_dome_state == 1) return nullptr;
  *ready = 1;
  if (g_dome_state == 2) {
    *failed = 1;
    return mesh_unit_cube();
  }
  return g_dome;
}

class SkyDraw : public ::testing::Test {
 public:
  // The backend is installed before draw_startup. DETAILED_SKY is forced on after loading the
  // temporary settings. Scroll offsets are reset, and the recording is cleared last so that no
  // setup operation counts as a pass.
  void SetUp() override {
    ASSERT_TRUE(recording_backend_install(install_recording));
    draw_startup();
    fake_frame_clock_install();
    model_draw_set_mesh_source(dome_source);
    g_dome = make_dome(1.0f);
    g_dome_state = 0;
    settings_load((dir / "settings.ini").c_str());
    ASSERT_TRUE(ini_set_bool(settings_document(), "Rendering", "DETAILED_SKY", 1));
    load_keys(DOME);
    make_world(true);
    sky_reset_scroll();
    recording_backend_reset();
  }
  // Undoes SetUp roughly in reverse order and also clears the liquid flag that one case sets.
  void TearDown() override {
    game_world_replace(nullptr);
    water_set_camera_in_liquid(0, nullptr);
    model_draw_set_mesh_source(nullptr);
    mesh_destroy(g_dome);
    locale_unload();
    settings_close();
    fake_frame_clock_remove();
    draw_shutdown();
    recording_backend_uninstall();
  }
  // Maps each sky locale key to a test id. Only the dome id varies, so cases can point the dome
  // key at 0 or LOADING.
  static void load_keys(uint32_t dome) {
    ASSERT_TRUE(test_locale_load_assets({{SKY_KEY_DOME, dome},
                                         {SKY_KEY_CLOUDS_1, CLOUDS_1},
                                         {SKY_KEY_CLOUDS_2, CLOUDS_2},
                                         {SKY_KEY_SUN, SUN},
                                         {SKY_KEY_MOON, MOON}}));
  }
  // With camera_there false, the world gets no camera entity and camera stays null, so the later
  // matrix checks are skipped. The far distance of 250 is the scale the view test expects.
  void make_world(bool camera_there) {
    EntityWorld* world = catalogue_world_create(4, nullptr);
    game_world_replace(world);
    camera = nullptr;
    if (camera_there) {
      uint32_t h = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
      camera = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, h);
      camera_build(&camera->camera, 3, 4, 5, 10, 20, 0, 60, 0.1f, 250, 640, 480);
      camera->far_distance = 250;
      draw_set_view(&camera->camera.view);
      draw_set_projection(&camera->camera.projection);
    }
    uint32_t h = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
    env = (ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, h);
    const float blue[3] = {0.2f, 0.4f, 0.8f};
    env_record_init(env, blue, 100, 1000, 100, 500, ENV_FLAG_SKY, 0);
    for (int c = 0; c < 3; c++)
      env->fog_colour[c] = blue[c], env->cloud_colour_1[c] = 0.9f, env->cloud_colour_2[c] = 0.7f;
    env->celestial = CELESTIAL_SUN;
    env->celestial_elevation = 35;
    env->celestial_azimuth = 90;
  }
  // dt advances the fake clock before drawing, which is what drives the scroll.
  std::vector<DrawRecord> draw_once(float dt = 0.0f) {
    recording_backend_reset();
    g_drawn.clear();
    fake_frame_clock_advance(dt);
    sky_draw(game_world(), nullptr);
    return draws();
  }
  CameraState* camera = nullptr;
  ZoneEnvironment* env = nullptr;
  TestTempDir dir{"sky"};
};

// blend -1 leaves the blend unchecked. dome true expects the dome mesh's counts; false expects a
// six-vertex quad.
struct Pass {
  int32_t texture;
  uint32_t flags;
  int32_t blend;
  bool dome;
};
const Pass kLayer0 = {CLOUDS_1, 0x029, -1, true}, kSun = {SUN, 0x02D, BLEND_ADDITIVE, false},
           kMoon = {MOON, 0x02D, BLEND_ADDITIVE, false},
           kLayer1 = {CLOUDS_2, 0x02D, BLEND_PREMULTIPLIED, true}, kBand = {0, 0x02C, BLEND_ALPHA, true},
           kFogFill = {0, 0x128, -1, false};

// Expected order when everything is drawn: cloud layer 0, the celestial body, cloud layer 1, the
// horizon band.
TEST_F(SkyDraw, PassesFollowTheEnvironmentAndContent) {
  struct Case {
    const char* what;
    void (*arrange)(SkyDraw* t);
    std::vector<Pass> passes;
  } cases[] = {
      {"everything", [](SkyDraw*) {}, {kLayer0, kSun, kLayer1, kBand}},
      {"moon", [](SkyDraw* t) { t->env->celestial = CELESTIAL_MOON; }, {kLayer0, kMoon, kLayer1, kBand}},
      {"no body", [](SkyDraw* t) { t->env->celestial = CELESTIAL_NONE; }, {kLayer0, kLayer1, kBand}},
      {"body kind 3", [](SkyDraw* t) { t->env->celestial = 3; }, {kLayer0, kLayer1, kBand}},
      {"detailed sky off",
       [](SkyDraw*) { ini_set_bool(settings_document(), "Rendering", "DETAILED_SKY", 0); },
       {kLayer0, kSun, kBand}},
      {"no environment",
       [](SkyDraw* t) {
         t->env = nullptr, t->camera = nullptr;
         game_world_replace(nullptr);
       },
       {}},
      {"sky flag clear", [](SkyDraw* t) { t->env->flags = 0; }, {}},
      {"colour cleared", [](SkyDraw* t) { t->env->flags = ENV_FLAG_SKY | ENV_FLAG_CLEARS_COLOUR; }, {}},
      {"in a liquid", [](SkyDraw*) { water_set_camera_in_liquid(1, nullptr); }, {}},
      {"no camera", [](SkyDraw* t) { t->make_world(false); }, {}},
      {"dome key names nothing", [](SkyDraw*) { load_keys(0); }, {}},
      {"dome loading: the fog fill", [](SkyDraw*) { load_keys(LOADING); }, {kFogFill}},
      {"dome height 0: no layers",
       [](SkyDraw*) {
         mesh_destroy(g_dome);
         g_dome = make_dome(0.0f);
       },
       {kSun, kBand}},
      {"failed dome: the cube", [](SkyDraw*) { g_dome_state = 2; }, {kLayer0, kSun, kLayer1, kBand}},
      {"no locale", [](SkyDraw*) { locale_unload(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's SetUp has already run for this test, so each case tears down first and then
    // builds a fresh fixture before arranging its change.
    TearDown();
    SetUp();
    c.arrange(this);
    std::vector<DrawRecord> d = draw_once();
    ASSERT_EQ(d.size(), c.passes.size());
    for (size_t i = 0; i < d.size(); i++) {
      SCOPED_TRACE("pass " + std::to_string(i));
      const Pass& want = c.passes[i];
      EXPECT_EQ(d[i].flags, want.flags);
      if (want.flags & DRAW_TEXTURE) {
        EXPECT_EQ(d[i].texture, want.texture);
      }
      if (want.blend >= 0) {
        EXPECT_EQ(d[i].blend, want.blend);
      }
      EXPECT_EQ(d[i].depth_function, DEPTH_LESS_EQUAL);
      if (want.dome) {
        // In the failed-dome case the passes must carry the cube's id and counts, not the
        // octahedron's.
        const Mesh* dome = g_dome_state == 2 ? mesh_unit_cube() : g_dome;
        EXPECT_EQ(d[i].source_id, (int32_t)dome->id);
        EXPECT_EQ(d[i].index_total, dome->triangle_count * 3);
        EXPECT_EQ(d[i].count, dome->vertex_count);
      } else {
        EXPECT_EQ(d[i].count, 6u);  // one strip of four vertices as two triangles
      }
      if (want.flags == kFogFill.flags) {
        ASSERT_EQ(g_drawn[i].size(), 6u);
        for (const RenderVertex& v : g_drawn[i]) {
          EXPECT_EQ(v.z, 1.0f);
          EXPECT_EQ(v.colour, 0xFF3366CCu);  // the fog colour (0.2, 0.4, 0.8), opaque
        }
      }
    }
    // The camera's view, projection and depth less stand after every path.
    const DrawRecord* r = draw_record();
    // Skipped when the case removed the camera, since then there is no view to restore.
    if (camera) {
      EXPECT_EQ(memcmp(&r->view, &camera->camera.view, sizeof(Mat4)), 0);
      EXPECT_EQ(memcmp(&r->projection, &camera->camera.projection, sizeof(Mat4)), 0);
    }
    if (!d.empty()) {
      EXPECT_EQ(r->depth_function, DEPTH_LESS);
    }
  }
}

// A projection with m[10] = -1 and m[14] = 0 gives clip z equal to clip w, so every dome point has
// depth 1. The view keeps the camera's rotation scaled by the far distance 250 and drops the
// translation, so the dome stays centred on the eye.
TEST_F(SkyDraw, SkyViewAndProjectionPutTheDomeOnTheFarPlane) {
  std::vector<DrawRecord> d = draw_once();
  ASSERT_EQ(d.size(), 4u);
  Mat4 scaled = camera->camera.view;
  mat4_scale(250, 250, 250, &scaled);
  for (const DrawRecord& r : d) {
    EXPECT_EQ(r.projection.m[10], -1.0f);
    EXPECT_EQ(r.projection.m[14], 0.0f);
    for (int i = 0; i < 16; i++) {
      if (i == 10 || i == 14) continue;
      EXPECT_EQ(r.projection.m[i], camera->camera.projection.m[i]) << i;
    }
    for (int i = 0; i < 12; i++) EXPECT_EQ(r.view.m[i], scaled.m[i]) << i;
    EXPECT_EQ(r.view.m[12], 0.0f);
    EXPECT_EQ(r.view.m[13], 0.0f);
    EXPECT_EQ(r.view.m[14], 0.0f);
    // Any point of the dome lands at depth 1.
    Mat4 vp;
    mat4_multiply(&r.view, &r.projection, &vp);
    float clip[4];
    for (int c = 0; c < 4; c++)
      clip[c] = 0.6f * vp.m[c] + 0.3f * vp.m[4 + c] - 0.7f * vp.m[8 + c] + vp.m[12 + c];
    EXPECT_FLOAT_EQ(clip[2] / clip[3], 1.0f);
  }
}

// The billboard's centre: towards -x, raised by the elevation, at the body's distance.
TEST_F(SkyDraw, BillboardCentreFollowsElevationAndDistance) {
  for (int32_t body : {CELESTIAL_SUN, CELESTIAL_MOON}) {
    for (float elevation : {-10.0f, 0.0f, 35.0f, 85.0f}) {
      env->celestial = body;
      env->celestial_elevation = elevation;
      std::vector<DrawRecord> d = draw_once();
      ASSERT_EQ(d.size(), 4u);
      const DrawRecord& b = d[1];
      ASSERT_EQ(b.texture, (int32_t)(body == CELESTIAL_SUN ? SUN : MOON));
      // The sun is expected at distance 3 and the moon at 6, elevation converted to radians.
      double distance = body == CELESTIAL_SUN ? 3 : 6, e = elevation * M_PI / 180;
      Vec3 centre = vec3_transform_point(0, 0, 0, &b.model);
      EXPECT_NEAR(centre.x, -distance * std::cos(e), 1e-5) << body << " " << elevation;
      EXPECT_NEAR(centre.y, distance * std::sin(e), 1e-5) << body << " " << elevation;
      EXPECT_NEAR(centre.z, 0.0, 1e-5) << body << " " << elevation;
      // The quad's corners and texture coordinates, opaque white.
      ASSERT_EQ(g_drawn[1].size(), 6u);
      for (const RenderVertex& v : g_drawn[1]) {
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        EXPECT_EQ(v.w, 1.0f);
        // Corners lie at ±0.5, and the texture coordinates are the corner plus 0.5, so the quad
        // spans the whole texture.
        EXPECT_EQ(std::fabs(v.x), 0.5f);
        EXPECT_EQ(std::fabs(v.y), 0.5f);
        EXPECT_EQ(v.u - 0.5f, v.x);
        EXPECT_EQ(v.v - 0.5f, v.y);
      }
    }
  }
}

// 1,024 frames of 0.125 s (exact in binary) bring layer 0 back to its start (128 s at
// -1/128 per second); layer 1 moved twice as far, also a whole number of turns. A layer
// not drawn stands still.
TEST_F(SkyDraw, ScrollWrapsAndStandsStillWhenNotDrawn) {
  float offsets[2];
  draw_once(0.125f);
  sky_scroll_offsets(offsets);
  // Worked rates: layer 0 moves at -1/128 per second (0.0078125) and layer 1 at -1/64. After 0.125
  // s from 0 they wrap to just under 1.
  EXPECT_EQ(offsets[0], 1.0f - 0.0078125f * 0.125f);
  EXPECT_EQ(offsets[1], 1.0f - 0.015625f * 0.125f);
  for (int i = 1; i < 1024; i++) draw_once(0.125f);
  sky_scroll_offsets(offsets);
  EXPECT_EQ(offsets[0], 0.0f);
  EXPECT_EQ(offsets[1], 0.0f);
  draw_once(0.5f);
  sky_scroll_offsets(offsets);
  ASSERT_FALSE(g_drawn.empty());
  // The drawn layer-0 vertex's u is the mesh's u plus the current offset.
  EXPECT_EQ(g_drawn[0][0].u - g_dome->vertices[0].u, offsets[0]);
  EXPECT_GE(offsets[0], 0.0f);
  EXPECT_LT(offsets[0], 1.0f);

  float before[2];
  sky_scroll_offsets(before);
  // With detailed sky off, layer 1 is not drawn, so only layer 0's offset may move.
  ASSERT_TRUE(ini_set_bool(settings_document(), "Rendering", "DETAILED_SKY", 0));
  draw_once(0.5f);
  sky_scroll_offsets(offsets);
  EXPECT_NE(offsets[0], before[0]);
  EXPECT_EQ(offsets[1], before[1]);

  sky_scroll_offsets(before);
  // With the dome loading no layer is drawn, so neither offset moves.
  load_keys(LOADING);
  draw_once(0.5f);
  sky_scroll_offsets(offsets);
  EXPECT_EQ(offsets[0], before[0]);
  EXPECT_EQ(offsets[1], before[1]);
}

}  // namespace
