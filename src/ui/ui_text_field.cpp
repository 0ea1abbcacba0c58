// Text fields: editing the screen's buffer from the frame's keys and typed characters, and
// choosing the part of the text that is shown.
#include <cstring>

#include "input/input.h"
#include "platform/keymap.h"
#include "ui/text_layout.h"
#include "ui/ui_context.h"
#include "ui/ui_frame.h"
#include "ui/ui_text_field.h"

namespace {

// Pins an index to the buffer's end, so a caret or scroll start returned by a callback never
// points past the text.
uint32_t clamp_index(uint32_t v, uint32_t count) { return v > count ? count : v; }

// Moves the tail [to, count) down over [from, to); callers keep from <= to <= count.
void remove_range(UiTextBuffer* b, uint32_t from, uint32_t to) {
  memmove(b->text + from, b->text + to, (b->count - to) * sizeof(uint32_t));
  b->count -= to - from;
}

// Removes the code point before the caret; after a closing marker, the link back to its
// opening marker, or only the marker when no link opens before it.
void delete_before(UiTextBuffer* b, uint32_t* caret) {
  if (*caret == 0) return;
  uint32_t end = *caret, from = end - 1;
  // After a closing marker, scans back for an opening marker (nonzero text_link_id). If another
  // closing marker comes first, this marker has no opener of its own and goes alone. For example,
  // with a, open, b, c, close and caret 5, indices 1 to 4 are removed, leaving a with caret 1.
  if (b->text[from] == TEXT_LINK_CLOSE) {
    for (uint32_t i = from; i-- > 0;) {
      if (b->text[i] == TEXT_LINK_CLOSE) break;
      if (text_link_id(b->text[i])) {
        from = i;
        break;
      }
    }
  }
  remove_range(b, from, end);
  *caret = from;
}

void insert(UiTextBuffer* b, uint32_t* caret, uint32_t c, uint32_t id, const UiCallbacks* cb) {
  // A full buffer drops the code point without notice; accept_char sees the count the buffer would
  // reach.
  if (b->count >= b->capacity) return;
  if (cb->accept_char && !cb->accept_char(id, c, b->count + 1)) return;
  // Opens a one-slot gap at the caret; the capacity check above keeps text[count] in bounds.
  memmove(b->text + *caret + 1, b->text + *caret, (b->count - *caret) * sizeof(uint32_t));
  b->text[*caret] = c;
  b->count++;
  (*caret)++;
}

// One caret step; the screen may move it on (past a link), so it is read back.
void step(uint32_t* caret, uint32_t to, uint32_t id, const UiCallbacks* cb) {
  *caret = to;
  // Without caret_set the screen never learns of the step, so nothing is read back.
  if (!cb->caret_set) return;
  cb->caret_set(id, *caret);
  if (cb->caret_get) *caret = cb->caret_get(id);
}

// Keys and characters in the order they were typed, whatever the frames did with them: a
// space typed between two letters stays between them. Stops after a press of `stop` (0: none).
void edit(UiTextBuffer* b, uint32_t* caret, const Font* font, uint32_t id, const UiCallbacks* cb,
          uint32_t stop) {
  uint32_t v;
  for (int32_t kind; (kind = text_next_typed(&v)) != INPUT_TYPED_NONE;) {
    // A press of the stop key ends editing without acting on it.
    if (kind == INPUT_TYPED_PRESS && stop && v == stop) return;
    *caret = clamp_index(*caret, b->count);
    if (kind == INPUT_TYPED_CHAR) {
      if (v < 32 || v == 127 || v == ' ') continue;  // controls; the space comes with its key
      // Only characters the font has a glyph for are inserted; with no font, nothing is typed.
      if (font && font_glyph(font, v)) insert(b, caret, v, id, cb);
      continue;
    }
    // Home and End act only on a press, while arrows, deletion and space act on any key kind that
    // is not a character.
    const int pressed = kind == INPUT_TYPED_PRESS;
    switch (v) {
      case KEY_LEFT:
        if (*caret > 0) step(caret, *caret - 1, id, cb);
        break;
      case KEY_RIGHT:
        if (*caret < b->count) step(caret, *caret + 1, id, cb);
        break;
      case KEY_HOME:
        if (pressed) *caret = 0;
        break;
      case KEY_END:
        if (pressed) *caret = b->count;
        break;
      case KEY_BACKSPACE:
      case KEY_DELETE:
        // Both keys remove the code point before the caret.
        delete_before(b, caret);
        break;
      case KEY_SPACE:
        insert(b, caret, ' ', id, cb);
        break;
      default:
        break;
    }
  }
}

int32_t run_width(const Font* font, const uint32_t* run, uint32_t from, uint32_t to) {
  int32_t w = 0;
  for (uint32_t i = from; i < to; i++) w += text_advance(font, run[i]);
  return w;
}

}  // namespace

void ui_text_field(uint32_t id, UiTextBuffer* buffer, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t order, int32_t anchor, const UiCallbacks* callbacks) {
  // The field's background: text entries draw only their glyphs.
  ui_declare_widget(UI_KIND_BOX, 0, x, y, width, height, order, anchor, nullptr);
  UiWidget* w = ui_declare_widget(UI_KIND_TEXT_FIELD, id, x, y, width, height, order, anchor, callbacks);
  // Both widgets are declared before these checks, so a field with missing inputs still takes its
  // place and only editing and text are skipped.
  if (!w || !buffer || !buffer->text || !callbacks) return;
  if (buffer->count > buffer->capacity) buffer->count = buffer->capacity;
  const UiStyle* s = w->style;
  const Font* font = ui_style_font(s);
  uint32_t caret =
      clamp_index(callbacks->caret_get ? callbacks->caret_get(id) : buffer->count, buffer->count);
  uint32_t start =
      clamp_index(callbacks->scroll_start_get ? callbacks->scroll_start_get(id) : 0, buffer->count);
  // Editing happens only with focus; focus_declared records that a focused field was declared this
  // frame.
  int focused = callbacks->focused && callbacks->focused(id);
  if (focused) {
    g_ui.focus_declared = 1;
    edit(buffer, &caret, font, id, callbacks, 0);
  }
  // edited runs every frame, focused or not, and may change the buffer, so the count, caret and
  // start are trimmed again.
  if (callbacks->edited) callbacks->edited(id, buffer->text, buffer->count);
  if (buffer->count > buffer->capacity) buffer->count = buffer->capacity;
  uint32_t count = buffer->count;
  caret = clamp_index(caret, count);
  start = clamp_index(start, count);
  // shown holds the code points to display, as glyph maps them, in ui_frame_alloc memory that
  // w->text then points into.
  uint32_t* shown = count ? (uint32_t*)ui_frame_alloc(count * sizeof(uint32_t)) : nullptr;
  for (uint32_t i = 0; i < count; i++)
    shown[i] = callbacks->glyph ? callbacks->glyph(id, buffer->text[i]) : buffer->text[i];
  uint32_t end = count;
  if (font) {
    // Keeps the caret visible. Start moves back to the caret when the caret is left of it, and
    // forward when the text from start to caret is wider than the field. With advances of 8, width
    // 100, start 0 and caret 15, the width is 120, so text_scroll_left picks a new start.
    if (caret < start) start = caret;
    if (run_width(font, shown, start, caret) > width)
      start = text_scroll_left(font, shown, count, caret, width);
    // end is where the text from start stops fitting in the width.
    end = text_scroll_right(font, shown, count, start, width);
    if (focused && s->caret_width > 0 && s->caret_height > 0) {
      int32_t cx = w->x + run_width(font, shown, start, caret);
      // The caret box is declared at position 0,0 one order above the field and then moved. Its x
      // is the width of the text before the caret, and its y is centred: height 20 with caret
      // height 12 puts it 4 down.
      UiWidget* box =
          ui_declare_widget(UI_KIND_BOX, 0, 0, 0, s->caret_width, s->caret_height, order + 1, 1, nullptr);
      UiStyle* caret_style = (UiStyle*)ui_frame_alloc(sizeof(UiStyle));
      if (box && caret_style) {
        *caret_style = UiStyle{};
        caret_style->fill_colour = s->text_colour;
        box->style = caret_style;
        box->image = 0;
        box->x = cx;
        box->y = w->y + (height - s->caret_height) / 2;
      }
    }
  }
  // Caret and scroll start are written back every frame so the screen holds them until the next
  // one.
  if (callbacks->caret_set) callbacks->caret_set(id, caret);
  if (callbacks->scroll_start_set) callbacks->scroll_start_set(id, start);
  // With no font the field shows no text.
  w->text = font ? shown + start : nullptr;
  w->text_count = font ? end - start : 0;
}

// Returns 0 and changes nothing unless text_typed_press_ahead(key) holds. Otherwise it applies the
// typed input up to that press of key, with no focus check, and returns 1.
int32_t ui_text_field_edit_before(uint32_t id, UiTextBuffer* buffer, const UiStyle* style,
                                  const UiCallbacks* callbacks, uint32_t key) {
  if (!buffer || !buffer->text || !callbacks || !key || !text_typed_press_ahead(key)) return 0;
  if (buffer->count > buffer->capacity) buffer->count = buffer->capacity;
  uint32_t caret =
      clamp_index(callbacks->caret_get ? callbacks->caret_get(id) : buffer->count, buffer->count);
  edit(buffer, &caret, ui_style_font(style), id, callbacks, key);
  if (callbacks->caret_set) callbacks->caret_set(id, clamp_index(caret, buffer->count));
  if (callbacks->edited) callbacks->edited(id, buffer->text, buffer->count);
  return 1;
}
