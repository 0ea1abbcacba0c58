// The preset table: the violet bolt word for word, a builder and an entry in every slot, the
// discarded fifth entry and the range of preset_get.
#include "game/effect_presets.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares floats by bit pattern, so the word-for-word check is exact.
uint32_t bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

struct Presets : ::testing::Test {
  void SetUp() override { presets_build(); }
  void TearDown() override { presets_reset(); }
};

// Layout: five header words, then four stages of 25 words each (one count word and four six-word
// entries), starting at words 5, 30, 55 and 80.
TEST_F(Presets, PresetOneIsTheVioletBoltWordForWord) {
  uint32_t want[105] = {};
  // Red, green and blue sit in increasing bytes of word 0, which this packing reads correctly on a
  // little-endian host.
  want[0] = 85u | 55u << 8 | 155u << 16;
  want[1] = bits(2.0f), want[2] = bits(4.0f), want[3] = bits(0.75f), want[4] = bits(0.2f);
  // The mode word is the mode byte followed by three zero bytes, and the delay word is 0.
  auto entry = [&](int at, uint32_t key, uint32_t mode, float offset, float start, float end) {
    const uint32_t e[6] = {key, mode, 0, bits(offset), bits(start), bits(end)};
    memcpy(&want[at], e, sizeof e);
  };
  want[5] = 2;  // stage 0
  entry(6, 0x2BD70B6C, 4, 0, 0.3f, 1.05f);
  entry(12, 0x4A4513DE, 4, 0, 0.3f, 1.05f);
  want[55] = 2;  // stage 2
  entry(56, 0x26993147, 0, 0, 0.75f, 0);
  entry(62, 0x2C68CB89, 0, 0, 0.75f, 0);
  want[80] = 2;  // stage 3
  entry(81, 0x07CA2144, 1, 0.2f, 1.0f, 0);
  entry(87, 0x59B463CC, 1, 0.2f, 1.0f, 0);
  const EffectPreset* p = preset_get(1);
  ASSERT_NE(p, nullptr);
  uint32_t got[105];
  memcpy(got, p, sizeof got);
  for (int i = 0; i < 105; i++) EXPECT_EQ(got[i], want[i]) << "word " << i;
}

TEST_F(Presets, EverySlotButTheFirstHasABuilderAndAnEntry) {
  EXPECT_EQ(preset_builder(0), nullptr);
  EXPECT_EQ(preset_builder(PRESET_COUNT), nullptr);
  for (uint32_t i = 1; i < PRESET_COUNT; i++) {
    ASSERT_NE(preset_builder(i), nullptr) << i;
    const EffectPreset* p = preset_get(i);
    ASSERT_NE(p, nullptr) << i;
    uint32_t entries = 0;
    for (const PresetStage& s : p->stages) {
      EXPECT_LE(s.count, 4u) << i;
      entries += s.count;
    }
    EXPECT_GT(entries, 0u) << i;
    // Every built slot has a colour set; no slot is left at black.
    EXPECT_GT(p->colour[0] + p->colour[1] + p->colour[2], 0) << i;
  }
  EXPECT_EQ(preset_get(PRESET_SKILL_RISE)->stages[EFFECT_STAGE_IMPACT].entries[0].mode, ATTACH_CHEST);
}

TEST_F(Presets, AFifthEntryGoesToAScratchEntryAndTheStageKeepsFour) {
  EffectPreset p = {};
  for (uint32_t k = 1; k <= 4; k++) preset_add_entry(&p, 1, k, ATTACH_HEAD);
  // The fifth add still returns a pointer, and the write through it touches only the scratch
  // entry.
  PresetEntry* fifth = preset_add_entry(&p, 1, 5, ATTACH_SPINE);
  ASSERT_NE(fifth, nullptr);
  fifth->offset = 9;
  EXPECT_EQ(p.stages[1].count, 4u);
  for (uint32_t k = 0; k < 4; k++) {
    const PresetEntry& e = p.stages[1].entries[k];
    EXPECT_EQ(e.key, k + 1);
    EXPECT_EQ(e.mode, ATTACH_HEAD);
    EXPECT_EQ(e.delay, 0.0f);
    EXPECT_EQ(e.offset, 0.0f);
    EXPECT_EQ(e.start_size, 1.0f);
    EXPECT_EQ(e.end_size, 0.0f);
  }
  // Adds to stage 1 leave the other stages empty.
  EXPECT_EQ(p.stages[0].count + p.stages[2].count + p.stages[3].count, 0u);
}

TEST_F(Presets, OnlySlotsOneToEightyThreeOnceBuilt) {
  // 0xFFFFFFFF is how a negative index arrives once read as unsigned.
  for (uint32_t bad : {0u, 84u, 0xFFFFFFFFu}) EXPECT_EQ(preset_get(bad), nullptr) << bad;
  EXPECT_NE(preset_get(83), nullptr);
  presets_reset();
  EXPECT_EQ(preset_get(1), nullptr) << "unbuilt";
  presets_build();
  // The second build returns early, so stage 0 keeps two entries instead of four.
  presets_build();  // a second build changes nothing
  EXPECT_EQ(preset_get(1)->stages[0].count, 2u);
}

}  // namespace
