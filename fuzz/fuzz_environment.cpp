// The zone environment over arbitrary zone-file words, levels, window sizes, fields of view
// and clocks: env_record_init, env_view_distance_for_level for every level and env_update
// must give finite results with 0 <= fog start <= far distance, the far distance beyond the
// camera's near plane and the clock within one day. Then sky_draw over the record with
// arbitrary flags, body kinds, angles, colours and far distances (0 included): it must leave
// the camera's view and projection and depth less in place. Any violation aborts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/draw.h"
#include "render/render.h"
#include "scene/environment.h"
#include "scene/model_draw.h"
#include "scene/sky.h"
#include "support/backend_testing.h"
#include "support/locale_blob.h"

namespace {

// Reads the fuzz input front to back; past the end each byte reads as 0, so a short input still
// fills every field, with zeros. Words are little-endian: bytes 01 02 03 04 give 0x04030201.
struct Reader {
  const uint8_t* data;
  size_t size, at;
  uint32_t byte() { return at < size ? data[at++] : 0; }
  uint32_t word() { return byte() | byte() << 8 | byte() << 16 | byte() << 24; }
  // Copies the word's bits into a float, so NaN, infinities and denormals all reach the code under
  // test.
  float real() {
    uint32_t w = word();
    float f;
    memcpy(&f, &w, 4);
    return f;
  }
};

#define CHECK(cond)       \
  do {                    \
    if (!(cond)) abort(); \
  } while (0)

// Fills the given table with the recording backend so drawing is recorded rather than shown.
int install_recording(Window*, RenderBackend* table) {
  recording_backend_fill(table);
  return 1;
}
int pixel_format_ok(Window*) { return 1; }

// The dome: the unit cube, ready.
const Mesh* cube_dome(uint32_t, int* ready, int* failed) {
  *ready = 1;
  *failed = 0;
  return mesh_unit_cube();
}

// Aborts on a non-finite value or a fog start outside [0, far]: far 100 with start 120 fails, and
// so does start -1.
void check_distances(float far, float start) {
  CHECK(std::isfinite(far) && std::isfinite(start));
  CHECK(start >= 0 && start <= far);
}

void check_finite(const float* values, int count) {
  for (int i = 0; i < count; i++) CHECK(std::isfinite(values[i]));
}

}  // namespace

// The render backend, drawing, mesh source and sky assets are set up once per process; everything
// after that is rebuilt from each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    static RenderBackendInits inits = {pixel_format_ok, install_recording, install_recording,
                                       nullptr,         nullptr,           nullptr};
    render_set_backend_inits(&inits);
    render_install(nullptr, 0);
    draw_startup();
    model_draw_set_mesh_source(cube_dome);
    test_locale_load_assets({{SKY_KEY_DOME, 200},
                             {SKY_KEY_CLOUDS_1, 2000},
                             {SKY_KEY_CLOUDS_2, 2001},
                             {SKY_KEY_SUN, 2002},
                             {SKY_KEY_MOON, 2003}});
    started = true;
  }
  // Braced lists and declarators are read in order, so the first 53 bytes have a fixed layout: 12
  // colour, 16 for the four values, 8 for word and cell, 8 for the window size, 4 fov, 4 clock and
  // 1 tag.
  Reader in = {data, size, 0};
  float colour[3] = {in.real(), in.real(), in.real()};
  float value_1 = in.real(), far_distance = in.real(), value_2 = in.real(), value_3 = in.real();
  uint32_t word = in.word(), cell = in.word();
  uint32_t width = in.word(), height = in.word();
  float fov = in.real();
  int32_t clock = (int32_t)in.word();
  uint32_t tag = in.byte();

  ZoneEnvironment record;
  env_record_init(&record, colour, value_1, far_distance, value_2, value_3, word, cell);
  // The levels include a negative one and values past the usual range; start is preset to -1 so a
  // call that never writes it fails the check.
  for (int32_t level : {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
    float start = -1;
    float far = env_view_distance_for_level(&record, level, &start);
    check_distances(far, start);
  }

  EntityWorld* world = catalogue_world_create(tag, nullptr);
  game_world_replace(world);
  uint32_t camera = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
  uint32_t env = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
  ZoneEnvironment* e = (ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, env);
  *e = record;
  CameraState* c = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, camera);
  c->fov_degrees = fov;
  // Width and height come straight from the input, 0 included.
  recording_backend_configure(1, PF_RGBA8888, width, height);
  recording_backend_reset();
  env_set_clock(clock);
  env_update();
  check_distances(e->far_distance, e->fog_start);
  CHECK(e->far_distance > c->near_plane);
  // env_update must hand its far distance to the camera unchanged.
  CHECK(c->far_distance == e->far_distance);
  CHECK(e->clock >= 0 && e->clock < 86400);
  check_finite(e->fog_colour, 3);
  check_finite(e->light_direction, 3);
  check_finite(e->light_colour, 3);
  check_finite(e->cloud_colour_1, 3);
  check_finite(e->cloud_colour_2, 3);
  check_finite(&e->celestial_elevation, 1);
  CHECK(e->day_fraction >= 0 && e->day_fraction <= 1);
  float fog[3], start, end;
  env_fog(fog, &start, &end);
  check_finite(fog, 3);
  check_distances(end, start);

  // The sky phase reads on from byte 53, overwriting the record that env_update just produced.
  e->flags = in.byte();
  e->celestial = (int32_t)in.word();
  e->celestial_elevation = in.real();
  e->celestial_azimuth = in.real();
  for (int i = 0; i < 3; i++) e->fog_colour[i] = in.real(), e->cloud_colour_1[i] = in.real();
  // The low bit of one byte forces a far distance of exactly 0.
  c->far_distance = in.byte() & 1 ? 0.0f : in.real();
  camera_build(&c->camera, 0, 1, 0, in.real(), in.real(), 0, 60, 0.1f, 100, 640, 480);
  // View, projection and depth test are set before sky_draw so the checks below can tell whether
  // it put them back.
  draw_set_view(&c->camera.view);
  draw_set_projection(&c->camera.projection);
  draw_set_depth_function(DEPTH_LESS);
  sky_draw(world, nullptr);
  const DrawRecord* r = draw_record();
  // memcmp compares bits, so a NaN matrix still counts as unchanged if sky_draw restored it
  // exactly.
  CHECK(memcmp(&r->view, &c->camera.view, sizeof(Mat4)) == 0);
  CHECK(memcmp(&r->projection, &c->camera.projection, sizeof(Mat4)) == 0);
  CHECK(r->depth_function == DEPTH_LESS);
  game_world_replace(nullptr);
  return 0;
}
