/*
 * Maps key presses onto numbered bindings each frame and keeps the binding table in the settings
 * as text. One global state holds the table, each binding's runtime state and driving key, and a
 * per-key owned flag that stops a key from triggering a second binding while it drives one.
 * keybind_frame reads key_pressed and key_down, first advancing running bindings and then handing
 * each newly pressed key to the best idle binding. keybind_init builds the typing-safe set,
 * keybind_start subscribes to deactivation, which resets all runtime state, and keybind_shutdown
 * undoes both and restores defaults.
 */
#include "input/keybind.h"

#include <cstdio>
#include <cstring>

#include "assets/locale.h"
#include "base/event_bus.h"
#include "base/intmap.h"
#include "input/input.h"
#include "platform/keymap.h"
#include "settings/settings.h"

// Runtime of one binding: a KEYBIND_* state and the key code that triggered it.
struct BindingRuntime {
  uint8_t state;
  uint8_t key;
};

struct KeybindState {
  KeyBinding table[KEYBIND_COUNT];
  BindingRuntime runtime[KEYBIND_COUNT];
  // Nonzero while that key drives a binding; set on trigger, cleared when the binding goes from
  // ended to idle or on reset.
  uint8_t owned[INPUT_KEY_COUNT];
  // When false, keybind_frame still advances running bindings but triggers no new ones.
  bool enabled;
  bool started;
  // Set of typing-safe codes, null until keybind_init; while null, keybind_typing_safe scans
  // TYPING_SAFE instead.
  IntMap* typing_safe;
};

static KeyBinding default_row(int i) {
  const KeyBindingDef* d = keybind_def(i);
  return KeyBinding{i, d->primary_key, d->primary_mods, d->secondary_key, d->secondary_mods};
}

// Defaults in every row, every state idle and no key owned, since value-initialisation zeroes them
// and KEYBIND_IDLE is 0; used for the static start and again by keybind_shutdown.
static KeybindState make_initial(void) {
  KeybindState s{};
  for (int i = 0; i < KEYBIND_COUNT; i++) s.table[i] = default_row(i);
  s.enabled = true;
  return s;
}

static KeybindState g_kb = make_initial();

// Keys that still reach bindings while a text field takes typing: Enter, Escape, the
// modifiers and locks, function keys and the like, which typing never produces.
static constexpr uint8_t TYPING_SAFE[] = {
    KEY_ENTER,
    9,
    KEY_ESCAPE,
    79,
    80,
    81,
    82,
    83,
    84,
    85,
    86,
    87,
    88,
    89,
    90,
    91,
    92,
    93,
    94,
    95,
    96,
    97,
    98,
    99,
    100,
    101,
    102,
    KEY_NUM_LOCK,
    KEY_CAPS_LOCK,
    104,
    KEY_SHIFT,
    KEY_CTRL,
    KEY_ALT,
    119,
    118,
    62,
    25,
    21,
    116,
    8,
};
// Fixes the list at forty one-byte codes, so adding or dropping an entry fails to compile.
static_assert(sizeof TYPING_SAFE == 40, "forty typing-safe keys");

static void keybind_on_event(uint32_t event, const void*) {
  // A deactivation event drops every running binding straight to idle and frees every key, with no
  // ended frame.
  if (event == EVENT_DEACTIVATE) keybind_reset();
}

void keybind_init(void) {
  // Runs once; later calls keep the existing set.
  if (g_kb.typing_safe) return;
  // Entries carry null values; only membership is ever read.
  g_kb.typing_safe = intmap_create(64);
  for (uint8_t code : TYPING_SAFE) intmap_insert(g_kb.typing_safe, code, nullptr);
}

void keybind_start(void) {
  if (g_kb.started) return;
  g_kb.started = true;
  event_subscribe(keybind_on_event);
}

void keybind_shutdown(void) {
  // Unsubscribes only if start ran; make_initial then clears started and typing_safe, so init and
  // start can run again.
  if (g_kb.started) event_unsubscribe(keybind_on_event);
  intmap_destroy(g_kb.typing_safe, nullptr);
  g_kb = make_initial();
}

int keybind_typing_safe(uint32_t code) {
  if (g_kb.typing_safe) return intmap_contains(g_kb.typing_safe, code);
  // Before init or after shutdown, a linear scan of the same list gives the same answer.
  for (uint8_t safe : TYPING_SAFE)
    if (safe == code) return 1;
  return 0;
}

// Takes int64 so parsed values far outside int32 clamp instead of wrapping.
static int32_t clamp(int64_t v, int32_t low, int32_t high) {
  return v < low ? low : v > high ? high : (int32_t)v;
}

// A decimal integer at the start of [p, end) (optional sign), saturating; 0 without digits.
static int64_t parse_decimal(const char* p, const char* end) {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++)
    if (v < 1000000000000LL) v = v * 10 + (*p - '0');
  return negative ? -v : v;
}

// Four comma-separated numbers into the row; 0 (row untouched) for any other field count.
static int parse_binding_text(const char* text, KeyBinding* row) {
  int64_t fields[4];
  int n = 0;
  const char* start = text;
  // Walks to the terminating zero; each comma or the end closes a field, so "5,0,,1" gives 5, 0,
  // 0, 1.
  for (const char* p = text;; p++) {
    if (*p != ',' && *p != 0) continue;
    // A fifth field fails at once, so fields is never written past its four slots.
    if (n == 4) return 0;
    fields[n++] = parse_decimal(start, p);
    if (*p == 0) break;
    start = p + 1;
  }
  // Too few fields also fail before the row is written, e.g. "1,2,3".
  if (n != 4) return 0;
  // Example: in "-4,9,5,2" the key -4 becomes 0 and the mods 9 become 7.
  row->primary_key = clamp(fields[0], 0, INPUT_KEY_COUNT - 1);
  row->primary_mods = clamp(fields[1], 0, KEYBIND_MOD_MAX);
  row->secondary_key = clamp(fields[2], 0, INPUT_KEY_COUNT - 1);
  row->secondary_mods = clamp(fields[3], 0, KEYBIND_MOD_MAX);
  return 1;
}

void keybind_load(void) {
  for (int i = 0; i < KEYBIND_COUNT; i++) {
    // Resetting the row first means missing or malformed text leaves the default, since a failed
    // parse writes nothing.
    g_kb.table[i] = default_row(i);
    const char* text = binding_text(keybind_def(i)->name);
    if (text) parse_binding_text(text, &g_kb.table[i]);
  }
}

void keybind_save(void) {
  for (int i = 0; i < KEYBIND_COUNT; i++) {
    const KeyBinding& b = g_kb.table[i];
    char text[KEYBIND_TEXT_MAX + 1];
    // Writes the same four-number form parse_binding_text reads; snprintf cuts it at
    // KEYBIND_TEXT_MAX characters.
    snprintf(text, sizeof text, "%d,%d,%d,%d", (int)b.primary_key, (int)b.primary_mods, (int)b.secondary_key,
             (int)b.secondary_mods);
    set_binding_text(keybind_def(i)->name, text);
  }
}

void keybind_get_table(KeyBinding out[KEYBIND_COUNT]) { memcpy(out, g_kb.table, sizeof g_kb.table); }

void keybind_set_table(const KeyBinding table[KEYBIND_COUNT]) {
  // Rows come from the options screens; keep them inside the ranges a load would give.
  for (int i = 0; i < KEYBIND_COUNT; i++) {
    KeyBinding b = table[i];
    // The stored index is always i, whatever index the caller's row carries.
    g_kb.table[i] = KeyBinding{
        i, clamp(b.primary_key, 0, INPUT_KEY_COUNT - 1), clamp(b.primary_mods, 0, KEYBIND_MOD_MAX),
        clamp(b.secondary_key, 0, INPUT_KEY_COUNT - 1), clamp(b.secondary_mods, 0, KEYBIND_MOD_MAX)};
  }
}

void keybind_set_enabled(int flag) { g_kb.enabled = flag != 0; }

// Counts only the three modifier bits; table modifiers are clamped to 0..7, so no higher bits
// reach it.
static int popcount3(int32_t mods) { return (mods & 1) + ((mods >> 1) & 1) + ((mods >> 2) & 1); }

static int combination_score(int32_t key, int32_t mods, uint32_t pressed, int32_t held_mods) {
  // Example: a W+Ctrl combination (mods 2) with Ctrl and Shift held (6) gives 2 & ~6 = 0 and
  // scores 1 + 1 = 2, beating plain W at 1; with only Shift held (4), 2 & ~4 = 2 and it scores 0.
  if (key != (int32_t)pressed || (mods & ~held_mods) != 0) return 0;
  return 1 + popcount3(mods);
}

static void advance_states(void) {
  for (BindingRuntime& r : g_kb.runtime) {
    // Ended lasts one frame: the next call makes the binding idle and frees its key for new
    // presses.
    if (r.state == KEYBIND_ENDED) {
      r.state = KEYBIND_IDLE;
      g_kb.owned[r.key] = 0;
    } else if (r.state == KEYBIND_TRIGGERED || r.state == KEYBIND_ACTIVE) {
      // A key that is no longer down (released, or cleared by an input reset) ends its
      // binding; a triggered binding left waiting would repeat its action every frame.
      r.state = key_down(r.key) ? KEYBIND_ACTIVE : KEYBIND_ENDED;
    }
  }
}

void keybind_frame(void) {
  // Runs before the enabled check, so bindings still finish and free their keys while disabled.
  advance_states();
  if (!g_kb.enabled) return;
  int focused = input_text_focused();
  int32_t held_mods = 0;
  if (key_down(KEY_ALT)) held_mods |= KEYBIND_MOD_ALT;
  if (key_down(KEY_CTRL)) held_mods |= KEYBIND_MOD_CTRL;
  if (key_down(KEY_SHIFT)) held_mods |= KEYBIND_MOD_SHIFT;
  // Code 0 is "none": scoring it would match every unbound combination.
  for (uint32_t code = 1; code < INPUT_KEY_COUNT; code++) {
    // A key already driving a binding, or not in its press frame, triggers nothing.
    if (g_kb.owned[code] || !key_pressed(code)) continue;
    if (focused && !keybind_typing_safe(code)) continue;
    int best = -1, best_score = 0;
    for (int i = 0; i < KEYBIND_COUNT; i++) {
      // Only idle bindings compete, so one taken by a lower code earlier in this same loop is
      // skipped.
      if (g_kb.runtime[i].state != KEYBIND_IDLE) continue;
      const KeyBinding& b = g_kb.table[i];
      int a = combination_score(b.primary_key, b.primary_mods, code, held_mods);
      int c = combination_score(b.secondary_key, b.secondary_mods, code, held_mods);
      int score = a > c ? a : c;
      // best_score starts at 0, so best stays -1 when no combination scores.
      if (score > best_score) {
        best_score = score;
        best = i;
      }
    }
    if (best < 0) continue;
    g_kb.owned[code] = 1;
    // Ownership and the triggered state are set together; advance_states moves the binding on in
    // later frames.
    g_kb.runtime[best] = BindingRuntime{KEYBIND_TRIGGERED, (uint8_t)code};
  }
}

int binding_state(int i) { return i >= 0 && i < KEYBIND_COUNT ? g_kb.runtime[i].state : 0; }
int binding_active(int i) {
  int s = binding_state(i);
  return s == KEYBIND_TRIGGERED || s == KEYBIND_ACTIVE;
}
int binding_triggered(int i) { return binding_state(i) == KEYBIND_TRIGGERED; }
int binding_ended(int i) { return binding_state(i) == KEYBIND_ENDED; }

// The state check also rejects a bad index before runtime is read.
int binding_key(int i) { return binding_state(i) != KEYBIND_IDLE ? g_kb.runtime[i].key : 0; }

int binding_primary(int i, int32_t* key, int32_t* mods) {
  // On a bad index, key and mods are left unwritten.
  if (i < 0 || i >= KEYBIND_COUNT) return 0;
  *key = g_kb.table[i].primary_key;
  *mods = g_kb.table[i].primary_mods;
  return *key != 0;
}

void binding_label_text(int32_t key, int32_t mods, char* out, int size) {
  if (!out || size <= 0) return;
  // out is emptied first, so every early return leaves an empty string.
  out[0] = 0;
  char name[16];
  snprintf(name, sizeof name, "KEY_%d", (int)key);
  // Key name first, then Alt, Ctrl, Shift in that fixed order; unused slots are empty strings, so
  // the joins below need no checks.
  const char* parts[4] = {locale_string(name_hash(name)), "", "", ""};
  if (mods & KEYBIND_MOD_ALT) parts[1] = locale_string(name_hash("KEY_ALT"));
  if (mods & KEYBIND_MOD_CTRL) parts[2] = locale_string(name_hash("KEY_CTRL"));
  if (mods & KEYBIND_MOD_SHIFT) parts[3] = locale_string(name_hash("KEY_SHIFT"));
  size_t total = 0;
  for (const char* p : parts) total += strlen(p);
  // All or nothing: with size 10 a nine-character label fits with its terminator, while a
  // ten-character one leaves out empty.
  if (total + 1 > (size_t)size) return;
  char* w = out;
  for (const char* p : parts) {
    size_t n = strlen(p);
    memcpy(w, p, n);
    w += n;
  }
  *w = 0;
}

void keybind_reset(void) {
  // Zeroing sets every state to KEYBIND_IDLE and every driving key to 0.
  memset(g_kb.runtime, 0, sizeof g_kb.runtime);
  memset(g_kb.owned, 0, sizeof g_kb.owned);
}
