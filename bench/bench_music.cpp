// Music hot paths beside references measured in the same run:
// - decoding a 1 MB eight-track MIDI file (bytes per second), against memcpy of the file;
// - the same events in one track (no merge) beside the eight tracks, and std::sort over the
//   (tick, sequence) keys of the eight tracks in file order: the merge's cost is the
//   difference of the two decodes;
// - one idle step of the MIDI thread (nothing requested), against an uncontended
//   std::mutex lock and unlock;
// - filling one beat of the densest demo tune (most events per beat, looping) through the
//   MIDI thread's step into a device that completes every buffer at once, in events per
//   second, against memcpy of the same events.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "assets/archive.h"
#include "assets/cache.h"
#include "assets/music.h"
#include "audio/midi_stream.h"
#include "audio/music.h"
#include "base/event_bus.h"
#include "platform/midi_out.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void put_vlq(Bytes& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do groups[n++] = v & 0x7F, v >>= 7;
  while (v);
  while (n--) out.push_back((uint8_t)(groups[n] | (n ? 0x80 : 0)));
}

// Notes with running status; each track's deltas differ so the tracks interleave.
Bytes track_body(uint32_t track, size_t bytes) {
  Bytes body;
  uint32_t seed = track * 7919u + 1;
  body.insert(body.end(), {0, (uint8_t)(0x90 | track), 60, 100});
  while (body.size() < bytes) {
    seed = seed * 1664525u + 1013904223u;
    put_vlq(body, (seed >> 24) % 40);
    body.push_back((uint8_t)(seed >> 8 & 0x7F));
    body.push_back((uint8_t)(seed >> 16 & 0x7F));
  }
  body.insert(body.end(), {0, 0xFF, 0x2F, 0});
  return body;
}

Bytes midi_file(const std::vector<Bytes>& tracks) {
  uint32_t n = (uint32_t)tracks.size();
  Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, (uint8_t)(n > 1), 0, (uint8_t)n, 0, 96};
  for (const Bytes& t : tracks) {
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    for (int s = 24; s >= 0; s -= 8) f.push_back((uint8_t)(t.size() >> s));
    f.insert(f.end(), t.begin(), t.end());
  }
  return f;
}

const Bytes& eight_tracks() {
  static Bytes f = [] {
    std::vector<Bytes> tracks;
    for (uint32_t t = 0; t < 8; t++) tracks.push_back(track_body(t, (1u << 20) / 8));
    return midi_file(tracks);
  }();
  return f;
}

// The eight tracks' events in merged order, as one track.
const Bytes& one_track() {
  static Bytes f = [] {
    const Bytes& eight = eight_tracks();
    MusicObject* m = music_decode(eight.data(), (uint32_t)eight.size());
    Bytes body;
    uint32_t last = 0;
    for (uint32_t i = 0; i < m->event_count; i++) {
      const MusicEvent& e = m->events[i];
      if (e.kind != MUSIC_NOTE_ON) continue;
      put_vlq(body, e.tick - last);
      last = e.tick;
      body.insert(body.end(),
                  {(uint8_t)(0x90 | (e.packed & 15)), (uint8_t)(e.packed >> 8), (uint8_t)(e.packed >> 16)});
    }
    music_destroy(m);
    return midi_file({body});
  }();
  return f;
}

void BM_MusicDecodeEightTracks(benchmark::State& state) {
  const Bytes& f = eight_tracks();
  for (auto _ : state) {
    MusicObject* m = music_decode(f.data(), (uint32_t)f.size());
    benchmark::DoNotOptimize(m);
    music_destroy(m);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.size());
}
BENCHMARK(BM_MusicDecodeEightTracks);

void BM_MusicDecodeOneTrack(benchmark::State& state) {
  const Bytes& f = one_track();
  for (auto _ : state) {
    MusicObject* m = music_decode(f.data(), (uint32_t)f.size());
    benchmark::DoNotOptimize(m);
    music_destroy(m);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.size());
}
BENCHMARK(BM_MusicDecodeOneTrack);

void BM_MemcpyFile(benchmark::State& state) {
  const Bytes& f = eight_tracks();
  Bytes copy(f.size());
  for (auto _ : state) {
    memcpy(copy.data(), f.data(), f.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.size());
}
BENCHMARK(BM_MemcpyFile);

void BM_StdSortKeys(benchmark::State& state) {
  const Bytes& f = eight_tracks();
  MusicObject* m = music_decode(f.data(), (uint32_t)f.size());
  std::vector<uint64_t> file_order(m->event_count);
  for (uint32_t i = 0; i < m->event_count; i++)
    file_order[m->events[i].sequence] = (uint64_t)m->events[i].tick << 32 | m->events[i].sequence;
  music_destroy(m);
  std::vector<uint64_t> keys;
  for (auto _ : state) {
    keys = file_order;
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)file_order.size());
}
BENCHMARK(BM_StdSortKeys);

void BM_MidiIdleStep(benchmark::State& state) {
  event_bus_start();
  music_start();
  midi_use_device(midiout_record_device());
  midi_open_stepped();
  for (auto _ : state) midi_step();
  midi_stop();
  midi_use_device(nullptr);
  music_stop_player();
  event_bus_stop();
}
BENCHMARK(BM_MidiIdleStep);

void BM_MutexLockUnlock(benchmark::State& state) {
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    benchmark::ClobberMemory();
    m.unlock();
  }
}
BENCHMARK(BM_MutexLockUnlock);

// ---- Filling beats of the densest demo tune ----

// A device that takes every buffer, counts its events and completes it at once, so each
// step fills both buffers and only the stream's own work is measured.
MidiDone g_fill_done;
uint64_t g_fill_events;
int fill_open(MidiDone done) {
  g_fill_done = done;
  return 1;
}
int fill_ok(uint32_t) { return 1; }
int fill_write(const uint8_t* events, uint32_t bytes) {
  for (uint32_t at = 0; at + MIDI_EVENT_BYTES <= bytes; g_fill_events++) {
    uint32_t word;
    memcpy(&word, events + at + 8, 4);
    at += MIDI_EVENT_BYTES + (word >> 24 == MIDI_EVENT_LONG ? midi_long_padded(word & 0xFFFFFFu) : 0);
  }
  g_fill_done();
  return 1;
}
int fill_none(void) { return 1; }
uint64_t fill_position(void) { return 1; }
void fill_close(void) {}
const MidiStream FILL_DEVICE = {fill_open, fill_ok,   fill_ok, fill_write,    fill_none,
                                fill_none, fill_none, fill_ok, fill_position, fill_close};

// The built music archive through the cache into the player: the demo tune with the most
// events per beat, its name and that figure; 0 when the archive is missing.
const char* const DEMO_TUNES[] = {"", "meadow", "hill", "terrace"};
Archive* g_music_archive;

int32_t load_densest_demo_tune(double* per_beat) {
  Archive* archives[ASSET_ARCHIVE_COUNT] = {};
  g_music_archive = archive_open(OSTREVANE_BINARY_DIR "/assets/music.dat");
  if (!g_music_archive) return 0;
  archives[asset_archive_of(ASSET_MUSIC)] = g_music_archive;
  asset_set_decoder(ASSET_MUSIC, {music_decode_asset, music_destroy_asset});
  asset_cache_start(archives);
  int32_t best = 0;
  *per_beat = 0;
  for (int32_t id = 1; id <= 3; id++) {
    AssetHandle handle;
    asset_request_wait(&handle, ASSET_MUSIC, (uint32_t)id);
    event_dispatch();
    const MusicObject* m = music_acquire(id);
    if (!m) continue;
    double beats = (double)m->length_ticks / (m->division > 0 ? m->division : 96);
    double density = beats > 0 ? m->event_count / beats : 0;
    if (density > *per_beat) *per_beat = density, best = id;
    music_release(id);
  }
  return best;
}

void unload_demo_tunes(void) {
  asset_cache_stop();
  asset_set_decoder(ASSET_MUSIC, {});
  if (g_music_archive) archive_close(g_music_archive);
  g_music_archive = nullptr;
}

void BM_MidiFillBeatDensestTune(benchmark::State& state) {
  event_bus_start();
  music_start();
  double per_beat;
  int32_t id = load_densest_demo_tune(&per_beat);
  if (id) {
    midi_use_device(&FILL_DEVICE);
    midi_open_stepped();
    music_set_volume(1.0f, 1.0f);
    music_set_loop(1);
    music_play(id);
    midi_step();  // the request is picked up and the first two beats filled
    g_fill_events = 0;
    uint64_t beats = 0;
    for (auto _ : state) {
      midi_step();
      beats += MIDI_BUFFERS;
    }
    state.SetItemsProcessed((int64_t)g_fill_events);
    char label[96];
    snprintf(label, sizeof label, "%s, %.1f events per beat", DEMO_TUNES[id],
             (double)g_fill_events / (double)(beats ? beats : 1));
    state.SetLabel(label);
    midi_stop();
    midi_use_device(nullptr);
  } else {
    state.SkipWithError("no demo tunes built");
  }
  music_stop_player();
  unload_demo_tunes();
  event_bus_stop();
}
BENCHMARK(BM_MidiFillBeatDensestTune);

void BM_MemcpyBeatEvents(benchmark::State& state) {
  event_bus_start();
  music_start();
  double per_beat = 0;
  load_densest_demo_tune(&per_beat);
  music_stop_player();
  unload_demo_tunes();
  event_bus_stop();
  size_t count = (size_t)per_beat + 1;
  std::vector<MidiStreamEvent> from(count), to(count);
  for (auto _ : state) {
    memcpy(to.data(), from.data(), count * sizeof(MidiStreamEvent));
    benchmark::DoNotOptimize(to.data());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)count);
}
BENCHMARK(BM_MemcpyBeatEvents);

}  // namespace
