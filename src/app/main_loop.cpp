#include "app/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "platform/clock.h"
#include "platform/message_source.h"

static FrameFn g_frame;

void set_frame_callback(FrameFn frame) { g_frame = frame; }

namespace {

constexpr uint32_t RATE_PERIOD_US = 2000000;
// Frames past this many in one period are counted but their times are not kept: at 16,000
// frames a second the percentiles still see every frame.
constexpr uint32_t RATE_TIMES = 32768;

// With OSTREVANE_FRAME_RATE set, a line on the standard error every two seconds gives the
// passes run in that time, and the median and 99th percentile of their times, so a zone's
// hitches show beside the average: the only way to read the frame rate from outside (the loop
// has no cap, so this is what the renderer's present allows).
struct FrameRate {
  int on;
  uint32_t start_us, last_us, passes, kept;
  uint32_t times[RATE_TIMES];
};

void frame_rate_count(FrameRate* r) {
  if (!r->on) return;
  const uint32_t now = clock_us();
  if (r->passes++ == 0) {
    r->start_us = r->last_us = now;
    r->kept = 0;
    return;
  }
  if (r->kept < RATE_TIMES) r->times[r->kept++] = now - r->last_us;
  r->last_us = now;
  const uint32_t elapsed = now - r->start_us;
  if (elapsed < RATE_PERIOD_US) return;
  const double seconds = elapsed / 1e6, frames = r->passes - 1;
  const double median = frame_time_percentile(r->times, r->kept, 50) / 1000.0;
  const double p99 = frame_time_percentile(r->times, r->kept, 99) / 1000.0;
  fprintf(stderr,
          "frame rate: %.1f frames a second (%.2f ms a frame; median %.2f ms, 99th percentile %.2f ms) over "
          "%.1f s\n",
          frames / seconds, 1000.0 * seconds / frames, median, p99, seconds);
  r->start_us = now;
  r->passes = 1;
  r->kept = 0;
}

}  // namespace

uint32_t frame_time_percentile(uint32_t* times, uint32_t count, double percent) {
  if (!count || !(percent > 0)) return 0;
  double rank = percent / 100.0 * count;
  uint32_t index = rank >= count ? count - 1 : (uint32_t)rank;
  if (index > 0 && (double)index == rank) index--;  // rank is whole: that rank, counted from 1
  std::nth_element(times, times + index, times + count);
  return times[index];
}

int run_message_loop(void) {
  if (!g_frame) return 1;
  Window* window = platform_window();
  // Kept for the process: the loop runs once, and the times are too many for the stack.
  static FrameRate rate;
  rate.on = getenv("OSTREVANE_FRAME_RATE") != nullptr;
  rate.passes = 0;
  for (;;) {
    int code = 0;
    const bool quit = window_pump_messages(window, &code);
    g_frame(window);
    frame_rate_count(&rate);
    if (quit) return code;
  }
}
