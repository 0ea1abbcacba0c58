// The baked light decoder: exact lengths only, counts within 1 ... 1,048,576, and the words as
// the file holds them.
#include "assets/light.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The header count is written separately from the number of words present, so tests can build
// files whose length disagrees with their count. Word i is 0x11223344 + i, which tells each word's
// index apart.
std::vector<uint8_t> file(uint32_t count, size_t words_present) {
  std::vector<uint8_t> b(4 + 4 * words_present);
  memcpy(b.data(), &count, 4);
  for (size_t i = 0; i < words_present; i++) {
    const uint32_t w = 0x11223344u + (uint32_t)i;
    memcpy(b.data() + 4 + 4 * i, &w, 4);
  }
  return b;
}

TEST(LightDecode, AcceptsExactlyTheCountsWordsAndNothingElse) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int ok;
  };
  std::vector<uint8_t> short_by_one = file(2, 2);
  short_by_one.pop_back();
  std::vector<uint8_t> long_by_one = file(2, 2);
  long_by_one.push_back(0);
  const Case cases[] = {
      {"8 bytes, one word", file(1, 1), 1},
      {"count 0", file(0, 0), 0},
      {"one byte short", short_by_one, 0},
      {"one byte over", long_by_one, 0},
      {"3 bytes", {1, 0, 0}, 0},
      {"count above the limit, as if its words were there", file(LIGHT_WORDS_MAX + 1, 0), 0},
      // 4 + 4 x 0x40000001 wraps to 8 in 32 bits: the length check is 64-bit.
      {"count whose byte length wraps", file(0x40000001u, 1), 0},
  };
  // The only accepted case is the one-word file, so every object decoded here must hold one word
  // equal to the first pattern.
  for (const Case& c : cases) {
    LightObject* light = light_decode(c.bytes.data(), (uint32_t)c.bytes.size());
    EXPECT_EQ(light != nullptr, c.ok == 1) << c.what;
    if (light) {
      EXPECT_EQ(light->count, 1u);
      EXPECT_EQ(light->words[0], 0x11223344u);
    }
    // Called for rejects too, so light_destroy must accept null.
    light_destroy(light);
  }
  EXPECT_EQ(light_decode(nullptr, 8), nullptr);
}

TEST(LightDecode, TheLargestSetKeepsEveryWord) {
  // The largest valid set is exactly LIGHT_FILE_MAX bytes, and its last word must match its own
  // index.
  std::vector<uint8_t> b = file(LIGHT_WORDS_MAX, LIGHT_WORDS_MAX);
  ASSERT_EQ(b.size(), (size_t)LIGHT_FILE_MAX);
  LightObject* light = light_decode(b.data(), (uint32_t)b.size());
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->count, LIGHT_WORDS_MAX);
  EXPECT_EQ(light->words[LIGHT_WORDS_MAX - 1], 0x11223344u + LIGHT_WORDS_MAX - 1);
  light_destroy(light);
}

}  // namespace
