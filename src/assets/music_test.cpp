// The music decoder: a table of small files and the events each gives (or its refusal), and
// random files written by python3-mido and csvmidi checked against midicsv's listing.
#include "assets/music.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Builds the 14-byte MThd chunk: length 6, the format's high byte fixed at 0, track count and
// division big-endian.
Bytes header(uint32_t format, uint32_t tracks, uint32_t division = 96) {
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          0,
          (uint8_t)format,
          (uint8_t)(tracks >> 8),
          (uint8_t)tracks,
          (uint8_t)(division >> 8),
          (uint8_t)division};
}
// length_change announces a length that differs from the body, e.g. +1 claims one byte more than
// the file holds.
Bytes chunk(const char* type, const Bytes& body, int32_t length_change = 0) {
  Bytes b(type, type + 4);
  uint32_t n = (uint32_t)((int32_t)body.size() + length_change);
  for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(n >> s));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A format-0 file with exactly one track of the given body.
Bytes file(const Bytes& track_body) { return cat({header(0, 1), chunk("MTrk", track_body)}); }

// "tick:kind:packed" (hex packed), then ":t<tempo>" for tempo and ":<hex bytes>" for data.
std::string listing(const MusicObject* m) {
  std::string out;
  char item[64];
  for (uint32_t i = 0; i < m->event_count; i++) {
    const MusicEvent& e = m->events[i];
    snprintf(item, sizeof item, "%s%u:%u:%x", i ? " " : "", e.tick, e.kind, e.packed);
    out += item;
    if (e.kind == MUSIC_TEMPO) out += ":t" + std::to_string(e.tempo);
    if (e.length) {
      out += ":";
      for (uint32_t j = 0; j < e.length; j++) snprintf(item, sizeof item, "%02x", e.data[j]), out += item;
    }
  }
  return out;
}

// Delta 0, meta type 0x2F, length 0: an end of track at the current tick.
const Bytes EOT = {0, 0xFF, 0x2F, 0};

// Sixteen deltas of 2^28 - 1 (each followed by an empty F7, which makes no event), a last
// delta, then end of track.
Bytes long_ticks(uint8_t last) {
  Bytes body;
  // 0xFF 0xFF 0xFF 0x7F is the largest 4-byte delta, 2^28 - 1; sixteen of them total 2^32 - 16, so
  // a last delta of 15 reaches 2^32 - 1 and 16 reaches 2^32.
  for (int i = 0; i < 16; i++) body.insert(body.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xF7, 0});
  body.insert(body.end(), {last, 0xFF, 0x2F, 0});
  return file(body);
}

struct Case {
  const char* what;
  Bytes bytes;
  const char* events;  // null: refused
};

TEST(MusicDecode, TableOfFiles) {
  // In the channel-message case, 0xA3 and 0xD6 are pressure and list as kind 0, and 0xC5 reads one
  // data byte so the next 0 is a delta; in the running-status case 10, 61, 90 reuses 0x90 and 1, 4
  // reuses 0xC0.
  const Case cases[] = {
      {"shortest file: header and an empty track", file({}), ""},
      {"13 bytes",
       [] {
         Bytes b = header(0, 1);
         // Dropping the division's low byte leaves 13 bytes, one short of the 14-byte header.
         b.pop_back();
         return b;
       }(),
       nullptr},
      {"header length 7",
       [] {
         Bytes b = file(EOT);
         // Byte 7 is the low byte of the header's big-endian length, which must be 6.
         b[7] = 7;
         return b;
       }(),
       nullptr},
      {"not MThd",
       [] {
         Bytes b = file(EOT);
         // Byte 3 changes the tag to MThx.
         b[3] = 'x';
         return b;
       }(),
       nullptr},
      {"format 2 accepted", cat({header(2, 1), chunk("MTrk", EOT)}), "0:9:0"},
      {"format 3", cat({header(3, 1), chunk("MTrk", EOT)}), nullptr},
      {"no tracks", cat({header(0, 0), chunk("MTrk", EOT)}), nullptr},
      {"chunk length exact", file(EOT), "0:9:0"},
      {"chunk length one past the end", cat({header(0, 1), chunk("MTrk", EOT, 1)}), nullptr},
      {"3 tracks announced, 2 present", cat({header(1, 3), chunk("MTrk", EOT), chunk("MTrk", EOT)}), nullptr},
      {"an unknown chunk first is skipped uncounted",
       cat({header(0, 1), chunk("XYZW", {1, 2, 3}), chunk("MTrk", {0, 0x90, 60, 100})}), "0:1:643c00"},
      {"a short tail after the last track is ignored", cat({file(EOT), {1, 2, 3}}), "0:9:0"},
      {"every channel message", file({0,    0x81, 1, 2, 0,    0x92, 3, 4,    0,  0xA3, 5,    6,  0,
                                      0xB4, 7,    8, 0, 0xC5, 9,    0, 0xD6, 10, 0,    0xE7, 11, 12}),
       "0:2:20101 0:1:40302 0:0:60503 0:3:80704 0:4:905 0:0:a06 0:5:c0b07"},
      {"running status", file({0, 0x90, 60, 100, 10, 61, 90, 5, 0xC0, 3, 1, 4}),
       "0:1:643c00 10:1:5a3d00 15:4:300 16:4:400"},
      {"a data byte without running status", file({0, 60, 100}), nullptr},
      {"running status after a tempo meta",
       file({0, 0x91, 60, 100, 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 61, 70}),
       "0:1:643c01 0:8:0:t500000 0:1:463d01"},
      {"running status resets per track",
       cat({header(1, 2), chunk("MTrk", {0, 0x90, 60, 100}), chunk("MTrk", {0, 61, 100})}), nullptr},
      {"system status bytes read two data bytes and keep running status",
       file({0, 0x90, 60, 100, 0, 0xF3, 5, 6, 0, 61, 90}), "0:1:643c00 0:0:60503 0:1:5a3d00"},
      {"a track without end of track ends with its bytes", file({5, 0x80, 60, 0}), "5:2:3c00"},
      {"bytes after end of track are ignored", file({0, 0xFF, 0x2F, 0, 0x90}), "0:9:0"},
      {"a delta with nothing after it", file({0, 0x90, 60, 100, 5}), nullptr},
      {"a note cut short", file({0, 0x90, 60}), nullptr},
      {"a 4-byte delta", file({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0}), "268435455:9:0"},
      {"a 5-byte delta", file({0x80, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0}), nullptr},
      {"tick sum 2^32 - 1", long_ticks(15), "4294967295:9:0"},
      {"tick sum 2^32", long_ticks(16), nullptr},
      {"meta with data", file({0, 0xFF, 0x03, 2, 'h', 'i'}), "0:6:300:6869"},
      {"meta of length 0", file({0, 0xFF, 0x01, 0}), "0:6:100"},
      {"a tempo meta of length 4 stays meta", file({0, 0xFF, 0x51, 4, 1, 2, 3, 4}), "0:6:5100:01020304"},
      {"meta length exact", file({0, 0xFF, 0x01, 1, 'a'}), "0:6:100:61"},
      {"meta length one past the track", file({0, 0xFF, 0x01, 2, 'a'}), nullptr},
      {"sysex split F0 / F7 is one event", file({0, 0xF0, 2, 0x41, 0x10, 7, 0xF7, 2, 0x42, 0xF7}),
       "0:7:0:411042f7"},
      {"F7 after a complete sysex is skipped", file({0, 0xF0, 2, 0x41, 0xF7, 0, 0xF7, 1, 0x42}),
       "0:7:0:41f7"},
      {"F7 with nothing before it in the track is skipped",
       cat({header(1, 2), chunk("MTrk", {0, 0xF0, 1, 0x41}), chunk("MTrk", {0, 0xF7, 1, 0x42})}), "0:7:0:41"},
      {"empty sysex", file({0, 0xF0, 0}), "0:7:0"},
      {"sysex length one past the track", file({0, 0xF0, 3, 1, 2}), nullptr},
      {"F7 length one past the track", file({0, 0xF0, 1, 1, 0, 0xF7, 2, 1}), nullptr},
      {"tracks interleave; equal ticks keep file order",
       cat({header(1, 3), chunk("MTrk", {0, 0x90, 1, 1, 10, 0x80, 1, 0}),
            chunk("MTrk", {5, 0x91, 2, 2, 5, 0x81, 2, 0}), chunk("MTrk", {10, 0x92, 3, 3})}),
       "0:1:10100 5:1:20201 10:2:100 10:2:201 10:1:30302"},
  };
  for (const Case& c : cases) {
    MusicObject* m = music_decode(c.bytes.data(), (uint32_t)c.bytes.size());
    if (!c.events) {
      EXPECT_EQ(m, nullptr) << c.what;
    } else {
      ASSERT_NE(m, nullptr) << c.what;
      EXPECT_EQ(listing(m), c.events) << c.what;
      // length_ticks must equal the last event's tick, or 0 for a file with no events.
      EXPECT_EQ(m->length_ticks, m->event_count ? m->events[m->event_count - 1].tick : 0) << c.what;
      // Every accepted file must come out ordered by tick, then by sequence at equal ticks.
      for (uint32_t i = 1; i < m->event_count; i++)
        EXPECT_TRUE(
            m->events[i - 1].tick < m->events[i].tick ||
            (m->events[i - 1].tick == m->events[i].tick && m->events[i - 1].sequence < m->events[i].sequence))
            << c.what;
    }
    music_destroy(m);
  }
}

TEST(MusicDecode, HeaderFieldsAndCopy) {
  // Division 0xE728 has its high bit set, so the signed value is negative; the second track's meta
  // at tick 3 sets length_ticks.
  Bytes b =
      cat({header(1, 2, 0xE728), chunk("MTrk", {0, 0xF0, 1, 7}), chunk("MTrk", {3, 0xFF, 0x01, 1, 'x'})});
  MusicObject* m = music_decode(b.data(), (uint32_t)b.size());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->format, 1);
  EXPECT_EQ(m->track_count, 2);
  EXPECT_LT(m->division, 0);  // SMPTE
  EXPECT_EQ(m->length_ticks, 3u);
  MusicObject* copy = music_copy(m);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(listing(copy), listing(m));
  // The copy must own a separate buffer for the sysex byte, not share the original's.
  EXPECT_NE(copy->events[0].data, m->events[0].data);
  music_destroy(m);
  music_destroy(copy);
  EXPECT_EQ(music_copy(nullptr), nullptr);
  // A null pointer is refused whatever length is given.
  EXPECT_EQ(music_decode(nullptr, 100), nullptr);
}

// ---- Files written by python3-mido and csvmidi, listed by midicsv ----

class MusicReference : public ::testing::Test {
 protected:
  // Runs the fixture script once per suite; ok_ records whether it exited with status 0.
  static void SetUpTestSuite() {
    dir_ = new TestTempDir("ostrevane_music");
    std::string command = std::string("/usr/bin/python3 ") + OSTREVANE_SOURCE_DIR +
                          "/src/assets/testdata/music_fixtures.py " + dir_->path + " 2>&1";
    ok_ = system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // When the fixtures could not be made, CI=true turns the missing tools into a failure, and
  // anywhere else the test is skipped.
  void SetUp() override {
    if (ok_) return;
    const char* ci = getenv("CI");
    if (ci && strcmp(ci, "true") == 0) FAIL() << "python3-mido and midicsv are required";
    GTEST_SKIP() << "python3-mido or midicsv missing";
  }
  static TestTempDir* dir_;
  static bool ok_;
};
TestTempDir* MusicReference::dir_;
bool MusicReference::ok_;

TEST_F(MusicReference, EventsEqualTheMidicsvListing) {
  // The manifest lists fixture names; each has a .mid file and a .expect listing in the format
  // listing writes.
  std::ifstream manifest(dir_->path + "/manifest");
  std::string name;
  int checked = 0;
  while (manifest >> name) {
    std::string bytes = test_read_file((*dir_) / (name + ".mid"));
    std::string expected = test_read_file((*dir_) / (name + ".expect"));
    MusicObject* m = music_decode((const uint8_t*)bytes.data(), (uint32_t)bytes.size());
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(listing(m), expected) << name;
    music_destroy(m);
    checked++;
  }
  // Guards against a manifest that silently lists too few files.
  EXPECT_GE(checked, 8);
}

}  // namespace
