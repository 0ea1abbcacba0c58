/*
 * Drives the input module through the event bus one frame at a time and checks what its queries
 * report. Each test posts scripted events, lets event_dispatch deliver them, then calls
 * input_update, so every expectation is read after a whole frame. The fixture restarts the bus and
 * input for each test and installs a paste callback that only counts calls. Table tests restart
 * them again per case, so cases share no key states or waiting changes. The last test runs without
 * the fixture to check that calls before input_start change nothing.
 */
#include "input/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/event_bus.h"
#include "platform/keymap.h"

namespace {

// One frame's input: the events of one message drain, then the frame's update.
struct Ev {
  // Selects which payload post builds; any other event is posted with no payload.
  uint32_t event;
  // Key code, button number, axis number or text byte, depending on event.
  uint32_t a;
  float value;  // axis value; key/button action in `b`
  uint32_t b;
};
// Builders for one scripted event each; fields an event does not use are zero.
Ev key(uint32_t code, uint32_t action) { return {EVENT_KEY, code, 0, action}; }
Ev button(uint32_t b, uint32_t action) { return {EVENT_MOUSE_BUTTON, b, 0, action}; }
Ev axis(uint32_t a, float v) { return {EVENT_AXIS, a, v, 0}; }
Ev text(uint8_t byte) { return {EVENT_TEXT, byte, 0, 0}; }
Ev deactivate() { return {EVENT_DEACTIVATE, 0, 0, 0}; }

// Packs an Ev into the payload struct its event carries and posts it with that struct's size; text
// goes as a single byte.
void post(const Ev& e) {
  switch (e.event) {
    case EVENT_KEY: {
      EventKey k = {e.a, e.b};
      event_post_copy(EVENT_KEY, &k, sizeof k);
      break;
    }
    case EVENT_MOUSE_BUTTON: {
      EventButton k = {e.a, e.b};
      event_post_copy(EVENT_MOUSE_BUTTON, &k, sizeof k);
      break;
    }
    case EVENT_AXIS: {
      EventAxis k = {e.a, e.value};
      event_post_copy(EVENT_AXIS, &k, sizeof k);
      break;
    }
    case EVENT_TEXT: {
      uint8_t byte = (uint8_t)e.a;
      event_post_copy(EVENT_TEXT, &byte, 1);
      break;
    }
    default:
      // Deactivation and any other event without a payload.
      event_post_copy(e.event, nullptr, 0);
  }
}

// Counts paste callback calls; it is global because the callback installed in SetUp is a lambda
// with no captures.
int g_pastes;

struct InputTest : ::testing::Test {
  void SetUp() override {
    event_bus_start();
    input_start();
    g_pastes = 0;
    input_set_paste([] { g_pastes++; });
  }
  void TearDown() override {
    input_set_paste(nullptr);
    input_stop();
    event_bus_stop();
  }
  // Drains the events, then runs the frame's update.
  void frame(const std::vector<Ev>& events = {}) {
    for (const Ev& e : events) post(e);
    event_dispatch();
    input_update();
  }
};

// Letter key codes from the platform keymap; W is the key most tests inspect, V is the paste key.
const uint32_t W = key_letter('W');
const uint32_t V = key_letter('V');

// In the first case one drain holds press, hold and release, yet the states read 2, 1, 3 over
// three frames, because the test expects one change per frame with the rest waiting; a release
// with no hold before it is expected to be ignored, leaving 2.
TEST_F(InputTest, KeyStatesFollowFrameScripts) {
  // Each row: the events of each drain, and W's state after each frame.
  struct Case {
    const char* name;
    std::vector<std::vector<Ev>> drains;
    std::vector<int> states;
  } cases[] = {
      {"press and release in one drain take three frames",
       {{key(W, ACTION_PRESSED), key(W, ACTION_HELD), key(W, ACTION_RELEASED)}, {}, {}, {}},
       {2, 1, 3, 3}},
      {"held after a press frame, released in its own frame",
       {{key(W, ACTION_PRESSED), key(W, ACTION_HELD)}, {}, {}, {key(W, ACTION_RELEASED)}, {}},
       {2, 1, 1, 3, 3}},
      {"release without hold is dropped",
       {{key(W, ACTION_PRESSED)}, {key(W, ACTION_RELEASED)}, {}},
       {2, 2, 2}},
      {"deactivation clears a held key and no release follows",
       {{key(W, ACTION_PRESSED), key(W, ACTION_HELD)}, {}, {deactivate()}, {key(W, ACTION_RELEASED)}},
       {2, 1, 0, 0}},
      {"codes out of range are dropped", {{key(121, ACTION_PRESSED), key(0xFFFFFFFF, ACTION_PRESSED)}}, {0}},
  };
  for (const Case& c : cases) {
    // Restarts bus and input for each case so W's state and any waiting changes never carry over
    // from the previous case; the fixture's own TearDown still runs once at the end.
    TearDown();
    SetUp();
    for (size_t i = 0; i < c.drains.size(); i++) {
      frame(c.drains[i]);
      EXPECT_EQ(key_state(W), c.states[i]) << c.name << " frame " << i;
    }
  }
}

// Each query answers for one frame only: pressed in the press frame, down while held, released in
// the frame the release is applied; codes 121 and 0xFFFFFFFF are expected to answer 0.
TEST_F(InputTest, QueriesAnswerOnlyInTheFrameOfTheChange) {
  frame({key(W, ACTION_PRESSED), key(W, ACTION_HELD), key(W, ACTION_RELEASED)});
  EXPECT_TRUE(key_pressed(W) && key_down(W) && !key_released(W));
  frame();
  EXPECT_TRUE(!key_pressed(W) && key_down(W) && !key_released(W));
  frame();
  EXPECT_TRUE(!key_pressed(W) && !key_down(W) && key_released(W));
  frame();
  EXPECT_TRUE(!key_pressed(W) && !key_down(W) && !key_released(W));
  EXPECT_EQ(key_pressed(121), 0);
  EXPECT_EQ(key_down(0xFFFFFFFF), 0);
}

// A repeat is expected to set only key_pressed_or_repeated, for that frame alone, and to leave the
// key in its held state 1.
TEST_F(InputTest, RepeatIsNotAPress) {
  frame({key(W, ACTION_PRESSED), key(W, ACTION_HELD)});
  frame();
  frame({key(W, ACTION_REPEAT)});
  EXPECT_TRUE(key_pressed_or_repeated(W));
  EXPECT_FALSE(key_pressed(W));
  EXPECT_EQ(key_state(W), 1);
  frame();
  EXPECT_FALSE(key_pressed_or_repeated(W));
}

TEST_F(InputTest, ButtonsFollowTheKeyRulesAndClearKeepsTheStamp) {
  frame({button(0, ACTION_PRESSED), button(0, ACTION_HELD), button(0, ACTION_RELEASED),
         button(3, ACTION_PRESSED)});
  EXPECT_TRUE(button_pressed(0) && button_down(0));
  EXPECT_FALSE(button_pressed(3));
  // button_clear drops button 0 at once, while its hold and release are still waiting.
  button_clear(0);
  EXPECT_FALSE(button_pressed(0) || button_down(0));
  // The held event was stamped away by the press; after the clear, the held action finds
  // the button up and is dropped, and so is the release.
  frame();
  EXPECT_EQ(button_state(0), 0);
  // Button 1 then checks that the ordinary press, hold, release path still works after a clear.
  frame({button(1, ACTION_PRESSED), button(1, ACTION_HELD)});
  frame();
  frame({button(1, ACTION_RELEASED)});
  EXPECT_TRUE(button_released(1));
}

TEST_F(InputTest, WheelGivesOneNotchPerFrameAndCapsTheWaitingOnes) {
  // Each wheel event is expected to become one notch of 1 in its sign whatever its size (120 gives
  // 1, -3 gives -1), with only one notch per frame and the rest waiting.
  frame({axis(0, 120.0f), axis(0, -3.0f)});
  EXPECT_EQ(axis_value(0), 1.0f);
  frame();
  EXPECT_EQ(axis_value(0), -1.0f);
  frame();
  EXPECT_EQ(axis_value(0), 0.0f);

  // Forty notches in one drain exceed the waiting cap; notches starts at 1 for the burst frame's
  // own notch, and the 50 later frames count the ones that were kept.
  std::vector<Ev> burst(40, axis(0, 1.0f));
  frame(burst);
  int notches = 1;
  for (int i = 0; i < 50; i++) {
    frame();
    if (axis_value(0) != 0.0f) notches++;
  }
  EXPECT_EQ(notches, INPUT_WHEEL_WAITING_MAX);
}

TEST_F(InputTest, MotionAddsUpWithinAFrame) {
  // Axes 1 and 2 sum their events within a frame (-3 + -7 = -10, 2.5 + 0.5 = 3) and read 0 again
  // in a frame without events.
  frame({axis(1, -3.0f), axis(1, -7.0f), axis(2, 2.5f), axis(2, 0.5f), axis(7, 1.0f)});
  EXPECT_EQ(axis_value(1), -10.0f);
  EXPECT_EQ(axis_value(2), 3.0f);
  frame({axis(1, 4.0f)});
  EXPECT_EQ(axis_value(1), 4.0f);
  EXPECT_EQ(axis_value(2), 0.0f);
  // A NaN delta is expected to read back as 0.
  frame({axis(1, std::numeric_limits<float>::quiet_NaN())});
  EXPECT_EQ(axis_value(1), 0.0f);
}

TEST_F(InputTest, CtrlVPastesOncePerPressOfV) {
  const uint32_t ctrl = KEY_CTRL;
  // Ctrl and V pressed in the same drain still paste once.
  frame({key(ctrl, ACTION_PRESSED), key(ctrl, ACTION_HELD), key(V, ACTION_PRESSED), key(V, ACTION_HELD)});
  EXPECT_EQ(g_pastes, 1) << "Ctrl pressed in the same frame as V";
  frame({key(V, ACTION_REPEAT)});
  frame();
  EXPECT_EQ(g_pastes, 1) << "holding or repeating V does not paste again";
  frame({key(V, ACTION_RELEASED)});
  frame({key(V, ACTION_PRESSED), key(V, ACTION_HELD)});
  EXPECT_EQ(g_pastes, 2);
  // After Ctrl is released, the later press of V pastes nothing; that press also comes without a
  // hold event.
  frame({key(V, ACTION_RELEASED), key(ctrl, ACTION_RELEASED)});
  frame();
  frame({key(V, ACTION_PRESSED)});
  EXPECT_EQ(g_pastes, 2) << "V alone";
}

TEST_F(InputTest, TextArrivesTheFrameAfterAndSkipsInvalidBytes) {
  // The two bytes after 'a' are expected to come out as the single character 0xE9; the stray 0xFF
  // and 0x80 bytes are skipped, and the queue answers 0 once empty and again after the next frame.
  std::string typed = "a\xC3\xA9";
  std::vector<Ev> drain;
  for (char c : typed) drain.push_back(text((uint8_t)c));
  drain.push_back(text(0xFF));
  drain.push_back(text(0x80));
  drain.push_back(text('z'));
  frame(drain);
  EXPECT_EQ(text_next_char(), (uint32_t)'a');
  EXPECT_EQ(text_next_char(), 0xE9u);
  EXPECT_EQ(text_next_char(), (uint32_t)'z');
  EXPECT_EQ(text_next_char(), 0u);
  EXPECT_EQ(text_next_char(), 0u);
  frame();
  EXPECT_EQ(text_next_char(), 0u);
}

TEST_F(InputTest, TheTypedStreamKeepsKeysInPlaceAmongCharacters) {
  // Two whole taps of Space in one drain, with the platform's text for each, around
  // letters: the key states hold the second tap back, the stream does not.
  const uint32_t SPACE = KEY_SPACE;
  frame({text('a'), key(SPACE, ACTION_PRESSED), key(SPACE, ACTION_HELD), text(' '),
         key(SPACE, ACTION_RELEASED), text('b'), key(SPACE, ACTION_PRESSED), key(SPACE, ACTION_HELD),
         text(' '), key(SPACE, ACTION_REPEAT), text(0xFE), text(0xFF), text('c'), key(SPACE, ACTION_RELEASED),
         key(0, ACTION_PRESSED)});
  EXPECT_EQ(key_state(SPACE), 2) << "one change per frame for the key state";
  struct Item {
    int32_t kind;
    uint32_t value;
  };
  // The stream keeps text and key presses and repeats in arrival order, including the second Space
  // tap that the key state has not reached; releases, the key 0 press and the bytes 0xFE and 0xFF
  // do not appear.
  const Item expected[] = {{INPUT_TYPED_CHAR, 'a'},     {INPUT_TYPED_PRESS, SPACE}, {INPUT_TYPED_CHAR, ' '},
                           {INPUT_TYPED_CHAR, 'b'},     {INPUT_TYPED_PRESS, SPACE}, {INPUT_TYPED_CHAR, ' '},
                           {INPUT_TYPED_REPEAT, SPACE}, {INPUT_TYPED_CHAR, 'c'},    {INPUT_TYPED_NONE, 0}};
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; i++) {
    // 99 shows the call writes value every time, including 0 at the end of the stream.
    uint32_t value = 99;
    EXPECT_EQ(text_next_typed(&value), expected[i].kind) << "item " << i;
    EXPECT_EQ(value, expected[i].value) << "item " << i;
  }
  // The characters alone, the keys passed by; the stream is gone the frame after.
  frame({text('x'), key(SPACE, ACTION_REPEAT), text('y')});
  EXPECT_EQ(text_next_char(), (uint32_t)'x');
  EXPECT_EQ(text_next_char(), (uint32_t)'y');
  EXPECT_EQ(text_next_char(), 0u);
  frame();
  uint32_t value = 99;
  EXPECT_EQ(text_next_typed(&value), INPUT_TYPED_NONE);
}

TEST_F(InputTest, APressAheadIsFoundAndPassedOnlyWhenItIsThere) {
  // "a", Enter pressed, a repeat of Enter, "b": only a press counts, and a look or a failed
  // skip leaves the stream where it was.
  const uint32_t ENTER = KEY_ENTER;
  struct Case {
    const char* what;
    uint32_t key;
    int skip;  // 0: look only
    int32_t answer;
    uint32_t next;  // the character read next
  } cases[] = {
      {"look at a press ahead", ENTER, 0, 1, 'a'},
      {"skip through it", ENTER, 1, 1, 'b'},
      {"look for a key not pressed", KEY_TAB, 0, 0, 'a'},
      {"skip to a key not pressed", KEY_TAB, 1, 0, 'a'},
      {"key 0 is never pressed", 0, 1, 0, 'a'},
  };
  // Each case posts a fresh frame, which replaces the previous case's stream, so a skip in one
  // case does not move the next.
  for (const Case& c : cases) {
    frame({text('a'), key(ENTER, ACTION_PRESSED), key(ENTER, ACTION_REPEAT), text('b')});
    // A successful skip moves past the Enter press; text_next_char then passes the Enter repeat
    // too and reaches 'b'.
    EXPECT_EQ(c.skip ? text_typed_skip_press(c.key) : text_typed_press_ahead(c.key), c.answer) << c.what;
    EXPECT_EQ(text_next_char(), c.next) << c.what;
  }
}

TEST_F(InputTest, ArenaStaysBoundedWhileEventsKeepWaiting) {
  // Every frame brings a whole press for each key, faster than one change per frame.
  std::vector<Ev> many;
  for (uint32_t k = 1; k <= 100; k++) {
    many.push_back(key(k, ACTION_PRESSED));
    many.push_back(key(k, ACTION_HELD));
    many.push_back(key(k, ACTION_RELEASED));
  }
  uint64_t most = 0;
  // Each drain queues three changes for each of 100 keys; if a frame applies one per key, about
  // 400 per key still wait after 200 frames, and the peak reserved size must stay under 64 KiB.
  for (int i = 0; i < 200; i++) {
    frame(many);
    if (input_arena_reserved() > most) most = input_arena_reserved();
  }
  EXPECT_LT(most, 64u * 1024u);
  // 600 empty frames outlast that backlog; the arena must not grow while it drains, and key 50
  // ends in state 3 after its last release.
  for (int i = 0; i < 600; i++) frame();
  EXPECT_LE(input_arena_reserved(), most);
  EXPECT_EQ(key_state(50), 3) << "the waiting changes were all applied in order";
}

TEST(InputIdle, NothingHappensBeforeStart) {
  // Without the fixture nothing has called input_start, so updates and direct events must leave
  // every query at its zero answer, while the text focus hook still answers on its own.
  input_update();
  input_on_event(EVENT_DEACTIVATE, nullptr);
  EventKey k = {1, ACTION_PRESSED};
  input_on_event(EVENT_KEY, &k);
  input_update();
  EXPECT_EQ(key_state(1), 0);
  EXPECT_EQ(text_next_char(), 0u);
  EXPECT_EQ(axis_value(0), 0.0f);
  EXPECT_EQ(input_text_focused(), 0);
  input_set_text_focus_query([] { return 1; });
  EXPECT_EQ(input_text_focused(), 1);
  input_set_text_focus_query(nullptr);
}

}  // namespace
