// Morph decoding of arbitrary bytes, then what the effects renderer does with an accepted
// morph: draws at times, fades and tints taken from the input's tail (NaN and infinities
// included), through the effect's own axes and, flipping the billboard flag, the camera's, on
// the null backend. Checks the decoded record: indices below V, frame slices in place.
#include <cstddef>
#include <cstdint>

#include "assets/morph.h"
#include "base/camera.h"
#include "fuzz_bytes.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/draw.h"
#include "scene/morph_effect.h"

namespace {

void start_once(void) {
  static bool started = false;
  if (started) return;
  started = true;
  draw_startup();
  EntityWorld* world = catalogue_world_create(4, nullptr);
  game_world_replace(world);
  const uint32_t h = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
  CameraState* c = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, h);
  camera_build(&c->camera, 1, 2, 3, 10, 20, 0, 60, 0.1f, 100, 640, 480);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MORPH_FILE_MAX) return 0;
  start_once();
  MorphObject* m = morph_decode(data, (uint32_t)size);
  if (!m) return 0;
  for (uint32_t i = 0; i < 3 * m->triangle_count; i++) FUZZ_CHECK(m->indices[i] < m->vertex_count);
  for (uint32_t i = 0; i < m->frame_count; i++) {
    FUZZ_CHECK(m->frames[i].positions == m->positions + (size_t)i * m->vertex_count * 3);
    FUZZ_CHECK(m->frames[i].triangle_bytes == m->triangle_bytes + (size_t)i * m->triangle_count);
    FUZZ_CHECK(m->frames[i].duration >= 0);
  }
  // The tail of the input drives the draws.
  FuzzBytes in{data + size - (size < 64 ? size : 64), size < 64 ? size : 64};
  for (int round = 0; round < 4; round++) {
    MorphEffect e = {};
    e.morph_id = 1;
    e.time = in.raw();
    e.fade = in.raw();
    for (float& t : e.tint) t = in.raw();
    e.position = {in.raw(), 0, 0};
    e.axes[0] = {1, 0, 0}, e.axes[1] = {0, 1, 0}, e.axes[2] = {0, 0, 1};
    e.scale = {1, in.raw(), 1};
    m->flags ^= (in.byte() & 1) ? (uint32_t)MORPH_FLAG_BILLBOARD : 0u;
    morph_effect_draw_morph(game_world(), &e, m);
  }
  morph_destroy(m);
  return 0;
}
