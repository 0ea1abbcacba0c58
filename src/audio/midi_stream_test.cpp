// The MIDI stream on the recording device, stepped by hand (and once on its own thread): the
// start-up events, one beat per buffer, the loop boundary, end reports, volume scaling and the
// immediate volume sends, and the mends (64-bit ticks, early close, masked data, tempo 0,
// refused writes and restarts); and tunes written by python3-mido and csvmidi streamed beside the
// queue computed from midicsv's listing of them.
#include "audio/midi_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/midi_out.h"
#include "support/music_fixture.h"

namespace {

enum : uint32_t { PLAIN = 1, LOOPING = 2, TINY = 3, MASKED = 4, HUGE_TICKS = 5, UNSET = 6, EMPTY = 7 };

uint32_t cc(uint32_t channel, uint32_t controller, uint32_t value) {
  return (0xB0u | channel) | controller << 8 | value << 16;
}

class MidiStream : public MusicFixture {
 protected:
  MidiStream() {
    tunes_ = {
        // 300 ticks at 96 per beat: a note, the song's channel volume 80 on channel 2, a sysex.
        {PLAIN, tune_file(96, {{0, {0x90, 60, 100}},
                               {10, {0xB2, 7, 80}},
                               {90, {0xF0, 3, 0x7E, 0x7F, 0xF7}},
                               {100, {0x80, 60, 0}},
                               {100, {0xC1, 9}}})},
        {LOOPING, tune_file(96, {{0, {0x91, 64, 90}}, {150, {0x81, 64, 0}}})},
        {TINY, tune_file(960, {{0, {0x90, 1, 1}}, {1, {0x80, 1, 0}}})},
        {MASKED, tune_file(96, {{0, {0x90, 60, 0xC8}}, {0, {0xFF, 0x51, 3, 0, 0, 0}}, {0, {0xB0, 7, 0xC8}}})},
        {HUGE_TICKS, tune_file(32767, {{0, {0x90, 1, 1}}, {0x0FFFFFFF, {0x80, 1, 0}}})},
        {UNSET, tune_file(0, {{200, {0x90, 1, 1}}})},
        {EMPTY, tune_file(96, {})},
    };
  }
  void SetUp() override {
    MusicFixture::SetUp();
    midi_use_device(midiout_record_device());
    midi_record_clear();
    midi_open_stepped();
    ASSERT_TRUE(midi_running());
  }
  void TearDown() override {
    midi_stop();
    midi_use_device(nullptr);
    midi_record_fail_writes(0);
    midi_record_fail_restarts(0);
    midi_record_position_unreadable(0);
    MusicFixture::TearDown();
  }

  // Plays a loaded tune from a clean log: the pick-up step is taken.
  void start(uint32_t id, int loop = 0) {
    load(id);
    music_set_loop(loop);
    music_play((int32_t)id);
    midi_step();
  }
  // Queued events as "tick:word" (hex), optionally only from one entry on.
  static std::string events(uint32_t from = 0) {
    std::string out;
    char item[48];
    for (uint32_t i = from; i < midi_record_count(); i++) {
      MidiRecordEntry e = midi_record_entry(i);
      if (e.what != MIDI_RECORD_EVENT) continue;
      snprintf(item, sizeof item, "%s%llu:%x", out.empty() ? "" : " ", (unsigned long long)e.tick, e.value);
      out += item;
    }
    return out;
  }
  static std::vector<MidiRecordEntry> entries(uint32_t what, uint32_t from = 0) {
    std::vector<MidiRecordEntry> out;
    for (uint32_t i = from; i < midi_record_count(); i++)
      if (midi_record_entry(i).what == what) out.push_back(midi_record_entry(i));
    return out;
  }
  static std::string resets(uint64_t tick, uint32_t volume) {
    std::string out;
    char item[64];
    snprintf(item, sizeof item, "%llu:%x", (unsigned long long)tick, 0x01000000u | 500000u);
    out += item;
    for (uint32_t c = 0; c < 16; c++) {
      snprintf(item, sizeof item, " %llu:%x %llu:%x %llu:%x", (unsigned long long)tick, cc(c, 123, 0),
               (unsigned long long)tick, cc(c, 121, 0), (unsigned long long)tick,
               cc(c, 7, 100 * volume / 127));
      out += item;
    }
    return out;
  }
  // One beat played: the clock moves on and the stream takes a step.
  static void beat(uint64_t ticks = 96) {
    midi_record_advance(ticks);
    midi_step();
  }
  int ended_count(int32_t id) {
    event_dispatch();
    int n = 0;
    for (const EventMusic& e : ended_) n += e.id == id;
    return n;
  }
};

TEST_F(MidiStream, StartupEventsLeadTheFirstBeatAndEachBufferSpansOneBeat) {
  for (uint32_t volume : {127u, 64u}) {
    midi_record_clear();
    // sqrt(b) x 127 just above the volume wanted.
    float root = (volume + 0.5f) / 127.0f;
    music_set_volume(1.0f, root * root);
    start(PLAIN);
    EXPECT_EQ(midi_record_tempo(), 500000u);
    EXPECT_EQ(midi_record_division(), 96u);
    EXPECT_EQ(midi_record_entry(midi_record_count() - 1).what, MIDI_RECORD_EVENT);
    // The song's volume 80 on channel 2 goes out as 80 at full volume, 40 at 64.
    char tail[160];
    snprintf(tail, sizeof tail, " 0:643c90 10:%x 96:2000000 100:80000003 192:2000000",
             cc(2, 7, 80 * volume / 127));
    EXPECT_EQ(events(), resets(0, volume) + tail) << volume;
    // The sysex body is carried as decoded, without 0xF0.
    std::vector<MidiRecordEntry> queued = entries(MIDI_RECORD_EVENT);
    const MidiRecordEntry& sysex = queued[queued.size() - 2];
    EXPECT_EQ(std::string((const char*)sysex.bytes, sysex.length), "\x7E\x7F\xF7");
  }
}

TEST_F(MidiStream, ATuneWithoutLoopEndsOnceAndALoopingOneNever) {
  start(PLAIN);
  uint32_t serial;
  music_current(nullptr, &serial);
  for (int i = 0; i < 3; i++) beat();  // position 288: the last event, at 300, not yet played
  EXPECT_EQ(ended_count(PLAIN), 0);
  beat();
  beat();
  EXPECT_EQ(ended_count(PLAIN), 1);
  EXPECT_EQ(ended_[0].serial, serial);
  EXPECT_FALSE(music_requested());
  for (int i = 0; i < 5; i++) beat();
  EXPECT_EQ(ended_count(PLAIN), 1);

  midi_record_clear();
  start(LOOPING, 1);
  for (int i = 0; i < 20; i++) beat();
  EXPECT_EQ(ended_count(LOOPING), 0);
  // The loop's resets sit at the tune's end tick, 150, after its last event and before its
  // first one again.
  std::string all = events();
  EXPECT_NE(all.find("150:4081 " + resets(150, 127) + " 150:5a4091 192:2000000"), std::string::npos);
}

TEST_F(MidiStream, LeavingTheWindowSilencesEveryChannelAtOnceAndAgainAfterTheQueuedBeats) {
  start(PLAIN);
  uint32_t mark = midi_record_count();
  music_on_event(EVENT_DEACTIVATE, nullptr);
  midi_step();
  std::vector<MidiRecordEntry> sent = entries(MIDI_RECORD_IMMEDIATE, mark);
  ASSERT_EQ(sent.size(), 16u);
  for (uint32_t c = 0; c < 16; c++) EXPECT_EQ(sent[c].value, cc(c, 7, 0));
  beat(96);  // position 96: the queued window ends at 192
  EXPECT_EQ(entries(MIDI_RECORD_IMMEDIATE, mark).size(), 16u);
  beat(96);
  EXPECT_EQ(entries(MIDI_RECORD_IMMEDIATE, mark).size(), 32u);
  beat(96);
  EXPECT_EQ(entries(MIDI_RECORD_IMMEDIATE, mark).size(), 32u);
  mark = midi_record_count();
  music_on_event(EVENT_ACTIVATE, nullptr);
  midi_step();
  sent = entries(MIDI_RECORD_IMMEDIATE, mark);
  ASSERT_EQ(sent.size(), 16u);
  for (uint32_t c = 0; c < 16; c++) EXPECT_EQ(sent[c].value, cc(c, 7, c == 2 ? 80 : 100)) << c;
}

TEST_F(MidiStream, RequestsThatDoNotStartAreReportedOnceAndStopsNever) {
  music_play(PLAIN);  // not loaded
  midi_step();
  midi_step();
  EXPECT_EQ(ended_count(PLAIN), 1);
  EXPECT_FALSE(music_requested());
  music_stop();
  midi_step();
  midi_step();
  event_dispatch();
  EXPECT_EQ(ended_.size(), 1u);

  load(LOOPING);
  midi_record_fail_restarts(1);
  music_play(LOOPING);
  midi_step();
  EXPECT_EQ(ended_count(LOOPING), 1);
  EXPECT_EQ(midi_record_queued(), 0u);
}

TEST_F(MidiStream, ARefusedWriteIsTriedAgainWithTheSameWindow) {
  load(PLAIN);
  midi_record_fail_writes(1);
  music_play(PLAIN);
  midi_step();
  EXPECT_EQ(events(), "");
  midi_step();
  std::string all = events();
  EXPECT_EQ(all.rfind(resets(0, 127), 0), 0u);  // start-up events kept for the retry
  EXPECT_NE(all.find(" 96:2000000 "), std::string::npos);
  EXPECT_NE(all.find(" 192:2000000"), std::string::npos);
}

TEST_F(MidiStream, UnsetDivisionPlaysAt96AndAnEmptyTuneEnds) {
  start(UNSET);
  EXPECT_EQ(midi_record_division(), 96u);
  EXPECT_NE(events().find(" 96:2000000 192:2000000"), std::string::npos);
  beat();
  beat();
  beat();
  EXPECT_EQ(ended_count(UNSET), 1);
  start(EMPTY);
  beat();
  EXPECT_EQ(ended_count(EMPTY), 1);
}

TEST_F(MidiStream, DataBytesAreMaskedAndATempoOfZeroIsDropped) {
  start(MASKED);
  std::string all = events();
  // Velocity 0xC8 goes out as 0x48; the song's volume 0xC8 counts as 127.
  EXPECT_NE(all.find(" 0:483c90 0:7f07b0 96:2000000"), std::string::npos) << all;
}

TEST_F(MidiStream, ATinyLoopClosesBuffersEarlyAt64KiB) {
  start(TINY, 1);
  std::vector<MidiRecordEntry> queued = entries(MIDI_RECORD_EVENT);
  // Each loop stages 49 resets and two notes: well under one beat of ticks fills 64 KiB.
  uint32_t first_nop = 0;
  while (queued[first_nop].value != 0x02000000u) first_nop++;
  EXPECT_LT(queued[first_nop].tick, 960u);
  EXPECT_GE((first_nop + 1) * 12u, (uint32_t)MIDI_BUFFER_LIMIT);
  EXPECT_LT(first_nop * 12u, (uint32_t)MIDI_BUFFER_LIMIT + 49 * 12u);
  EXPECT_EQ(queued[first_nop].tick, queued[first_nop - 1].tick);
}

TEST_F(MidiStream, TicksPastTwoToThe32KeepCounting) {
  start(HUGE_TICKS, 1);
  // Each beat is 32767 ticks: 2^28 - 1 ticks take 8193 beats to reach the first loop.
  uint64_t length = 0x0FFFFFFF;
  for (int i = 0; i < 17 * 8193; i++) {
    if (i % 4096 == 0) midi_record_clear();
    beat(32767);
  }
  std::string all = events();
  EXPECT_GT(17 * length, 0xFFFFFFFFull);
  EXPECT_NE(all.find(std::to_string(17 * length) + ":10190"), std::string::npos);
  EXPECT_EQ(ended_count(HUGE_TICKS), 0);
}

// The stream on its own thread while the main thread requests and a test thread plays.
TEST_F(MidiStream, ThreadedRequestsVolumesAndCompletions) {
  midi_stop();
  load(PLAIN);
  load(LOOPING);
  midi_start();
  ASSERT_TRUE(midi_running());
  std::atomic<bool> done{false};
  std::thread player([&] {
    while (!done) {
      midi_record_advance(24);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  music_set_loop(1);
  for (int i = 0; i < 30; i++) {
    music_play(i % 2 ? PLAIN : LOOPING);
    music_set_volume(1.0f, (float)(i % 5) / 4.0f);
    event_dispatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (i % 7 == 0) music_stop();
  }
  music_set_loop(0);
  music_play(PLAIN);
  EXPECT_TRUE(test_wait_until([&] { return ended_count(PLAIN) > 0 && !music_requested(); }));
  done = true;
  player.join();
}

// ---- Tunes listed by midicsv: the queue computed from the listing ----

struct ReferenceTune {
  std::string name;
  uint32_t volume, beats;
};

class MidiStreamReference : public MidiStream {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TestTempDir("ostrevane_stream");
    std::string command = std::string("/usr/bin/python3 ") + OSTREVANE_SOURCE_DIR +
                          "/src/audio/testdata/stream_reference.py " + dir_->path + " 2>&1";
    ok_ = system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  MidiStreamReference() {
    tunes_.clear();
    std::ifstream manifest(dir_->path + "/manifest");
    ReferenceTune t;
    while (ok_ && manifest >> t.name >> t.volume >> t.beats) {
      reference_.push_back(t);
      std::string bytes = test_read_file((*dir_) / (t.name + ".mid"));
      tunes_.push_back({(uint32_t)reference_.size(), std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
  }
  void SetUp() override {
    if (!ok_) {
      const char* ci = getenv("CI");
      if (ci && strcmp(ci, "true") == 0) FAIL() << "python3-mido and midicsv are required";
      GTEST_SKIP() << "python3-mido or midicsv missing";
    }
    MidiStream::SetUp();
  }
  // The queue up to and including the beats-th no-op, long events with their bytes.
  static std::string queue(uint32_t beats) {
    std::string out;
    char item[80];
    for (const MidiRecordEntry& e : entries(MIDI_RECORD_EVENT)) {
      snprintf(item, sizeof item, "%s%llu:%x", out.empty() ? "" : " ", (unsigned long long)e.tick, e.value);
      out += item;
      if (e.value >> 24 == MIDI_EVENT_LONG) {
        out += ":";
        for (uint32_t i = 0; i < e.length; i++) snprintf(item + 2 * i, 3, "%02x", e.bytes[i]);
        out.append(item, 2 * e.length);
      }
      if (e.value == 0x02000000u && --beats == 0) break;
    }
    return out;
  }
  std::vector<ReferenceTune> reference_;
  static TestTempDir* dir_;
  static bool ok_;
};
TestTempDir* MidiStreamReference::dir_;
bool MidiStreamReference::ok_;

TEST_F(MidiStreamReference, LoopedQueueEqualsTheListing) {
  ASSERT_GE(reference_.size(), 7u);
  for (uint32_t i = 0; i < reference_.size(); i++) {
    const ReferenceTune& t = reference_[i];
    midi_record_clear();
    float root = (t.volume + 0.5f) / 127.0f;
    music_set_volume(1.0f, root * root);
    start(i + 1, 1);
    ASSERT_EQ(music_volume(), t.volume);
    // Two buffers are queued at the start, one more per beat played.
    for (uint32_t b = 2; b < t.beats; b++) beat(midi_record_division());
    EXPECT_EQ(queue(t.beats), test_read_file((*dir_) / (t.name + ".stream"))) << t.name;
  }
}

}  // namespace
