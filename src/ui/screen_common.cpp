/*
 * Provides the shared pieces the front-end screens build on: a replaceable sound hook, locale text
 * with an empty fallback, styled buttons and labels, the modal message box and code-point text
 * fields. The button, label and message calls declare widgets for the current frame. Each style
 * push in them is matched by a pop, so they leave the style stack as they found it. A field must
 * be reset before use, because reset points its buffer at the field's own storage and sets the
 * capacity that screen_field_set keeps to.
 */
#include "ui/screen_common.h"

#include <cstring>

#include "assets/locale.h"
#include "audio/game_sound.h"
#include "base/utf8.h"
#include "input/input.h"
#include "net/crypto.h"
#include "platform/keymap.h"
#include "ui/screens.h"
#include "ui/ui_skin.h"
#include "ui/ui_style.h"

namespace {
// The hook installed by screens_set_sound; while it is null, screens_play uses play_ui_sound
// instead.
int (*g_play)(uint32_t key);
}

void screens_set_sound(int (*play)(uint32_t key)) { g_play = play; }

int screens_play(uint32_t key) { return g_play ? g_play(key) : play_ui_sound(key); }

const char* screen_text(uint32_t key) {
  // Key 0 is never looked up, and a null from the lookup also becomes the empty string, so callers
  // can hand the result straight to a label.
  const char* text = key ? locale_string(key) : nullptr;
  return text ? text : "";
}

int screen_enter_pressed(void) { return key_pressed(KEY_ENTER) || key_pressed(SCREEN_KEY_KEYPAD_ENTER); }

void screen_button(uint32_t id, uint32_t label_key, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t anchor, const UiCallbacks* callbacks) {
  ui_style_push(UI_SKIN_BUTTON);
  ui_button(id, x, y, width, height, 1, anchor, callbacks);
  // A button that cannot be pressed now (no callbacks: it does not react at all) says so with a
  // greyed label, the grey of the menus' disabled entries, so the player sees why nothing happens.
  static UiStyle greyed;
  // With no callbacks, the label gets a copy of the skin's button style with only the text colour
  // changed. It is static so the record pushed by address outlives this call, and it is copied
  // again on each call so it follows the skin.
  if (!callbacks) {
    greyed = *ui_style_find(UI_SKIN_BUTTON);
    greyed.text_colour = SCREEN_GREYED_TEXT;
    ui_style_push_record(&greyed);
  }
  // The label is declared right after the button over the same rectangle; the tests find it as the
  // widget following the button.
  ui_label(0, screen_text(label_key), x, y, width, height, 2, anchor, nullptr, nullptr, nullptr);
  // The grey record is popped first, then the button style, in reverse order of the pushes.
  if (!callbacks) ui_style_pop();
  ui_style_pop();
}

void screen_label(const char* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t anchor,
                  int centred) {
  // The centred variant is the skin's label style with centred text, kept for the process.
  static UiStyle centred_style;
  // Copied from the skin on each call, so it differs from the plain label style only by the
  // centring flag; static for the same reason as the greyed button style.
  if (centred) {
    centred_style = *ui_style_find(UI_SKIN_LABEL);
    centred_style.flags |= UI_STYLE_CENTRE_TEXT;
    ui_style_push_record(&centred_style);
  } else {
    ui_style_push(UI_SKIN_LABEL);
  }
  ui_label(0, text ? text : "", x, y, width, height, 2, anchor, nullptr, nullptr, nullptr);
  ui_style_pop();
}

void screen_message_declare(const ScreenMessage* message, uint32_t button_id, const UiCallbacks* callbacks) {
  // A zero text key means no box at all, not even the blocking window.
  if (!message->text_key) return;
  // A full-frame window that takes every click, so nothing under the box reacts.
  ui_window_begin(0x5C000001u, 0, 0, 0, 1 << 15, 1 << 15, 100, 1, callbacks);
  ui_window_end();
  ui_style_push(UI_SKIN_PANEL);
  ui_window_begin(0x5C000002u, 0, 0, 0, 400, 150, 101, 8, nullptr);
  ui_style_pop();
  ui_style_push(UI_SKIN_LABEL);
  ui_label(0, screen_text(message->text_key), 20, -20, 360, 80, 1, 0, nullptr, nullptr, nullptr);
  ui_style_pop();
  // Without a button key the box only waits; with one, the button shares the blocking window's
  // callbacks and reports as button_id.
  if (message->button_key) screen_button(button_id, message->button_key, 0, 16, 100, 26, 7, callbacks);
  ui_window_end();
}

void screen_field_reset(ScreenField* field, uint32_t capacity) {
  // Capacity is clamped to the 260 code points the field stores: a request for 300 becomes 260.
  if (capacity > sizeof field->text / sizeof field->text[0])
    capacity = sizeof field->text / sizeof field->text[0];
  field->buffer.text = field->text;
  field->buffer.count = 0;
  field->buffer.capacity = capacity;
  field->caret = field->start = 0;
}

void screen_field_wipe(ScreenField* field) {
  // Zeroes all 260 slots, not just the used ones, and keeps the buffer pointer and capacity so the
  // field needs no new reset.
  crypto_wipe(field->text, sizeof field->text);
  field->buffer.count = 0;
  field->caret = field->start = 0;
}

void screen_field_utf8(const ScreenField* field, char* out, uint32_t size) {
  // A zero size writes nothing, not even the terminator.
  if (!size) return;
  uint32_t n = 0;
  for (uint32_t i = 0; i < field->buffer.count; i++) {
    uint8_t bytes[4];
    const int len = utf8_encode(field->text[i], bytes);
    // Stops at the first code point that fails to encode or would leave no room for the
    // terminator: with size 4 and "aé", 'a' takes 1 byte and 'é' 2, and 1 + 2 + 1 = 4 fits, giving
    // 3 bytes plus the terminator; any third character is dropped.
    if (len <= 0 || n + (uint32_t)len + 1 > size) break;
    memcpy(out + n, bytes, (size_t)len);
    n += (uint32_t)len;
  }
  out[n] = 0;
}

void screen_field_set(ScreenField* field, const char* utf8,
                      int (*accept)(uint32_t code_point, uint32_t length)) {
  // The old text goes first, so a null input leaves an empty field.
  field->buffer.count = 0;
  field->caret = field->start = 0;
  if (!utf8) return;
  for (uint32_t c; (c = utf8_decode(&utf8)) != 0;) {
    if (field->buffer.count >= field->buffer.capacity) break;
    // accept gets the length the text would have with this code point; a refused one is skipped
    // and decoding goes on with the next.
    if (accept && !accept(c, field->buffer.count + 1)) continue;
    field->text[field->buffer.count++] = c;
  }
  // The caret ends after the last kept code point.
  field->caret = field->buffer.count;
}
