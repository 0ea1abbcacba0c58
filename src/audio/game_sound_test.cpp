// Zone music on a fake world with the real player and asset cache, stepped by the frame
// length: the fade, the silent gap and the switch; coming back mid-fade; the loop setting;
// leaving for a zone without music; and the mends (at most one request a second, a purged
// tune asked of the cache again, an unloaded cell skipping the step, a failed load).
#include "audio/game_sound.h"

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support/music_fixture.h"

namespace {

struct FakeWorld {
  int exists = 1;
  int player = 1;
  int camera = 1;
  uint32_t tag = 3;
  int loaded = 1;      // the cell under the player has loaded
  int32_t region = 1;  // its music
} g_world;

int fake_tag(uint32_t* tag_out) {
  *tag_out = g_world.tag;
  return g_world.exists;
}
int fake_player(float position[3], float* eye_height) {
  position[0] = position[1] = position[2] = 10.0f;
  *eye_height = 1.5f;
  return g_world.player;
}
int fake_camera(float eye[3]) {
  eye[0] = 1, eye[1] = 2, eye[2] = 3;
  return g_world.camera;
}
int fake_region(float, float, int32_t* music_out) {
  *music_out = g_world.region;
  return g_world.loaded;
}
const SoundGame FAKE = {fake_tag, fake_player, fake_camera, fake_region, nullptr};

constexpr float DT = 0.05f;
enum : int32_t { MEADOW = 1, HILL = 2, MISSING = 9 };

class ZoneMusic : public MusicFixture {
 protected:
  ZoneMusic() {
    tunes_ = {{MEADOW, tune_file(96, {{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}})},
              {HILL, tune_file(96, {{0, {0x91, 64, 100}}, {96, {0x81, 64, 0}}})}};
  }
  void SetUp() override {
    MusicFixture::SetUp();
    g_world = FakeWorld{};
    test_write_file((*dir_) / "settings.ini", "[Sound]\nMUSIC_LOOP=1\n");
    settings_load(((*dir_) / "settings.ini").c_str());
    sound_set_game(&FAKE);
    sound_init();
  }
  void TearDown() override {
    sound_shutdown();
    sound_set_game(nullptr);
    settings_close();
    MusicFixture::TearDown();
  }
  static void step(float dt = DT) {
    event_dispatch();
    sound_frame(dt);
  }
  static int32_t playing() {
    int32_t id = -1;
    music_current(&id, nullptr);
    return id;
  }
  // Steps frames until the player's request is `id`; the seconds it took, or -1.
  static float until_request(int32_t id, float limit = 5.0f) {
    for (float t = 0; t <= limit; t += DT) {
      step();
      if (playing() == id) return t + DT;
    }
    return -1;
  }
  // The current request ends as the MIDI thread reports it.
  static void end_current() {
    EventMusic ended = {};
    music_current(&ended.id, &ended.serial);
    event_post_copy(EVENT_MUSIC_ENDED, &ended, sizeof ended);
    event_dispatch();
  }
  void start_meadow() {
    load(MEADOW);
    load(HILL);
    ASSERT_TRUE(test_wait_until([] {
      step(0);
      return playing() == MEADOW;
    }));
    ASSERT_EQ(sound_zone_music().current, MEADOW);
  }
};

TEST_F(ZoneMusic, ARegionChangeFadesOutWaitsASecondThenSwitches) {
  start_meadow();
  g_world.region = HILL;
  float stopped = until_request(-1);
  EXPECT_NEAR(stopped, 2.5f, DT + 1e-3f);
  EXPECT_EQ(sound_zone_music().fade, 0.0f);
  EXPECT_EQ(sound_zone_music().current, MEADOW);
  float switched = until_request(HILL);
  EXPECT_NEAR(switched, 1.0f, DT + 1e-3f);
  EXPECT_EQ(sound_zone_music().current, HILL);
  EXPECT_EQ(sound_zone_music().fade, 1.0f);
}

TEST_F(ZoneMusic, ComingBackMidFadeFadesBackInWithoutAStop) {
  start_meadow();
  g_world.region = HILL;
  for (int i = 0; i < 20; i++) step();  // one second: fade 0.6
  EXPECT_NEAR(sound_zone_music().fade, 0.6f, 1e-3f);
  g_world.region = MEADOW;
  for (int i = 0; i < 60; i++) {
    step();
    ASSERT_EQ(playing(), MEADOW) << i;
  }
  EXPECT_EQ(sound_zone_music().fade, 1.0f);
  EXPECT_EQ(sound_zone_music().current, MEADOW);
}

TEST_F(ZoneMusic, AnEndedTuneRestartsOnlyWhenLooping) {
  for (int loop : {0, 1}) {
    setting_set_music_loop(loop);
    sound_apply_settings();
    sound_init();
    start_meadow();
    end_current();
    EXPECT_EQ(playing(), -1);
    float again = until_request(MEADOW, 3.0f);
    if (loop)
      EXPECT_GT(again, 0.0f);
    else
      EXPECT_EQ(again, -1.0f) << "the region's tune stays ended";
  }
}

TEST_F(ZoneMusic, AZoneWithoutRegionMusicWantsNone) {
  start_meadow();
  sound_on_world(4);
  EXPECT_TRUE(sound_zone_music().zone_changed);
  g_world.region = 0;
  EXPECT_GT(until_request(-1), 2.4f);
  for (int i = 0; i < 40; i++) step();
  EXPECT_EQ(sound_zone_music().current, -1);
  EXPECT_FALSE(sound_zone_music().zone_changed);
  EXPECT_EQ(playing(), -1);

  // The placeholder world clears the flag: no region music then keeps what plays.
  g_world.region = MEADOW;
  start_meadow();
  sound_on_world(1);
  g_world.region = 0;
  for (int i = 0; i < 80; i++) step();
  EXPECT_EQ(playing(), MEADOW);
}

TEST_F(ZoneMusic, ATuneThatDoesNotStartIsAskedForAtMostOnceASecond) {
  start_meadow();
  requests_.clear();
  for (int i = 0; i < 60; i++) {  // three seconds of a tune ending at once
    end_current();
    step();
  }
  EXPECT_GE(requests_.size(), 2u);
  EXPECT_LE(requests_.size(), 4u);
}

TEST_F(ZoneMusic, APurgedTuneIsAskedOfTheCacheAgain) {
  start_meadow();
  music_stop();
  asset_release(ASSET_MUSIC, MEADOW);  // what a zone change's purge does
  event_dispatch();
  ASSERT_FALSE(music_is_loaded(MEADOW));
  EXPECT_TRUE(test_wait_until([] {
    step();
    return playing() == MEADOW;
  }));
}

TEST_F(ZoneMusic, AnUnloadedCellHoldsTheFadeAndAFailedLoadSwitchesToSilence) {
  start_meadow();
  g_world.region = HILL;
  for (int i = 0; i < 10; i++) step();
  const float fade = sound_zone_music().fade;
  g_world.loaded = 0;
  for (int i = 0; i < 40; i++) step();
  EXPECT_EQ(sound_zone_music().fade, fade);
  EXPECT_EQ(playing(), MEADOW);

  g_world.loaded = 1;
  g_world.region = MISSING;
  EXPECT_TRUE(test_wait_until([] {
    step();
    return sound_zone_music().current == MISSING;
  }));
  EXPECT_EQ(playing(), -1) << "nothing requested for a tune that failed to load";
}

TEST_F(ZoneMusic, TheListenerIsTheCharactersEyeOnlyWhenAskedAndPresent) {
  const struct {
    int at_character, player, camera, found;
    float y;
  } cases[] = {{1, 1, 1, 1, 11.5f}, {1, 0, 1, 1, 2.0f}, {0, 1, 1, 1, 2.0f}, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    setting_set_sound_at_character(c.at_character);
    sound_apply_settings();
    g_world.player = c.player;
    g_world.camera = c.camera;
    float point[3] = {};
    EXPECT_EQ(sound_listener(point), c.found) << c.at_character << c.player << c.camera;
    if (c.found) {
      EXPECT_EQ(point[1], c.y) << c.at_character << c.player << c.camera;
    }
  }
  // Without a player the camera places the music point only in the first worlds (tag 2 or
  // less): elsewhere the step waits.
  g_world.player = 0;
  g_world.camera = 1;
  g_world.tag = 3;
  for (int i = 0; i < 40; i++) step();
  EXPECT_EQ(playing(), -1);
  g_world.tag = 2;
  load(MEADOW);
  EXPECT_GT(until_request(MEADOW), 0.0f);
}

}  // namespace
