/*
 * Computes vertex colours. lighting_tables_build fills one global set of colour ramps and a
 * per-normal diffuse table from a light direction and colour, and these must be built before final
 * colours mean anything. For each light whose bit is set in a vertex's mask byte, a dynamic light
 * from a LightBlock is added into that vertex's colour bytes; face_group_light_mask makes such
 * masks from bounds overlaps. lighting_apply then turns each vertex's colour into its final colour
 * through the tables, and world_light_stage runs lighting_apply over a draw record.
 */
#include "scene/lighting.h"

#include <cmath>
#include <cstring>

#include "assets/normal_table.h"
#include "render/render.h"

namespace {

// Shared by every final-colour call and returned by lighting_tables; each build overwrites it in
// place.
LightingTables g_tables;

inline uint32_t min255(uint32_t v) { return v > 255 ? 255 : v; }

// A null block or a non-positive count gives 0; larger counts are capped at LIGHT_BLOCK_MAX.
inline uint32_t block_count(const LightBlock* block) {
  if (!block || block->count <= 0) return 0;
  return block->count > (int32_t)LIGHT_BLOCK_MAX ? LIGHT_BLOCK_MAX : (uint32_t)block->count;
}

// Inclusive test, so boxes that only touch count as overlapping.
inline bool overlaps(const Bounds& a, const Bounds& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// An estimate of 1/sqrt(x) from the float's bits, refined by one Newton step.
inline float inverse_sqrt(float x) {
  uint32_t bits;
  memcpy(&bits, &x, 4);
  bits = 0x5F375A86u - (bits >> 1);
  float y;
  memcpy(&y, &bits, 4);
  return y * (1.5f - 0.5f * x * y * y);
}

// One light's addition to baked light; inline so the world stage's per-vertex loop pays no call.
inline void add_light_at(const LightSource& light, const int8_t* n, const float position[3], uint8_t* baked) {
  float lx = light.position.x - position[0];
  float ly = light.position.y - position[1];
  float lz = light.position.z - position[2];
  float d2 = lx * lx + ly * ly + lz * lz;
  // Vertices outside the radius, or with a NaN distance, get nothing.
  if (!(d2 < light.radius_sq)) return;
  float h = (float)n[0] * lx + (float)n[1] * ly + (float)n[2] * lz;
  // A light behind the surface (zero or negative normal dot light vector) adds nothing.
  if (!(h > 0.0f)) return;
  float inv = inverse_sqrt(d2);
  // Since d2 * inv is about the distance, f = 1 - distance / radius; for example, distance 2 with
  // radius 4 gives 0.5. The weight is f squared times the cosine h * inv.
  float f = 1.0f - d2 * inv * light.inv_radius;
  float weight = f * f * h * inv * 32385.0f;
  // Below one half the weight rounds to 0 and adds nothing (NaN included); the cap keeps the
  // products below in 64 bits whatever the float holds.
  if (!(weight >= 0.5f)) return;
  if (weight > 4.0e9f) weight = 4.0e9f;
  // Round half away from zero, exact for every float of this range.
  const uint64_t t = (uint64_t)(int64_t)((double)weight + 0.5);
  // Blue, green, red, matching the baked byte order.
  const uint8_t colour[3] = {light.blue, light.green, light.red};
  for (int c = 0; c < 3; c++) {
    // Adding 0x200000 before the 22-bit shift rounds to nearest; for example, colour 128 with t =
    // 32768 gives exactly 1. The sum is capped at 255.
    uint64_t add = ((uint64_t)colour[c] * t + 0x200000u) >> 22;
    baked[c] = (uint8_t)min255((uint32_t)(baked[c] + (add > 255 ? 255 : add)));
  }
}

// Byte 20 of the vertex indexes NORMAL_TABLE, and the light is added into the vertex's colour
// bytes in place.
void add_light(RenderVertex* v, const LightSource& light) {
  const float position[3] = {v->x, v->y, v->z};
  add_light_at(light, NORMAL_TABLE[((uint8_t*)v)[20]], position, (uint8_t*)&v->colour);
}

}  // namespace

void light_vertex_dynamic(const LightSource* light, const int8_t normal[3], const float position[3],
                          uint8_t baked[4]) {
  add_light_at(*light, normal, position, baked);
}

// A null colour gives zero ramps and a null direction gives zero diffuse. For example, channel
// value lc 100 and i 128 give linear 50 and square 25.
void lighting_tables_build(const int8_t direction[3], const uint8_t colour[4]) {
  for (int c = 0; c < 3; c++) {
    uint32_t lc = colour ? (uint32_t)colour[c] * 154 >> 8 : 0;
    for (uint32_t i = 0; i < 256; i++) {
      g_tables.ramp_linear[i][c] = (uint8_t)(i * lc >> 8);
      g_tables.ramp_square[i][c] = (uint8_t)(lc * (i * i >> 8) >> 8);
    }
  }
  for (uint32_t i = 0; i < 256; i++) {
    // The fourth channel is 255 in the linear ramp and 0 in the squared one.
    g_tables.ramp_linear[i][3] = 255;
    g_tables.ramp_square[i][3] = 0;
  }
  for (uint32_t n = 0; n < NORMAL_TABLE_SIZE; n++) {
    int32_t dot = 0;
    if (direction) {
      dot = NORMAL_TABLE[n][0] * direction[0] + NORMAL_TABLE[n][1] * direction[1] +
            NORMAL_TABLE[n][2] * direction[2];
    }
    // Bytes that are not a unit vector x 127 could pass 170; the table stays a byte.
    uint32_t d = dot > 0 ? ((uint32_t)dot >> 1) * 1382 >> 16 : 0;
    g_tables.diffuse[n] = (uint8_t)min255(d);
  }
}

const LightingTables* lighting_tables(void) { return &g_tables; }

float lighting_inverse_sqrt(float x) { return inverse_sqrt(x); }

// Bit j is set when the box overlaps light j's bounds; a null box gives 0.
uint8_t face_group_light_mask(const Bounds* box, const LightBlock* block) {
  if (!box) return 0;
  uint32_t count = block_count(block);
  uint8_t mask = 0;
  for (uint32_t j = 0; j < count; j++) {
    if (overlaps(*box, block->lights[j].bounds)) mask |= (uint8_t)(1u << j);
  }
  return mask;
}

void lighting_add_dynamic(RenderVertex* vertex, const LightBlock* block) {
  if (!vertex) return;
  uint32_t count = block_count(block);
  // Byte 23 holds the vertex's light mask; bits at or past the light count are dropped, so a count
  // of 2 keeps only bits 0 and 1.
  uint32_t mask = ((const uint8_t*)vertex)[23] & ((1u << count) - 1);
  for (uint32_t j = 0; mask; j++, mask >>= 1) {
    if (mask & 1) add_light(vertex, block->lights[j]);
  }
}

// Only the low byte of normal selects the diffuse entry.
uint32_t lighting_final_colour(uint32_t material, uint32_t light_and_shade, uint32_t normal) {
  return lighting_final_colour_diffuse(material, light_and_shade, g_tables.diffuse[normal & 255]);
}

uint32_t lighting_final_colour_diffuse(uint32_t material, uint32_t light_and_shade, uint32_t diffuse) {
  return lighting_colour_with(&g_tables, material, light_and_shade, diffuse);
}

// Dynamic light must be added first, because the final colour reads the vertex colour as its light
// and shade input. The material comes from the bits of w, and the normal from spare's low byte.
void lighting_apply(RenderVertex* vertices, uint32_t count, const LightBlock* block) {
  if (!vertices) return;
  const bool lights = block_count(block) > 0;
  for (uint32_t i = 0; i < count; i++) {
    RenderVertex* v = &vertices[i];
    if (lights) lighting_add_dynamic(v, block);
    uint32_t material;
    memcpy(&material, &v->w, 4);
    v->colour = lighting_final_colour(material, v->colour, v->spare & 255);
  }
}

void world_light_stage(DrawRecord* record) {
  // Runs only when the record's current source points at the record itself; user_extra is read as
  // the light block.
  if (!record || record->current_source != (void*)record) return;
  lighting_apply(record->source_vertices, record->vertex_count, (const LightBlock*)record->user_extra);
}
