// The particle systems' stand-in drawing, used until morph effects are drawn by their own
// module: each system shows as three soft discs of its tint crossing at its place (one per
// pair of its axes, each axis a radius), opaque at the centre and clear at the rim, so an
// effect reads from any side in its own colour.
#include <cmath>

#include "game/effects.h"
#include "render/draw.h"
#include "render/render.h"

static uint32_t pack(const uint8_t tint[4], float alpha) {
  const float a = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
  uint32_t c = (uint32_t)(255 * a + 0.5f) << 24;
  for (int i = 0; i < 3; i++) c |= (uint32_t)tint[i] << (16 - 8 * i);
  return c;
}

static void disc(Vec3 centre, Vec3 u, Vec3 v, uint32_t colour) {
  const uint32_t rim = colour & 0x00FFFFFFu;
  constexpr int RIM = 8;
  RenderVertex fan[RIM + 2] = {};
  fan[0] = {centre.x, centre.y, centre.z, 1, colour, 0, 0.5f, 0.5f};
  for (int i = 0; i <= RIM; i++) {
    const float a = (float)i * (float)(2 * M_PI / RIM), s = sinf(a), c = cosf(a);
    fan[i + 1] = {centre.x + u.x * c + v.x * s,
                  centre.y + u.y * c + v.y * s,
                  centre.z + u.z * c + v.z * s,
                  1,
                  rim,
                  0,
                  0.5f + c,
                  0.5f + s};
  }
  draw_add_fan(fan, RIM + 2);
}

void effect_standin_draw(EntityWorld*, const void* payload) {
  const EffectDraw* d = (const EffectDraw*)payload;
  const uint32_t colour = pack(d->tint, d->alpha);
  draw_set_vertex_stage(stage_none);
  draw_set_transform_stage(transform_in_place);
  draw_reset();
  draw_set_model(nullptr);
  draw_set_texture(0);
  draw_set_flags(DRAW_BLEND | DRAW_DEPTH_TEST | DRAW_NO_DEPTH_WRITE | DRAW_FOG);
  draw_set_blend(BLEND_ALPHA);
  draw_set_depth_function(DEPTH_LESS_EQUAL);
  const Vec3 mid = {d->position.x + d->axis_y.x * 0.5f, d->position.y + d->axis_y.y * 0.5f,
                    d->position.z + d->axis_y.z * 0.5f};
  // A span runs from its point along y; any other system is centred on its point.
  const bool span = fabsf(d->axis_y.x) + fabsf(d->axis_y.z) > 1e-4f;
  const Vec3 c = span ? mid : d->position;
  disc(c, d->axis_x, d->axis_y, colour);
  disc(c, d->axis_z, d->axis_y, colour);
  disc(c, d->axis_x, d->axis_z, colour);
  draw_flush(nullptr);
  draw_primitives(PRIM_TRIANGLES);
  draw_reset();
}
