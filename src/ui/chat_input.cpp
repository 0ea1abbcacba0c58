/*
 * Keeps the single chat input line: a code-point buffer with caret, scroll, blink and open state,
 * edited by typing, link insertion and macro replay. Every addition passes room_for, which bounds
 * both the number of code points and the UTF-8 size of the whole line, adding a fixed extra once
 * the line holds a link. A link is an opening marker carrying its id, the visible name and a
 * closing marker, and chat_caret_settle keeps inserts from landing inside one. Macros replay
 * stored text through the same rules and submit a line at each slash outside a link.
 */
#include "ui/chat_input.h"

#include <cstdio>

#include "base/strings.h"
#include "base/utf8.h"
#include "settings/settings.h"
#include "ui/chat.h"
#include "ui/chat_log.h"
#include "ui/chat_text.h"
#include "ui/text_layout.h"

constexpr uint32_t LOCALE_KEY_MACRO_EMPTY = 0x34230F89u;

static ChatInput g_input;

ChatInput* chat_input(void) { return &g_input; }

void chat_input_startup(void) {
  // The buffer is created once and reused, with two code points beyond the typed limit;
  // chat_input_open calls this, so opening always starts from an empty line.
  if (!g_input.buffer) g_input.buffer = text_create(CHAT_INPUT_CODE_POINTS + 2);
  text_clear(g_input.buffer);
  g_input.open = 0;
  g_input.caret = 0;
  g_input.scroll = 0;
  g_input.blink = 0;
}

void chat_input_shutdown(void) {
  text_destroy(g_input.buffer);
  // Zeroing the record after freeing the buffer makes the next startup create a new one.
  g_input = ChatInput{};
}

void chat_input_open(void) {
  chat_input_startup();
  g_input.open = 1;
}

void chat_input_close(void) {
  g_input.open = 0;
  // The buffer stays allocated; only its content and position are reset.
  if (g_input.buffer) text_clear(g_input.buffer);
  g_input.caret = 0;
  g_input.scroll = 0;
}

static int32_t is_link_marker(uint32_t c) {
  return c == TEXT_LINK_CLOSE || (c >= TEXT_LINK_FIRST && c <= TEXT_LINK_LAST);
}

static uint32_t utf8_size(uint32_t code_point) {
  uint8_t bytes[4];
  return (uint32_t)utf8_encode(code_point, bytes);
}

// Whether `added` code points of `added_bytes` UTF-8 bytes (with or without a link) fit.
static int32_t room_for(const Text* buffer, uint32_t added, uint32_t added_bytes, int32_t adds_link) {
  uint32_t count = buffer ? buffer->count : 0;
  // A null buffer counts as empty.
  if (count + added > CHAT_INPUT_CODE_POINTS) return 0;
  uint32_t bytes = added_bytes;
  int32_t link = adds_link;
  // The byte size is recomputed over the whole line on each call; any opening marker already
  // present counts as a link, so CHAT_INPUT_LINK_EXTRA is added at most once.
  for (uint32_t i = 0; i < count; i++) {
    uint32_t c = buffer->code_points[i];
    bytes += utf8_size(c);
    if (c >= TEXT_LINK_FIRST && c <= TEXT_LINK_LAST) link = 1;
  }
  if (link) bytes += CHAT_INPUT_LINK_EXTRA;
  return bytes <= CHAT_INPUT_BYTES;
}

int32_t chat_input_accepts(const Text* buffer, uint32_t code_point) {
  // Letters, digits, punctuation and blanks: the printable ASCII range plus tab.
  if (!((code_point >= 0x20 && code_point <= 0x7E) || code_point == '\t')) return 0;
  // A printable ASCII character is one code point of one byte and adds no link.
  return room_for(buffer, 1, 1, 0);
}

int32_t chat_input_type(uint32_t code_point) {
  if (!g_input.buffer || !chat_input_accepts(g_input.buffer, code_point)) return 0;
  // A stale caret past the end is clamped, so it inserts at the end.
  if (g_input.caret > g_input.buffer->count) g_input.caret = g_input.buffer->count;
  text_insert_codepoint(g_input.buffer, g_input.caret, code_point);
  g_input.caret++;
  return 1;
}

int32_t chat_input_insert_link(uint32_t link_id, const char* text) {
  // The opening marker is 0xF0000 plus the id, so ids run from 1 to the last one whose marker
  // stays within TEXT_LINK_LAST.
  if (!g_input.buffer || link_id == 0 || link_id > TEXT_LINK_LAST - 0xF0000u || !text) return 0;
  uint32_t points[CHAT_INPUT_CODE_POINTS + 2];
  uint32_t count = 0, bytes = 0;
  points[count++] = 0xF0000u + link_id;
  const char* cursor = text;
  while (*cursor) {
    uint32_t c = utf8_decode_lenient(&cursor);
    // Markers and newlines in the name are dropped, so it cannot close the link early, open
    // another or split the line.
    if (is_link_marker(c) || c == '\n') continue;
    // At most the opener, CHAT_INPUT_CODE_POINTS - 1 name code points and the closer are stored,
    // which fits the array's CHAT_INPUT_CODE_POINTS + 2 slots.
    if (count >= CHAT_INPUT_CODE_POINTS) return 0;
    points[count++] = c;
  }
  points[count++] = TEXT_LINK_CLOSE;
  for (uint32_t i = 0; i < count; i++) bytes += utf8_size(points[i]);
  if (!room_for(g_input.buffer, count, bytes, 1)) return 0;
  // A caret inside an existing link settles back to that link's opener, so the new link goes in
  // whole before it; the caret then ends after the new closing marker.
  uint32_t at = chat_caret_settle(g_input.buffer->code_points, g_input.buffer->count, g_input.caret, 0);
  for (uint32_t i = 0; i < count; i++) text_insert_codepoint(g_input.buffer, at + i, points[i]);
  g_input.caret = at + count;
  return 1;
}

// Moves a caret out of an enclosing link: backward (direction 0 or less) to its opener, forward
// past its closer, or to the end when the link is never closed. For A, opener, x, y, closer, B and
// caret 3, open_at is 1: backward gives 1, forward finds the closer at 4 and gives 5.
uint32_t chat_caret_settle(const uint32_t* code_points, uint32_t count, uint32_t caret, int32_t direction) {
  if (caret > count) caret = count;
  if (!code_points) return caret;
  // The last opening marker before the caret with no closing marker after it, still before.
  int64_t open_at = -1;
  for (uint32_t i = 0; i < caret; i++) {
    uint32_t c = code_points[i];
    if (c >= TEXT_LINK_FIRST && c <= TEXT_LINK_LAST)
      open_at = i;
    else if (c == TEXT_LINK_CLOSE)
      open_at = -1;
  }
  if (open_at < 0) return caret;
  if (direction <= 0) return (uint32_t)open_at;
  for (uint32_t i = caret; i < count; i++)
    if (code_points[i] == TEXT_LINK_CLOSE) return i + 1;
  return count;
}

// A replayed character: typed characters by the typing rule, link markers by the room rule.
static int32_t feed(uint32_t c) {
  Text* buffer = g_input.buffer;
  int32_t accepted = 0;
  // Markers skip the typing filter and are checked by room alone; an opener counts as adding a
  // link, a closer does not.
  if (is_link_marker(c)) {
    accepted = room_for(buffer, 1, utf8_size(c), c != TEXT_LINK_CLOSE);
    if (accepted) text_append_codepoint(buffer, c);
  } else {
    accepted = chat_input_accepts(buffer, c);
    if (accepted) text_append_codepoint(buffer, c);
  }
  // Replay only appends, so the caret follows the end whether or not the character was taken.
  g_input.caret = buffer->count;
  return accepted;
}

void chat_macro_run(int32_t n) {
  char name[16];
  snprintf(name, sizeof name, "MACRO_%d", (int)n);
  const char* stored = macro_text(name);
  // A missing or empty macro only shows a system notice with its number.
  if (!stored || !stored[0]) {
    char number[16];
    snprintf(number, sizeof number, "%d", (int)n);
    chat_show_key_with(LOCALE_KEY_MACRO_EMPTY, nullptr, number, CHAT_STYLE_SYSTEM);
    return;
  }
  // The commands run mid-replay may set this very macro, which frees the stored text: the
  // replay reads its own copy, no longer than one typed line can be.
  char text[CHAT_INPUT_BYTES + 1];
  string_copy_utf8(text, sizeof text, stored);
  if (!g_input.open) chat_input_open();
  int32_t in_link = 0;
  const char* cursor = text;
  while (*cursor) {
    uint32_t c = utf8_decode_lenient(&cursor);
    // Blanks are skipped while the line is empty, including right after each submit.
    if (g_input.buffer->count == 0 && chat_is_space(c)) continue;
    // A slash outside a link on a non-empty line submits that line and reopens the input empty,
    // and the slash starts the next line: "hi/wave" sends "hi", then "/wave".
    if (c == '/' && !in_link && g_input.buffer->count > 0) {
      chat_submit();
      chat_input_open();
    }
    // A rejected character is dropped without touching the link tracking, so an opener that did
    // not fit leaves later slashes outside a link.
    if (!feed(c)) continue;
    if (c >= TEXT_LINK_FIRST && c <= TEXT_LINK_LAST)
      in_link = 1;
    else if (c == TEXT_LINK_CLOSE)
      in_link = 0;
  }
  chat_submit();
}
