#pragma once
// The MIDI stream: a repeating thread that feeds the requested tune to a MidiStream device
// one beat per buffer, two buffers in rotation, loops it when the loop flag is set, scales
// every channel volume by the music volume and reports the end of a tune.
//
// Each step (about every millisecond) reads the player's request, loop flag and volume in
// one snapshot, then with no lock held: reports the end of the tune being played once its
// last event is queued and the device position has reached its end tick (an unreadable
// position counts as reached); on a new serial resets and stops the device, releases the old
// tune and starts the new one (tempo 500000, the tune's division or 96, start-up events:
// tempo, then per channel all notes off, reset controllers and volume 100 scaled); sends a
// changed volume at once and again once the events queued before it have played; fills the
// free buffers. A request for a tune that does not start (not loaded when picked up, or a
// device call failed) is reported ended once; a stop never is.
//
// Buffers cover half-open windows of one beat: an event is taken while its tick plus the loop
// offset is below the window end, and a no-op at the window end closes the buffer, so the
// deltas of each buffer sum to one beat. A looping tune's tempo and channel resets sit at
// its end tick. A buffer also closes, at its last event, once 64 KiB of events are staged.
// Ticks are 64-bit. Data bytes are masked to 7 bits; a tempo of 0 is dropped; a song's
// channel volume (above 126 counts as 127) is kept per channel and sent x volume / 127.
// A write the device refuses restores the window and is tried again the next step.
//
// The free-buffer count has its own lock, never held with the player's; device completions
// add to it.
#include <cstdint>

struct MidiStream;

enum : uint32_t { MIDI_BUFFERS = 2, MIDI_STAGING_STEP = 1024, MIDI_BUFFER_LIMIT = 64u << 10 };

// Opens the device, creates the free-count lock and starts the thread; a device that does not
// open leaves music off, silently. midi_stop stops the thread, resets and stops the device,
// releases the tune, closes the device and frees the buffers. Both are idempotent.
void midi_start(void);
void midi_stop(void);
// The device the next midi_start opens (null: FluidSynth, the default).
void midi_use_device(const MidiStream* device);
// 1 while the stream is open.
int midi_running(void);

// For tests: opens like midi_start but starts no thread; midi_step runs one step by hand.
void midi_open_stepped(void);
void midi_step(void);
