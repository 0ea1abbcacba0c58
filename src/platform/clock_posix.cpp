/*
 * Supplies the system ClockSource on POSIX from CLOCK_MONOTONIC nanoseconds, so the frequency is
 * fixed at 1e9 and its query always succeeds. The millisecond reading divides the same counter,
 * and the timer resolution calls do nothing.
 */
#include <time.h>

#include "platform/clock.h"

static int system_frequency(uint64_t* out) {
  *out = 1000000000u;  // clock_gettime counts nanoseconds
  return 1;
}

static uint64_t system_counter(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

static uint32_t system_milliseconds(void) { return (uint32_t)(system_counter() / 1000000u); }

static const ClockSource SYSTEM_CLOCK = {system_frequency, system_counter, system_milliseconds};

const ClockSource* clock_system_source(void) { return &SYSTEM_CLOCK; }

// Linux timers already have far finer resolution than a millisecond.
void clock_timer_resolution_begin(void) {}
void clock_timer_resolution_end(void) {}
