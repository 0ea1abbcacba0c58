#pragma once
// Morph effects: one vertex-animated morph (ASSET_MORPH) placed in the world, submitted by the
// effects module as a layer-5 item (key 0) with a MorphEffect payload.
//
// Drawing requests the morph without waiting and skips it while it is loading, when it failed
// or when it has more than MORPH_EFFECT_LIMIT vertices or triangles. Frame i covers
// [s_i, s_i + d_i), s_i the sum of the earlier durations; positions blend linearly towards
// frame i + 1 by (t - s_i) / d_i (1 when d_i is 0); a time below 0 (or NaN) reads 0 and a
// time at or past the last frame's start holds the last frame. Positions are 16-bit values in
// 1/256 units. A corner's colour is its value 0xAARRGGBB with the channels x tint, the alpha x
// the triangle's byte of the frame / 255 (rounded), and, with the fade below 1 (clamped to
// 0..1, NaN reads 0), every byte x floor(fade x 256) >> 8. Morph flag bit 2 faces the camera
// (its axis_x, axis_y and the negated axis_z as axes); bit 0 blends additively. Triangles are
// drawn farthest first by their centroid's view depth (ties keep their order), blended,
// depth-tested, without depth writes, fogged and untextured. Everything lives in static
// scratch: nothing is allocated per frame. Main thread only.
#include <cstdint>

#include "base/math.h"
#include "scene/render_layers.h"

struct EntityWorld;

constexpr uint32_t MORPH_EFFECT_LIMIT = 4096;

struct MorphEffect {
  uint32_t morph_id;
  float time;     // seconds since the effect started
  Vec3 position;  // world
  Vec3 axes[3];   // unit x, y and z of the effect; unused for a billboard morph
  Vec3 scale;
  float tint[3];  // 0..1 per channel
  float fade;     // 0..1
};
static_assert(sizeof(MorphEffect) <= RENDER_PAYLOAD_BYTES, "fits a render item");
static_assert(alignof(MorphEffect) <= alignof(RenderItem), "readable in place");

// 1 when the morph is loaded and drawable (its total duration written when duration is not
// null), 0 while it loads (the load is requested), -1 when it failed or is too large to draw.
int32_t morph_effect_state(uint32_t morph_id, float* duration);

void morph_effect_draw(EntityWorld* world, const void* payload);
// The draw of one decoded morph, without the cache (for benchmarks and fuzzing).
struct MorphObject;
void morph_effect_draw_morph(EntityWorld* world, const MorphEffect* effect, const MorphObject* morph);

// The pieces of the draw, for tests: the frame a time falls in and the blend towards the next
// (frames: their durations; 0 frames answers 0 with blend 0).
uint32_t morph_effect_frame(const float* durations, uint32_t count, float time, float* blend);
// A corner's colour for a triangle byte, tint and fade.
uint32_t morph_effect_colour(uint32_t corner, uint8_t triangle_byte, const float tint[3], float fade);
