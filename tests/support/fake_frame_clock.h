#pragma once
// A frame clock for tests, fuzz targets and benchmarks: the clock source becomes a counter of
// one tick per microsecond that only fake_frame_clock_advance moves, so frame_delta is
// exactly what the caller asks for (to the microsecond).
#include <cmath>
#include <cstdint>

#include "platform/clock.h"

inline uint64_t& fake_frame_clock_counter(void) {
  static uint64_t counter;
  return counter;
}

// Installs the fake source and resets the frame clock (delta 0 until the first advance).
inline void fake_frame_clock_install(void) {
  static const ClockSource source = {[](uint64_t* out) {
                                       *out = 1000000;
                                       return 1;
                                     },
                                     [] { return fake_frame_clock_counter(); },
                                     [] { return (uint32_t)(fake_frame_clock_counter() / 1000); }};
  fake_frame_clock_counter() = 0;
  clock_set_source(&source);
  frame_clock_reset();
}

// One frame of the given length.
inline void fake_frame_clock_advance(float seconds) {
  fake_frame_clock_counter() += (uint64_t)std::llround((double)seconds * 1e6);
  frame_clock_tick();
}

inline void fake_frame_clock_remove(void) { clock_set_source(nullptr); }
