#pragma once
// Per-frame input state: what game code asks about keys, mouse buttons, axes and typed text.
//
// Key, button, axis and text events from the event bus wait in queues until input_update,
// which applies them once per frame. Every state change stays visible for one whole frame:
// a change for a key that already changed in the current frame waits for the next one, so a
// press and release within one frame's messages read as pressed, held, released on three
// frames. Key and button states: 0 up, 2 pressed, 1 held, 3 released, each stamped with the
// input frame of its last change. Axes: 0 wheel (one notch of +1 or -1 per frame; notches
// waiting for later frames are capped at 32), 1 and 2 motion (summed within a frame). At most
// 512 key and 512 button events wait; beyond that new ones are dropped.
// Before input_start every query answers 0 and input_update does nothing.
#include <cstdint>

enum : int {
  INPUT_KEY_COUNT = 121,
  INPUT_BUTTON_COUNT = 3,
  INPUT_AXIS_COUNT = 3,
  INPUT_WHEEL_WAITING_MAX = 32,
  INPUT_QUEUE_MAX = 512
};

void input_start(void);
void input_stop(void);
// The per-frame step: frame number, keys, buttons, axes, Ctrl+V paste, text.
void input_update(void);
void input_on_event(uint32_t event, const void* data);
// Every key, button and axis state to 0 (stamps kept), repeat stamps to 0, queues emptied.
void input_reset(void);

// What Ctrl+V calls (null: the clipboard paste, whose text arrives as text events).
void input_set_paste(void (*paste)(void));

uint32_t input_frame_number(void);
// Codes outside 0..120 give 0.
int key_down(uint32_t code);
int key_pressed(uint32_t code);
int key_released(uint32_t code);
int key_pressed_or_repeated(uint32_t code);
// Raw state 0..3 (for tests and checks).
int key_state(uint32_t code);
// Buttons 0 left, 1 right, 2 middle; others give 0.
int button_down(uint32_t button);
int button_pressed(uint32_t button);
int button_released(uint32_t button);
int button_state(uint32_t button);
// A module that consumed a click clears it so that others do not see it (stamp kept).
void button_clear(uint32_t button);
// The axis value when it changed in this frame, else 0.
float axis_value(uint32_t axis);
// Next code point typed in the previous frame, 0 when none is left. Bytes that do not
// decode are skipped.
uint32_t text_next_char(void);
// The next thing typed in the previous frame, in the order it came: a code point
// (INPUT_TYPED_CHAR), or a key's press or auto-repeat (INPUT_TYPED_PRESS, INPUT_TYPED_REPEAT,
// *value the key code). INPUT_TYPED_NONE when none is left. It shares its place with
// text_next_char, which passes the keys by. Text fields edit from this stream rather than
// from the key states, which hold back a key's second change within a frame while its
// characters go on: a space or Backspace would land out of place among fast typing.
enum : int32_t { INPUT_TYPED_NONE = 0, INPUT_TYPED_CHAR = 1, INPUT_TYPED_PRESS = 2, INPUT_TYPED_REPEAT = 3 };
int32_t text_next_typed(uint32_t* value);
// Whether a press of `key` lies ahead in the stream (nothing is read).
int32_t text_typed_press_ahead(uint32_t key);
// Reads through the first press of `key` ahead, dropping what was typed before it; when no
// press of it lies ahead nothing is read. 1 when it passed one.
int32_t text_typed_skip_press(uint32_t key);
// Which of `keys` is pressed first in what lies ahead in the stream: its code, 0 when none of
// them is (nothing is read). Tells whether a Tab came before or after an Enter in one frame.
uint32_t text_typed_first_press(const uint32_t* keys, uint32_t count);
// Bytes reserved by the payload arena (for tests and checks).
uint64_t input_arena_reserved(void);

// Whether a text field has the keyboard focus: answered by a query the interface installs
// (null: no field ever has it).
typedef int (*InputTextFocusQuery)(void);
void input_set_text_focus_query(InputTextFocusQuery query);
int input_text_focused(void);
