#pragma once
// The player's and the MIDI stream's tests: a music archive of small tunes written as MIDI
// bytes, read through the asset cache with the real decoder, the event bus and the player
// started (header-only; never part of the client library).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assets/archive.h"
#include "assets/archive_writer.h"
#include "assets/cache.h"
#include "assets/music.h"
#include "audio/music.h"
#include "base/event_bus.h"
#include "base/mem.h"
#include "support/test_files.h"
#include "support/test_wait.h"

// One timed event of a test tune: a delta and its bytes as they stand in the track.
struct TuneEvent {
  uint32_t delta;
  std::vector<uint8_t> bytes;
};

inline void tune_vlq(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do groups[n++] = v & 0x7F, v >>= 7;
  while (v);
  while (n--) out.push_back((uint8_t)(groups[n] | (n ? 0x80 : 0)));
}

// A format 0 file of one track with the given division and events, ended by end of track.
inline std::vector<uint8_t> tune_file(uint16_t division, const std::vector<TuneEvent>& events) {
  std::vector<uint8_t> body;
  for (const TuneEvent& e : events) {
    tune_vlq(body, e.delta);
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
  }
  body.insert(body.end(), {0, 0xFF, 0x2F, 0});
  std::vector<uint8_t> f = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, (uint8_t)(division >> 8), (uint8_t)division,
      'M', 'T', 'r', 'k'};
  for (int s = 24; s >= 0; s -= 8) f.push_back((uint8_t)(body.size() >> s));
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

class MusicFixture : public ::testing::Test {
 protected:
  // The tunes of the archive; tests add theirs before SetUp runs (in their constructor).
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tunes_;
  std::vector<EventMusic> ended_, requests_;

  static MusicFixture*& current() {
    static MusicFixture* fixture;
    return fixture;
  }
  static void record(uint32_t event, const void* data) {
    if (!data) return;
    if (event == EVENT_MUSIC_ENDED) current()->ended_.push_back(*(const EventMusic*)data);
    if (event == EVENT_MUSIC_REQUEST) current()->requests_.push_back(*(const EventMusic*)data);
  }

  void SetUp() override {
    current() = this;
    dir_ = new TestTempDir("music");
    std::vector<ArchiveSource> sources;
    for (auto& t : tunes_) sources.push_back({t.first, t.second.data(), t.second.size()});
    size_t size = 0;
    uint8_t* image = archive_build(sources.data(), (uint32_t)sources.size(), 9, &size, nullptr, 0);
    ASSERT_NE(image, nullptr);
    test_write_file((*dir_) / "music.dat", std::string((const char*)image, size));
    mem_free(image);
    event_bus_start();
    event_subscribe(record);
    Archive* archives[ASSET_ARCHIVE_COUNT] = {};
    archive_ = archive_open(((*dir_) / "music.dat").c_str());
    ASSERT_NE(archive_, nullptr);
    archives[asset_archive_of(ASSET_MUSIC)] = archive_;
    asset_set_decoder(ASSET_MUSIC, {music_decode_asset, music_destroy_asset});
    asset_cache_start(archives);
    music_start();
    music_set_volume(1.0f, 1.0f);
  }
  void TearDown() override {
    music_stop_player();
    asset_cache_stop();
    archive_close(archive_);
    asset_set_decoder(ASSET_MUSIC, {});
    event_bus_stop();
    delete dir_;
  }

  // Loads a tune and delivers the load to the player.
  static void load(uint32_t id) {
    AssetHandle h;
    asset_request_wait(&h, ASSET_MUSIC, id);
    event_dispatch();
  }

  TestTempDir* dir_ = nullptr;
  Archive* archive_ = nullptr;
};
