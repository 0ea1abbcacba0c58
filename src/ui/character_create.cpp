// Character creation (front-end state 3): a name of ASCII letters, a class, a sex, and 30
// points spread over four attributes; create sends them to the world server, whose answer
// brings the selection back or shows why it refused. The preview wears the chosen class's look.
#include <cstdio>
#include <cstring>

#include "assets/locale.h"
#include "game/character_preview.h"
#include "input/input.h"
#include "net/msgbuf.h"
#include "net/net.h"
#include "net/payloads.h"
#include "platform/keymap.h"
#include "ui/character_classes.h"
#include "ui/screen_common.h"
#include "ui/screen_internal.h"
#include "ui/screens.h"
#include "ui/ui_skin.h"
#include "ui/ui_style.h"
#include "ui/ui_text_field.h"

namespace {

// Widget ids; ID_PLUS + i and ID_MINUS + i for attributes 0..3 stay clear of each other and of the
// other ids.
enum : uint32_t {
  ID_WINDOW = 0x43100001u,
  ID_NAME = 0x43100010u,
  ID_CLASS_LEFT = 0x43100011u,
  ID_CLASS_RIGHT = 0x43100012u,
  ID_MALE = 0x43100013u,
  ID_FEMALE = 0x43100014u,
  ID_CREATE = 0x43100015u,
  ID_OK = 0x43100016u,
  ID_PLUS = 0x43100020u,   // + attribute index
  ID_MINUS = 0x43100030u,  // + attribute index
};
enum : uint32_t {
  // The message shown once a request is sent; it has no button, so creation_frame handles no input
  // until creation_show replaces it.
  KEY_CREATING = 0x784E9F3Au,
};
// Texts of the creation screen's own labels, by name in the locale.
const char* const kAttributeKeys[CLASS_ATTRIBUTES] = {"creation.attribute.1", "creation.attribute.2",
                                                      "creation.attribute.3", "creation.attribute.4"};

// Clicks are only recorded by the callbacks during declare, then acted on and cleared by the next
// creation_frame.
struct Creation {
  ScreenField name;
  int32_t klass, sex;
  int32_t added[CLASS_ATTRIBUTES];
  int32_t pool;
  ScreenMessage message;
  int32_t create_clicked, ok_clicked;
  int32_t step_clicked;  // a stepper or attribute button id clicked this frame, 0 none
};
Creation g_create;

// Every other clicked id is kept as a step id; step ignores ids that match no stepper or attribute
// button.
void cb_state(uint32_t id, uint32_t state) {
  if (!(state & UI_STATE_CLICKED)) return;
  if (id == ID_CREATE)
    g_create.create_clicked = 1;
  else if (id == ID_OK)
    g_create.ok_clicked = 1;
  else
    g_create.step_clicked = (int32_t)id;
}
// The two toggles act as one choice: a proposed on sets sex, a proposed off changes nothing, and
// each toggle answers whether it is the current one.
int cb_toggle(uint32_t id, int proposed) {
  if (proposed && id == ID_MALE) g_create.sex = 1;
  if (proposed && id == ID_FEMALE) g_create.sex = 0;
  return id == ID_MALE ? g_create.sex == 1 : g_create.sex == 0;
}
// Only ASCII letters are accepted, and only while the given length is at most CLASS_NAME_MAX.
int cb_accept(uint32_t, uint32_t c, uint32_t length) {
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && length <= CLASS_NAME_MAX;
}
uint32_t cb_caret_get(uint32_t) { return g_create.name.caret; }
void cb_caret_set(uint32_t, uint32_t index) { g_create.name.caret = index; }
uint32_t cb_start_get(uint32_t) { return g_create.name.start; }
void cb_start_set(uint32_t, uint32_t index) { g_create.name.start = index; }
// The name field loses focus while any message box shows.
int cb_focused(uint32_t id) { return id == ID_NAME && !g_create.message.text_key; }

const UiCallbacks kCallbacks = {cb_state,     nullptr,    cb_toggle,    nullptr, nullptr,      nullptr,
                                nullptr,      nullptr,    cb_accept,    nullptr, nullptr,      cb_start_get,
                                cb_caret_get, cb_focused, cb_caret_set, nullptr, cb_start_set, nullptr,
                                nullptr,      nullptr,    nullptr};

// The class is clamped to 0..4, and points move one at a time so pool + added always stays 30; for
// example, plus on attribute 0 from a full pool gives added 1 and pool 29. Changing class keeps
// the added points.
void step(int32_t id) {
  if (id == (int32_t)ID_CLASS_LEFT && g_create.klass > 0) g_create.klass--;
  if (id == (int32_t)ID_CLASS_RIGHT && g_create.klass < CLASS_COUNT - 1) g_create.klass++;
  for (int32_t i = 0; i < CLASS_ATTRIBUTES; i++) {
    if (id == (int32_t)ID_PLUS + i && g_create.pool > 0 && g_create.added[i] < CLASS_ADDED_MAX) {
      g_create.added[i]++;
      g_create.pool--;
    }
    if (id == (int32_t)ID_MINUS + i && g_create.pool < CLASS_POOL && g_create.added[i] > 0) {
      g_create.added[i]--;
      g_create.pool++;
    }
  }
  screens_play(SCREEN_SOUND_DISMISS);
}

// A name of at least the shortest length and every point spent.
bool ready(void) { return g_create.name.buffer.count >= CLASS_NAME_MIN && g_create.pool == 0; }

// Each attribute goes out as its class base and its added points; a mage's fourth attribute, for
// example, can reach 50 + 25 = 75 and still fits a byte.
void create(void) {
  if (!ready()) return;
  char name[CLASS_NAME_MAX + 1];
  // Room for 15 one-byte letters and a terminator, since the field accepts only ASCII letters.
  screen_field_utf8(&g_create.name, name, sizeof name);
  uint8_t pairs[CLASS_ATTRIBUTES * 2];
  for (int32_t i = 0; i < CLASS_ATTRIBUTES; i++) {
    pairs[2 * i] = CLASS_BASE[g_create.klass][i];
    pairs[2 * i + 1] = (uint8_t)g_create.added[i];
  }
  OutCreateCharacter c;
  out_create_character_fill(&c, name, pairs, (uint8_t)g_create.sex, (uint8_t)g_create.klass);
  OutPayload payload = {&kOutCreateCharacter, &c};
  PayloadWriter w = payload_writer(&payload);
  net_world_send_with(OUT_WORLD_CREATE_CHARACTER, &w);
  // The button-less message blocks more input until the server's answer arrives through
  // creation_show.
  g_create.message = ScreenMessage{KEY_CREATING, 0};
  screens_play(SCREEN_SOUND_CLICK);
}

void declare(void) {
  ui_style_push(UI_SKIN_PANEL);
  ui_window_begin(ID_WINDOW, 0, -20, 0, 260, 330, 2, 5, nullptr);
  ui_style_pop();
  ui_style_push(UI_SKIN_FIELD);
  ui_text_field(ID_NAME, &g_create.name.buffer, 20, -24, 220, 15, 1, 0, &kCallbacks);
  ui_style_pop();
  screen_button(ID_CLASS_LEFT, 0, 20, -56, 26, 22, 0, &kCallbacks);
  screen_label("<", 20, -56, 26, 22, 0, 1);
  screen_label(screen_text(CLASS_LABEL[g_create.klass]), 50, -56, 160, 22, 0, 1);
  screen_button(ID_CLASS_RIGHT, 0, 214, -56, 26, 22, 0, &kCallbacks);
  screen_label(">", 214, -56, 26, 22, 0, 1);
  ui_style_push(UI_SKIN_TOGGLE);
  ui_toggle(ID_MALE, g_create.sex == 1, 40, -92, 16, 16, 1, 0, &kCallbacks);
  ui_toggle(ID_FEMALE, g_create.sex == 0, 140, -92, 16, 16, 1, 0, &kCallbacks);
  ui_style_pop();
  screen_label(screen_text(name_hash("creation.male")), 60, -92, 70, 16, 0, 0);
  screen_label(screen_text(name_hash("creation.female")), 160, -92, 70, 16, 0, 0);
  for (int32_t i = 0; i < CLASS_ATTRIBUTES; i++) {
    const int32_t y = -124 - 30 * i;
    char value[16];
    // Shows base plus added; a warrior's first attribute with 5 added reads 45.
    snprintf(value, sizeof value, "%d", CLASS_BASE[g_create.klass][i] + g_create.added[i]);
    screen_label(screen_text(name_hash(kAttributeKeys[i])), 20, y, 100, 22, 0, 0);
    screen_button(ID_MINUS + (uint32_t)i, 0, 130, y, 26, 22, 0, &kCallbacks);
    screen_label("-", 130, y, 26, 22, 0, 1);
    screen_label(value, 160, y, 40, 22, 0, 1);
    screen_button(ID_PLUS + (uint32_t)i, 0, 204, y, 26, 22, 0, &kCallbacks);
    screen_label("+", 204, y, 26, 22, 0, 1);
  }
  char pool[64];
  snprintf(pool, sizeof pool, "%s %d", screen_text(name_hash("creation.points")), g_create.pool);
  screen_label(pool, 20, -250, 220, 20, 0, 0);
  // Until ready, the Create button gets no callbacks, so clicks on it are never recorded.
  screen_button(ID_CREATE, name_hash("creation.create"), 0, 16, 140, 26, 7, ready() ? &kCallbacks : nullptr);
  ui_window_end();
  // Declared after the window so the message box lies over it.
  screen_message_declare(&g_create.message, ID_OK, &kCallbacks);
}

}  // namespace

// A nonzero button key makes the box an error that OK, Enter or Escape dismisses; without one the
// box only shows.
void creation_show(uint32_t text_key, uint32_t button_key) {
  g_create.message = ScreenMessage{text_key, button_key};
}

// A fresh screen: class 0, sex 1 (male), nothing added and all 30 points in the pool.
void creation_enter(void) {
  screen_field_reset(&g_create.name, CLASS_NAME_MAX);
  g_create.klass = 0;
  g_create.sex = 1;
  for (int32_t& a : g_create.added) a = 0;
  g_create.pool = CLASS_POOL;
  g_create.message = ScreenMessage{0, 0};
  g_create.create_clicked = g_create.ok_clicked = g_create.step_clicked = 0;
}

void creation_frame(void) {
  // While a box without a button shows, neither branch runs and all input is ignored.
  const int box = g_create.message.text_key != 0, error = g_create.message.button_key != 0;
  const int enter = screen_enter_pressed();
  // Typing may share the frame with Enter: the name holds what came before it; what came
  // before it while a box showed belonged to no field.
  const uint32_t enter_key = key_pressed(KEY_ENTER) ? (uint32_t)KEY_ENTER : (uint32_t)SCREEN_KEY_KEYPAD_ENTER;
  if (error) {
    if (g_create.ok_clicked || enter || key_pressed(KEY_ESCAPE)) {
      if (enter) text_typed_skip_press(enter_key);
      screens_play(SCREEN_SOUND_DISMISS);
      g_create.message = ScreenMessage{0, 0};
    }
  } else if (!box) {
    if (g_create.step_clicked) step(g_create.step_clicked);
    // Letters typed before Enter in the same frame go into the name before create reads it.
    if (enter)
      ui_text_field_edit_before(ID_NAME, &g_create.name.buffer, ui_style_find(UI_SKIN_FIELD), &kCallbacks,
                                enter_key);
    if (g_create.create_clicked || enter) create();
  }
  // Clicks are cleared every frame, so clicks made while a box showed are dropped.
  g_create.create_clicked = g_create.ok_clicked = g_create.step_clicked = 0;
  character_preview_show(CLASS_APPEARANCE[g_create.klass], (uint32_t)g_create.klass);
  // Declared after the input is handled so the widgets show this frame's values; their callbacks
  // fire here and are read next frame.
  declare();
}

void creation_shutdown(void) { g_create = Creation{}; }

void creation_view(CharacterView* out) {
  out->klass = g_create.klass;
  out->sex = g_create.sex;
  out->pool = g_create.pool;
  for (int32_t i = 0; i < CLASS_ATTRIBUTES; i++) out->added[i] = g_create.added[i];
  out->name_count = g_create.name.buffer.count;
  // Status and button keys are written only in the creation state; otherwise those fields of out
  // are left as they were.
  if (frontend_state() == FRONTEND_CREATION) {
    out->status_key = g_create.message.text_key;
    out->button_key = g_create.message.button_key;
  }
}
