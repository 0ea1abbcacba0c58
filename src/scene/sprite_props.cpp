/*
 * Animates and draws camera-facing sprite props whose textures may be sheets of frames. layout_of
 * turns a texture's param2 and param3 into a grid of columns and rows, and sprite_frame_count and
 * sprite_frame_rect use that grid to count frames and to find a frame's texture rectangle.
 * sprite_props_step walks every PropC in the props space and lets advance move the timer and frame
 * of those whose loaded texture has several frames; sprite_props_animate runs it on the game world
 * with the frame delta. sprite_prop_draw spans a quad around the prop from the first camera's axes
 * and submits it as two alpha-blended triangles showing the frame last chosen.
 */
#include "scene/sprite_props.h"

#include <cmath>

#include "assets/cache.h"
#include "assets/texture.h"
#include "base/random.h"
#include "game/components.h"
#include "game/game_world.h"
#include "platform/clock.h"
#include "render/draw.h"
#include "scene/scene_traversal.h"
#include "world/entity_world.h"

namespace {

constexpr float SPRITE_FRAME_TIME = 0.1f;
constexpr uint32_t SPRITE_FLAGS =
    DRAW_TEXTURE | DRAW_BLEND | DRAW_DEPTH_TEST | DRAW_NO_DEPTH_WRITE | DRAW_FOG;

struct SheetLayout {
  uint8_t columns, rows, max_index;
};
// Each entry: columns, rows, and the highest param3 the layout accepts.
constexpr SheetLayout LAYOUTS[SPRITE_LAYOUT_COUNT] = {
    {1, 1, 4}, {2, 1, 2}, {1, 2, 2}, {4, 1, 1}, {1, 4, 1}, {2, 2, 2}, {4, 2, 1}, {2, 4, 1}, {4, 4, 1},
};

SheetLayout layout_of(const Texture* t) {
  // A missing texture, a layout past the table or a disallowed index falls back to layout 0, a
  // single frame. For example, param2 = 3 with param3 = 4 exceeds that layout's maximum of 1.
  if (!t || t->param2 >= SPRITE_LAYOUT_COUNT || t->param3 > LAYOUTS[t->param2].max_index) return LAYOUTS[0];
  return LAYOUTS[t->param2];
}

// Returns null both for a texture that is not found and for one whose load failed.
const Texture* loaded_texture(int32_t id) {
  AssetHandle h;
  if (!asset_find(&h, ASSET_TEXTURE, (uint32_t)id) || h.failed) return nullptr;
  return (const Texture*)h.object;
}

// The timer restarts at 0 instead of losing 0.1 s, so any time past the threshold is dropped.
// Callers pass only counts above 1.
void advance(PropC* s, uint32_t count, float dt) {
  s->timer += dt;
  if (s->timer < SPRITE_FRAME_TIME) return;
  s->timer = 0;
  switch (s->mode) {
    case SPRITE_MODE_SEQUENTIAL:
      if (s->randomise_once) {
        s->frame = (uint32_t)random_int(0, (int)count);
        s->randomise_once = 0;
      } else {
        s->frame = (s->frame + 1) % count;
      }
      break;
    case SPRITE_MODE_RANDOM: {
      uint32_t pick = (uint32_t)random_int(0, (int)count - 1);
      // Picks at or above the current frame move up by one, so the current frame is never picked
      // again.
      if (pick >= s->frame) pick++;
      s->frame = pick;
      break;
    }
    case SPRITE_MODE_TOGGLE:
      // Any frame other than 0 goes to 0.
      s->frame = s->frame == 0 ? 1 : 0;
      break;
    default:
      break;
  }
}

const Camera* world_camera(EntityWorld* world) {
  ComponentPool* pool = space_pool(world_space(world, SPACE_CAMERA), COMPONENT_CAMERA_STATE);
  // Uses the first camera in the pool; gives null when there is no pool or it is empty.
  return pool && pool->dense_count ? &((const CameraState*)pool_at(pool, 0))->camera : nullptr;
}

uint32_t colour_byte(float v) { return (uint32_t)lroundf((v > 0 ? (v < 1 ? v : 1) : 0) * 255.0f); }

}  // namespace

uint32_t sprite_frame_count(const Texture* texture) {
  const SheetLayout l = layout_of(texture);
  return (uint32_t)l.columns * l.rows;
}

SpriteRect sprite_frame_rect(const Texture* texture, uint32_t frame) {
  const SheetLayout l = layout_of(texture);
  if (!texture || frame >= (uint32_t)l.columns * l.rows) return {0, 0, 1, 1};
  const float col = (float)(frame % l.columns), row = (float)(frame / l.columns);
  const float c = l.columns, r = l.rows;
  // Example: frame 3 of a 2 x 2 sheet is column 1, row 1, giving u from 0.5 to 1 and v from 0 to
  // 0.5.
  return {col / c, 1.0f - (row + 1) / r, (col + 1) / c, 1.0f - row / r};
}

void sprite_props_step(EntityWorld* world, float dt) {
  // Returns before any timer changes, so NaN or infinity cannot stick in a timer.
  if (!std::isfinite(dt)) return;
  ComponentPool* pool = space_pool(world_space(world, SPACE_PROPS_C), COMPONENT_PROP_C);
  if (!pool) return;
  for (uint32_t i = 0; i < pool->dense_count; i++) {
    PropC* s = (PropC*)pool_at(pool, i);
    const Texture* t = loaded_texture(s->texture_id);
    // An unloaded texture counts as one frame, so the sprite holds still until its sheet loads.
    const uint32_t count = t ? sprite_frame_count(t) : 1;
    if (count > 1) advance(s, count, dt);
  }
}

void sprite_props_animate(void) { sprite_props_step(game_world(), frame_delta()); }

void sprite_prop_draw(EntityWorld* world, const void* payload) {
  const ScenePayload* item = (const ScenePayload*)payload;
  const Camera* camera = world_camera(world);
  const PropC* s = item ? (const PropC*)entity_component(world, COMPONENT_PROP_C, item->handle) : nullptr;
  if (!s || !camera) return;
  const SpriteRect r = sprite_frame_rect(loaded_texture(s->texture_id), s->frame);
  const Vec3 x = camera->axis_x, y = camera->axis_y, p = s->position;
  // Half-extents: each corner is the position plus or minus w along the camera's x axis and plus
  // or minus h along its y axis.
  const float w = s->width / 2, h = s->height / 2;
  const uint32_t colour =
      0xFF000000u | colour_byte(s->tint[0]) << 16 | colour_byte(s->tint[1]) << 8 | colour_byte(s->tint[2]);
  auto corner = [&](float sx, float sy, float u, float v) {
    return RenderVertex{p.x + sx * w * x.x + sy * h * y.x,
                        p.y + sx * w * x.y + sy * h * y.y,
                        p.z + sx * w * x.z + sy * h * y.z,
                        1.0f,
                        colour,
                        0,
                        u,
                        v};
  };
  // Corner order is bottom-left, top-left, bottom-right, top-right; the triangles (0, 1, 2) and
  // (2, 1, 3) cover the quad.
  const RenderVertex q[4] = {corner(-1, -1, r.u0, r.v0), corner(-1, 1, r.u0, r.v1), corner(1, -1, r.u1, r.v0),
                             corner(1, 1, r.u1, r.v1)};
  // Vertices are already in world space, hence no model and the in-place transform. The reset at
  // the end keeps this state from leaking into the next drawer.
  draw_reset();
  draw_set_vertex_stage(stage_none);
  draw_set_transform_stage(transform_in_place);
  draw_set_model(nullptr);
  draw_set_texture(s->texture_id);
  // A texture id of 0 drops the texture flag so the quad is drawn in the plain tint.
  draw_set_flags(s->texture_id ? SPRITE_FLAGS : SPRITE_FLAGS & ~(uint32_t)DRAW_TEXTURE);
  draw_set_blend(BLEND_ALPHA);
  draw_set_depth_function(DEPTH_LESS);
  draw_add_triangle(&q[0], &q[1], &q[2]);
  draw_add_triangle(&q[2], &q[1], &q[3]);
  draw_flush(nullptr);
  draw_primitives(PRIM_TRIANGLES);
  draw_reset();
}
