// The Windows MIDI stream on the MIDI mapper as a MIDI stream device: the system's music
// device on Windows. The buffers the stream thread fills are already in the system's own
// stream layout, so each one goes out as it is, under a header of ours.
//
// The system calls back on its own thread when a buffer is done (played, or returned by a
// stop or a reset). Nothing but the caller's completion may run there (a multimedia call from
// the callback can deadlock), so headers are unprepared later, when a write needs one or the
// device stops. The system counts ticks in 32 bits; the position widens them by counting
// wraps. With no MIDI device (a headless machine) open fails and music stays off.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>

#include "platform/midi_out.h"

namespace {

enum : uint32_t { MAX_QUEUED = 8 };

HMIDISTRM g_stream;
MidiDone g_done;
MIDIHDR g_headers[MAX_QUEUED];
std::atomic<int> g_closing;
uint32_t g_last_ticks;  // the system's last answer, for counting wraps
uint64_t g_wraps;

void CALLBACK on_midi(HMIDIOUT, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (message == MOM_DONE && !g_closing.load(std::memory_order_acquire)) g_done();
}

HMIDIOUT as_out(void) { return (HMIDIOUT)g_stream; }

// Unprepares every header the system has returned; 1 when all of them are free again.
int reclaim(void) {
  int all_free = 1;
  for (MIDIHDR& h : g_headers) {
    if (!(h.dwFlags & MHDR_PREPARED)) continue;
    if ((h.dwFlags & MHDR_DONE) && midiOutUnprepareHeader(as_out(), &h, sizeof h) == MMSYSERR_NOERROR)
      h.dwFlags = 0;
    else
      all_free = 0;
  }
  return all_free;
}

void restart_position(void) {
  g_last_ticks = 0;
  g_wraps = 0;
}

int wm_open(MidiDone done) {
  if (!done || g_stream) return 0;
  UINT device = MIDI_MAPPER;
  g_done = done;
  g_closing.store(0, std::memory_order_release);
  for (MIDIHDR& h : g_headers) h = MIDIHDR{};
  restart_position();
  if (midiStreamOpen(&g_stream, &device, 1, (DWORD_PTR)on_midi, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    g_stream = nullptr;
    return 0;
  }
  return 1;
}

int wm_set_tempo(uint32_t tempo) {
  if (!g_stream || !tempo) return 0;
  MIDIPROPTEMPO property = {sizeof property, tempo};
  return midiStreamProperty(g_stream, (LPBYTE)&property, MIDIPROP_SET | MIDIPROP_TEMPO) == MMSYSERR_NOERROR;
}

int wm_set_division(uint32_t division) {
  if (!g_stream || !division) return 0;
  MIDIPROPTIMEDIV property = {sizeof property, division};
  return midiStreamProperty(g_stream, (LPBYTE)&property, MIDIPROP_SET | MIDIPROP_TIMEDIV) == MMSYSERR_NOERROR;
}

int wm_write(const uint8_t* events, uint32_t bytes) {
  if (!g_stream || bytes < MIDI_EVENT_BYTES || bytes % 4) return 0;
  reclaim();
  for (MIDIHDR& h : g_headers) {
    if (h.dwFlags & MHDR_PREPARED) continue;
    h = MIDIHDR{};
    h.lpData = (LPSTR)events;  // the system only reads it
    h.dwBufferLength = bytes;
    h.dwBytesRecorded = bytes;
    if (midiOutPrepareHeader(as_out(), &h, sizeof h) != MMSYSERR_NOERROR) return 0;
    if (midiStreamOut(g_stream, &h, sizeof h) != MMSYSERR_NOERROR) {
      midiOutUnprepareHeader(as_out(), &h, sizeof h);
      h.dwFlags = 0;
      return 0;
    }
    return 1;
  }
  return 0;
}

int wm_restart(void) {
  if (!g_stream) return 0;
  restart_position();
  return midiStreamRestart(g_stream) == MMSYSERR_NOERROR;
}

// Stop and reset return every queued buffer through the callback before they come back.
int wm_stop(void) {
  if (!g_stream) return 0;
  int ok = midiStreamStop(g_stream) == MMSYSERR_NOERROR;
  reclaim();
  restart_position();
  return ok;
}

int wm_reset(void) {
  if (!g_stream) return 0;
  int ok = midiOutReset(as_out()) == MMSYSERR_NOERROR;
  reclaim();
  return ok;
}

int wm_short(uint32_t message) {
  if (!g_stream) return 0;
  return midiOutShortMsg(as_out(), message) == MMSYSERR_NOERROR;
}

uint64_t wm_position(void) {
  if (!g_stream) return 0;
  MMTIME at = {};
  at.wType = TIME_TICKS;
  if (midiStreamPosition(g_stream, &at, sizeof at) != MMSYSERR_NOERROR || at.wType != TIME_TICKS) return 0;
  if (at.u.ticks < g_last_ticks) g_wraps++;
  g_last_ticks = at.u.ticks;
  return g_wraps << 32 | at.u.ticks;
}

void wm_close(void) {
  if (!g_stream) return;
  g_closing.store(1, std::memory_order_release);
  midiOutReset(as_out());
  reclaim();
  midiStreamClose(g_stream);
  g_stream = nullptr;
}

const MidiStream WINDOWS_DEVICE = {wm_open,  wm_set_tempo, wm_set_division, wm_write,    wm_restart,
                                   wm_stop, wm_reset,     wm_short,        wm_position, wm_close};

}  // namespace

const MidiStream* midiout_system_device(void) { return &WINDOWS_DEVICE; }

void midi_use_soundfont(const char*) {}
