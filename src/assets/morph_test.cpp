/*
 * Tests the morph decoder's acceptance rules and its field layout. A table of counts and lengths
 * around their limits is run over zeroed files. One file is built field by field with the tools'
 * morph writer and read back. Single edits make a bound or duration non-finite or negative and
 * must reject the file. The table loop calls morph_destroy on null results as well as accepted
 * ones.
 */
#include "assets/morph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "../../tools/morph_file.h"

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

MorphObject* decode(const std::vector<uint8_t>& bytes) {
  return morph_decode(bytes.data(), (uint32_t)bytes.size());
}

// A header of the given counts over zeroed records of exactly the right length (every index
// 0, every duration 0: valid whenever the counts are).
std::vector<uint8_t> blank(uint32_t v, uint32_t t, uint32_t f, int64_t extra = 0) {
  // The size comes from morph_file_size, so extra moves it one byte either way; for 1, 1, 1 it is
  // 40 + 18 + 1 x (1 + 6 + 28) = 93 bytes.
  std::vector<uint8_t> b((size_t)((int64_t)morph_file_size(v, t, f) + extra), 0);
  // Flags stay 0 and the six bound floats after these four words stay zero, which is finite, so
  // only the counts and length decide acceptance.
  const uint32_t header[4] = {0, v, t, f};
  memcpy(b.data(), header, sizeof header);
  return b;
}

TEST(MorphDecode, CountsAndLengthAtAndPastTheirLimits) {
  struct Case {
    uint32_t v, t, f;
    int64_t extra;
    bool accepted;
  };
  // 1024 x 4096 and 65536 x 64 both equal the product limit 4194304 exactly, while 1025 or 4097 go
  // one step past it or past the frame limit.
  static const Case cases[] = {
      {1, 1, 1, 0, true},       {1, 1, 1, 1, false},       {1, 1, 1, -1, false},
      {0, 1, 1, 0, false},      {1, 0, 1, 0, false},       {1, 1, 0, 0, false},
      {1024, 1, 4096, 0, true}, {1024, 1, 4097, 0, false}, {1025, 1, 4096, 0, false},
      {1, 1024, 4096, 0, true}, {1, 1025, 4096, 0, false}, {65536, 65536, 64, 0, true},
      {65537, 1, 1, 0, false},  {1, 65537, 1, 0, false},
  };
  for (const Case& c : cases) {
    MorphObject* m = decode(blank(c.v, c.t, c.f, c.extra));
    EXPECT_EQ(m != nullptr, c.accepted) << c.v << " " << c.t << " " << c.f << " " << c.extra;
    morph_destroy(m);
  }
  const uint8_t short_header[39] = {};
  EXPECT_EQ(morph_decode(short_header, sizeof short_header), nullptr);
  EXPECT_EQ(morph_decode(nullptr, 0), nullptr);
  // Counts whose 32-bit length would wrap to something small.
  std::vector<uint8_t> wrap = blank(1, 1, 1);
  // All three counts are far past their limits over a 93-byte file; the length rule is checked in
  // 64 bits, so a 32-bit wrap cannot make it match.
  const uint32_t huge[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  memcpy(&wrap[4], huge, sizeof huge);
  EXPECT_EQ(decode(wrap), nullptr);
  // 40 + 18 x 65536 + 4194304 + 6 x 4194304 + 28 x 4096 = 40 + 1179648 + 4194304 + 25165824 +
  // 114688 = 30654504.
  EXPECT_EQ(MORPH_FILE_MAX, 30654504u);
}

TEST(MorphDecode, ReadsEveryFieldInPlace) {
  MorphFile f = morph_file_blank(3, 2, 3);
  f.flags = 0x5;
  // With V = 3, the indices 3 and 9 are clamped to V - 1 = 2, which is why the expected list ends
  // 2, 2, 2.
  f.indices = {0, 1, 2, 2, 3, 9};  // 3 and 9 are past the last vertex
  f.corners = {1, 2, 3, 4, 5, 6};
  f.frames[0].duration = 0.1f;
  f.frames[1].duration = 0.2f;
  f.frames[2].duration = 0.3f;
  // The six bound floats are minimum then maximum, so index 3 is the maximum's x.
  f.frames[2].bounds[3] = 7;
  for (size_t i = 0; i < f.triangle_bytes.size(); i++) f.triangle_bytes[i] = (uint8_t)(10 + i);
  MorphObject* m = decode(morph_file_write(f));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->flags, 5u);
  EXPECT_EQ(m->vertex_count, 3u);
  EXPECT_EQ(m->triangle_count, 2u);
  EXPECT_EQ(m->frame_count, 3u);
  const uint16_t indices[6] = {0, 1, 2, 2, 2, 2};
  for (int i = 0; i < 6; i++) EXPECT_EQ(m->indices[i], indices[i]) << i;
  for (int i = 0; i < 6; i++) EXPECT_EQ(m->corner_values[i], (uint32_t)(i + 1));
  // The float sum in frame order, not the decimal 0.6.
  const float sum = (0.1f + 0.2f) + 0.3f;
  EXPECT_EQ(m->total_duration, sum);
  EXPECT_EQ(m->frames[2].bounds.max.x, 7.0f);
  for (uint32_t k = 0; k < 3; k++) {
    // Frame k's positions start k x V x 3 = 9k values into the shared position array.
    EXPECT_EQ(m->frames[k].positions, m->positions + k * 9);
    EXPECT_EQ(m->frames[k].positions[3 * 2 + 1], (int16_t)k);  // vertex 2's y is its frame
    EXPECT_EQ(m->frames[k].positions[3 * 2 + 2], -2);
    // Triangle bytes are stored T = 2 per frame in file order, so frame k's triangle 1 is byte 2k
    // + 1 and holds 10 + 2k + 1.
    EXPECT_EQ(m->frames[k].triangle_bytes[1], 10 + 2 * k + 1);
  }
  morph_destroy(m);
}

TEST(MorphDecode, RejectsNonFiniteBoundsAndBadDurations) {
  using Edit = void (*)(MorphFile*);
  // Each edit breaks one rule on an otherwise valid file of 2 vertices, 1 triangle and 2 frames;
  // the index i names the failing edit.
  static const Edit edits[] = {
      [](MorphFile* f) { f->bounds[0] = kNan; },
      [](MorphFile* f) { f->bounds[5] = kInf; },
      [](MorphFile* f) { f->frames[1].bounds[2] = kNan; },
      [](MorphFile* f) { f->frames[1].duration = kNan; },
      [](MorphFile* f) { f->frames[0].duration = kInf; },
      [](MorphFile* f) { f->frames[0].duration = -0.01f; },
  };
  for (size_t i = 0; i < sizeof edits / sizeof edits[0]; i++) {
    MorphFile f = morph_file_blank(2, 1, 2);
    edits[i](&f);
    EXPECT_EQ(decode(morph_file_write(f)), nullptr) << i;
  }
  // A zero duration is accepted; only negative or non-finite durations reject the morph.
  MorphFile zero = morph_file_blank(2, 1, 2);
  zero.frames[0].duration = 0;
  MorphObject* m = decode(morph_file_write(zero));
  EXPECT_NE(m, nullptr);
  morph_destroy(m);
}

}  // namespace
