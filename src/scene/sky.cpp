/*
 * Draws the layer-3 sky item and supplies the vertex stages it uses. sky_draw checks the
 * environment, camera and dome, then switches to a rotation-only view scaled to the far distance
 * and a projection whose depth row puts vertices on the far plane. It draws the cloud layers and
 * the horizon band through draw_dome and the sun or moon through draw_billboard, then restores the
 * camera. Each dome pass hands a SkyStageParams to its stage through the draw record's user data.
 * The cloud scroll offsets in g_offset persist across frames.
 */
#include "scene/sky.h"

#include <cmath>

#include "assets/locale.h"
#include "assets/mesh.h"
#include "base/camera.h"
#include "game/catalogue.h"
#include "platform/clock.h"
#include "render/draw.h"
#include "render/render.h"
#include "scene/environment.h"
#include "scene/model_draw.h"

namespace {

// Scroll offsets of cloud layers 0 and 1; only sky_layer_draw advances them and only
// sky_reset_scroll zeroes them.
float g_offset[2];

// The first camera state of the camera space, or null when that space has none.
CameraState* sky_camera(EntityWorld* world) {
  ComponentPool* pool = space_pool(world_space(world, SPACE_CAMERA), COMPONENT_CAMERA_STATE);
  return pool && pool->dense_count ? (CameraState*)pool_at(pool, 0) : nullptr;
}

// A colour channel as a byte: kept within 0..1 first, so a stray or non-finite colour gives a
// valid byte instead of an undefined conversion.
int32_t channel_byte(float c) {
  // A NaN or any value up to 0 gives 0; 0.5 gives lrintf(127.5) = 128.
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  return (int32_t)std::lrintf(c * 255.0f);
}

// Round to nearest, ties to even (what lrintf does in the default mode) for 0 <= x < 2^22,
// without the library call per vertex: adding 2^23 leaves no fraction bits to keep.
inline int32_t round_small(float x) { return (int32_t)((x + 8388608.0f) - 8388608.0f); }

// Alpha in the top byte, then red, green and blue; every channel must already lie in 0..255, or it
// spills into the next byte.
uint32_t pack(uint32_t a, int32_t r, int32_t g, int32_t b) {
  return a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
}

// A stage runs only with a source, its input and output arrays and params in user data; otherwise
// it writes nothing.
DrawSource* stage_source(DrawRecord* record) {
  DrawSource* s = record ? (DrawSource*)record->current_source : nullptr;
  return s && s->vertices && s->output && record->user_data ? s : nullptr;
}

// A unit quad centred on the origin, with u and v running 0..1 across it, placed by a model matrix
// built from the distance along z and the two angles, and drawn additively without writing depth.
void draw_billboard(int32_t texture, float distance, float elevation, float azimuth) {
  Mat4 model;
  mat4_identity(&model);
  mat4_translate(0, 0, distance, &model);
  mat4_rotate_x(elevation, &model);
  mat4_rotate_y(azimuth, &model);
  static const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
  RenderVertex quad[4] = {};
  for (int i = 0; i < 4; i++) {
    quad[i].x = corners[i][0];
    quad[i].y = corners[i][1];
    quad[i].w = 1.0f;
    quad[i].colour = 0xFFFFFFFFu;
    quad[i].u = corners[i][0] + 0.5f;
    quad[i].v = corners[i][1] + 0.5f;
  }
  draw_set_vertex_stage(stage_none);
  draw_set_transform_stage(transform_in_place);
  draw_reset();
  draw_set_model(&model);
  draw_set_texture(texture);
  draw_set_flags(DRAW_TEXTURE | DRAW_BLEND | DRAW_DEPTH_TEST | DRAW_NO_DEPTH_WRITE);
  draw_set_blend(BLEND_ADDITIVE);
  draw_add_strip(quad, 4);
  draw_flush(nullptr);
  draw_primitives(PRIM_TRIANGLES);
  draw_reset();
}

// While the dome loads the colour buffer holds the last frame: the far plane takes the fog
// colour instead, behind everything already drawn.
void draw_fog_fill(const float fog[3]) {
  // Corners lie in device coordinates at z 1, the far plane, so with less-or-equal only pixels
  // still at far depth take the colour.
  RenderVertex quad[4] = {};
  static const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const uint32_t colour = pack(255, channel_byte(fog[0]), channel_byte(fog[1]), channel_byte(fog[2]));
  for (int i = 0; i < 4; i++) {
    quad[i].x = corners[i][0];
    quad[i].y = corners[i][1];
    quad[i].z = 1.0f;
    quad[i].w = 1.0f;
    quad[i].colour = colour;
  }
  draw_set_vertex_stage(stage_none);
  draw_set_transform_stage(transform_in_place);
  draw_reset();
  draw_set_model(nullptr);
  draw_set_texture(0);
  draw_set_flags(DRAW_SCREEN_SPACE | DRAW_DEPTH_TEST | DRAW_NO_DEPTH_WRITE);
  draw_set_blend(BLEND_ALPHA);
  draw_set_depth_function(DEPTH_LESS_EQUAL);
  draw_add_strip(quad, 4);
  draw_flush(nullptr);
  draw_primitives(PRIM_TRIANGLES);
  draw_reset();
  draw_set_depth_function(DEPTH_LESS);
}

// The dome's triangles, with the stage computing each vertex's colour and texture coordinates from
// params.
void draw_dome(const Mesh* dome, DrawStageFn stage, SkyStageParams* params) {
  draw_set_vertex_stage(stage);
  draw_set_transform_stage(transform_to_output);
  draw_reset();
  draw_set_model(nullptr);
  const DrawMesh prepared = {(int32_t)dome->id, dome->vertices, dome->vertex_count};
  draw_prepared_mesh(&prepared, params);
  draw_indexed(dome->indices, dome->triangle_count * 3);
  draw_reset();
}

void fill_params(SkyStageParams* p, const float fog[3], const float layer[3], float height, int32_t index) {
  *p = SkyStageParams{};
  for (int c = 0; c < 3; c++) {
    p->fog[c] = fog[c];
    p->layer[c] = layer ? layer[c] : 0.0f;
  }
  p->inverse_height = 1.0f / height;
  p->layer_index = index;
}

}  // namespace

// Traced with fog 100, layer 200 and a vertex halfway up: x = 127.5 rounds to t = 128, (100 * 128
// + 128) >> 8 = 50, so the colour is 150 at alpha 255; layer 1 halves this to 75 at alpha 127.
void sky_layer_vertices(const RenderVertex* in, RenderVertex* out, uint32_t count, const SkyStageParams* p) {
  int32_t fog[3], span[3];
  for (int c = 0; c < 3; c++) {
    fog[c] = channel_byte(p->fog[c]);
    span[c] = channel_byte(p->layer[c]) - fog[c];
  }
  const int shift = p->layer_index == 1 ? 1 : 0;
  const uint32_t alpha = 255u >> shift;
  const float scale = p->inverse_height;
  for (uint32_t i = 0; i < count; i++) {
    float x = in[i].y * scale * 255.0f;
    if (!(x > 0.0f)) x = 0.0f;
    if (x > 256.0f) x = 256.0f;
    const int32_t t = round_small(x);
    int32_t value[3];
    // The shift floors: at dusk and night the layer is often darker than the fog.
    for (int c = 0; c < 3; c++) value[c] = (fog[c] + ((span[c] * t + 128) >> 8)) >> shift;
    out[i].colour = pack(alpha, value[0], value[1], value[2]);
    out[i].u = in[i].u + p->u_offset;
    out[i].v = in[i].v + p->v_offset;
  }
}

// Alpha fades with the sine s of the vertex's elevation from the dome's centre: a = (0.2 - s) /
// 0.15, clamped to 0..1, so s = 0.125 gives 0.5 and alpha 128. A vertex at the centre counts as
// level and is opaque.
void sky_horizon_vertices(const RenderVertex* in, RenderVertex* out, uint32_t count,
                          const SkyStageParams* p) {
  const uint32_t rgb = pack(0, channel_byte(p->fog[0]), channel_byte(p->fog[1]), channel_byte(p->fog[2]));
  for (uint32_t i = 0; i < count; i++) {
    const float x = in[i].x, y = in[i].y, z = in[i].z;
    const float length2 = x * x + y * y + z * z;
    const float s = length2 <= 0.0001f ? 0.0f : y / std::sqrt(length2);
    float a = (0.2f - s) * 6.6666665f;
    if (!(a > 0.0f)) a = 0.0f;
    if (a > 1.0f) a = 1.0f;
    out[i].colour = (uint32_t)round_small(a * 255.0f) << 24 | rgb;
    out[i].u = in[i].u;
    out[i].v = in[i].v;
  }
}

void sky_layer_stage(DrawRecord* record) {
  DrawSource* s = stage_source(record);
  if (s) sky_layer_vertices(s->vertices, s->output, s->count, (const SkyStageParams*)record->user_data);
}

void sky_horizon_stage(DrawRecord* record) {
  DrawSource* s = stage_source(record);
  if (s) sky_horizon_vertices(s->vertices, s->output, s->count, (const SkyStageParams*)record->user_data);
}

int sky_layer_draw(int32_t texture, const Mesh* dome, float* offset, float speed, const float fog[3],
                   const float layer[3], int32_t layer_index) {
  if (!dome || !offset) return 0;
  float u = std::fmod(*offset + speed * frame_delta(), 1.0f);
  // fmod keeps the sign of the dividend; the offset stays in [0, 1) (and a non-finite step
  // leaves it where it was).
  if (u < 0.0f) u += 1.0f;
  // Example with a step (speed times frame time) of -0.0078125: offset 0.002 gives -0.0058125,
  // which is lifted to 0.9941875. A tiny negative that lifts to exactly 1.0 in float becomes 0.
  if (u >= 1.0f) u = 0.0f;
  if (std::isfinite(u)) *offset = u;
  SkyStageParams params;
  fill_params(&params, fog, layer, dome->bounds.max.y, layer_index);
  params.u_offset = *offset;
  draw_set_texture(texture);
  // Layer 1, whose stage halves both colour and alpha, is blended premultiplied; layer 0 is drawn
  // unblended.
  draw_set_flags(layer_index == 1 ? DRAW_TEXTURE | DRAW_BLEND | DRAW_DEPTH_TEST | DRAW_NO_DEPTH_WRITE
                                  : DRAW_TEXTURE | DRAW_DEPTH_TEST | DRAW_NO_DEPTH_WRITE);
  draw_set_blend(layer_index == 1 ? BLEND_PREMULTIPLIED : BLEND_ALPHA);
  draw_dome(dome, sky_layer_stage, &params);
  return 1;
}

void sky_draw(EntityWorld* world, const void*) {
  ZoneEnvironment* env = world ? env_record() : nullptr;
  if (!env || !(env->flags & ENV_FLAG_SKY) || env_clears_colour()) return;
  CameraState* camera = sky_camera(world);
  if (!camera) return;
  const uint32_t dome_id = locale_asset_id(SKY_KEY_DOME);
  if (!dome_id) return;
  float fog[3];
  env_fog(fog, nullptr, nullptr);
  int ready, failed;
  const Mesh* dome = model_mesh_lookup(dome_id, &ready, &failed);
  // While the dome loads, only the fog fill is drawn, and both scroll offsets stay where they
  // were.
  if (!dome) {
    draw_fog_fill(fog);
    return;
  }

  const Camera& eye = camera->camera;
  const float far = camera->far_distance;
  Mat4 view = eye.view, projection = eye.projection;
  // Scaling by the far distance and zeroing the translation keeps only the camera's rotation, so
  // the dome stays centred on the eye wherever it is.
  mat4_scale(far, far, far, &view);
  view.m[12] = view.m[13] = view.m[14] = 0.0f;
  projection.m[10] = -1.0f;
  projection.m[14] = 0.0f;
  draw_set_view(&view);
  draw_set_projection(&projection);
  draw_set_depth_function(DEPTH_LESS_EQUAL);

  const float height = dome->bounds.max.y;
  // Both cloud stages scale by one over the height, so a zero, negative or non-finite height skips
  // them.
  const bool layers = std::isfinite(height) && height > 0.0f;
  const int32_t clouds_1 = (int32_t)locale_asset_id(SKY_KEY_CLOUDS_1);
  if (layers && clouds_1)
    sky_layer_draw(clouds_1, dome, &g_offset[0], SKY_SPEED_1, fog, env->cloud_colour_1, 0);

  float elevation = 0, azimuth = 0;
  const int32_t body = env_celestial(&elevation, &azimuth);
  // Only a sun or moon with finite angles is drawn.
  if ((body == CELESTIAL_SUN || body == CELESTIAL_MOON) && std::isfinite(elevation) &&
      std::isfinite(azimuth)) {
    const int32_t texture = (int32_t)locale_asset_id(body == CELESTIAL_SUN ? SKY_KEY_SUN : SKY_KEY_MOON);
    if (texture) draw_billboard(texture, body == CELESTIAL_SUN ? -3.0f : -6.0f, elevation, azimuth);
  }

  const int32_t clouds_2 = (int32_t)locale_asset_id(SKY_KEY_CLOUDS_2);
  if (layers && clouds_2 && !env_second_cloud_layer_off())
    sky_layer_draw(clouds_2, dome, &g_offset[1], SKY_SPEED_2, fog, env->cloud_colour_2, 1);

  SkyStageParams band;
  // The band has height 1 and no layer colour, because its stage reads only the fog colour and
  // each vertex's direction.
  fill_params(&band, fog, nullptr, 1.0f, 0);
  draw_set_texture(0);
  draw_set_flags(DRAW_BLEND | DRAW_DEPTH_TEST | DRAW_NO_DEPTH_WRITE);
  draw_set_blend(BLEND_ALPHA);
  draw_dome(dome, sky_horizon_stage, &band);

  // Puts back the camera's own matrices and depth less for the items drawn after the sky.
  draw_set_view(&eye.view);
  draw_set_projection(&eye.projection);
  draw_set_depth_function(DEPTH_LESS);
}

void sky_scroll_offsets(float out[2]) {
  out[0] = g_offset[0];
  out[1] = g_offset[1];
}

void sky_reset_scroll(void) { g_offset[0] = g_offset[1] = 0.0f; }
