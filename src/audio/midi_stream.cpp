/*
 * Streams a tune from the music cache to a MIDI output device, one window of the tune's division
 * in ticks per buffer. midi_step, run on the worker thread or called directly in stepped mode,
 * reads the music player's snapshot: a new serial starts the request (device reset, tune acquired,
 * tempo and channel resets staged), then a volume change is applied and every free buffer is
 * filled. Events are staged as delta-timed records in a growable buffer, copied into one of
 * MIDI_BUFFERS rotating buffers and written. The device's completion callback raises g_free, which
 * is why only that count sits behind a lock. The end of a tune is posted as EVENT_MUSIC_ENDED with
 * the request's id and serial.
 */
#include "audio/midi_stream.h"

#include <cstring>

#include "assets/music.h"
#include "audio/music.h"
#include "base/event_bus.h"
#include "base/mem.h"
#include "base/thread.h"
#include "platform/midi_out.h"

namespace {

// 500000 microseconds per quarter note is the MIDI default tempo; controller 7 is the MIDI channel
// volume.
enum : uint32_t { START_TEMPO = 500000, DEFAULT_DIVISION = 96, CHANNELS = 16, CC_VOLUME = 7 };

// Grows to the largest write it has held and is reused in rotation; it never shrinks.
struct StreamBuffer {
  uint8_t* bytes;
  uint32_t capacity;
};

// The window and everything a refused write must put back.
struct Position {
  uint32_t next_event;
  // Events whose tick, loop offset included, is below window_end belong to the current buffer;
  // loop_offset grows by the tune's length for each completed loop.
  uint64_t window_end;
  uint64_t loop_offset;
  uint64_t last_tick;  // tick of the last staged event
  uint8_t channel_volume[CHANNELS];
};

const MidiStream* g_chosen;
const MidiStream* g_device;
WorkerThread* g_thread;
Lock* g_free_lock;
uint32_t g_free;  // guarded by g_free_lock

// The rest belongs to the MIDI thread (or to midi_start / midi_stop while it is not running).
StreamBuffer g_buffers[MIDI_BUFFERS];
uint32_t g_rotation;
uint8_t* g_staging;
uint32_t g_staged, g_staging_capacity;
uint32_t g_start_staged;  // start-up events waiting at the head of the staging buffer
const MusicObject* g_tune;
int32_t g_tune_id = -1;
uint32_t g_serial;
int g_picked_up;  // a serial was seen
// Set once the end is reported; no further buffers are filled for this request.
int g_ended;
Position g_at;
uint32_t g_applied_volume;
// After a volume change the messages are sent again once the device passes g_volume_tick, because
// buffers already queued carry volume events scaled by the old value.
int g_volume_pending;
uint64_t g_volume_tick;

// The completion callback handed to the device's open; it returns one buffer to the free count.
void on_done(void) {
  lock_enter(g_free_lock);
  g_free++;
  lock_leave(g_free_lock);
}

uint32_t division_of(const MusicObject* tune) {
  return tune->division > 0 ? (uint32_t)tune->division : DEFAULT_DIVISION;
}

// For example, channel volume 100 at volume 64 gives 100 x 64 / 127 = 50.
uint32_t scaled(uint32_t channel_volume, uint32_t volume) { return channel_volume * volume / 127; }

// Channel 2, controller 7, value 80 packs as 0xB2 | 0x0700 | 0x500000 = 0x5007B2.
uint32_t control(uint32_t channel, uint32_t controller, uint32_t value) {
  return (0xB0u | channel) | controller << 8 | value << 16;
}

// Grows in MIDI_STAGING_STEP steps until the bytes fit; the staging buffer is kept between
// windows.
void stage_bytes(const void* bytes, uint32_t n) {
  if (g_staged + n > g_staging_capacity) {
    uint32_t grown = g_staging_capacity;
    while (g_staged + n > grown) grown += MIDI_STAGING_STEP;
    g_staging = (uint8_t*)mem_realloc(g_staging, grown);
    g_staging_capacity = grown;
  }
  memcpy(g_staging + g_staged, bytes, n);
  g_staged += n;
}

void stage(uint64_t tick, uint32_t word, const uint8_t* body, uint32_t length) {
  // An event earlier than the last staged one gets delta 0 and leaves last_tick alone, so deltas
  // never wrap.
  uint64_t delta = tick > g_at.last_tick ? tick - g_at.last_tick : 0;
  if (tick > g_at.last_tick) g_at.last_tick = tick;
  MidiStreamEvent e = {(uint32_t)delta, 0, word};
  stage_bytes(&e, sizeof e);
  if (!length) return;
  stage_bytes(body, length);
  static const uint8_t ZERO[4] = {0, 0, 0, 0};
  stage_bytes(ZERO, midi_long_padded(length) - length);
}

void stage_short(uint64_t tick, uint32_t message) {
  stage(tick, midi_event_word(MIDI_EVENT_SHORT, message), nullptr, 0);
}

// Tempo, then per channel all notes off, reset controllers and volume 100 scaled.
void stage_resets(uint64_t tick, uint32_t volume) {
  stage(tick, midi_event_word(MIDI_EVENT_TEMPO, START_TEMPO), nullptr, 0);
  for (uint32_t c = 0; c < CHANNELS; c++) {
    stage_short(tick, control(c, 123, 0));
    stage_short(tick, control(c, 121, 0));
    g_at.channel_volume[c] = 100;
    stage_short(tick, control(c, CC_VOLUME, scaled(100, volume)));
  }
}

void stage_event(const MusicEvent& e, uint64_t tick, uint32_t volume) {
  uint32_t channel = e.packed & 0x0Fu, first = e.packed >> 8 & 0x7Fu, second = e.packed >> 16 & 0x7Fu;
  switch (e.kind) {
    case MUSIC_NOTE_ON:
      return stage_short(tick, (0x90u | channel) | first << 8 | second << 16);
    case MUSIC_NOTE_OFF:
      return stage_short(tick, (0x80u | channel) | first << 8 | second << 16);
    case MUSIC_CONTROL:
      // The raw controller value is kept, clamped to 127, so later volume changes can rescale it;
      // what is sent is the scaled value.
      if (first == CC_VOLUME) {
        uint32_t raw = e.packed >> 16 & 0xFFu;
        g_at.channel_volume[channel] = (uint8_t)(raw > 126 ? 127 : raw);
        second = scaled(g_at.channel_volume[channel], volume);
      }
      return stage_short(tick, control(channel, first, second));
    case MUSIC_PROGRAM:
      return stage_short(tick, (0xC0u | channel) | first << 8);
    case MUSIC_PITCH_BEND:
      return stage_short(tick, (0xE0u | channel) | first << 8 | second << 16);
    case MUSIC_SYSEX:
      if (e.length && e.length <= 0xFFFFFFu)
        stage(tick, midi_event_word(MIDI_EVENT_LONG, e.length), e.data, e.length);
      return;
    case MUSIC_TEMPO:
      if (e.tempo) stage(tick, midi_event_word(MIDI_EVENT_TEMPO, e.tempo), nullptr, 0);
      return;
    default:
      return;
  }
}

void send_volume(uint32_t volume) {
  for (uint32_t c = 0; c < CHANNELS; c++)
    g_device->short_message(control(c, CC_VOLUME, scaled(g_at.channel_volume[c], volume)));
}

void report_end(void) {
  g_ended = 1;
  if (g_tune_id < 0) return;
  EventMusic payload = {g_tune_id, g_serial};
  event_post_copy(EVENT_MUSIC_ENDED, &payload, sizeof payload);
}

// Saves the position so a refused write can put it back. For example, with division 96 the first
// window takes the events at ticks 0..95. At the end of the events a looping tune of non-zero
// length adds its length to the offset, stages resets at the loop point and starts over. Reaching
// MIDI_BUFFER_LIMIT stops early and pulls window_end back to the last staged tick, so the next
// window resumes there. The closing no-op makes each buffer span its whole window.
int fill_one(const MusicRequest& r) {
  StreamBuffer* buffer = &g_buffers[g_rotation];
  Position saved = g_at;
  g_at.window_end += division_of(g_tune);
  uint32_t count = g_tune->event_count;
  int early = 0;
  while (!early) {
    if (g_at.next_event == count) {
      if (!r.loop || !g_tune->length_ticks) break;
      // The last event lay inside the window, so the end tick does too.
      g_at.loop_offset += g_tune->length_ticks;
      stage_resets(g_at.loop_offset, g_applied_volume);
      g_at.next_event = 0;
      early = g_staged >= MIDI_BUFFER_LIMIT;
      continue;
    }
    const MusicEvent& e = g_tune->events[g_at.next_event];
    uint64_t tick = e.tick + g_at.loop_offset;
    if (tick >= g_at.window_end) break;
    stage_event(e, tick, g_applied_volume);
    g_at.next_event++;
    early = g_staged >= MIDI_BUFFER_LIMIT;
  }
  if (early) g_at.window_end = g_at.last_tick;
  stage(g_at.window_end, midi_event_word(MIDI_EVENT_NOP, 0), nullptr, 0);

  if (g_staged > buffer->capacity) {
    buffer->bytes = (uint8_t*)mem_realloc(buffer->bytes, g_staged);
    buffer->capacity = g_staged;
  }
  memcpy(buffer->bytes, g_staging, g_staged);
  if (!g_device->write(buffer->bytes, g_staged)) {
    g_at = saved;
    // Keeps only the start-up events, which must still lead the first buffer that is accepted.
    g_staged = g_start_staged;
    return 0;
  }
  g_staged = g_start_staged = 0;
  g_rotation = (g_rotation + 1) % MIDI_BUFFERS;
  lock_enter(g_free_lock);
  g_free--;
  lock_leave(g_free_lock);
  return 1;
}

void drop_tune(void) {
  if (g_tune) music_release(g_tune_id);
  g_tune = nullptr;
}

// The device is reset and stopped only after an earlier request was picked up. An id below 0, a
// tune not in the cache or a refused device set-up reports the end at once. The resets at tick 0
// are kept as start-up events so a refused first write does not lose them.
void start_request(const MusicRequest& r) {
  if (g_picked_up) {
    g_device->reset();
    g_device->stop();
  }
  drop_tune();
  memset(&g_at, 0, sizeof g_at);
  for (uint8_t& v : g_at.channel_volume) v = 100;
  g_staged = g_start_staged = 0;
  g_volume_pending = 0;
  g_ended = 0;
  g_picked_up = 1;
  g_tune_id = r.id;
  g_serial = r.serial;
  if (r.id >= 0) g_tune = music_acquire(r.id);
  if (!g_tune) {
    report_end();
    return;
  }
  g_applied_volume = r.volume;
  int ok = g_device->set_tempo(START_TEMPO) && g_device->set_division(division_of(g_tune));
  stage_resets(0, g_applied_volume);
  g_start_staged = g_staged;
  ok = ok && g_device->reset() && g_device->restart();
  if (!ok) {
    drop_tune();
    g_staged = g_start_staged = 0;
    report_end();
  }
}

// A looping tune of non-zero length is never fully queued.
int all_queued(const MusicRequest& r) {
  return g_at.next_event == g_tune->event_count && !(r.loop && g_tune->length_ticks);
}

void step_with(const MusicRequest& r) {
  if (!g_picked_up || r.serial != g_serial) {
    start_request(r);
  } else if (!g_ended && (!g_tune || all_queued(r))) {
    uint64_t at = g_device->position();
    if (!g_tune || !at || at >= (uint64_t)g_tune->length_ticks + g_at.loop_offset) report_end();
  }
  if (!g_tune || g_ended) return;

  if (r.volume != g_applied_volume) {
    g_applied_volume = r.volume;
    send_volume(g_applied_volume);
    g_volume_pending = 1;
    g_volume_tick = g_at.window_end;
  } else if (g_volume_pending) {
    uint64_t at = g_device->position();
    if (!at || at >= g_volume_tick) {
      send_volume(g_applied_volume);
      g_volume_pending = 0;
    }
  }

  // The free count is read once under the lock; a refused write stops the loop and the rest waits
  // for the next step.
  lock_enter(g_free_lock);
  uint32_t free_count = g_free;
  lock_leave(g_free_lock);
  for (uint32_t i = 0; i < free_count; i++)
    if (!fill_one(r)) break;
}

void release_all(void) {
  if (g_free_lock) lock_destroy(g_free_lock);
  g_free_lock = nullptr;
  for (StreamBuffer& b : g_buffers) {
    mem_free(b.bytes);
    b = StreamBuffer{};
  }
  mem_free(g_staging);
  g_staging = nullptr;
  g_staged = g_start_staged = g_staging_capacity = 0;
  g_device = nullptr;
}

// Does nothing when a device is already open. Failure to create the lock, open the device or start
// the thread releases everything, leaving midi_running at 0; without a thread the caller drives
// midi_step.
void open_stream(int with_thread) {
  if (g_device) return;
  g_device = g_chosen ? g_chosen : midiout_system_device();
  g_free_lock = lock_create();
  g_free = MIDI_BUFFERS;
  g_rotation = 0;
  g_picked_up = 0;
  g_ended = 0;
  g_tune = nullptr;
  g_tune_id = -1;
  if (!g_free_lock || !g_device->open(on_done)) {
    release_all();
    return;
  }
  if (!with_thread) return;
  g_thread = thread_start(midi_step, 1);
  if (!g_thread) {
    g_device->close();
    release_all();
  }
}

}  // namespace

void midi_use_device(const MidiStream* device) { g_chosen = device; }
int midi_running(void) { return g_device != nullptr; }

void midi_start(void) { open_stream(1); }
void midi_open_stepped(void) { open_stream(0); }

void midi_step(void) {
  if (g_device) step_with(music_snapshot());
}

void midi_stop(void) {
  if (!g_device) return;
  // The thread is stopped first so no step runs while the device and buffers are torn down.
  if (g_thread) thread_stop(g_thread);
  g_thread = nullptr;
  g_device->reset();
  g_device->stop();
  g_device->close();
  drop_tune();
  release_all();
}
