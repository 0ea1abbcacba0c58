// FluidSynth as a MIDI stream device, rendering into a second SDL audio device at 22050 Hz,
// stereo, signed 16-bit: the system's music device on Linux. The one file that includes
// FluidSynth (linked by the platform layer).
//
// Every synth call after open runs on SDL's callback, which holds SDL's device lock: write,
// reset, stop and immediate messages take the same lock to queue their work. The callback
// renders in runs split at the sample each due event falls on (ticks to samples through the
// current tempo with an exact integer accumulator, so long tunes do not drift) and completes
// a buffer once its last event, the closing no-op, has played; with nothing queued the
// position holds. Reset and stop complete every queued buffer on the caller's thread, once
// the lock is left. Under SDL's disk driver the device writes to SDL_DISKAUDIOFILE plus
// ".music", so the wave output's capture stays whole.
// No soundfont, or any failure, leaves the device closed; FluidSynth's own logging is off.
#include <SDL2/SDL.h>
#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/midi_out.h"

namespace {

enum : uint32_t { RATE = 22050, MAX_QUEUED = 8, MAX_IMMEDIATE = 256, CHANNELS = 16 };

const char* const SYSTEM_SOUNDFONTS[] = {"/usr/share/sounds/sf2/default-GM.sf2",
                                         "/usr/share/sounds/sf2/TimGM6mb.sf2"};

struct Queued {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t offset;  // of the next event
};

char g_soundfont[512];
fluid_settings_t* g_settings;
fluid_synth_t* g_synth;
SDL_AudioDeviceID g_device;
MidiDone g_done;

// Guarded by SDL's device lock.
Queued g_queue[MAX_QUEUED];
uint32_t g_head, g_size;
uint32_t g_immediate[MAX_IMMEDIATE];
uint32_t g_immediate_count;
int g_silence_pending, g_playing;
uint32_t g_next_tempo = 500000, g_next_division = 96;
uint32_t g_tempo = 500000, g_division = 96;
uint64_t g_tick;        // ticks played since restart
uint64_t g_event_tick;  // tick of the last event taken from the queue
// Time inside the current tick in units of 1 / (RATE x division) microseconds: a tick is
// tempo x RATE units and a sample 1000000 x division.
unsigned __int128 g_into_tick;

void send(uint32_t message) {
  uint32_t status = message & 0xF0u, channel = message & 0x0Fu;
  int first = (int)(message >> 8 & 0x7Fu), second = (int)(message >> 16 & 0x7Fu);
  switch (status) {
    case 0x80:
      fluid_synth_noteoff(g_synth, (int)channel, first);
      break;
    case 0x90:
      fluid_synth_noteon(g_synth, (int)channel, first, second);
      break;
    case 0xA0:
      fluid_synth_key_pressure(g_synth, (int)channel, first, second);
      break;
    case 0xB0:
      fluid_synth_cc(g_synth, (int)channel, first, second);
      break;
    case 0xC0:
      fluid_synth_program_change(g_synth, (int)channel, first);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(g_synth, (int)channel, first);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(g_synth, (int)channel, first | second << 7);
      break;
    default:
      break;
  }
}

void silence(void) {
  fluid_synth_all_sounds_off(g_synth, -1);
  for (int c = 0; c < (int)CHANNELS; c++) fluid_synth_cc(g_synth, c, 121, 0);
}

// Plays the event at the head buffer's offset and moves past it; 1 when the buffer is done.
int play_head_event(void) {
  Queued& q = g_queue[g_head];
  MidiStreamEvent e;
  memcpy(&e, q.bytes + q.offset, sizeof e);
  q.offset += MIDI_EVENT_BYTES;
  g_event_tick += e.delta;
  uint32_t value = e.event & 0xFFFFFFu;
  switch (e.event >> 24) {
    case MIDI_EVENT_SHORT:
      send(value);
      break;
    case MIDI_EVENT_TEMPO:
      if (value) g_tempo = value;
      break;
    case MIDI_EVENT_LONG: {
      uint32_t length = value <= q.size - q.offset ? value : q.size - q.offset;
      const char* body = (const char*)q.bytes + q.offset;
      q.offset += midi_long_padded(length);
      if (q.offset > q.size) q.offset = q.size;
      int kept = length && (uint8_t)body[length - 1] == 0xF7 ? (int)length - 1 : (int)length;
      if (kept > 0) fluid_synth_sysex(g_synth, body, kept, nullptr, nullptr, nullptr, 0);
      break;
    }
    default:
      break;
  }
  return q.offset + MIDI_EVENT_BYTES > q.size;
}

// Tick of the next queued event, or UINT64_MAX.
uint64_t next_due(void) {
  if (!g_size) return UINT64_MAX;
  const Queued& q = g_queue[g_head];
  uint32_t delta;
  memcpy(&delta, q.bytes + q.offset, sizeof delta);
  return g_event_tick + delta;
}

unsigned __int128 tick_units(void) { return (unsigned __int128)g_tempo * RATE; }
unsigned __int128 sample_units(void) { return (unsigned __int128)1000000u * g_division; }

uint64_t samples_until(uint64_t tick) {
  unsigned __int128 needed = (unsigned __int128)(tick - g_tick) * tick_units() - g_into_tick;
  unsigned __int128 samples = (needed + sample_units() - 1) / sample_units();
  return samples > UINT32_MAX ? UINT32_MAX : (uint64_t)samples;
}

void advance(uint32_t samples) {
  g_into_tick += (unsigned __int128)samples * sample_units();
  g_tick += (uint64_t)(g_into_tick / tick_units());
  g_into_tick %= tick_units();
}

void callback(void*, Uint8* stream, int length) {
  int16_t* out = (int16_t*)stream;
  uint32_t frames = (uint32_t)length / 4, rendered = 0, finished = 0;
  if (g_silence_pending) silence();
  g_silence_pending = 0;
  for (uint32_t i = 0; i < g_immediate_count; i++) send(g_immediate[i]);
  g_immediate_count = 0;
  while (rendered < frames) {
    while (g_playing && g_size && next_due() <= g_tick) {
      if (play_head_event()) {
        g_head = (g_head + 1) % MAX_QUEUED;
        g_size--;
        finished++;
      }
    }
    uint32_t run = frames - rendered;
    if (g_playing && g_size) {
      uint64_t until = samples_until(next_due());
      if (until < run) run = (uint32_t)until;
    }
    fluid_synth_write_s16(g_synth, (int)run, out, (int)rendered * 2, 2, out, (int)rendered * 2 + 1, 2);
    // A starved stream holds its position, so a buffer written just after restart starts
    // on time rather than behind a callback's worth of silence.
    if (g_playing && g_size) advance(run);
    rendered += run;
  }
  for (uint32_t i = 0; i < finished; i++) g_done();
}

const char* soundfont_path(void) {
  if (g_soundfont[0]) return g_soundfont;
  for (const char* path : SYSTEM_SOUNDFONTS)
    if (SDL_RWops* f = SDL_RWFromFile(path, "rb")) {
      SDL_RWclose(f);
      return path;
    }
  return nullptr;
}

void destroy_synth(void) {
  if (g_synth) delete_fluid_synth(g_synth);
  if (g_settings) delete_fluid_settings(g_settings);
  g_synth = nullptr;
  g_settings = nullptr;
}

int make_synth(const char* soundfont) {
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
  g_settings = new_fluid_settings();
  if (!g_settings) return 0;
  fluid_settings_setnum(g_settings, "synth.sample-rate", RATE);
  fluid_settings_setint(g_settings, "synth.reverb.active", 0);
  fluid_settings_setint(g_settings, "synth.chorus.active", 0);
  fluid_settings_setint(g_settings, "synth.polyphony", 64);
  fluid_settings_setnum(g_settings, "synth.gain", 0.4);
  g_synth = new_fluid_synth(g_settings);
  return g_synth && fluid_synth_sfload(g_synth, soundfont, 1) != FLUID_FAILED;
}

// Opens the SDL device; under the disk driver its file is SDL_DISKAUDIOFILE plus ".music".
SDL_AudioDeviceID open_sdl_device(void) {
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = callback;
  const char* driver = SDL_GetCurrentAudioDriver();
  int disk = driver && !strcmp(driver, "disk");
  const char* previous = getenv("SDL_DISKAUDIOFILE");
  char kept[1024], music[1040];
  snprintf(kept, sizeof kept, "%s", previous ? previous : "");
  snprintf(music, sizeof music, "%s.music", previous ? kept : "sdlaudio.raw");
  if (disk) setenv("SDL_DISKAUDIOFILE", music, 1);
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (disk && previous)
    setenv("SDL_DISKAUDIOFILE", kept, 1);
  else if (disk)
    unsetenv("SDL_DISKAUDIOFILE");
  return device;
}

int fs_open(MidiDone done) {
  if (!done || g_device) return 0;
  const char* soundfont = soundfont_path();
  if (!soundfont || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  if (!make_synth(soundfont)) {
    destroy_synth();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  g_done = done;
  g_head = g_size = g_immediate_count = 0;
  g_silence_pending = g_playing = 0;
  g_tick = g_event_tick = 0;
  g_into_tick = 0;
  g_device = open_sdl_device();
  if (!g_device) {
    destroy_synth();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  SDL_PauseAudioDevice(g_device, 0);
  return 1;
}

int fs_set_tempo(uint32_t tempo) {
  if (!g_device || !tempo) return 0;
  SDL_LockAudioDevice(g_device);
  g_next_tempo = tempo;
  SDL_UnlockAudioDevice(g_device);
  return 1;
}

int fs_set_division(uint32_t division) {
  if (!g_device || !division) return 0;
  SDL_LockAudioDevice(g_device);
  g_next_division = division;
  SDL_UnlockAudioDevice(g_device);
  return 1;
}

int fs_write(const uint8_t* events, uint32_t bytes) {
  if (!g_device || bytes < MIDI_EVENT_BYTES || bytes % 4) return 0;
  SDL_LockAudioDevice(g_device);
  int accepted = g_size < MAX_QUEUED;
  if (accepted) g_queue[(g_head + g_size++) % MAX_QUEUED] = {events, bytes, 0};
  SDL_UnlockAudioDevice(g_device);
  return accepted;
}

int fs_restart(void) {
  if (!g_device) return 0;
  SDL_LockAudioDevice(g_device);
  g_tempo = g_next_tempo;
  g_division = g_next_division;
  g_tick = g_event_tick = 0;
  g_into_tick = 0;
  g_playing = 1;
  SDL_UnlockAudioDevice(g_device);
  return 1;
}

// Takes every queued buffer off; the caller completes them once the lock is left.
uint32_t drop_queue(void) {
  uint32_t dropped = g_size;
  g_head = g_size = 0;
  g_silence_pending = 1;
  return dropped;
}

void complete(uint32_t n) {
  for (uint32_t i = 0; i < n; i++) g_done();
}

int fs_stop(void) {
  if (!g_device) return 0;
  SDL_LockAudioDevice(g_device);
  uint32_t dropped = drop_queue();
  g_playing = 0;
  g_tick = g_event_tick = 0;
  g_into_tick = 0;
  SDL_UnlockAudioDevice(g_device);
  complete(dropped);
  return 1;
}

int fs_reset(void) {
  if (!g_device) return 0;
  SDL_LockAudioDevice(g_device);
  uint32_t dropped = drop_queue();
  g_immediate_count = 0;
  SDL_UnlockAudioDevice(g_device);
  complete(dropped);
  return 1;
}

int fs_short(uint32_t message) {
  if (!g_device) return 0;
  SDL_LockAudioDevice(g_device);
  int accepted = g_immediate_count < MAX_IMMEDIATE;
  if (accepted) g_immediate[g_immediate_count++] = message;
  SDL_UnlockAudioDevice(g_device);
  return accepted;
}

uint64_t fs_position(void) {
  if (!g_device) return 0;
  SDL_LockAudioDevice(g_device);
  uint64_t at = g_tick;
  SDL_UnlockAudioDevice(g_device);
  return at;
}

void fs_close(void) {
  if (!g_device) return;
  SDL_CloseAudioDevice(g_device);  // waits for a running callback; none starts after
  g_device = 0;
  g_size = 0;
  destroy_synth();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const MidiStream FLUIDSYNTH_DEVICE = {fs_open, fs_set_tempo, fs_set_division, fs_write,    fs_restart,
                                      fs_stop, fs_reset,     fs_short,        fs_position, fs_close};

}  // namespace

const MidiStream* midiout_system_device(void) { return &FLUIDSYNTH_DEVICE; }

void midi_use_soundfont(const char* path) {
  snprintf(g_soundfont, sizeof g_soundfont, "%s", path ? path : "");
}
