#include "app/main_loop.h"

#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "platform/clock.h"
#include "platform/message_source.h"

static FrameFn g_frame;

void set_frame_callback(FrameFn frame) { g_frame = frame; }

namespace {

constexpr uint32_t RATE_PERIOD_US = 2000000;

// With OSTREVANE_FRAME_RATE set, a line on the standard error every two seconds gives the
// passes run in that time: the only way to read the frame rate from outside (the loop has no
// cap, so this is what the renderer's present allows).
struct FrameRate {
  int on;
  uint32_t start_us, passes;
};

void frame_rate_count(FrameRate* r) {
  if (!r->on) return;
  const uint32_t now = clock_us();
  if (r->passes++ == 0) {
    r->start_us = now;
    return;
  }
  const uint32_t elapsed = now - r->start_us;
  if (elapsed < RATE_PERIOD_US) return;
  const double seconds = elapsed / 1e6, frames = r->passes - 1;
  fprintf(stderr, "frame rate: %.1f frames a second (%.2f ms a frame) over %.1f s\n", frames / seconds,
          1000.0 * seconds / frames, seconds);
  r->start_us = now;
  r->passes = 1;
}

}  // namespace

int run_message_loop(void) {
  if (!g_frame) return 1;
  Window* window = platform_window();
  FrameRate rate = {getenv("OSTREVANE_FRAME_RATE") != nullptr, 0, 0};
  for (;;) {
    int code = 0;
    const bool quit = window_pump_messages(window, &code);
    g_frame(window);
    frame_rate_count(&rate);
    if (quit) return code;
  }
}
