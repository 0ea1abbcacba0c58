// The music player: the volume rule, requests and serials, end reports, and the copies of
// loaded tunes (released while in use, freed at music_release).
#include "audio/music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/music_fixture.h"

namespace {

class MusicPlayer : public MusicFixture {
 protected:
  MusicPlayer() {
    // Two tunes with ids 1 and 2 go into the fixture's tunes_ table, which the tests later load by
    // id.
    tunes_ = {{1, tune_file(96, {{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}})},
              {2, tune_file(48, {{0, {0xC0, 5}}})}};
  }
};

// 4 × 4 = 16 has root 4, which is clamped to 1 and gives 127. inf × 0 is NaN, which reads as 0.
// The product 1e-12 has root 1e-6, which floors to 0.
TEST_F(MusicPlayer, VolumeIsTheRootOfTheProductIn127Steps) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float a, b;
    uint32_t volume;
  } cases[] = {{0.25f, 1.0f, 63}, {1.0f, 1.0f, 127}, {0.5f, 0.5f, 63}, {4.0f, 4.0f, 127}, {0.0f, 1.0f, 0},
               {-1.0f, 1.0f, 0},  {nan, 1.0f, 0},    {inf, 1.0f, 0},   {inf, 0.0f, 0},    {1e-6f, 1e-6f, 0}};
  for (const auto& c : cases) {
    music_set_volume(c.a, c.b);
    EXPECT_EQ(music_volume(), c.volume) << c.a << " x " << c.b;
  }
  music_set_volume(1.0f, 1.0f);
  // The event is sent with null data, which these events accept.
  music_on_event(EVENT_DEACTIVATE, nullptr);
  EXPECT_EQ(music_volume(), 0u);
  EXPECT_EQ(music_snapshot().volume, 0u);
  music_on_event(EVENT_ACTIVATE, nullptr);
  EXPECT_EQ(music_volume(), 127u);
}

// Serials traced: the second play(1) gives first+1, the matching end gives second+1, then play(2)
// and stop give second+2 and second+3.
TEST_F(MusicPlayer, RequestsCountSerialsAndOnlyTheCurrentEndClearsThem) {
  int32_t id;
  uint32_t first, second;
  EXPECT_FALSE(music_requested());
  music_play(1);
  music_current(&id, &first);
  music_play(1);
  music_current(&id, &second);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(second, first + 1);  // the same tune asked again restarts it
  event_dispatch();
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[0].id, 1);
  EXPECT_EQ(requests_[0].serial, 0u);

  // stale has the old serial, and other has the right serial but the wrong id, so neither clears
  // the request.
  const EventMusic stale = {1, first}, other = {2, second}, current_end = {1, second};
  music_on_event(EVENT_MUSIC_ENDED, &stale);
  music_on_event(EVENT_MUSIC_ENDED, &other);
  EXPECT_TRUE(music_requested());
  music_on_event(EVENT_MUSIC_ENDED, &current_end);
  uint32_t after;
  music_current(&id, &after);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(after, second + 1);

  music_play(2);
  music_stop();
  music_current(&id, &after);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(after, second + 3);
  // Any non-zero value is stored as 1.
  music_set_loop(7);
  EXPECT_EQ(music_loop(), 1);
}

TEST_F(MusicPlayer, ATuneReleasedInUseIsFreedAtItsRelease) {
  EXPECT_EQ(music_acquire(1), nullptr);
  load(1);
  load(2);
  ASSERT_TRUE(music_is_loaded(1));
  const MusicObject* tune = music_acquire(1);
  ASSERT_NE(tune, nullptr);
  EXPECT_EQ(tune->event_count, 3u);

  // Tune 1 is acquired, so its release is only marked; tune 2 is not acquired and is freed at
  // once.
  asset_release(ASSET_MUSIC, 1);
  asset_release(ASSET_MUSIC, 2);
  event_dispatch();
  EXPECT_TRUE(music_is_loaded(1));  // in use: only marked
  EXPECT_FALSE(music_is_loaded(2));
  EXPECT_EQ(tune->events[0].packed, 0x643C00u);  // still whole
  music_release(1);
  EXPECT_FALSE(music_is_loaded(1));

  // Loaded again while a release is pending: the pending release is dropped.
  load(1);
  music_acquire(1);
  asset_release(ASSET_MUSIC, 1);
  event_dispatch();
  // This load clears the pending release, so music_release leaves the copy in the table.
  load(1);
  music_release(1);
  EXPECT_TRUE(music_is_loaded(1));
}

}  // namespace
