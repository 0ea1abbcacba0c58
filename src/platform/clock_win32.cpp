/*
 * Supplies the system ClockSource on Windows from the performance counter; if its frequency query
 * fails, clock_us falls back to timeGetTime milliseconds. Timer resolution begin and end raise the
 * multimedia timer to 1 ms and restore it.
 */
#include <windows.h>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>

#include "platform/clock.h"

static int system_frequency(uint64_t* out) {
  LARGE_INTEGER f;
  if (!QueryPerformanceFrequency(&f)) return 0;
  *out = (uint64_t)f.QuadPart;
  return 1;
}

static uint64_t system_counter(void) {
  LARGE_INTEGER n;
  QueryPerformanceCounter(&n);
  return (uint64_t)n.QuadPart;
}

static uint32_t system_milliseconds(void) { return (uint32_t)timeGetTime(); }

static const ClockSource SYSTEM_CLOCK = {system_frequency, system_counter, system_milliseconds};

const ClockSource* clock_system_source(void) { return &SYSTEM_CLOCK; }

void clock_timer_resolution_begin(void) { timeBeginPeriod(1); }
void clock_timer_resolution_end(void) { timeEndPeriod(1); }
