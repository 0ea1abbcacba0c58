/*
 * Builds animated morph effects by name: each shape function adds triangles to a Builder, whose
 * callbacks give every triangle's three corners and alpha byte for each frame at a time t from 0
 * to 1. Builder::finish then quantises all positions to 1/256 units, records per-frame and overall
 * bounds and assembles the MorphFile. Every triangle owns three fresh vertices, so no vertex is
 * shared. Randomness comes only from the seeded Random, so equal parameters give equal files.
 */
#include "morph_generators.h"

#include <algorithm>
#include <cmath>

#include "assets/morph.h"

namespace {

constexpr float PI = 3.14159265f;

// A small repeatable generator (xorshift), so output never depends on the C library.
struct Random {
  uint32_t state;
  float next() {
    // An xorshift state of 0 stays 0 forever, which is why morph_shape_build never seeds with 0.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The top 24 bits over 2^24 give a value in [0, 1).
    return (float)(state >> 8) / 16777216.0f;
  }
};

struct Builder {
  MorphFile file;
  uint32_t frames;
  uint32_t vertices = 0;
  std::vector<std::vector<float>> positions;  // per frame, x y z per vertex
  std::vector<std::vector<uint8_t>> bytes;    // per frame, one per triangle

  explicit Builder(uint32_t f) : frames(f), positions(f), bytes(f) {}
  // A triangle whose corners the callback places for every frame; alpha is its byte.
  template <typename Place>
  void triangle(uint32_t colour_centre, uint32_t colour_edge, Place place) {
    // Vertex numbers follow triangle order: the triangle added n-th uses vertices 3n, 3n+1 and
    // 3n+2.
    const uint32_t base = vertices;
    vertices += 3;
    for (uint32_t c = 0; c < 3; c++) {
      file.indices.push_back((uint16_t)(base + c));
      file.corners.push_back(c == 0 ? colour_centre : colour_edge);
    }
    for (uint32_t f = 0; f < frames; f++) {
      float p[9];
      uint8_t alpha = 255;
      // t is f / (frames - 1), so the first frame gets 0 and the last 1; this needs at least two
      // frames, which morph_shape_build guarantees.
      place(f, (float)f / (float)(frames - 1), p, &alpha);
      positions[f].insert(positions[f].end(), p, p + 9);
      bytes[f].push_back(alpha);
    }
  }
  MorphFile finish(float duration, uint32_t flags) {
    file.flags = flags;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (uint32_t f = 0; f < frames; f++) {
      MorphFileFrame frame;
      frame.duration = duration;
      float flo[3] = {1e9f, 1e9f, 1e9f}, fhi[3] = {-1e9f, -1e9f, -1e9f};
      for (size_t i = 0; i < positions[f].size(); i++) {
        // Clamping to ±127 keeps v * 256 within int16 (127 * 256 = 32512); for example 0.3 becomes
        // 76.8, rounds to 77 and reads back as 0.30078.
        const float v = std::clamp(positions[f][i], -127.0f, 127.0f);
        const int16_t q = (int16_t)lroundf(v * 256.0f);
        file.positions.push_back(q);
        // Bounds use the read-back value so they enclose the stored positions, not the unrounded
        // ones.
        const float back = (float)q / 256.0f;
        flo[i % 3] = std::min(flo[i % 3], back);
        fhi[i % 3] = std::max(fhi[i % 3], back);
      }
      for (int a = 0; a < 3; a++) {
        frame.bounds[a] = flo[a], frame.bounds[3 + a] = fhi[a];
        lo[a] = std::min(lo[a], flo[a]), hi[a] = std::max(hi[a], fhi[a]);
      }
      file.frames.push_back(frame);
      file.triangle_bytes.insert(file.triangle_bytes.end(), bytes[f].begin(), bytes[f].end());
    }
    for (int a = 0; a < 3; a++) file.bounds[a] = lo[a], file.bounds[3 + a] = hi[a];
    return file;
  }
};

// Full at t = 0, 128 at t = 0.5 (127.5 rounded) and 0 at t = 1.
uint8_t fade_out(float t) { return (uint8_t)lroundf(255.0f * std::clamp(1.0f - t, 0.0f, 1.0f)); }
// Zero at both ends and 255 at t = 0.5, following one half sine.
uint8_t fade_in_out(float t) { return (uint8_t)lroundf(255.0f * std::clamp(sinf(PI * t), 0.0f, 1.0f)); }

// Rims are black and clear, so they fade out whether the morph blends by alpha or adds.
uint32_t edge_colour(uint32_t) { return 0; }

// A spark: a thin triangle at centre c pointing along d, of length len and width w.
void spark(float* p, const float c[3], const float d[3], float len, float w) {
  // side is d turned a quarter turn about y in the x-z plane; for a vertical d it is zero and the
  // base corners differ only by ±w in y.
  const float side[3] = {-d[2], 0, d[0]};
  for (int a = 0; a < 3; a++) {
    p[a] = c[a] + d[a] * len;
    p[3 + a] = c[a] + side[a] * w + (a == 1 ? w : 0);
    p[6 + a] = c[a] - side[a] * w - (a == 1 ? w : 0);
  }
}

void unit_direction(Random* r, float out[3]) {
  // A uniform y with a uniform angle gives directions spread evenly over the sphere.
  const float y = r->next() * 2 - 1, a = r->next() * 2 * PI, s = sqrtf(std::max(0.0f, 1 - y * y));
  out[0] = s * cosf(a), out[1] = y, out[2] = s * sinf(a);
}

void build_burst(Builder* b, const MorphShapeParams& q, Random* r) {
  for (uint32_t i = 0; i < q.count; i++) {
    float d[3];
    unit_direction(r, d);
    const float speed = 0.6f + 0.4f * r->next();
    b->triangle(q.colour, edge_colour(q.colour), [&](uint32_t, float t, float* p, uint8_t* alpha) {
      // The square root of t makes sparks fly out fast and slow down; speed scales each spark
      // between 0.6 and 1.0 of size.
      const float reach = q.size * speed * sqrtf(t);
      const float c[3] = {d[0] * reach, d[1] * reach, d[2] * reach};
      spark(p, c, d, q.size * 0.15f, q.size * 0.04f);
      *alpha = fade_out(t);
    });
  }
}

void build_swirl(Builder* b, const MorphShapeParams& q, Random* r) {
  for (uint32_t i = 0; i < q.count; i++) {
    // Sparks start evenly spaced around the circle, make one full turn over the morph and widen
    // from 0.4 to 0.8 of size while rising to 1.5 * lift * size.
    const float start = 2 * PI * (float)i / (float)q.count, lift = 0.5f + 0.5f * r->next();
    b->triangle(q.colour, edge_colour(q.colour), [&](uint32_t, float t, float* p, uint8_t* alpha) {
      const float a = start + t * 2 * PI, radius = q.size * (0.4f + 0.4f * t);
      const float c[3] = {radius * cosf(a), q.size * lift * t * 1.5f, radius * sinf(a)};
      const float d[3] = {-sinf(a), 0, cosf(a)};
      spark(p, c, d, q.size * 0.12f, q.size * 0.05f);
      *alpha = fade_in_out(t);
    });
  }
}

void build_orb(Builder* b, const MorphShapeParams& q, Random* r) {
  // Each band-by-segment cell gets one triangle, (y0, a0) (y1, a0) (y1, a1), so the orb covers
  // half of each cell.
  const uint32_t bands = std::max(2u, q.count / 4), around = 8;
  for (uint32_t i = 0; i < bands; i++)
    for (uint32_t j = 0; j < around; j++) {
      const float y0 = -1 + 2 * (float)i / (float)bands, y1 = -1 + 2 * (float)(i + 1) / (float)bands;
      const float a0 = 2 * PI * (float)j / (float)around, a1 = 2 * PI * (float)(j + 1) / (float)around;
      const float jitter = 0.9f + 0.2f * r->next();
      b->triangle(q.colour, q.colour, [&](uint32_t, float t, float* p, uint8_t* alpha) {
        // The radius pulses once over the morph between 0.70 and 1.00 of size * jitter.
        const float pulse = q.size * jitter * (0.85f + 0.15f * sinf(2 * PI * t));
        const float ys[3] = {y0, y1, y1}, as[3] = {a0, a0, a1};
        for (int c = 0; c < 3; c++) {
          const float s = sqrtf(std::max(0.0f, 1 - ys[c] * ys[c]));
          p[3 * c] = pulse * s * cosf(as[c]), p[3 * c + 1] = pulse * ys[c],
                p[3 * c + 2] = pulse * s * sinf(as[c]);
        }
        *alpha = (uint8_t)(160 + (uint8_t)(95 * fade_in_out(t) / 255));
      });
    }
}

void build_ring(Builder* b, const MorphShapeParams& q, Random*) {
  for (uint32_t i = 0; i < q.count; i++) {
    const float a0 = 2 * PI * (float)i / (float)q.count, a1 = 2 * PI * (float)(i + 1) / (float)q.count;
    b->triangle(q.colour, edge_colour(q.colour), [&](uint32_t, float t, float* p, uint8_t* alpha) {
      // The band expands from 0.2 to 1.0 of size at a height of 0.05, 0.25 of size wide, its inner
      // corner at the segment's middle angle.
      const float inner = q.size * (0.2f + 0.8f * t), outer = inner + q.size * 0.25f;
      const float am = (a0 + a1) / 2;
      p[0] = inner * cosf(am), p[1] = 0.05f, p[2] = inner * sinf(am);
      p[3] = outer * cosf(a0), p[4] = 0.05f, p[5] = outer * sinf(a0);
      p[6] = outer * cosf(a1), p[7] = 0.05f, p[8] = outer * sinf(a1);
      *alpha = fade_out(t);
    });
  }
}

void build_pillar(Builder* b, const MorphShapeParams& q, Random*) {
  const uint32_t sides = std::max(3u, q.count);
  for (uint32_t i = 0; i < sides; i++)
    for (uint32_t half = 0; half < 2; half++) {
      const float a0 = 2 * PI * (float)i / (float)sides, a1 = 2 * PI * (float)(i + 1) / (float)sides;
      b->triangle(q.colour, edge_colour(q.colour), [&](uint32_t, float t, float* p, uint8_t* alpha) {
        // The pillar reaches full height at t = 0.5 and holds it.
        const float radius = q.size * 0.2f, top = q.size * std::min(1.0f, t * 2);
        // The side's quad as (a0, 0) (a0, top) (a1, 0) and (a1, 0) (a0, top) (a1, top).
        const float ax[3] = {half ? a1 : a0, a0, a1};
        const float ys[3] = {0.0f, top, half ? top : 0.0f};
        for (int c = 0; c < 3; c++) {
          p[3 * c] = radius * cosf(ax[c]);
          p[3 * c + 1] = ys[c];
          p[3 * c + 2] = radius * sinf(ax[c]);
        }
        *alpha = fade_in_out(t);
      });
    }
}

void build_shards(Builder* b, const MorphShapeParams& q, Random* r) {
  for (uint32_t i = 0; i < q.count; i++) {
    const float a = 2 * PI * r->next(), out = q.size * (0.3f + 0.7f * r->next());
    const float up = q.size * (1.5f + r->next()), spin = 4 * PI * r->next();
    b->triangle(q.colour, q.colour, [&](uint32_t, float t, float* p, uint8_t* alpha) {
      // Height is up * t - 1.5 * up * t², peaking at t = 1/3 at up / 6 and ending at -up / 2.
      const float c[3] = {out * t * cosf(a), up * t - 2 * up * t * t * 0.75f, out * t * sinf(a)};
      // The spark turns up to two full turns about y over the morph.
      const float d[3] = {cosf(a + spin * t), 0, sinf(a + spin * t)};
      spark(p, c, d, q.size * 0.2f, q.size * 0.08f);
      *alpha = fade_out(t * t);
    });
  }
}

void build_glow(Builder* b, const MorphShapeParams& q, Random*) {
  // A quad of two triangles in the x-y plane, centre opaque and corners clear, breathing.
  for (uint32_t half = 0; half < 2; half++)
    b->triangle(edge_colour(q.colour), edge_colour(q.colour),
                [&](uint32_t, float t, float* p, uint8_t* alpha) {
                  // Size breathes once over the morph between 0.8 and 1.0 of size; both halves use
                  // edge_colour for every corner and alpha 255.
                  const float s = q.size * (0.8f + 0.2f * sinf(2 * PI * t));
                  const float xs[3] = {-s, half ? s : -s, s}, ys[3] = {-s, s, half ? s : -s};
                  for (int c = 0; c < 3; c++) p[3 * c] = xs[c], p[3 * c + 1] = ys[c], p[3 * c + 2] = 0;
                  *alpha = 255;
                });
  // The centre: a fan of bright triangles over the quad.
  for (uint32_t i = 0; i < 8; i++) {
    // Eight triangles fan around the origin, each centred at 0 with q.colour and rim corners in
    // edge_colour.
    const float a0 = 2 * PI * (float)i / 8, a1 = 2 * PI * (float)(i + 1) / 8;
    b->triangle(q.colour, edge_colour(q.colour), [&](uint32_t, float t, float* p, uint8_t* alpha) {
      const float s = q.size * (0.8f + 0.2f * sinf(2 * PI * t));
      p[0] = p[1] = p[2] = 0;
      p[3] = s * cosf(a0), p[4] = s * sinf(a0), p[5] = 0;
      p[6] = s * cosf(a1), p[7] = s * sinf(a1), p[8] = 0;
      *alpha = (uint8_t)(140 + 115 * fade_in_out(t) / 255);
    });
  }
}

struct Shape {
  const char* name;
  void (*build)(Builder*, const MorphShapeParams&, Random*);
};
// Shapes are looked up by exact name; an unknown name adds no triangles.
constexpr Shape SHAPES[] = {{"burst", build_burst}, {"swirl", build_swirl},   {"orb", build_orb},
                            {"ring", build_ring},   {"pillar", build_pillar}, {"shards", build_shards},
                            {"glow", build_glow}};

}  // namespace

bool morph_shape_known(const std::string& name) {
  for (const Shape& s : SHAPES)
    if (name == s.name) return true;
  return false;
}

MorphFile morph_shape_build(const std::string& name, const MorphShapeParams& params) {
  // At least two frames are used so Builder::triangle can compute t without dividing by zero.
  Builder b(std::max(2u, params.frames));
  Random r{params.seed ? params.seed : 1};
  for (const Shape& s : SHAPES)
    if (name == s.name) s.build(&b, params, &r);
  const uint32_t flags =
      (params.billboard ? MORPH_FLAG_BILLBOARD : 0u) | (params.additive ? MORPH_FLAG_ADDITIVE : 0u);
  return b.finish(params.duration, flags);
}
