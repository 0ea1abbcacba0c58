/*
 * Lays out the chat windows from the frame width and the line count, and handles the chat's
 * per-frame keys and scroll buttons. Scroll clicks and chat_scroll_fraction share each ChatLog's
 * scroll count: clicks move it freely upward, and the fraction clamps it to the lines really
 * hidden. chat_frame_keys ticks the chat, advances the caret blink, and then acts on the toggle
 * binding and at most one macro binding, in that order.
 */
#include "ui/chat_layout.h"

#include <cmath>

#include "input/input.h"
#include "input/keybind.h"
#include "ui/chat.h"
#include "ui/chat_frame.h"
#include "ui/chat_input.h"
#include "ui/chat_log.h"
#include "ui/chat_world.h"

// Binding 14 opens or submits the input; bindings 34 to 45 run macros 1 to 12.
enum { KEYBIND_TOGGLE_INPUT = 14, KEYBIND_MACRO_FIRST = 34, MACRO_COUNT = 12 };

// The caret shows during the first third of each period (chat_caret_visible).
constexpr float kBlinkPeriod = 2.0f / 3.0f;

void chat_layout(int32_t frame_width, int32_t chat_lines, ChatLayout* out) {
  if (!out) return;
  int32_t lines = chat_lines < CHAT_LINES_MIN   ? CHAT_LINES_MIN
                  : chat_lines > CHAT_LINES_MAX ? CHAT_LINES_MAX
                                                : chat_lines;
  int32_t half = frame_width / 2;
  // Example: width 1000 gives half 500, so main 458 and second 400; half 321 or less gives 280 for
  // both.
  int32_t main_width = half <= 321 ? 280 : half > 810 ? 768 : half - 42;
  int32_t second_width = half < 322 ? 280 : half > 442 ? 400 : half - 42;
  int32_t height = CHAT_LINE_PIXELS * lines;
  out->lines = lines;
  out->main_log = {CHAT_MARGIN, CHAT_BOTTOM, main_width, height};
  out->second_log = {-CHAT_MARGIN, CHAT_BOTTOM, second_width, height};
  // Example: main 458 gives a box of 343 and a text area of 333, 5 pixels right of and 6 above the
  // box's edges.
  out->input = {CHAT_MARGIN + 1, CHAT_BOTTOM - 23, main_width * 3 / 4 - 10, 15};
  out->input_box = {CHAT_MARGIN - 4, CHAT_BOTTOM - 29, main_width * 3 / 4, 24};
}

uint32_t chat_scroll_button_id(int32_t log, uint32_t direction) {
  // Only the direction bits survive; the second log's ids carry no log bit.
  return (log == CHAT_LOG_MAIN ? (uint32_t)CHAT_SCROLL_MAIN : 0u) |
         (direction & (CHAT_SCROLL_OLDER | CHAT_SCROLL_NEWER));
}

void chat_scroll_click(uint32_t button_id) {
  ChatLog* log = chat_log((button_id & CHAT_SCROLL_MAIN) ? CHAT_LOG_MAIN : CHAT_LOG_SECOND);
  chat_world()->ui_sound(LOCALE_KEY_CHAT_SCROLL_SOUND);
  // Older raises scroll with no upper bound here; chat_scroll_fraction clamps it later. Newer
  // stops at 0. An id with neither bit jumps back to the newest lines.
  if (button_id & CHAT_SCROLL_OLDER)
    log->scroll++;
  else if (button_id & CHAT_SCROLL_NEWER)
    log->scroll = log->scroll > 0 ? log->scroll - 1 : 0;
  else
    log->scroll = 0;
}

float chat_scroll_fraction(int32_t log_id, float content_height, float window_height, float line_height) {
  ChatLog* log = chat_log(log_id);
  if (!log) return 0;
  float hidden_lines = line_height > 0 ? std::round((content_height - window_height) / line_height) : 0;
  int32_t hidden = std::isfinite(hidden_lines) && hidden_lines > 0
                       ? (hidden_lines > 1e6f ? 1000000 : (int32_t)hidden_lines)
                       : 0;
  // The clamp is written back into the log, so scrolling older past the top is undone here.
  if (log->scroll > hidden) log->scroll = hidden;
  if (log->scroll < 0) log->scroll = 0;
  return hidden ? (float)log->scroll / (float)hidden : 0.0f;
}

int32_t chat_caret_visible(float blink_seconds) {
  // NaN or negative blink times show the caret.
  if (!(blink_seconds >= 0)) return 1;
  return std::fmod(blink_seconds, kBlinkPeriod) < kBlinkPeriod / 3.0f;
}

void chat_frame_keys(float dt, int32_t other_field_focused) {
  chat_tick(dt);
  ChatInput* input = chat_input();
  input->blink += dt;
  // fmod keeps the blink in [0, period) even after a long frame.
  if (input->blink >= kBlinkPeriod) input->blink = std::fmod(input->blink, kBlinkPeriod);
  // The key may come in the same frame as the typing around it: the line it sends holds what
  // was typed before it and no more (what follows is dropped with the closed line), and the
  // line it opens only what follows it.
  if (binding_triggered(KEYBIND_TOGGLE_INPUT)) {
    const uint32_t key = (uint32_t)binding_key(KEYBIND_TOGGLE_INPUT);
    if (input->open) {
      chat_input_edit_before(key);
      chat_submit();
    } else if (!other_field_focused) {
      text_typed_skip_press(key);
      chat_input_open();
    }
  }
  // The break lets only the lowest-numbered triggered macro run in a frame.
  for (int32_t n = 1; n <= MACRO_COUNT; n++) {
    if (binding_triggered(KEYBIND_MACRO_FIRST + n - 1)) {
      // A macro continues the open line: what was typed before its key is part of it.
      chat_input_edit_before((uint32_t)binding_key(KEYBIND_MACRO_FIRST + n - 1));
      chat_macro_run(n);
      break;
    }
  }
}
