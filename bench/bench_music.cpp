// Music hot paths beside references measured in the same run:
// - decoding a 1 MB eight-track MIDI file (bytes per second), against memcpy of the file;
// - the same events in one track (no merge) beside the eight tracks, and std::sort over the
//   (tick, sequence) keys of the eight tracks in file order: the merge's cost is the
//   difference of the two decodes;
// - one idle step of the MIDI thread (nothing requested), against an uncontended
//   std::mutex lock and unlock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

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

}  // namespace
