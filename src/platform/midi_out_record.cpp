// The recording MIDI stream device: nothing sounds; every event is logged at its absolute
// tick as it is written, and a test thread moves the clock on, completing buffers. One lock
// guards the log and the queue; completions run after it is left.
#include <cstring>

#include "base/mem.h"
#include "base/thread.h"
#include "platform/midi_out.h"

namespace {

// A write is refused while sixteen buffers are queued and none has completed.
enum : uint32_t { MAX_QUEUED = 16 };

Lock* g_lock;
MidiDone g_done;
MidiRecordEntry* g_log;
uint32_t g_count, g_capacity;
// take_due takes entries from the front and stops at the first one not yet due, so buffers always
// complete in the order they were written.
uint64_t g_queue_end[MAX_QUEUED];  // the tick each queued buffer's last event falls on
uint32_t g_queued;
// g_clock is the played tick and moves only in midi_record_advance. g_cursor is the absolute tick
// of the last written event, so deltas keep adding up across buffers. Restart and stop set both
// back to 0.
uint64_t g_clock, g_cursor;
uint32_t g_tempo = 500000, g_division = 96;
uint32_t g_fail_writes, g_fail_restarts;
int g_playing, g_unreadable;

// The log doubles from 256 entries and each entry is zeroed first, so unused bytes read as 0. A
// 40-byte system-exclusive body keeps length 16 and its first 16 bytes.
void log_entry(uint32_t what, uint32_t value, uint64_t tick, const uint8_t* bytes, uint32_t length) {
  if (g_count == g_capacity) {
    g_capacity = g_capacity ? g_capacity * 2 : 256;
    g_log = (MidiRecordEntry*)mem_realloc(g_log, (size_t)g_capacity * sizeof(MidiRecordEntry));
  }
  MidiRecordEntry* e = &g_log[g_count++];
  memset(e, 0, sizeof *e);
  e->what = what;
  e->value = value;
  e->tick = tick;
  e->length = length < sizeof e->bytes ? length : (uint32_t)sizeof e->bytes;
  if (bytes) memcpy(e->bytes, bytes, e->length);
}

// Takes the buffers due (all when every is set) off the queue; the caller completes them.
uint32_t take_due(int every) {
  uint32_t due = 0;
  while (due < g_queued && (every || g_queue_end[due] <= g_clock)) due++;
  memmove(g_queue_end, g_queue_end + due, (g_queued - due) * sizeof(uint64_t));
  g_queued -= due;
  return due;
}

void complete(uint32_t n) {
  // g_done is null after close, so a completion that comes later calls nothing.
  for (uint32_t i = 0; i < n; i++)
    if (g_done) g_done();
}

// Tempo, division and the log survive a reopen; earlier entries stay until midi_record_clear.
int rec_open(MidiDone done) {
  if (!done) return 0;
  if (!g_lock) g_lock = lock_create();
  lock_enter(g_lock);
  g_done = done;
  g_queued = 0;
  g_clock = g_cursor = 0;
  g_playing = 0;
  lock_leave(g_lock);
  return 1;
}

int rec_set_tempo(uint32_t tempo) {
  lock_enter(g_lock);
  g_tempo = tempo;
  lock_leave(g_lock);
  return 1;
}
int rec_set_division(uint32_t division) {
  lock_enter(g_lock);
  g_division = division;
  lock_leave(g_lock);
  return 1;
}

int rec_write(const uint8_t* events, uint32_t bytes) {
  lock_enter(g_lock);
  // The failure counter is spent only by a write that would otherwise have been accepted.
  int accepted = g_queued < MAX_QUEUED && bytes >= MIDI_EVENT_BYTES && bytes % 4 == 0;
  if (accepted && g_fail_writes) {
    g_fail_writes--;
    accepted = 0;
  }
  if (accepted) {
    uint32_t at = 0;
    while (at + MIDI_EVENT_BYTES <= bytes) {
      MidiStreamEvent e;
      memcpy(&e, events + at, sizeof e);
      at += MIDI_EVENT_BYTES;
      g_cursor += e.delta;
      uint32_t length = e.event >> 24 == MIDI_EVENT_LONG ? e.event & 0xFFFFFFu : 0;
      // A long event's count is clipped to the bytes left, and its padded body is skipped. A count
      // of 5 skips 8 bytes. Other events log no bytes, and a tail shorter than one event is
      // ignored.
      if (length > bytes - at) length = bytes - at;
      log_entry(MIDI_RECORD_EVENT, e.event, g_cursor, events + at, length);
      at += midi_long_padded(length);
    }
    // The buffer completes once the clock reaches the tick of its last event.
    g_queue_end[g_queued++] = g_cursor;
  }
  lock_leave(g_lock);
  return accepted;
}

int rec_restart(void) {
  lock_enter(g_lock);
  // A failed restart leaves the clock, the cursor, the queue and the playing state alone, and logs
  // nothing.
  int ok = !g_fail_restarts;
  if (g_fail_restarts) g_fail_restarts--;
  if (ok) {
    g_clock = g_cursor = 0;
    g_playing = 1;
    log_entry(MIDI_RECORD_RESTART, 0, 0, nullptr, 0);
  }
  lock_leave(g_lock);
  return ok;
}

int rec_stop(void) {
  lock_enter(g_lock);
  // The stop is logged at the clock before it returns to 0. take_due(1) completes every queued
  // buffer, whether due or not.
  log_entry(MIDI_RECORD_STOP, 0, g_clock, nullptr, 0);
  uint32_t due = take_due(1);
  g_clock = g_cursor = 0;
  g_playing = 0;
  lock_leave(g_lock);
  complete(due);
  return 1;
}

int rec_reset(void) {
  lock_enter(g_lock);
  // Unlike stop, reset keeps the clock and the playing state.
  log_entry(MIDI_RECORD_RESET, 0, g_clock, nullptr, 0);
  uint32_t due = take_due(1);
  lock_leave(g_lock);
  complete(due);
  return 1;
}

int rec_short(uint32_t message) {
  lock_enter(g_lock);
  log_entry(MIDI_RECORD_IMMEDIATE, message, g_clock, nullptr, 0);
  lock_leave(g_lock);
  return 1;
}

uint64_t rec_position(void) {
  lock_enter(g_lock);
  uint64_t at = g_unreadable ? 0 : g_clock;
  lock_leave(g_lock);
  return at;
}

void rec_close(void) {
  lock_enter(g_lock);
  // The log, tempo and division stay readable after close.
  g_queued = 0;
  g_done = nullptr;
  g_playing = 0;
  lock_leave(g_lock);
}

const MidiStream RECORD_DEVICE = {rec_open, rec_set_tempo, rec_set_division, rec_write,    rec_restart,
                                  rec_stop, rec_reset,     rec_short,        rec_position, rec_close};

}  // namespace

const MidiStream* midiout_record_device(void) {
  // The lock is created here as well, so the test helpers work before open.
  if (!g_lock) g_lock = lock_create();
  return &RECORD_DEVICE;
}

uint32_t midi_record_count(void) {
  lock_enter(g_lock);
  uint32_t n = g_count;
  lock_leave(g_lock);
  return n;
}

MidiRecordEntry midi_record_entry(uint32_t index) {
  MidiRecordEntry e;
  memset(&e, 0, sizeof e);
  lock_enter(g_lock);
  if (index < g_count) e = g_log[index];
  lock_leave(g_lock);
  return e;
}

void midi_record_clear(void) {
  lock_enter(g_lock);
  // Capacity is kept, so later entries reuse the same storage.
  g_count = 0;
  lock_leave(g_lock);
}

void midi_record_advance(uint64_t ticks) {
  lock_enter(g_lock);
  // Due buffers are checked even while stopped, so a buffer whose events all fall on tick 0
  // completes.
  if (g_playing) g_clock += ticks;
  uint32_t due = take_due(0);
  lock_leave(g_lock);
  complete(due);
}

static uint32_t read_locked(const uint32_t* field) {
  lock_enter(g_lock);
  uint32_t v = *field;
  lock_leave(g_lock);
  return v;
}
uint32_t midi_record_queued(void) { return read_locked(&g_queued); }
uint32_t midi_record_tempo(void) { return read_locked(&g_tempo); }
uint32_t midi_record_division(void) { return read_locked(&g_division); }

void midi_record_fail_writes(uint32_t n) {
  lock_enter(g_lock);
  g_fail_writes = n;
  lock_leave(g_lock);
}
void midi_record_fail_restarts(uint32_t n) {
  lock_enter(g_lock);
  g_fail_restarts = n;
  lock_leave(g_lock);
}
void midi_record_position_unreadable(int unreadable) {
  lock_enter(g_lock);
  g_unreadable = unreadable != 0;
  lock_leave(g_lock);
}
