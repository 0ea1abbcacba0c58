/*
 * Drives the model drawing entry points against a recording render backend and checks what reaches
 * it: each draw record's flags, textures, depth function, source and index total, plus the vertex
 * array captured as each draw is issued. Every test starts with a fresh world holding a camera and
 * an environment, a plain triangle mesh and a skinned mesh of three triangles on bones 0, 3 and
 * 39. Both meshes are served through a look-up that can also report loading or failure. The
 * backend's draw slot is wrapped so vertices are copied before the recorder sees them, and two
 * globals choose whether textures pair and whether the backend transforms vertices itself. Tests
 * table their cases and reset the recording between them.
 */
#include "scene/model_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <random>
#include <vector>

#include "assets/light.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/draw.h"
#include "render/render.h"
#include "scene/environment.h"
#include "scene/scene_traversal.h"
#include "support/backend_testing.h"

namespace {

// The recorded op slot that marks a draw call; draws() keeps only ops carrying this slot.
enum : int { OP_DRAW = 8 };

// Answers given by the backend's texture-pairing and hardware-transform queries. SetUp puts both
// back to 1, so a test that changes them does not carry its choice into the next test.
int g_pair = 1, g_hardware = 1;
// The recorder's own draw entry, kept so capture_draw can pass each record on after copying its
// vertices.
int (*g_recording_draw)(DrawRecord*);
// One vertex array per draw, in issue order, copied at draw time so tests can read the lit colours
// and transformed positions the backend was handed.
std::vector<std::vector<RenderVertex>> g_drawn;

// Copies r->count vertices from the record, then forwards to the recorder so the op log still
// holds the draw; the recorder's return value passes through unchanged.
int capture_draw(DrawRecord* r) {
  g_drawn.emplace_back(r->vertices, r->vertices + r->count);
  return g_recording_draw(r);
}
// The table is filled with the recording entries first and only then read and overwritten. Reading
// the draw slot after filling makes g_recording_draw hold the recorder's entry, and filling
// afterwards would replace the wrappers.
int install_recording(Window*, RenderBackend* table) {
  recording_backend_fill(table);
  g_recording_draw = table->draw;
  table->draw = capture_draw;
  // The captureless lambdas read g_pair and g_hardware at each call, so a test can flip them
  // between draws without reinstalling the backend.
  table->can_pair_textures = [](int32_t, int32_t) { return g_pair; };
  table->transforms_vertices = [] { return g_hardware; };
  return 1;
}

// Collects the record of every draw op logged since the last reset, in issue order; other ops are
// skipped.
std::vector<DrawRecord> draws(void) {
  std::vector<DrawRecord> out;
  for (int i = 0; i < recording_backend_count(); i++)
    if (recording_backend_op(i)->slot == OP_DRAW) out.push_back(recording_backend_op(i)->record);
  return out;
}

// A mesh file: each vertex (position, normal bytes, bone); triangles over them in order.
struct TestVertex {
  float x, y, z;
  // Normal components as signed bytes, where 127 is a full unit component (the fixtures' up normal
  // is 0, 127, 0).
  int8_t nx, ny, nz;
  // Written only for skinned meshes, as the single influence at weight 1.
  uint16_t bone;
  // Packed colour word written to the file as is.
  uint32_t colour;
};

// Builds the byte layout mesh_decode reads. It starts with a flags word that always has UV, colour
// and normal set and skin only when skinned, then the vertex count, the triangle count as vertices
// / 3, and six floats (three -1 then three 1). Each vertex then gets UV, colour, three normal
// bytes, optionally four bones and four weights, and its position, and the indices 0..n-1 come
// last. For 9 vertices the header says 9 and 3, and nine indices follow.
std::vector<uint8_t> mesh_file(const std::vector<TestVertex>& vs, bool skinned) {
  std::vector<uint8_t> b;
  // put appends the object's raw bytes, so words and floats land in host byte order.
  auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
  auto u32 = [&](uint32_t v) { put(&v, 4); };
  auto f32 = [&](float v) { put(&v, 4); };
  u32(MESH_UV | MESH_COLOUR | MESH_NORMAL | (skinned ? (uint32_t)MESH_SKIN : 0u));
  u32((uint32_t)vs.size());
  u32((uint32_t)vs.size() / 3);
  for (int i = 0; i < 6; i++) f32(i < 3 ? -1.0f : 1.0f);
  for (size_t i = 0; i < vs.size(); i++) {
    const TestVertex& v = vs[i];
    // UVs step with the index (u = i / 8, v = 1 - i / 16), so each vertex gets its own pair.
    f32((float)i * 0.125f), f32(1.0f - (float)i * 0.0625f);
    u32(v.colour);
    int8_t n[3] = {v.nx, v.ny, v.nz};
    put(n, 3);
    if (skinned) {
      uint16_t bones[4] = {v.bone, 0, 0, 0};
      float weights[4] = {1, 0, 0, 0};
      // Bones take 8 bytes (four uint16) and weights 16 (four floats), with one influence at full
      // weight.
      put(bones, 8), put(weights, 16);
    }
    f32(v.x), f32(v.y), f32(v.z);
  }
  // Indices stop at the largest multiple of 3, matching the triangle count in the header; for 10
  // vertices only 0..8 are written.
  for (uint32_t i = 0; i < (uint32_t)vs.size() / 3 * 3; i++) u32(i);
  return b;
}

// Stamps the id so test_meshes can find the mesh; a null result from decoding is returned
// untouched.
Mesh* make_mesh(uint32_t id, std::vector<TestVertex> vs, bool skinned) {
  std::vector<uint8_t> bytes = mesh_file(vs, skinned);
  Mesh* m = mesh_decode(bytes.data(), (uint32_t)bytes.size());
  if (m) m->id = id;
  return m;
}

// Meshes by id for the drawing's look-up; a missing id is still loading, FAILED_ID failed.
constexpr uint32_t FAILED_ID = 666;
// Meshes owned by the fixture. TearDown destroys every one, including any a test pushes itself.
std::vector<Mesh*> g_meshes;
// Writes *ready, and *failed for FAILED_ID, only on the two hit paths, and leaves both as the
// caller set them when nothing matches. The failed id answers with mesh_unit_cube()'s mesh rather
// than a fixture mesh.
const Mesh* test_meshes(uint32_t id, int* ready, int* failed) {
  if (id == FAILED_ID) {
    *ready = *failed = 1;
    return mesh_unit_cube();
  }
  for (Mesh* m : g_meshes)
    if (m->id == id) {
      *ready = 1;
      return m;
    }
  return nullptr;
}

// Every test starts with the recording backend installed, drawing started, this file's mesh
// look-up in place, a world with camera and environment, and the two meshes; TearDown undoes these
// in reverse.
class ModelDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pair = g_hardware = 1;
    // Asserting here stops the test before any drawing when the backend cannot be installed.
    ASSERT_TRUE(recording_backend_install(install_recording));
    draw_startup();
    model_draw_set_mesh_source(test_meshes);
    // make_world also sets the draw view and projection from the camera it creates.
    make_world(true, true);
    // Three vertices in the y = 0 plane, all with normal (0, 127, 0) and the same colour word.
    std::vector<TestVertex> triangle = {{0, 0, 0, 0, 127, 0, 0, 0x80808080u},
                                        {1, 0, 0, 0, 127, 0, 0, 0x80808080u},
                                        {0, 0, 1, 0, 127, 0, 0, 0x80808080u}};
    g_meshes.push_back(make_mesh(STATIC_MESH, triangle, false));
    std::vector<TestVertex> skinned;
    // Three copies of the triangle on bones 0, 3 and 39, each lifted to y = bone, give nine
    // vertices whose highest bone is 39. The skinned tests rely on this to need at least 40 bones.
    for (uint16_t bone : {0, 3, 39}) {
      for (TestVertex v : triangle) {
        v.bone = bone;
        v.y = bone;
        skinned.push_back(v);
      }
    }
    g_meshes.push_back(make_mesh(SKINNED_MESH, skinned, true));
    // Clears whatever the setup itself logged, so tests see only their own draws.
    reset();
  }
  // Meshes are destroyed and the look-up cleared before the world and drawing are shut down, so no
  // later test reaches freed meshes through the look-up.
  void TearDown() override {
    for (Mesh* m : g_meshes) mesh_destroy(m);
    g_meshes.clear();
    game_world_replace(nullptr);
    model_draw_set_mesh_source(nullptr);
    draw_shutdown();
    recording_backend_uninstall();
  }
  void reset() {
    recording_backend_reset();
    g_drawn.clear();
  }
  // Replaces the current world with a fresh one. When asked, it adds a camera that also becomes
  // the draw view and projection, and an environment with a white colour. Tests call it again to
  // take one of the two away.
  void make_world(bool camera, bool environment) {
    EntityWorld* world = catalogue_world_create(4, nullptr);
    game_world_replace(world);
    if (camera) {
      uint32_t h = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
      CameraState* c = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, h);
      camera_build(&c->camera, 0, 0, 0, 0, 0, 0, 60, 0.1f, 100, 640, 480);
      draw_set_view(&c->camera.view);
      draw_set_projection(&c->camera.projection);
    }
    if (environment) {
      uint32_t h = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
      ZoneEnvironment* e = (ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, h);
      const float white[3] = {1, 1, 1};
      env_record_init(e, white, 10, 100, 20, 80, 0, 0);
    }
  }
  // A static model at z = -5 with unit scale, texture 1000 and shade 1: the baseline that static
  // tests change one field at a time.
  static ModelPayload static_payload(void) {
    ModelPayload p = {};
    p.mesh_id = STATIC_MESH;
    p.texture = 1000;
    p.position = {0, 0, -5};
    p.scale = {1, 1, 1};
    p.shade = 1;
    return p;
  }
  // Points at the fixture's bones array, so a test fills bones before drawing when the matrices
  // matter. bone_count is how many bones the pose claims to hold.
  SkinnedModelPayload skinned_payload(const SkinnedPart* parts, uint32_t part_count, uint32_t bone_count) {
    SkinnedModelPayload p = {};
    p.position = {0, 0, -5};
    p.scale = {1, 1, 1};
    p.bones = bones;
    p.bone_count = bone_count;
    p.parts = parts;
    p.part_count = part_count;
    p.shade = 1;
    return p;
  }

  static constexpr uint32_t STATIC_MESH = 7, SKINNED_MESH = 8;
  // Room for 64 bone matrices; tests claim at most 40 of them.
  Mat4 bones[64];
};

// Baked sets by id for drawing's look-up: id 1 is still loading, id 2 failed (no object), any
// other id the words of g_baked.
LightObject g_baked;
// *ready is written on every call. Ids 1 and 2 both return null and differ only in ready.
const LightObject* test_baked(uint32_t id, int* ready) {
  *ready = id != 1;
  return id >= 3 ? &g_baked : nullptr;
}

// A set of as many words as the mesh has vertices starts each vertex from its word: the
// constant word gives the colour drawing without a set gives, shade 0 darkens, baked red adds
// red only. Fewer words, or a failed set, draw as without one; a set still loading holds the
// model back.
TEST_F(ModelDraw, BakedSetsStartTheVerticesOnlyWithEnoughWords) {
  // Installed for this test and set back to null at its end, so other tests draw with no baked
  // source.
  model_draw_set_baked_source(test_baked);
  ModelPayload p = static_payload();
  // The first draw, with light_asset left 0, gives the reference colours that every case compares
  // against.
  model_draw(game_world(), &p);
  ASSERT_EQ(g_drawn.size(), 1u);
  const std::vector<RenderVertex> plain = g_drawn[0];
  ASSERT_EQ(plain.size(), 3u);
  const uint32_t constant = 0xFF000000u;                     // shade 1: level 255, nothing baked
  uint32_t words[4] = {constant, 0, 0x00FF0000u, constant};  // as is, shade 0, shade 0 with red
  struct Case {
    const char* what;
    uint32_t id, count;
    bool drawn, baked;
  } cases[] = {
      {"no set", 0, 0, true, false},
      {"still loading", 1, 3, false, false},
      {"failed", 2, 3, true, false},
      {"one word short", 3, 2, true, false},
      {"as many as vertices", 3, 3, true, true},
      {"one more", 3, 4, true, true},
  };
  // Each case sets the id and word count in g_baked and the id in light_asset. For ids below 3 the
  // look-up never returns g_baked, so its count does not matter there.
  for (const Case& c : cases) {
    reset();
    g_baked = {c.id, words, c.count};
    p.light_asset = c.id;
    model_draw(game_world(), &p);
    ASSERT_EQ(g_drawn.size(), c.drawn ? 1u : 0u) << c.what;
    if (!c.drawn) continue;
    const std::vector<RenderVertex>& v = g_drawn[0];
    // Vertex 0 starts from the constant word, so it matches the plain draw whether or not the set
    // is used.
    EXPECT_EQ(v[0].colour, plain[0].colour) << c.what;
    if (!c.baked) {
      EXPECT_EQ(v[1].colour, plain[1].colour) << c.what;
      EXPECT_EQ(v[2].colour, plain[2].colour) << c.what;
      continue;
    }
    // Shade 0 darkens vertex 1: its colour differs from plain and none of its low three bytes
    // rises.
    EXPECT_NE(v[1].colour, plain[1].colour) << c.what;
    for (int shift : {0, 8, 16})
      EXPECT_LE(v[1].colour >> shift & 255, plain[1].colour >> shift & 255) << c.what;
    // Vertex 2 starts from 0x00FF0000, so only byte 2 rises over vertex 1 and the low two bytes
    // stay equal.
    EXPECT_GT(v[2].colour >> 16 & 255, v[1].colour >> 16 & 255) << c.what;
    EXPECT_EQ(v[2].colour & 0xFFFF, v[1].colour & 0xFFFF) << c.what;
  }
  model_draw_set_baked_source(nullptr);
}

// A textured static draw has flags 0x20B. The table shows alpha_test adding 0x10, inside adding
// 0x80 and texture 0 clearing 0x1, each independently: alpha test, inside and texture 0 together
// give 0x29A.
TEST_F(ModelDraw, StaticFlagsFollowAlphaTestInsideAndTexture) {
  struct Case {
    uint32_t alpha_test, inside;
    int32_t texture;
    uint32_t flags;
  } cases[] = {
      {0, 0, 1000, 0x20B}, {1, 0, 1000, 0x21B}, {0, 1, 1000, 0x28B},
      {1, 1, 1000, 0x29B}, {0, 0, 0, 0x20A},    {1, 1, 0, 0x29A},
  };
  for (const Case& c : cases) {
    reset();
    ModelPayload p = static_payload();
    p.alpha_test = c.alpha_test;
    p.inside = c.inside;
    p.texture = c.texture;
    model_draw(game_world(), &p);
    std::vector<DrawRecord> d = draws();
    ASSERT_EQ(d.size(), 1u) << c.flags;
    EXPECT_EQ(d[0].flags, c.flags);
    EXPECT_EQ(d[0].texture, c.texture);
    EXPECT_EQ(d[0].source_id, (int32_t)STATIC_MESH);
    EXPECT_EQ(d[0].index_total, 3u);
    EXPECT_EQ(d[0].depth_function, DEPTH_LESS);
  }
}

// A static draw needs a camera, an environment, a ready mesh and a scale whose components are all
// non-zero and finite. A failed mesh still draws, as the cube.
TEST_F(ModelDraw, StaticDrawsNothingWithoutItsInputs) {
  struct Case {
    const char* what;
    bool camera, environment;
    uint32_t mesh_id;
    Vec3 scale;
    size_t draws;
  } cases[] = {
      {"everything there", true, true, STATIC_MESH, {1, 1, 1}, 1},
      {"no environment", true, false, STATIC_MESH, {1, 1, 1}, 0},
      {"no camera", false, true, STATIC_MESH, {1, 1, 1}, 0},
      {"mesh still loading", true, true, 12345, {1, 1, 1}, 0},
      {"x scale 0", true, true, STATIC_MESH, {0, 1, 1}, 0},
      {"z scale 0", true, true, STATIC_MESH, {1, 1, 0}, 0},
      {"NaN scale", true, true, STATIC_MESH, {1, NAN, 1}, 0},
      {"failed mesh: the cube", true, true, FAILED_ID, {1, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    // The world is rebuilt for each case, so one case's missing camera or environment never
    // carries into the next.
    make_world(c.camera, c.environment);
    reset();
    ModelPayload p = static_payload();
    p.mesh_id = c.mesh_id;
    p.scale = c.scale;
    model_draw(game_world(), &p);
    EXPECT_EQ(draws().size(), c.draws) << c.what;
  }
  reset();
  // A null payload draws nothing.
  model_draw(game_world(), nullptr);
  EXPECT_TRUE(draws().empty());
}

// Texture layers: the first two paired in one pass when the backend can; every further
// layer blended over with depth writes off and depth less-or-equal.
TEST_F(ModelDraw, SkinnedPartLayersMakeTheirPasses) {
  const uint32_t LAYER = 0x22F;  // texture, cull, blend, depth test, no depth write, fog
  struct Pass {
    int32_t texture, texture2;
    uint32_t flags;
    int32_t depth;
  };
  // With pairing, t2 rides in the first pass as texture2; without it, t2 becomes its own layer
  // pass. t3 always gets its own layer pass, and a zero texture makes no pass.
  struct Case {
    int pair;
    uint32_t t2, t3;
    std::vector<Pass> passes;
  } cases[] = {
      {1, 0, 0, {{11, 0, 0x20B, DEPTH_LESS}}},
      {1, 12, 0, {{11, 12, 0x20B, DEPTH_LESS}}},
      {1, 0, 13, {{11, 0, 0x20B, DEPTH_LESS}, {13, 0, LAYER, DEPTH_LESS_EQUAL}}},
      {1, 12, 13, {{11, 12, 0x20B, DEPTH_LESS}, {13, 0, LAYER, DEPTH_LESS_EQUAL}}},
      {0, 0, 0, {{11, 0, 0x20B, DEPTH_LESS}}},
      {0, 12, 0, {{11, 0, 0x20B, DEPTH_LESS}, {12, 0, LAYER, DEPTH_LESS_EQUAL}}},
      {0, 0, 13, {{11, 0, 0x20B, DEPTH_LESS}, {13, 0, LAYER, DEPTH_LESS_EQUAL}}},
      {0,
       12,
       13,
       {{11, 0, 0x20B, DEPTH_LESS}, {12, 0, LAYER, DEPTH_LESS_EQUAL}, {13, 0, LAYER, DEPTH_LESS_EQUAL}}},
  };
  for (const Case& c : cases) {
    g_pair = c.pair;
    reset();
    const SkinnedPart part = {SKINNED_MESH, 11, c.t2, c.t3, 0};
    SkinnedModelPayload p = skinned_payload(&part, 1, 40);
    skinned_model_draw(game_world(), &p);
    std::vector<DrawRecord> d = draws();
    ASSERT_EQ(d.size(), c.passes.size()) << "pair " << c.pair << " t2 " << c.t2 << " t3 " << c.t3;
    for (size_t i = 0; i < d.size(); i++) {
      EXPECT_EQ(d[i].texture, c.passes[i].texture) << i;
      EXPECT_EQ(d[i].texture2, c.passes[i].texture2) << i;
      EXPECT_EQ(d[i].flags, c.passes[i].flags) << i;
      EXPECT_EQ(d[i].depth_function, c.passes[i].depth) << i;
      EXPECT_EQ(d[i].source_id, (int32_t)SKINNED_MESH);
      EXPECT_EQ(d[i].index_total, 9u);
    }
    // After the layer passes the current draw record is back to DEPTH_LESS, so later draws are not
    // left at less-or-equal.
    EXPECT_EQ(draw_record()->depth_function, DEPTH_LESS) << "depth function restored";
  }
  // Inside the view the layer keeps the inside bit.
  g_pair = 0;
  // The case has no pairing and t2 = 12, so t2 becomes a layer pass.
  reset();
  const SkinnedPart part = {SKINNED_MESH, 11, 12, 0, 0};
  SkinnedModelPayload p = skinned_payload(&part, 1, 40);
  p.inside = 1;
  skinned_model_draw(game_world(), &p);
  std::vector<DrawRecord> d = draws();
  ASSERT_EQ(d.size(), 2u);
  // Inside adds 0x80 to both passes: 0x20B becomes 0x28B for the first pass, and the layer's 0x22F
  // becomes 0x2AF.
  EXPECT_EQ(d[0].flags, 0x28Bu);
  EXPECT_EQ(d[1].flags, 0x2AFu);
}

// The skinned mesh's last bone is 39, so the pose needs at least 40 bones. A static mesh or a mesh
// still loading draws nothing, while a failed mesh draws the cube under MESH_CUBE_ID.
TEST_F(ModelDraw, SkinnedPartsNeedReadySkinnedMeshesWithinThePose) {
  struct Case {
    const char* what;
    uint32_t mesh_id;
    uint32_t bone_count;
    int32_t drawn_source;  // 0: nothing drawn
  } cases[] = {
      {"last bone 39 of 40 bones", SKINNED_MESH, 40, (int32_t)SKINNED_MESH},
      {"last bone 39 of 39 bones", SKINNED_MESH, 39, 0},
      {"not skinned", STATIC_MESH, 40, 0},
      {"still loading", 4242, 40, 0},
      {"failed: the cube at the entity", FAILED_ID, 40, (int32_t)MESH_CUBE_ID},
  };
  for (const Case& c : cases) {
    reset();
    const SkinnedPart part = {c.mesh_id, 11, 0, 0, 0};
    SkinnedModelPayload p = skinned_payload(&part, 1, c.bone_count);
    skinned_model_draw(game_world(), &p);
    std::vector<DrawRecord> d = draws();
    if (!c.drawn_source) {
      EXPECT_TRUE(d.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(d.size(), 1u) << c.what;
    EXPECT_EQ(d[0].source_id, c.drawn_source) << c.what;
  }
  // Nothing without parts, bones, environment or camera.
  const SkinnedPart part = {SKINNED_MESH, 11, 0, 0, 0};
  // Three payloads, each missing one input: no parts, zero bones, and a null bone array.
  SkinnedModelPayload none[3] = {skinned_payload(nullptr, 0, 40), skinned_payload(&part, 1, 0),
                                 skinned_payload(&part, 1, 40)};
  none[2].bones = nullptr;
  for (const SkinnedModelPayload& p : none) {
    reset();
    skinned_model_draw(game_world(), &p);
    EXPECT_TRUE(draws().empty());
  }
  for (int which = 0; which < 2; which++) {
    // which 0 keeps the camera and drops the environment; which 1 does the reverse.
    make_world(which == 0, which == 1);
    reset();
    SkinnedModelPayload p = skinned_payload(&part, 1, 40);
    skinned_model_draw(game_world(), &p);
    EXPECT_TRUE(draws().empty()) << (which ? "no camera" : "no environment");
  }
}

// The scene pass's item: parts and bones make a skinned draw; anything else is a static draw
// textured by the mesh reference's word, alpha-tested for second-pass props.
TEST_F(ModelDraw, DispatcherSendsEachEntityToItsKind) {
  // Forty identity bones cover the skinned mesh's highest bone, 39.
  for (Mat4& m : bones) m = MAT4_IDENTITY;
  SkeletonPose pose = {bones, 40};
  const SkinnedPart part = {SKINNED_MESH, 21, 0, 0, 0};
  SkinnedDraw skinned = {&part, 1};
  struct Case {
    const char* what;
    bool pose, parts;
    uint32_t alpha_test;
    int32_t source, texture;
    uint32_t flags;
  } cases[] = {
      {"character", true, true, 0, (int32_t)SKINNED_MESH, 21, 0x20B},
      {"no parts", true, false, 0, (int32_t)STATIC_MESH, 31, 0x20B},
      {"no pose", false, true, 0, (int32_t)STATIC_MESH, 31, 0x20B},
      {"second-pass prop", false, false, 1, (int32_t)STATIC_MESH, 31, 0x21B},
  };
  // The skinned path is textured by the part (21) and the static path by mesh_word (31). Only the
  // static second-pass prop sets alpha_test, which adds 0x10 to its flags.
  for (const Case& c : cases) {
    reset();
    ScenePayload s = {};
    s.mesh_id = STATIC_MESH;
    s.mesh_word = 31;
    s.transform = {{0, 0, -5}, {0, 0, 0}, {1, 1, 1}};
    s.pose = c.pose ? &pose : nullptr;
    s.skinned = c.parts ? &skinned : nullptr;
    s.alpha_test = c.alpha_test;
    s.shade = 1;
    model_dispatch(game_world(), &s);
    std::vector<DrawRecord> d = draws();
    ASSERT_EQ(d.size(), 1u) << c.what;
    EXPECT_EQ(d[0].source_id, c.source) << c.what;
    EXPECT_EQ(d[0].texture, c.texture) << c.what;
    EXPECT_EQ(d[0].flags, c.flags) << c.what;
  }
}

// Skinned positions against GLM: with hardware transformation each vertex is moved by its
// bone alone; without, by bone x model x view x projection, so the output is clip space.
TEST_F(ModelDraw, SkinningMatchesGlmUnderBothPaletteRules) {
  // A fixed seed makes the vertices, bone choices and matrices the same on every run.
  std::mt19937 rng(84);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<TestVertex> vs;
  // 60 vertices within ±3 on each axis, spread over bones 0..11, so a pose of 12 bones covers
  // them.
  for (int i = 0; i < 60; i++)
    vs.push_back({u(rng) * 3, u(rng) * 3, u(rng) * 3, 0, 127, 0, (uint16_t)(rng() % 12), 0x80808080u});
  Mesh* mesh = make_mesh(99, vs, true);
  ASSERT_TRUE(mesh);
  g_meshes.push_back(mesh);
  for (int hardware = 0; hardware < 2; hardware++) {
    g_hardware = hardware;
    // Each round draws fresh random bones with m[15] = 1, so the hardware and software paths see
    // different matrices.
    for (Mat4& m : bones) {
      for (float& f : m.m) f = u(rng);
      m.m[15] = 1;
    }
    reset();
    const SkinnedPart part = {99, 11, 0, 0, 0};
    SkinnedModelPayload p = skinned_payload(&part, 1, 12);
    p.rotation = {10, 70, -20};
    p.scale = {1.5f, 1.5f, 1.5f};
    skinned_model_draw(game_world(), &p);
    ASSERT_EQ(g_drawn.size(), 1u);
    const std::vector<RenderVertex>& out = g_drawn[0];
    ASSERT_EQ(out.size(), mesh->vertex_count);
    const DrawRecord r = draws()[0];
    // rest is projection × view × model taken from the recorded draw. This way the test checks the
    // skinning step, not how the model matrix was built from rotation and scale.
    glm::mat4 rest = glm::make_mat4(r.projection.m) * glm::make_mat4(r.view.m) * glm::make_mat4(r.model.m);
    for (uint32_t i = 0; i < mesh->vertex_count; i++) {
      const RenderVertex& v = mesh->vertices[i];
      // Only bones[0] matters, since mesh_file gives every vertex one bone at weight 1.
      glm::mat4 bone = glm::make_mat4(bones[mesh->skin[i].bones[0]].m);
      glm::vec4 want = (hardware ? bone : rest * bone) * glm::vec4(v.x, v.y, v.z, 1.0f);
      const float got[4] = {out[i].x, out[i].y, out[i].z, out[i].w};
      for (int k = 0; k < 4; k++) {
        // The tolerance is relative above magnitude 1: for want = 10 it is 2e-5 × 10 × 8 = 1.6e-3,
        // and below 1 it is a flat 1.6e-4.
        float scale = std::fmax(1.0f, std::fabs(want[k]));
        EXPECT_NEAR(got[k], want[k], 2e-5f * scale * 8)
            << "hardware " << hardware << " vertex " << i << " lane " << k;
      }
    }
  }
}

// A scale within 0.0001 of 1 on every axis gives an inverse of exactly 1. A scale of 1.0002 lies
// outside and gets 1 / 1.0002; negative scales invert as usual.
TEST(ModelLight, InverseScaleIsExactlyOneNearOne) {
  struct Case {
    Vec3 scale, inverse;
  } cases[] = {
      {{1, 1, 1.00005f}, {1, 1, 1}},
      {{0.99992f, 1.00009f, 1}, {1, 1, 1}},
      {{1, 1, 1.0002f}, {1, 1, 1.0f / 1.0002f}},
      {{2, 4, 0.5f}, {0.5f, 0.25f, 2}},
      {{-1, 1, 1}, {-1, 1, 1}},
  };
  for (const Case& c : cases) {
    ModelLightBlock b;
    ASSERT_TRUE(model_light_block_init(&b, {0, 0, 0}, {0, 0, 0}, c.scale, 1, nullptr));
    EXPECT_EQ(b.inverse_scale.x, c.inverse.x) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    EXPECT_EQ(b.inverse_scale.y, c.inverse.y);
    EXPECT_EQ(b.inverse_scale.z, c.inverse.z);
  }
  struct Shade {
    float level;
    uint32_t word;
  } shades[] = {{1, 0xFF000000u},    {0, 0},           {0.5f, 0x80000000u},
                {0.2f, 0x33000000u}, {2, 0xFF000000u}, {-1, 0}};
  // Shade is clamped to 0..1 and rounded to 255ths in the top byte. For example, 0.5 × 255 = 127.5
  // rounds to 128 (0x80), 0.2 × 255 = 51 (0x33), 2 clamps to 255 and -1 to 0.
  for (const Shade& s : shades) {
    ModelLightBlock b;
    ASSERT_TRUE(model_light_block_init(&b, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, s.level, nullptr));
    EXPECT_EQ(b.constant, s.word) << s.level;
  }
}

}  // namespace
