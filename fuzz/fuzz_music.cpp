// Decodes an arbitrary blob as a music entry, then streams it to the recording MIDI device for
// 200 beats, loop on, while requests, stops and volume changes come between the steps.
// Input: four control bytes, then the entry. A decoded tune must be in (tick, sequence)
// order with its length the last tick; every buffer the stream writes must hold whole events.
//
// The cache reads a one-entry archive written once; its installed decoder ignores the
// entry's bytes and decodes the current input instead, so the player copies the fuzzed tune.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/archive.h"
#include "assets/archive_writer.h"
#include "assets/cache.h"
#include "assets/music.h"
#include "audio/midi_stream.h"
#include "audio/music.h"
#include "base/event_bus.h"
#include "base/mem.h"
#include "platform/midi_out.h"

namespace {

enum : uint32_t { CONTROL = 4, TUNE_ID = 1, BEATS = 200 };

const uint8_t* g_entry;
uint32_t g_entry_length;

void* decode_current(const uint8_t*, uint32_t) { return music_decode_asset(g_entry, g_entry_length); }

Archive* one_entry_archive() {
  static Archive* archive = [] {
    static const uint8_t placeholder = 0;
    ArchiveSource source = {TUNE_ID, &placeholder, 1};
    size_t size = 0;
    uint8_t* image = archive_build(&source, 1, 5, &size, nullptr, 0);
    FILE* f = tmpfile();
    if (!image || !f || fwrite(image, 1, size, f) != size) abort();
    mem_free(image);
    rewind(f);
    Archive* a = archive_open_file(f, nullptr);
    if (!a) abort();
    return a;
  }();
  return archive;
}

void check_decoded(const MusicObject* m) {
  for (uint32_t i = 1; i < m->event_count; i++) {
    const MusicEvent &a = m->events[i - 1], &b = m->events[i];
    if (a.tick > b.tick || (a.tick == b.tick && a.sequence >= b.sequence)) abort();
  }
  if (m->length_ticks != (m->event_count ? m->events[m->event_count - 1].tick : 0)) abort();
  uint64_t sum = 0;  // every data byte is read, so a short copy shows under the sanitizers
  for (uint32_t i = 0; i < m->event_count; i++)
    for (uint32_t j = 0; j < m->events[i].length; j++) sum += m->events[i].data[j];
  if (sum == UINT64_MAX) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < CONTROL || size - CONTROL > MUSIC_FILE_MAX) return 0;
  const uint8_t* c = data;
  g_entry = data + CONTROL;
  g_entry_length = (uint32_t)(size - CONTROL);
  MusicObject* decoded = music_decode(g_entry, g_entry_length);
  if (!decoded) return 0;
  check_decoded(decoded);
  uint32_t division = decoded->division > 0 ? (uint32_t)decoded->division : 96;
  music_destroy(decoded);

  Archive* archives[ASSET_ARCHIVE_COUNT] = {};
  archives[asset_archive_of(ASSET_MUSIC)] = one_entry_archive();
  event_bus_start();
  asset_set_decoder(ASSET_MUSIC, {decode_current, music_destroy_asset});
  asset_cache_start(archives);
  music_start();
  midi_use_device(midiout_record_device());
  midi_record_clear();
  midi_open_stepped();
  AssetHandle handle;
  asset_request_wait(&handle, ASSET_MUSIC, TUNE_ID);
  event_dispatch();
  music_set_loop(1);
  music_set_volume(1.0f, 1.0f);
  music_play(TUNE_ID);
  for (uint32_t beat = 0; beat < BEATS; beat++) {
    uint8_t f = c[beat % CONTROL] ^ (uint8_t)beat;
    if ((f & 0x1F) == 1) music_play(TUNE_ID);
    if ((f & 0x1F) == 2) music_stop();
    if ((f & 0x1F) == 3) music_set_volume(1.0f, (float)(f >> 5) / 7.0f);
    if ((f & 0x1F) == 4) music_on_event((f & 0x20) ? EVENT_DEACTIVATE : EVENT_ACTIVATE, nullptr);
    midi_step();
    midi_record_advance(division);
    event_dispatch();
    if (midi_record_count() > 100000) midi_record_clear();
  }
  midi_stop();
  midi_use_device(nullptr);
  music_stop_player();
  asset_cache_stop();
  asset_set_decoder(ASSET_MUSIC, {});
  event_bus_stop();
  return 0;
}
