/*
 * Draws one vertex-animated morph as depth-sorted, blended triangles. morph_effect_draw requests
 * the morph from the asset cache and passes a ready one to morph_effect_draw_morph. That function
 * gets the frame and blend from morph_effect_frame, interpolates positions into g_scratch, and
 * builds a model matrix from the effect's axes, scale and position, or from the camera's axes for
 * a billboard. It then sorts triangles by centroid view depth and submits them with colours from
 * morph_effect_colour. Every call shares g_scratch, so draws must not overlap, and
 * morph_effect_frame overwrites its starts.
 */
#include "scene/morph_effect.h"

#include <algorithm>
#include <cmath>

#include "assets/cache.h"
#include "assets/morph.h"
#include "game/components.h"
#include "render/draw.h"
#include "world/entity_world.h"

namespace {

// Stored positions are 16-bit integers, so 256 stored units make one world unit: a stored -2560
// becomes -10.
constexpr float POSITION_UNIT = 1.0f / 256.0f;
constexpr uint32_t MORPH_FLAGS = DRAW_BLEND | DRAW_DEPTH_TEST | DRAW_NO_DEPTH_WRITE | DRAW_FOG;  // 0x22C

// The sort record holds the triangle's negated view z, where larger means farther, and its index,
// so triangles are reordered without moving index data.
struct DepthKey {
  float depth;
  uint32_t triangle;
};

// Static scratch for the largest morph drawn.
struct MorphScratch {
  Vec3 positions[MORPH_EFFECT_LIMIT];
  float starts[MORPH_FRAMES_MAX];
  float durations[MORPH_FRAMES_MAX];
  DepthKey keys[MORPH_EFFECT_LIMIT];
};
// One instance serves every draw and every morph_effect_frame call, so neither is reentrant.
MorphScratch g_scratch;

// NaN fails both comparisons and falls to 0; values above 1 become 1.
float unit_clamp(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN reads 0

// Uses the first dense entry of the camera-state pool, or returns null when the pool is missing or
// empty. Callers then keep the effect's own axes and measure depth through the model matrix alone.
const Camera* world_camera(EntityWorld* world) {
  ComponentPool* pool = space_pool(world_space(world, SPACE_CAMERA), COMPONENT_CAMERA_STATE);
  return pool && pool->dense_count ? &((const CameraState*)pool_at(pool, 0))->camera : nullptr;
}

// The frame holding t among frames starting at starts[]: the last start at or below t.
uint32_t frame_at(const float* starts, uint32_t count, float t) {
  // Binary search that keeps starts[lo] <= t. With equal starts the last one wins: for starts 0,
  // 0.25, 0.25, 0.75 and t 0.25, mid 2 sets lo 2, then mid 3 sets hi 3, so the answer is 2.
  uint32_t lo = 0, hi = count;  // starts[lo] <= t < starts[hi]
  while (hi - lo > 1) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (starts[mid] <= t)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

uint32_t frame_and_blend(const float* starts, const float* durations, uint32_t count, float time,
                         float* blend) {
  *blend = 0;
  if (count == 0) return 0;
  // Negative time and NaN both fail the test and read 0, which picks the first frame.
  const float t = time > 0 ? time : 0;
  const uint32_t i = frame_at(starts, count, t);
  // The last frame has no successor to blend toward, so it holds with blend 0 however far the time
  // runs past its start.
  if (i + 1 >= count) return count - 1;
  // A zero duration gives blend 1. Otherwise the blend is the clamped fraction through the frame:
  // start 0.25, duration 0.5 and t 0.5 give 0.5.
  const float d = durations[i];
  *blend = d > 0 ? unit_clamp((t - starts[i]) / d) : 1.0f;
  return i;
}

// Rounds half away from zero, so 255 × 0.5 = 127.5 becomes 128. Callers clamp f to 0..1, so the
// result fits a byte.
uint8_t scale_byte(uint32_t byte, float f) { return (uint8_t)lroundf((float)byte * f); }

}  // namespace

// Prefix sums of the durations become frame starts: durations 0.25, 0, 0.5, 1 give starts 0, 0.25,
// 0.25, 0.75. A count above MORPH_FRAMES_MAX is cut to that limit.
uint32_t morph_effect_frame(const float* durations, uint32_t count, float time, float* blend) {
  float* starts = g_scratch.starts;
  if (count > MORPH_FRAMES_MAX) count = MORPH_FRAMES_MAX;
  float sum = 0;
  for (uint32_t i = 0; i < count; i++) {
    starts[i] = sum;
    sum += durations[i];
  }
  return frame_and_blend(starts, durations, count, time, blend);
}

uint32_t morph_effect_colour(uint32_t corner, uint8_t triangle_byte, const float tint[3], float fade) {
  uint32_t a = corner >> 24, r = corner >> 16 & 0xFF, g = corner >> 8 & 0xFF, b = corner & 0xFF;
  r = scale_byte(r, unit_clamp(tint[0]));
  g = scale_byte(g, unit_clamp(tint[1]));
  b = scale_byte(b, unit_clamp(tint[2]));
  // Adding 127 rounds the division: 128 × 128 = 16384, plus 127 is 16511, and 16511 / 255 = 64.
  a = (a * triangle_byte + 127) / 255;
  // The test is negated so a NaN fade enters the branch and clamps to 0 instead of counting as
  // full.
  if (!(fade >= 1)) {
    // m lies in 0..256; a fade of 0.5 gives 128, which halves 255 to 127.
    const uint32_t m = (uint32_t)floorf(unit_clamp(fade) * 256.0f);
    a = a * m >> 8;
    r = r * m >> 8;
    g = g * m >> 8;
    b = b * m >> 8;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

int32_t morph_effect_state(uint32_t morph_id, float* duration) {
  AssetHandle h;
  asset_request(&h, ASSET_MORPH, morph_id);
  if (!h.ready) return 0;
  const MorphObject* m = (const MorphObject*)h.object;
  if (h.failed || !m || m->vertex_count > MORPH_EFFECT_LIMIT || m->triangle_count > MORPH_EFFECT_LIMIT)
    return -1;
  if (duration) *duration = m->total_duration;
  return 1;
}

void morph_effect_draw(EntityWorld* world, const void* payload) {
  const MorphEffect* e = (const MorphEffect*)payload;
  if (!e) return;
  AssetHandle h;
  asset_request(&h, ASSET_MORPH, e->morph_id);
  if (!h.ready || h.failed) return;
  morph_effect_draw_morph(world, e, (const MorphObject*)h.object);
}

void morph_effect_draw_morph(EntityWorld* world, const MorphEffect* e, const MorphObject* m) {
  if (!e || !m) return;
  const uint32_t v = m->vertex_count, t = m->triangle_count;
  // The scratch arrays hold MORPH_EFFECT_LIMIT entries, so larger morphs are refused here as well
  // as in morph_effect_state.
  if (v > MORPH_EFFECT_LIMIT || t > MORPH_EFFECT_LIMIT) return;

  MorphScratch& s = g_scratch;
  for (uint32_t i = 0; i < m->frame_count; i++) s.durations[i] = m->frames[i].duration;
  float blend;
  const uint32_t frame = morph_effect_frame(s.durations, m->frame_count, e->time, &blend);
  const int16_t* a = m->frames[frame].positions;
  // On the last frame both endpoints are the same frame, so the blend changes nothing.
  const int16_t* b = frame + 1 < m->frame_count ? m->frames[frame + 1].positions : a;
  for (uint32_t i = 0; i < v; i++) {
    const int16_t* p = a + 3 * i;
    const int16_t* q = b + 3 * i;
    // Blends in stored units, then scales: p 0, q 256 and blend 0.5 give 128 / 256 = 0.5.
    s.positions[i] = {((float)p[0] + ((float)q[0] - (float)p[0]) * blend) * POSITION_UNIT,
                      ((float)p[1] + ((float)q[1] - (float)p[1]) * blend) * POSITION_UNIT,
                      ((float)p[2] + ((float)q[2] - (float)p[2]) * blend) * POSITION_UNIT};
  }

  const Camera* camera = world_camera(world);
  Vec3 axes[3] = {e->axes[0], e->axes[1], e->axes[2]};
  // A billboard takes the camera's x and y axes and its negated z axis; without a camera the
  // effect's axes stay.
  if ((m->flags & MORPH_FLAG_BILLBOARD) && camera)
    axes[0] = camera->axis_x, axes[1] = camera->axis_y,
    axes[2] = {-camera->axis_z.x, -camera->axis_z.y, -camera->axis_z.z};
  const float scale[3] = {e->scale.x, e->scale.y, e->scale.z};
  Mat4 model;
  // Row r is axis r times scale[r], and row 3 holds the position, so rows act on row vectors.
  for (int r = 0; r < 3; r++) {
    model.m[4 * r + 0] = axes[r].x * scale[r];
    model.m[4 * r + 1] = axes[r].y * scale[r];
    model.m[4 * r + 2] = axes[r].z * scale[r];
    model.m[4 * r + 3] = 0;
  }
  model.m[12] = e->position.x, model.m[13] = e->position.y, model.m[14] = e->position.z, model.m[15] = 1;

  // View depth of each centroid: forward is -axis_z, i.e. minus the view matrix's third column.
  Mat4 to_view;
  // Without a camera only the model matrix is applied, so depths come out in world z.
  if (camera)
    mat4_multiply(&model, &camera->view, &to_view);
  else
    to_view = model;
  for (uint32_t k = 0; k < t; k++) {
    const uint16_t* ix = m->indices + 3 * k;
    const Vec3 &p0 = s.positions[ix[0]], &p1 = s.positions[ix[1]], &p2 = s.positions[ix[2]];
    const float cx = (p0.x + p1.x + p2.x) / 3, cy = (p0.y + p1.y + p2.y) / 3, cz = (p0.z + p1.z + p2.z) / 3;
    // A centroid at view z -10 gets depth 10, so farther triangles sort first.
    const float z = cx * to_view.m[2] + cy * to_view.m[6] + cz * to_view.m[10] + to_view.m[14];
    s.keys[k] = {-z, k};
  }
  // Farthest first; the triangle number breaks ties so equal depths keep their order.
  std::sort(s.keys, s.keys + t, [](const DepthKey& x, const DepthKey& y) {
    return x.depth > y.depth || (x.depth == y.depth && x.triangle < y.triangle);
  });

  // Resetting before and after keeps other draws' state out of this one and this one's state out
  // of the next.
  draw_reset();
  draw_set_vertex_stage(stage_none);
  draw_set_transform_stage(transform_in_place);
  draw_set_model(&model);
  draw_set_texture(0);
  draw_set_flags(MORPH_FLAGS);
  draw_set_blend((m->flags & MORPH_FLAG_ADDITIVE) ? BLEND_ADDITIVE : BLEND_ALPHA);
  draw_set_depth_function(DEPTH_LESS);
  // Triangle bytes come from the lower frame only and are not blended.
  const uint8_t* bytes = m->frames[frame].triangle_bytes;
  for (uint32_t n = 0; n < t; n++) {
    const uint32_t k = s.keys[n].triangle;
    RenderVertex corner[3];
    for (int c = 0; c < 3; c++) {
      const Vec3& p = s.positions[m->indices[3 * k + c]];
      corner[c] = {
          p.x, p.y, p.z, 1.0f, morph_effect_colour(m->corner_values[3 * k + c], bytes[k], e->tint, e->fade),
          0,   0,   0};
    }
    draw_add_triangle(&corner[0], &corner[1], &corner[2]);
  }
  // Nothing is flushed when no triangle was added.
  if (draw_vertex_count()) {
    draw_flush(nullptr);
    draw_primitives(PRIM_TRIANGLES);
  }
  draw_reset();
  draw_set_model(nullptr);
}
