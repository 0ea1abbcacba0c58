// The whole frame with a populated world: the client's per-frame module list over demo zone 3
// loaded from the built archives, on a null backend that draws nothing but transforms on the
// device as the OpenGL backends do, so every layer is still composed and submitted. The local
// player runs a circle of radius 40 around (112, 132) from the zone's spawn, held forward by
// the forward key and steered each frame, so the cells and props follow it. The crowd:
// - N remote players, each running its own circle of radius 5; every player's movement sample
//   arrives as an opcode 19 message ten times a second (a sixth of them each frame);
// - M creatures, each walking a path round a square of side 4 by its home at its walking
//   speed (x 5), a new path by an opcode 37 message every three seconds per creature.
// The messages go through the dispatch table at the start of each frame, as the network slot
// delivers them; building their payloads is the server's work and is not timed.
//
// BM_CrowdFrame/N/M: each iteration is one frame of 1/60 s on a fixed clock, after a warm-up
// that lets every asset load. Counters: the main thread's CPU time per frame (median_us,
// p99_us), allocations per frame through the client's allocator (allocs_per_frame; 0
// expected), messages per frame and the items the camera puts in the layers after the run
// (drawn). N = M = 0 is the
// reference, the frame's fixed cost; N alone and M alone give the marginal cost per remote
// player and per creature (per_player_us, per_creature_us, against the fixed cost).
// BM_GlmEntityTransforms/K, the plain reference: for K entities a model matrix built with GLM
// (translate, turn about y, scale), times the view-projection, and the entity's position
// transformed by it; per_entity is the time per entity.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/modules.h"
#include "assets/assets.h"
#include "assets/cache.h"
#include "assets/locale.h"
#include "assets/mesh.h"
#include "base/event_bus.h"
#include "base/mem.h"
#include "base/thread.h"
#include "game/components.h"
#include "game/game_world.h"
#include "game/player_control.h"
#include "game/zone_loading.h"
#include "input/input.h"
#include "net/dispatch.h"
#include "net/msgbuf.h"
#include "net/net.h"
#include "net/opcodes.h"
#include "net/session.h"
#include "platform/clock.h"
#include "platform/keymap.h"
#include "render/draw.h"
#include "render/render.h"
#include "render/texture_prep.h"
#include "scene/labels.h"
#include "scene/render_layers.h"
#include "scene/scene_traversal.h"
#include "support/backend_testing.h"
#include "ui/ui_draw.h"

namespace {

constexpr int32_t ZONE_SERVER_NUMBER = 1;  // zone file 3
constexpr int32_t ZONE_FILE = 3;
constexpr float SPAWN_X = 112, SPAWN_Y = 0.1f, SPAWN_Z = 92;
constexpr float CIRCLE_X = 112, CIRCLE_Z = 132, CIRCLE_R = 40;
constexpr float LOCAL_RUN_SPEED = 2;  // x 5: 10 units a second
constexpr uint32_t LOCAL_ID = 1, PLAYER_ID0 = 100000, CREATURE_ID0 = 200000;
constexpr int32_t SAMPLE_EVERY = 6;    // frames: ten samples a second at 60 frames a second
constexpr int32_t MOTION_EVERY = 180;  // frames: a new creature path every three seconds
constexpr float PLAYER_CIRCLE_R = 5, PLAYER_SPEED = 5;
constexpr float CREATURE_SQUARE = 4, CREATURE_WALK_SPEED = 0.5f;
constexpr int32_t WARM_FRAMES = 120, STEADY_FRAMES = 600;
constexpr double FRAME_US = 1e6 / 60;
constexpr float DEGREES_PER_RADIAN = 57.29578f;

// The fixed clock: the counter is set from the frame number, so frames are exactly 1/60 s.
uint64_t g_counter_us;
int fixed_frequency(uint64_t* out) {
  *out = 1000000u;
  return 1;
}
uint64_t fixed_counter(void) { return g_counter_us; }
uint32_t fixed_milliseconds(void) { return (uint32_t)(g_counter_us / 1000u); }
const ClockSource kFixedClock = {fixed_frequency, fixed_counter, fixed_milliseconds};

Window g_window;
int64_t g_frame;  // frames run since the zone was entered
int32_t g_players, g_creatures;
bool g_ready;

double thread_cpu_us(void) {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec * 1e-3;
}

// Messages of the coming frame, encoded as the server sends them.
struct Outbox {
  MsgBuf* buffer;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> offsets;  // start of each message in bytes; one more at the end
  std::vector<uint16_t> opcodes;
};
Outbox g_outbox;

void outbox_add(uint16_t opcode, const void* record) {
  msgbuf_reset(g_outbox.buffer);
  record_encode(net_opcode(opcode)->record, g_outbox.buffer, record);
  if (g_outbox.offsets.empty()) g_outbox.offsets.push_back(0);
  g_outbox.bytes.insert(g_outbox.bytes.end(), g_outbox.buffer->storage,
                        g_outbox.buffer->storage + g_outbox.buffer->length);
  g_outbox.offsets.push_back((uint32_t)g_outbox.bytes.size());
  g_outbox.opcodes.push_back(opcode);
}

void outbox_clear(void) {
  g_outbox.bytes.clear();
  g_outbox.offsets.clear();
  g_outbox.opcodes.clear();
}

// As the world session hands over a polled message: through the zone's hold, then dispatch.
void outbox_deliver(void) {
  for (size_t i = 0; i < g_outbox.opcodes.size(); i++) {
    NetMessage m = {1, g_outbox.opcodes[i], 0, g_outbox.bytes.data() + g_outbox.offsets[i],
                    (int32_t)(g_outbox.offsets[i + 1] - g_outbox.offsets[i])};
    net_deliver(&m);
  }
}

void send_now(uint16_t opcode, const void* record) {
  outbox_clear();
  outbox_add(opcode, record);
  outbox_deliver();
  outbox_clear();
}

void frame_untimed(void) {
  g_frame++;
  g_counter_us = (uint64_t)((double)g_frame * FRAME_US);
  game_modules_frame(&g_window);
}

// Homes on a grid over the zone's 256 x 256 units, offset per kind so kinds do not coincide.
void home_of(int32_t index, int32_t count, float offset, float* x, float* z) {
  int32_t side = 1;
  while (side * side < count) side++;
  const float step = 240.0f / (float)side;
  *x = 8 + step * ((float)(index % side) + offset);
  *z = 8 + step * ((float)(index / side) + offset);
}

SpawnCharacter character(uint32_t id, float x, float y, float z, int32_t appearance) {
  SpawnCharacter s;
  memset(&s, 0, sizeof s);
  s.id = id;
  s.position[0] = x, s.position[1] = y, s.position[2] = z;
  s.scale = 1;
  s.appearance = appearance;
  s.name = "Crowd";
  s.title = "";
  s.motion.a[0] = s.motion.b[0] = s.motion.c[0] = x;
  s.motion.a[1] = s.motion.b[1] = s.motion.c[1] = y;
  s.motion.a[2] = s.motion.b[2] = s.motion.c[2] = z;
  s.health_max = s.health = 100;
  s.walk_speed = 1, s.run_speed = 2, s.swim_speed = 0.5f;
  return s;
}

// A remote player's place on its circle at a time.
MsgMove player_sample(int32_t index, double seconds) {
  float hx, hz;
  home_of(index, g_players, 0.25f, &hx, &hz);
  const float rate = PLAYER_SPEED / PLAYER_CIRCLE_R;
  const float angle = (float)(seconds * rate) + (float)index;
  MsgMove m;
  memset(&m, 0, sizeof m);
  m.id = PLAYER_ID0 + (uint32_t)index;
  m.motion_state = MOTION_RUNNING;
  m.direction = 1;
  m.position[0] = hx + PLAYER_CIRCLE_R * cosf(angle);
  m.position[1] = 0;
  m.position[2] = hz + PLAYER_CIRCLE_R * sinf(angle);
  float heading = -angle * DEGREES_PER_RADIAN;
  heading = fmodf(heading, 360.0f);
  if (heading > 180) heading -= 360;
  if (heading < -180) heading += 360;
  m.heading = heading;
  return m;
}

// Corner k of a creature's square.
void creature_corner(int32_t index, int32_t k, float out[3]) {
  float hx, hz;
  home_of(index, g_creatures, 0.75f, &hx, &hz);
  static const float dx[4] = {0, 1, 1, 0}, dz[4] = {0, 0, 1, 1};
  out[0] = hx + CREATURE_SQUARE * dx[k & 3];
  out[1] = 0;
  out[2] = hz + CREATURE_SQUARE * dz[k & 3];
}

MsgCreatureMotion creature_motion(int32_t index, int32_t leg) {
  MsgCreatureMotion m;
  memset(&m, 0, sizeof m);
  m.id = CREATURE_ID0 + (uint32_t)index;
  creature_corner(index, leg, m.motion.a);
  creature_corner(index, leg + 1, m.motion.b);
  creature_corner(index, leg + 2, m.motion.c);
  m.motion.flags = MOTION_WALKING;
  return m;
}

// This frame's share of the crowd's messages.
void crowd_messages(int64_t frame) {
  outbox_clear();
  const double seconds = (double)frame / 60.0;
  for (int32_t i = (int32_t)(frame % SAMPLE_EVERY); i < g_players; i += SAMPLE_EVERY) {
    const MsgMove m = player_sample(i, seconds);
    outbox_add(MSG_MOVE, &m);
  }
  for (int32_t i = (int32_t)(frame % MOTION_EVERY); i < g_creatures; i += MOTION_EVERY) {
    const MsgCreatureMotion m = creature_motion(i, (int32_t)(frame / MOTION_EVERY) * 2);
    outbox_add(MSG_CREATURE_MOTION, &m);
  }
}

// The local player keeps to its circle: its heading is the circle's tangent where it stands
// (a larger heading turns it towards the centre), bent back when it has drifted off.
void steer_local_player(void) {
  LocalView v;
  if (!player_local_view(&v)) return;
  const float rx = v.transform->position.x - CIRCLE_X, rz = v.transform->position.z - CIRCLE_Z;
  const float phi = atan2f(rz, rx);
  const float distance = sqrtf(rx * rx + rz * rz);
  const float bend = std::clamp((distance - CIRCLE_R) * 2.0f, -30.0f, 30.0f);
  v.transform->rotation.y = -phi * DEGREES_PER_RADIAN + bend;
}

// The parts of the frame that are not the client's: the clock, the steering and the server's
// messages.
void frame_prelude(void) {
  g_frame++;
  g_counter_us = (uint64_t)((double)g_frame * FRAME_US);
  steer_local_player();
  crowd_messages(g_frame);
}

void frame_run(void) {
  outbox_deliver();
  game_modules_frame(&g_window);
}

void run_frames(int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    frame_prelude();
    frame_run();
  }
}

// Frames until the loader thread has nothing left to do for a while.
void settle(void) {
  int32_t idle = 0;
  for (int32_t i = 0; i < 6000 && idle < 60; i++) {
    run_frames(1);
    idle = asset_pending() == 0 ? idle + 1 : 0;
    if (idle == 0) sleep_ms(1);
  }
}

// The renderer of the frame: nothing drawn, positions transformed on the device, a viewport
// of 1024 x 768.
int device_present(void) { return 1; }
int device_transforms(void) { return 1; }
uint64_t device_size(void) { return (uint64_t)768 << 32 | 1024; }
int install_device(Window*, RenderBackend* table) {
  null_backend_fill(table);
  table->present = device_present;
  table->transforms_vertices = device_transforms;
  table->get_size = device_size;
  return 1;
}
int any_pixel_format(Window*) { return 1; }
const RenderBackendInits kDeviceInits = {any_pixel_format, install_device, install_device,
                                         nullptr,          nullptr,        nullptr};

void quiet_lines(const char*) {}

// Start-up as the client does it, the zone entered by its message, and the local player
// spawned and running. Once per process: every benchmark shares the zone.
bool start_once(void) {
  static bool started = false;
  if (started) return g_ready;
  started = true;
  const std::string assets = std::string(OSTREVANE_BINARY_DIR) + "/assets";
  clock_set_source(&kFixedClock);
  event_bus_start();
  install_renderer_seams();
  render_set_backend_inits(&kDeviceInits);
  if (!render_install(&g_window, 0)) return false;
  asset_set_placeholder(ASSET_TEXTURE, texture_fallback());
  asset_set_placeholder(ASSET_MESH, (void*)mesh_unit_cube());
  assets_startup(assets.c_str());
  locale_load(assets.c_str(), 1);
  input_start();
  render_init_device();
  draw_startup();
  ui_draw_startup();
  labels_start();
  game_modules_init();
  zone_set_line_sink(quiet_lines);
  g_outbox.buffer = msgbuf_create();

  // The server's side of entering: the zone message, then, once the client reported the zone
  // built (opcode 6), the local player's spawn, which the zone holds until its world is current.
  const MsgZone zone = {ZONE_SERVER_NUMBER, {SPAWN_X, SPAWN_Y, SPAWN_Z}};
  const uint32_t reported = zone_ready_sent();
  send_now(MSG_ZONE_ENTER, &zone);
  for (int32_t i = 0; i < 20000 && zone_ready_sent() == reported; i++) {
    frame_untimed();
    sleep_ms(1);
  }
  SpawnCharacter local = character(LOCAL_ID, SPAWN_X, SPAWN_Y, SPAWN_Z, 1);
  local.heading = 90;
  local.name = "Runner";
  local.run_speed = LOCAL_RUN_SPEED;
  send_now(MSG_SPAWN_LOCAL_PLAYER, &local);
  for (int32_t i = 0; i < 20000 && local_player_id() != LOCAL_ID; i++) {
    frame_untimed();
    sleep_ms(1);
  }
  if (!game_world() || game_world()->tag != ZONE_FILE || local_player_id() != LOCAL_ID) return false;
  const uint32_t forward[2] = {key_letter('W'), ACTION_PRESSED};
  const uint32_t held[2] = {key_letter('W'), ACTION_HELD};
  event_post_copy(EVENT_KEY, forward, sizeof forward);
  event_post_copy(EVENT_KEY, held, sizeof held);
  settle();
  g_ready = local_player_id() == LOCAL_ID;
  return g_ready;
}

void remove_crowd(void) {
  for (int32_t i = 0; i < g_players; i++) {
    const MsgId m = {PLAYER_ID0 + (uint32_t)i};
    outbox_add(MSG_REMOVE, &m);
  }
  for (int32_t i = 0; i < g_creatures; i++) {
    const MsgId m = {CREATURE_ID0 + (uint32_t)i};
    outbox_add(MSG_REMOVE, &m);
  }
  outbox_deliver();
  outbox_clear();
  g_players = g_creatures = 0;
}

void spawn_crowd(int32_t players, int32_t creatures) {
  g_players = players;
  g_creatures = creatures;
  outbox_clear();
  for (int32_t i = 0; i < players; i++) {
    const MsgMove at = player_sample(i, (double)g_frame / 60.0);
    SpawnCharacter s = character(at.id, at.position[0], at.position[1], at.position[2], 1);
    s.heading = at.heading;
    outbox_add(MSG_SPAWN_PLAYER, &s);
  }
  for (int32_t i = 0; i < creatures; i++) {
    float at[3];
    creature_corner(i, 0, at);
    SpawnCharacter s = character(CREATURE_ID0 + (uint32_t)i, at[0], at[1], at[2], 2 + i % 2);
    s.walk_speed = CREATURE_WALK_SPEED;
    s.motion = creature_motion(i, 0).motion;
    outbox_add(MSG_SPAWN_CREATURE, &s);
  }
  outbox_deliver();
  outbox_clear();
}

// The items the last frame's camera puts in the scene's layers (the frame empties them).
uint32_t items_in_view(void) {
  EntityWorld* world = game_world();
  const ComponentPool* cameras = space_pool(world_space(world, SPACE_CAMERA), COMPONENT_CAMERA_STATE);
  if (!cameras || !cameras->dense_count) return 0;
  scene_traverse(world, &((const CameraState*)pool_at(cameras, 0))->camera);
  uint32_t n = 0;
  for (int layer = 0; layer < RENDER_LAYER_COUNT; layer++) n += render_layer_item_count(layer);
  render_layers_empty();
  return n;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t i =
      (size_t)std::min<double>((double)values.size() - 1, fraction * (double)(values.size() - 1) + 0.5);
  return values[i];
}

// The reference's median (N = M = 0), for the marginal costs.
double g_fixed_median = -1;

void BM_CrowdFrame(benchmark::State& state) {
  if (!start_once()) {
    state.SkipWithError("zone 3 did not load: build the assets target first");
    return;
  }
  remove_crowd();
  spawn_crowd((int32_t)state.range(0), (int32_t)state.range(1));
  run_frames(WARM_FRAMES);
  settle();
  std::vector<double> cpu;
  cpu.reserve(STEADY_FRAMES);
  uint64_t allocations = 0, messages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    frame_prelude();
    messages += g_outbox.opcodes.size();
    const uint64_t allocated = mem_allocation_count();
    const double begin = thread_cpu_us();
    state.ResumeTiming();
    frame_run();
    state.PauseTiming();
    cpu.push_back(thread_cpu_us() - begin);
    allocations += mem_allocation_count() - allocated;
    state.ResumeTiming();
  }
  const double frames = (double)cpu.size();
  const double median = percentile(cpu, 0.5);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = percentile(cpu, 0.99);
  state.counters["allocs_per_frame"] = frames > 0 ? (double)allocations / frames : 0;
  state.counters["msgs_per_frame"] = frames > 0 ? (double)messages / frames : 0;
  state.counters["drawn"] = (double)items_in_view();

  if (g_players == 0 && g_creatures == 0) g_fixed_median = median;
  if (g_fixed_median >= 0) {
    if (g_players > 0 && g_creatures == 0)
      state.counters["per_player_us"] = (median - g_fixed_median) / g_players;
    if (g_creatures > 0 && g_players == 0)
      state.counters["per_creature_us"] = (median - g_fixed_median) / g_creatures;
  }
}
BENCHMARK(BM_CrowdFrame)
    ->Args({0, 0})
    ->Args({100, 500})
    ->Args({1000, 5000})
    ->Args({1000, 0})
    ->Args({0, 5000})
    ->Iterations(STEADY_FRAMES)
    ->Unit(benchmark::kMicrosecond);

void BM_GlmEntityTransforms(benchmark::State& state) {
  const int32_t count = (int32_t)state.range(0);
  struct Entity {
    glm::vec3 position;
    float heading;
  };
  std::vector<Entity> entities((size_t)count);
  for (int32_t i = 0; i < count; i++)
    entities[(size_t)i] = {{(float)(i % 256), 0, (float)(i / 256)}, (float)i};
  const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1024.0f / 768.0f, 0.1f, 600.0f);
  const glm::mat4 view = glm::lookAt(glm::vec3(112, 5, 100), glm::vec3(112, 0, 92), glm::vec3(0, 1, 0));
  const glm::mat4 view_projection = projection * view;
  std::vector<glm::vec4> out((size_t)count);
  for (auto _ : state) {
    for (int32_t i = 0; i < count; i++) {
      const Entity& e = entities[(size_t)i];
      glm::mat4 model = glm::translate(glm::mat4(1.0f), e.position);
      model = glm::rotate(model, glm::radians(e.heading), glm::vec3(0, 1, 0));
      model = glm::scale(model, glm::vec3(1.0f));
      out[(size_t)i] = view_projection * model * glm::vec4(0, 0, 0, 1);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_entity"] = benchmark::Counter(
      (double)count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GlmEntityTransforms)->Arg(1000)->Arg(5000)->Arg(6000)->Unit(benchmark::kMicrosecond);

}  // namespace
