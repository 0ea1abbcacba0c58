#pragma once
// MIDI stream devices: timed MIDI events handed over in buffers that the device plays in the
// order written, one completion per buffer, plus immediate messages.
//
// A buffer is a run of 12-byte events {delta ticks since the previous event of the stream,
// stream 0, event word}; the event word's top byte says what it is: MIDI_EVENT_SHORT (a
// channel message: status | data1 << 8 | data2 << 16), MIDI_EVENT_TEMPO (microseconds per
// quarter note in the low 24 bits), MIDI_EVENT_NOP (nothing: it only places time), or
// MIDI_EVENT_LONG (a system-exclusive body without its 0xF0, byte count in the low 24 bits,
// the bytes following the word, padded with zeros to a multiple of 4). Ticks turn into time
// through the tempo and the division (ticks per quarter note). A written buffer stays owned
// by the caller and untouched until its completion.
//
// Three devices share the table: FluidSynth rendering into a second SDL audio device (Linux),
// the system's MIDI stream on the MIDI mapper (Windows), and a recording device whose clock a
// test advances. Completions come with no lock of the caller
// held, from the device's own thread or, for reset and stop, from the caller's. A device
// that cannot open leaves music off; no device prints anything.
#include <cstdint>

typedef void (*MidiDone)(void);

struct MidiStream {
  // 1 when the device opened; done is called once per finished buffer.
  int (*open)(MidiDone done);
  // Stream properties, used from the next restart on and changed by tempo events. 1 on success.
  int (*set_tempo)(uint32_t microseconds_per_quarter);
  int (*set_division)(uint32_t ticks_per_quarter);
  // Queues one buffer of events (bytes a multiple of 4, at least one event); 1 when accepted.
  int (*write)(const uint8_t* events, uint32_t bytes);
  // Starts playing: the position counts from 0, the next written event is timed from there.
  int (*restart)(void);
  // Halts playing and returns the position to 0; every queued buffer completes first.
  int (*stop)(void);
  // All notes and controllers off on every channel; every queued buffer completes before it
  // returns.
  int (*reset)(void);
  // Sends status | data1 << 8 | data2 << 16 at once.
  int (*short_message)(uint32_t message);
  // Ticks played since restart (FluidSynth holds it while nothing is queued); 0 when
  // unreadable (callers count that as passed).
  uint64_t (*position)(void);
  // Drops whatever is queued; no completion arrives after close returns.
  void (*close)(void);
};

enum : uint32_t {
  MIDI_EVENT_SHORT = 0x00,
  MIDI_EVENT_TEMPO = 0x01,
  MIDI_EVENT_NOP = 0x02,
  MIDI_EVENT_LONG = 0x80,
  MIDI_EVENT_BYTES = 12,
};

struct MidiStreamEvent {
  uint32_t delta;
  uint32_t stream;  // always 0
  uint32_t event;
};
static_assert(sizeof(MidiStreamEvent) == MIDI_EVENT_BYTES);

static inline uint32_t midi_event_word(uint32_t type, uint32_t value) {
  return type << 24 | (value & 0xFFFFFFu);
}
// Bytes a long event's body takes after its word.
static inline uint32_t midi_long_padded(uint32_t count) { return (count + 3u) & ~3u; }

// The system's device: FluidSynth on Linux, the Windows MIDI stream on Windows.
const MidiStream* midiout_system_device(void);
const MidiStream* midiout_record_device(void);

// The soundfont the FluidSynth device loads (null: the system's General MIDI default). The
// Windows device plays through the system's own synthesizer and ignores it.
void midi_use_soundfont(const char* path);

// The recording device. Every written event is logged at its absolute tick, every immediate
// message at the clock's tick when it came, and reset, stop and restart as entries of their
// own; advancing the clock completes each buffer whose last event is due.
enum : uint32_t {
  MIDI_RECORD_EVENT = 0,      // value: the event word; bytes for a long event
  MIDI_RECORD_IMMEDIATE = 1,  // value: the message
  MIDI_RECORD_RESET = 2,
  MIDI_RECORD_STOP = 3,
  MIDI_RECORD_RESTART = 4,
};
struct MidiRecordEntry {
  uint32_t what;
  uint32_t value;
  uint64_t tick;
  uint32_t length;  // long event bytes kept (at most 16)
  uint8_t bytes[16];
};
uint32_t midi_record_count(void);
MidiRecordEntry midi_record_entry(uint32_t index);
void midi_record_clear(void);
// Moves the clock on by ticks (while playing); completes the buffers that became due.
void midi_record_advance(uint64_t ticks);
uint32_t midi_record_queued(void);
uint32_t midi_record_tempo(void);
uint32_t midi_record_division(void);
// The next n calls of write (or of restart) fail.
void midi_record_fail_writes(uint32_t n);
void midi_record_fail_restarts(uint32_t n);
// Position answers 0 (unreadable) while set.
void midi_record_position_unreadable(int unreadable);
