/*
 * Draws one water volume as a 9 x 9 grid over the top of its world box in three passes, and keeps
 * the scroll state the ripple passes share. water_draw first advances the scroll for the frame
 * count. It then builds positions and distorted (s, t) pairs with water_grid. For each pass it
 * fills the vertex colours, turns the pairs into texture coordinates with water_uv and submits the
 * grid through draw_grid. Grid, indices, vertices and the light-grid answer share one static
 * scratch record, so each pass and each call overwrites what the previous one left there.
 */
#include <cmath>

#include "assets/cache.h"
#include "assets/light.h"
#include "assets/locale.h"
#include "game/components.h"
#include "platform/clock.h"
#include "render/draw.h"
#include "scene/environment.h"
#include "scene/scene_traversal.h"
#include "scene/water.h"
#include "world/entity_world.h"

namespace {

constexpr float WAVE = 0.10471976f;  // radians per unit of the distortion's sines
constexpr uint32_t BASE_FLAGS = DRAW_BLEND | DRAW_DEPTH_TEST | DRAW_NO_DEPTH_WRITE | DRAW_FOG;  // 0x22C
constexpr uint32_t RIPPLE_FLAGS = BASE_FLAGS | DRAW_TEXTURE;                                    // 0x22D
constexpr uint8_t FALLBACK[4] = {40, 90, 115, 180};  // red, green, blue, alpha

// The 16 texture keys of the first ripple layer, resolved through locale_asset_id; the whole part
// of the phase picks one of them each frame.
constexpr uint32_t FIRST_CYCLE[16] = {0x143BD30A, 0x633CE39C, 0x7A35B226, 0x0D3282B0, 0x13561713, 0x64512785,
                                      0x7D58763F, 0x0A5F46A9, 0x1AE05B38, 0x6DE76BAE, 0x0D20E24B, 0x7A27D2DD,
                                      0x632E8367, 0x1429B3F1, 0x0A4D2652, 0x7D4A16C4};
// The 16 keys of the second ripple layer, indexed by the same phase cycle as the first.
constexpr uint32_t SECOND_CYCLE[16] = {0x2D403F31, 0x5A470FA7, 0x434E5E1D, 0x34496E8B, 0x2A2DFB28, 0x5D2ACBBE,
                                       0x44239A04, 0x3324AA92, 0x239BB703, 0x549C8795, 0x345B0E70, 0x435C3EE6,
                                       0x5A556F5C, 0x2D525FCA, 0x3336CA69, 0x4431FAFF};

struct WaterScratch {
  WaterScroll scroll;
  // advanced_frame only counts once advanced is set, so a first frame numbered 0 is not taken for
  // one that already advanced.
  uint32_t advanced_frame;
  int advanced;
  Vec3 positions[WATER_GRID_VERTICES];
  float st[2 * WATER_GRID_VERTICES];
  float uv[2 * WATER_GRID_VERTICES];
  RenderVertex vertices[WATER_GRID_VERTICES];
  uint16_t indices[WATER_GRID_INDICES];
  uint8_t grid_rgb[3 * WATER_GRID_VERTICES];
};
// Namespace-scope, so zero-initialised: the scroll starts at zero and the index buffer reads as
// not yet built.
WaterScratch g;

// fmodf keeps the sign of v, so a negative remainder is moved up by one period: wrap(-0.25, 1)
// gives 0.75.
float wrap(float v, float period) {
  v = fmodf(v, period);
  return v < 0 ? v + period : v;
}

float unit_clamp(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
// Clamps to 0..1 and rounds half away from zero: 0.3 gives 76.5, which becomes 77.
uint32_t to_byte(float v) { return (uint32_t)lroundf(unit_clamp(v) * 255.0f); }
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Only a look-up in the cache: id 0, a missing, failed or unloaded asset, or fewer than 81 words
// all answer null, and the callers fall back.
const LightObject* light_words(uint32_t id) {
  AssetHandle h;
  if (!id || !asset_find(&h, ASSET_LIGHT, id) || h.failed || !h.object) return nullptr;
  const LightObject* l = (const LightObject*)h.object;
  return l->count >= WATER_GRID_VERTICES ? l : nullptr;
}

// Two triangles per cell of the 8 x 8 cells, 6 indices each, 384 in all; cell (0, 0) gives 0, 9, 1
// and 1, 9, 10.
void build_indices(void) {
  uint32_t n = 0;
  for (uint32_t row = 0; row < 8; row++)
    for (uint32_t col = 0; col < 8; col++) {
      const uint16_t k = (uint16_t)(row * 9 + col);
      const uint16_t tri[6] = {
          k, (uint16_t)(k + 9), (uint16_t)(k + 1), (uint16_t)(k + 1), (uint16_t)(k + 9), (uint16_t)(k + 10)};
      for (uint16_t i : tri) g.indices[n++] = i;
    }
}

// The first transform in the camera space, or the origin when that space has none.
Vec3 camera_eye(EntityWorld* world) {
  ComponentPool* pool = space_pool(world_space(world, SPACE_CAMERA), COMPONENT_TRANSFORM);
  return pool && pool->dense_count ? ((const Transform*)pool_at(pool, 0))->position : Vec3{0, 0, 0};
}

// A ripple layer whose key names no texture is left out: untextured, it would only wash the
// water out.
void draw_grid(int32_t texture, uint32_t flags, int32_t blend) {
  if ((flags & DRAW_TEXTURE) && texture == 0) return;
  // Resetting before and after keeps one layer's texture, flags and blend from reaching another;
  // when the indexed add fails, nothing is flushed.
  draw_reset();
  draw_set_vertex_stage(stage_none);
  draw_set_transform_stage(transform_in_place);
  draw_set_model(nullptr);
  draw_set_texture(texture);
  draw_set_flags(flags);
  draw_set_blend(blend);
  draw_set_depth_function(DEPTH_LESS);
  if (!draw_add_indexed(g.indices, WATER_GRID_INDICES, g.vertices, WATER_GRID_VERTICES)) return;
  draw_flush(nullptr);
  draw_primitives(PRIM_TRIANGLES);
  draw_reset();
}

void set_uv(void) {
  for (uint32_t i = 0; i < WATER_GRID_VERTICES; i++) {
    g.vertices[i].u = g.uv[2 * i];
    g.vertices[i].v = g.uv[2 * i + 1];
  }
}

}  // namespace

// Only the low three bytes of each word are kept, as red, green, blue; the alpha byte is dropped.
const uint8_t* water_light_grid(uint32_t asset_id) {
  const LightObject* l = light_words(asset_id);
  if (!l) return nullptr;
  for (uint32_t i = 0; i < WATER_GRID_VERTICES; i++) {
    const uint32_t w = l->words[i];
    g.grid_rgb[3 * i] = (uint8_t)(w >> 16);
    g.grid_rgb[3 * i + 1] = (uint8_t)(w >> 8);
    g.grid_rgb[3 * i + 2] = (uint8_t)w;
  }
  return g.grid_rgb;
}

WaterScroll water_scroll(void) { return g.scroll; }

void water_scroll_reset(void) {
  g.scroll = {0, 0, 0};
  g.advanced = 0;
}

void water_scroll_advance(uint32_t frame, float dt) {
  if (g.advanced && g.advanced_frame == frame) return;
  g.advanced = 1;
  g.advanced_frame = frame;
  // A non-finite time still marks the frame as done, so a later item of the same frame cannot
  // advance it either.
  if (!std::isfinite(dt)) return;
  // Rates per second: offset_a 0.02, offset_b 0.01, phase 12; dt 0.5 moves the phase by 6, and a
  // phase of 18 wraps to 2.
  g.scroll.offset_a = wrap(g.scroll.offset_a + dt * 0.02f, 1.0f);
  g.scroll.offset_b = wrap(g.scroll.offset_b + dt * 0.01f, 1.0f);
  g.scroll.phase = wrap(g.scroll.phase + dt * 12.0f, 16.0f);
}

void water_grid(float x0, float z0, float x1, float z1, float y, Vec3 positions[WATER_GRID_VERTICES],
                float st[2 * WATER_GRID_VERTICES]) {
  for (uint32_t i = 0; i < 9; i++) {
    // Row i runs along z and column j along x: with z from 120.25 to 180, row 1 lies at 127.71875.
    const float z = z0 + (z1 - z0) * (float)i / 8.0f;
    const float a = 0.68f * z, b = 0.8f * z;
    for (uint32_t j = 0; j < 9; j++) {
      const float x = x0 + (x1 - x0) * (float)j / 8.0f;
      const uint32_t k = 9 * i + j;
      positions[k] = {x, y, z};
      // The sines depend only on world x and z, so neighbouring volumes distort alike where they
      // meet; each pair moves at most 4 units from its vertex.
      st[2 * k] = x + 4.0f * sinf((b + 0.6f * x) * WAVE + 1.3f);
      st[2 * k + 1] = z + 4.0f * sinf((0.9f * x - a) * WAVE + 2.2f);
    }
  }
}

void water_uv(const float st[2 * WATER_GRID_VERTICES], float x0, float z0, float scale, float angle, float du,
              float dv, float uv[2 * WATER_GRID_VERTICES]) {
  // Rotates the pairs by angle and shrinks them by scale, so one texture repeat covers scale world
  // units.
  const float c = cosf(angle) / scale, n = sinf(angle) / scale;
  // The rotated corner, rounded to a whole number, is subtracted so the coordinates stay small
  // near the volume even far from the origin.
  const float base_u = roundf(c * x0 - n * z0), base_v = roundf(n * x0 + c * z0);
  for (uint32_t k = 0; k < WATER_GRID_VERTICES; k++) {
    const float s = st[2 * k], t = st[2 * k + 1];
    uv[2 * k] = s * c - t * n - base_u + du;
    uv[2 * k + 1] = t * c + s * n - base_v + dv;
  }
}

void water_draw(EntityWorld* world, const void* payload) {
  const ScenePayload* item = (const ScenePayload*)payload;
  if (!item) return;
  // The scroll advances before the bounds check, so a frame whose only item has a bad box still
  // moves it.
  water_scroll_advance(frame_count(), frame_delta());
  const Bounds& box = item->world_bounds;
  // The sum turns NaN or infinite when any of the five coordinates is, so one test rejects them
  // all; min.y is not used.
  if (!std::isfinite(box.min.x + box.min.z + box.max.x + box.max.y + box.max.z)) return;
  // Index 1 of a built buffer is 9, so zero means it has not been built yet.
  if (g.indices[1] == 0) build_indices();
  const float x0 = box.min.x, z0 = box.min.z;
  water_grid(x0, z0, box.max.x, box.max.z, box.max.y, g.positions, g.st);

  const ZoneEnvironment* env = env_record();
  const float white[3] = {1, 1, 1};
  const float* light = env ? env->light_colour : white;
  const WaterSurface* surface =
      (const WaterSurface*)entity_component(world, COMPONENT_WATER_SURFACE, item->handle);
  const LightObject* words = surface ? light_words(surface->colour_grid_id) : nullptr;

  // Base layer: the water's own colours.
  for (uint32_t k = 0; k < WATER_GRID_VERTICES; k++) {
    RenderVertex& v = g.vertices[k];
    v = {g.positions[k].x, g.positions[k].y, g.positions[k].z, 1.0f, 0, 0, 0, 0};
    float rgb[3];
    uint32_t alpha;
    if (words) {
      const uint32_t w = words->words[k];
      rgb[0] = (float)(w >> 16 & 0xFF) / 255.0f, rgb[1] = (float)(w >> 8 & 0xFF) / 255.0f;
      rgb[2] = (float)(w & 0xFF) / 255.0f, alpha = w >> 24;
    } else {
      for (int c = 0; c < 3; c++) rgb[c] = (float)FALLBACK[c] / 255.0f;
      alpha = FALLBACK[3];
    }
    // Each channel of the word is scaled by the zone light and clamped: with light (1, 0.5, 2) and
    // word red 9, green 18, blue 246, the result is red 9, green 9, blue 255.
    v.colour =
        argb(alpha, to_byte(rgb[0] * light[0]), to_byte(rgb[1] * light[1]), to_byte(rgb[2] * light[2]));
  }
  // The base layer is untextured and alpha-blended, with the alpha taken from the word or the
  // constant.
  draw_grid(0, BASE_FLAGS, BLEND_ALPHA);

  float fog[3], fog_start, fog_end;
  env_fog(fog, &fog_start, &fog_end);
  // Black fog for the additive layers, so they add nothing at a distance and do not brighten fog
  // already drawn.
  draw_set_fog(fog_start, fog_end, 0, 0, 0);
  const uint32_t cycle = (uint32_t)g.scroll.phase % 16;

  // First ripple layer: a highlight where the light reflects towards the eye.
  const Vec3 eye = camera_eye(world);
  const float* l = env ? env->light_direction : nullptr;
  for (uint32_t k = 0; k < WATER_GRID_VERTICES; k++) {
    float shine = 0;
    // The highlight needs a light direction with an upward part; otherwise every vertex keeps the
    // 0.3 floor, which is 77 per channel under white light.
    if (l && l[1] > 0) {
      const Vec3 p = g.positions[k];
      float ex = eye.x - p.x, ey = eye.y - p.y, ez = eye.z - p.z;
      const float el = sqrtf(ex * ex + ey * ey + ez * ez);
      if (el > 0) ex /= el, ey /= el, ez /= el;
      const float hx = ex + l[0], hy = ey + l[1], hz = ez + l[2];
      const float hl = sqrtf(hx * hx + hy * hy + hz * hz);
      const float y = hl > 0 ? hy / hl : 0;
      if (y > 0) {
        const float y2 = y * y, y4 = y2 * y2;
        // The y of the unit half vector between the eye direction and the light direction, raised
        // to the 8th power.
        shine = y4 * y4;
      }
    }
    // With the eye straight above a vertex and the light straight up, the half vector is (0, 1,
    // 0), so shine is 1 and 1.3 clamps to 255.
    g.vertices[k].colour = argb(255, to_byte(light[0] * (shine + 0.3f)), to_byte(light[1] * (shine + 0.3f)),
                                to_byte(light[2] * (shine + 0.3f)));
  }
  water_uv(g.st, x0, z0, 8.0f, 0.0f, g.scroll.offset_a, g.scroll.offset_b, g.uv);
  set_uv();
  draw_grid((int32_t)locale_asset_id(FIRST_CYCLE[cycle]), RIPPLE_FLAGS, BLEND_ADDITIVE);

  // Second ripple layer: an even glow, turned against the first.
  const uint32_t glow =
      argb(255, to_byte(light[0] * 0.3f), to_byte(light[1] * 0.3f), to_byte(light[2] * 0.3f));
  for (uint32_t k = 0; k < WATER_GRID_VERTICES; k++) g.vertices[k].colour = glow;
  // Scale 6, turned 0.44 radians, and with the offsets swapped and one negated, so the second
  // layer drifts across the first.
  water_uv(g.st, x0, z0, 6.0f, 0.44f, -g.scroll.offset_b, g.scroll.offset_a, g.uv);
  set_uv();
  draw_grid((int32_t)locale_asset_id(SECOND_CYCLE[cycle]), RIPPLE_FLAGS, BLEND_ADDITIVE);

  // The zone's fog colour is restored for whatever is drawn after the water.
  draw_set_fog(fog_start, fog_end, fog[0], fog[1], fog[2]);
}
