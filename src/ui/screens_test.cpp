// The front-end screens driven frame by frame through the interface kit, over the fake socket
// layer: the login fields' rules, empty fields, the remember flag, Enter, Escape and Tab; the
// world list's choice and the ticket it needs; the selection's wait, the way to creation and
// the delete dialog's confirmation; the creation's name rules and points; the return from the
// game world to the selection and the return to the login server that times out.
#include "ui/screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/catalogue.h"
#include "game/character_preview.h"
#include "game/components.h"
#include "game/game_world.h"
#include "net/crypto.h"
#include "net/dispatch.h"
#include "net/net.h"
#include "net/socket.h"
#include "platform/keymap.h"
#include "platform/quit.h"
#include "settings/settings.h"
#include "support/socket_fake.h"
#include "support/test_files.h"
#include "support/ui_kit.h"
#include "ui/character_classes.h"
#include "ui/frontend.h"
#include "ui/screen_common.h"
#include "ui/screen_internal.h"
#include "ui/ui_frame.h"
#include "ui/ui_skin.h"
#include "ui/ui_style.h"

namespace {

// Every key passed to the sound hook, in order; cleared at the end of SetUp, so each test sees
// only its own sounds.
std::vector<uint32_t> g_sounds;
// Quit requests counted by the quit hook; also cleared at the end of SetUp.
int g_quits;

// Records the key instead of playing it and reports success with 1.
int record_sound(uint32_t key) {
  g_sounds.push_back(key);
  return 1;
}

// A frame row with no input: pointer at -1, -1, and every other field zeroed, the frame time
// included.
UiKitRow idle(void) {
  UiKitRow r = {};
  r.x = r.y = -1;
  return r;
}

// A key tap: pressed, then two frames up.
std::vector<UiKitRow> tap(uint32_t key) {
  // The key is down in the first row only; the two idle rows after it let the screens see it
  // released.
  UiKitRow down = idle();
  down.keys[0] = key;
  return {down, idle(), idle()};
}

std::vector<UiKitRow> type(const char* text) {
  // The text arrives in one frame, followed by an idle frame.
  UiKitRow r = idle();
  r.text = text;
  return {r, idle()};
}

// The rectangle centre of the widget declared this frame with this id.
bool widget_centre(uint32_t id, int32_t* x, int32_t* y) {
  // Searches the windows of the last declared frame in declaration order and takes the first
  // widget with the id; x and y stay untouched when none matches.
  for (uint32_t i = 0; i < ui_frame_window_count(); i++)
    for (const UiWidget* w = ui_frame_window(i)->first; w; w = w->next)
      if (w->id == id) {
        *x = w->x + w->width / 2;
        *y = w->y + w->height / 2;
        return true;
      }
  return false;
}

const UiWidget* widget_of(uint32_t id) {
  for (uint32_t i = 0; i < ui_frame_window_count(); i++)
    for (const UiWidget* w = ui_frame_window(i)->first; w; w = w->next)
      if (w->id == id) return w;
  return nullptr;
}

// The button declared this frame does not react and its label (declared right after it) is
// greyed; 0 when it reacts with the skin's label colour, -1 for anything in between.
int greyed(uint32_t id) {
  const UiWidget* button = widget_of(id);
  if (!button || !button->next || !button->next->style) return -1;
  // Exact float comparison works because the greyed label style copies SCREEN_GREYED_TEXT
  // unchanged; alpha is not compared.
  const UiColour c = button->next->style->text_colour, grey = SCREEN_GREYED_TEXT;
  const bool grey_label = c.r == grey.r && c.g == grey.g && c.b == grey.b;
  if (!button->interactive && grey_label) return 1;
  // A reacting button with a grey label, or an inert one with another colour, gives -1, which
  // fails either expectation.
  return button->interactive && !grey_label ? 0 : -1;
}

// Each test runs against the fake socket layer, a 640 by 480 kit frame and the login screen, with
// sounds and quits recorded instead of acted on.
struct Screens : ::testing::Test {
  const SocketOps* saved = nullptr;
  TestTempDir dir{"screens"};

  void SetUp() override {
    socket_fake_reset();
    // The previous transport is kept so TearDown can put it back.
    saved = sock_set_transport(socket_fake_ops());
    ASSERT_EQ(secure_random_open(), 1);
    net_init();
    // Settings come from a file in the test's temporary directory, giving the login server's host
    // and port.
    test_write_file(dir / "settings.ini", "[Network]\nHOST=127.0.0.1\nPORT=3550\n");
    settings_load((dir / "settings.ini").c_str());
    ui_kit_start(UiKitOptions{640, 480, 0, 1});
    ui_kit_skin_in_kit_font();
    screens_set_sound(record_sound);
    quit_set_hook([](int) { g_quits++; });
    // Screens and network effects are installed before frontend_setup and before the first state
    // is set.
    screens_install();
    screens_install_effects(net_effects());
    frontend_setup();
    frontend_set_state(FRONTEND_LOGIN);
    // Cleared last, so nothing the setup itself set off is counted.
    g_sounds.clear();
    g_quits = 0;
  }
  void TearDown() override {
    // Undoes SetUp in reverse order: the front end shuts down while its effects are still
    // installed.
    frontend_shutdown();
    screens_remove_effects(net_effects());
    screens_set_sound(nullptr);
    quit_set_hook(nullptr);
    ui_kit_stop();
    settings_close();
    net_shutdown();
    sock_set_transport(saved);
    socket_fake_reset();
  }
  // Each row is one frame of input, run through frontend_frame.
  void run(const std::vector<UiKitRow>& rows) { ui_kit_run(rows, frontend_frame); }
  void frame(void) { run({idle()}); }
  // A left click on the widget as declared in the last frame.
  void click(uint32_t id) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(widget_centre(id, &x, &y)) << std::hex << id;
    UiKitRow down = idle(), up = idle();
    down.x = up.x = x;
    down.y = up.y = y;
    down.buttons = UI_KIT_LEFT;
    // Pressed, held, released (the click is reported), then the frame that acts on it.
    run({up, down, up, up, up});
  }
  LoginView login(void) {
    LoginView v;
    login_view(&v);
    return v;
  }
  CharacterView chars(void) {
    CharacterView v;
    character_view(&v);
    return v;
  }
  // Delivers a summary for account alice through the installed effect, as the network would. With
  // no name it lists no character; otherwise it lists one with id 77, appearance 3 and class 4,
  // which the preview test checks.
  void summary(const char* character) {
    MsgCharacterSummary s = {};
    s.name = "alice";
    if (character) {
      s.detail_count = 1;
      s.details.id = 77;
      s.details.name = character;
      s.details.line = "Level 1";
      s.details.appearance[0] = 3;
      s.details.character_class = 4;
    }
    NetEvent e = {MSG_CHARACTER_SUMMARY, 0, 0};
    net_effects()->character_summary(&e, &s);
  }
};

TEST_F(Screens, LoginFieldsRefuseWhatTheWireCannotCarry) {
  struct Case {
    const char* what;
    int focus_password;
    std::string typed;
    uint32_t count;
  };
  // Account limit 256 and password limit 128: typing one more than each leaves the count at the
  // limit, and "al ice" keeps 5 because the account drops the space.
  const Case cases[] = {
      {"account refuses a space", 0, "al ice", 5},
      {"account keeps 256 characters", 0, std::string(257, 'a'), 256},
      {"password takes spaces", 1, "p w", 3},
      {"password keeps 128 characters", 1, std::string(129, 'p'), 128},
  };
  // Each case starts from a fresh login screen; the password cases move the focus there with Tab
  // first.
  for (const Case& c : cases) {
    frontend_set_state(FRONTEND_LOGIN);
    frame();
    if (c.focus_password) run(tap(KEY_TAB));
    // Spaces come with their key, not as typed text; the rest is typed.
    for (char ch : c.typed) {
      if (ch == ' ')
        run(tap(KEY_SPACE));
      else {
        const char text[2] = {ch, 0};
        // One character per frame, each in a row of its own.
        run({[&] {
          UiKitRow r = idle();
          r.text = text;
          return r;
        }()});
      }
    }
    frame();
    const LoginView v = login();
    EXPECT_EQ(c.focus_password ? v.password_count : v.account_count, c.count) << c.what;
  }
  // The password shows stars only.
  const UiWidget* w = widget_of(2);
  ASSERT_NE(w, nullptr);
  // The last case left the focus in the password field; each code point of that field shows as
  // '*'.
  for (uint32_t i = 0; i < w->text_count; i++) EXPECT_EQ(w->text[i], (uint32_t)'*');
}

TEST_F(Screens, EmptyFieldsShowTheirTextAndOpenNothing) {
  struct Case {
    const char* account;
    const char* password;
    uint32_t key;
  };
  // Both fields empty, then only the password empty: each gives its own status key, and both give
  // the same button key.
  for (const Case& c : {Case{"", "", 0x2821B3E9u}, Case{"alice", "", 0x3E520157u}}) {
    frontend_set_state(FRONTEND_LOGIN);
    frame();
    run(type(c.account));
    run(tap(KEY_TAB));
    run(type(c.password));
    run(tap(KEY_ENTER));
    EXPECT_EQ(login().status_key, c.key);
    EXPECT_EQ(login().button_key, 0x32E41D02u);
    EXPECT_EQ(net_login_is_open(), 0);
    run(tap(KEY_ESCAPE));  // dismisses; no quit with a box shown
    EXPECT_EQ(login().status_key, 0u);
    EXPECT_EQ(g_quits, 0);
  }
  // Each case plays the click sound when Enter shows the box and the dismiss sound on Escape, four
  // sounds over the two cases.
  EXPECT_EQ(g_sounds, (std::vector<uint32_t>{0x3D18E43Du, 0x72C42402u, 0x3D18E43Du, 0x72C42402u}));
  run(tap(KEY_ESCAPE));  // nothing shown: quit
  EXPECT_EQ(g_quits, 1);
}

TEST_F(Screens, LoggingInOpensTheSessionClearsThePasswordAndStoresTheAccountWhenRemembered) {
  struct Case {
    int remember;
    const char* stored;
  };
  for (const Case& c : {Case{0, ""}, Case{1, "alice"}}) {
    net_close_all();
    socket_fake_reset();
    // The case that remembers starts with no stored account; the other starts with bob stored,
    // which ticks the box and fills the account.
    setting_set_account(c.remember ? "" : "bob");
    frontend_set_state(FRONTEND_LOGIN);
    frame();
    // A stored account shows the box ticked, so the case that remembers starts unticked.
    EXPECT_EQ(login().remember, c.remember ? 0 : 1);
    if (!c.remember) {
      EXPECT_EQ(login().account_count, 3u) << "the remembered account is restored";
      EXPECT_EQ(login().focus, 2) << "focus on the password";
      click(0x4C000012u);  // remember off
      EXPECT_EQ(login().remember, 0);
      // Tab from the password back to the account, then three Backspaces erase bob.
      run(tap(KEY_TAB));
      for (int i = 0; i < 3; i++) run(tap(KEY_BACKSPACE));
    } else {
      click(0x4C000012u);
      EXPECT_EQ(login().remember, 1);
    }
    run(type("alice"));
    run(tap(KEY_TAB));
    run(type("s3cret"));
    run(tap(KEY_ENTER));
    const LoginView v = login();
    // Enter opened the login session and emptied the password field at once.
    EXPECT_EQ(net_login_is_open(), 1);
    EXPECT_EQ(v.busy, 1);
    EXPECT_EQ(v.password_count, 0u);
    // Only a ticked box stores the account; unticked, the stored bob is cleared to empty.
    EXPECT_EQ(std::string(setting_account()), c.stored);
    run(tap(KEY_TAB));
    EXPECT_EQ(login().focus, 2) << "Tab does nothing while busy";
    run(tap(KEY_ENTER));
    EXPECT_EQ(login().busy, 1) << "Enter does nothing while busy";
  }
}

TEST_F(Screens, EnterActsOnTheLettersTypedBeforeItInItsFrame) {
  // Keystrokes drained in one frame ('\n' is Enter): the field holds them before Enter acts.
  struct Case {
    const char* what;
    const char* account;   // typed in its own frame, then Tab
    const char* password;  // typed with Enter in one frame
    uint32_t status;
    int opened;
  } cases[] = {
      {"password and Enter", "alice", "s3cret\n", 0x7E88FB79u, 1},
      {"Enter alone", "alice", "\n", 0x3E520157u, 0},
      {"letters after Enter wait for the box", "alice", "\nx", 0x3E520157u, 0},
  };
  for (const Case& c : cases) {
    net_close_all();
    socket_fake_reset();
    frontend_set_state(FRONTEND_LOGIN);
    frame();
    run(type(c.account));
    run(tap(KEY_TAB));
    // ui_kit_type queues the keystrokes, and the next run drains them.
    ui_kit_type(c.password);
    run({idle(), idle(), idle()});
    EXPECT_EQ(login().status_key, c.status) << c.what;
    EXPECT_EQ(net_login_is_open(), c.opened) << c.what;
    // The password ends empty in every case: taken by the login, never typed, or typed after Enter
    // while the box was up.
    EXPECT_EQ(login().password_count, 0u) << c.what;
  }
  // An account field ending with Enter: the account is there, the password is what is missing.
  frontend_set_state(FRONTEND_LOGIN);
  frame();
  // Enter in the account field still checks both fields: the account holds bob's three letters and
  // the status is the one for a missing password.
  ui_kit_type("bob\n");
  run({idle(), idle(), idle()});
  EXPECT_EQ(login().status_key, 0x3E520157u);
  EXPECT_EQ(login().account_count, 3u);
}

TEST_F(Screens, TabSplitsTheLettersTypedInItsFrameBetweenTheFields) {
  // Everything drained in one frame ('\t' is Tab, '\n' Enter), from a fresh screen with the
  // focus on the account.
  struct Case {
    const char* what;
    const char* typed;
    uint32_t account_count;
    int focus;
    int opened;
  } cases[] = {
      {"account, Tab, password, Enter", "alice\ts3cret\n", 5, 2, 1},
      {"two Tabs come back to the account", "alice\t\tbob", 8, 1, 0},
      {"Enter ahead of a Tab logs in first", "alice\ts3cret\n\tzz", 5, 2, 1},
  };
  // The stored account is cleared so the count holds only the typed letters: alice and bob make 8
  // in the second case.
  for (const Case& c : cases) {
    net_close_all();
    socket_fake_reset();
    setting_set_account("");
    frontend_set_state(FRONTEND_LOGIN);
    frame();
    ui_kit_type(c.typed);
    run({idle(), idle(), idle()});
    EXPECT_EQ(login().account_count, c.account_count) << c.what;
    EXPECT_EQ(login().focus, c.focus) << c.what;
    EXPECT_EQ(net_login_is_open(), c.opened) << c.what;
    // When the login opened, the status is the same one a full login shows in the earlier tests.
    if (c.opened) {
      EXPECT_EQ(login().status_key, 0x7E88FB79u) << c.what << ": both fields held their letters";
    }
  }
}

TEST_F(Screens, CreationTakesTheNamesLastLetterTypedWithEnter) {
  frontend_set_state(FRONTEND_CREATION);
  frame();
  run(type("Al"));
  // 25 clicks on the first attribute and 5 on another empty the pool, as the points test shows, so
  // only the name can hold creation back.
  for (int i = 0; i < 25; i++) click(0x43100020u);
  for (int i = 0; i < 5; i++) click(0x43100023u);
  // x and Enter in one frame: the name reaches three letters before Enter acts, the length the
  // short-name test needs.
  ui_kit_type("x\n");
  run({idle(), idle(), idle()});
  EXPECT_EQ(chars().name_count, 3u);
  EXPECT_EQ(chars().status_key, 0x784E9F3Au) << "created with the three letters";
}

TEST_F(Screens, TheWorldListNeedsWorldsForATicketAndMovesTheHighlight) {
  // The same ticket event is used twice; sent before any list is stored, it opens nothing.
  NetEvent e = {MSG_WORLD_TICKET, 0, 0};
  MsgText ticket = {"T"};
  net_effects()->world_ticket(&e, &ticket);
  EXPECT_EQ(net_world_is_open(), 0) << "a ticket with an empty list opens nothing";
  WorldEntry worlds[2] = {};
  snprintf(worlds[0].name, sizeof worlds[0].name, "Aster");
  snprintf(worlds[1].name, sizeof worlds[1].name, "Briar");
  // Only the second world gets a label.
  snprintf(worlds[1].label, sizeof worlds[1].label, "Briar (closed)");
  worlds[0].port = worlds[1].port = 3551;
  snprintf(worlds[0].host, sizeof worlds[0].host, "127.0.0.1");
  snprintf(worlds[1].host, sizeof worlds[1].host, "127.0.0.1");
  MsgWorldList list = {};
  list.worlds.items = worlds;
  list.worlds.count = 2;
  NetEvent set = {MSG_WORLD_LIST_SET, 0, 0};
  // A set event, so the list replaces any stored one.
  net_effects()->world_list(&set, &list);
  frontend_set_state(FRONTEND_SERVER_LIST);
  frame();
  WorldListView v;
  world_list_view(&v);
  EXPECT_EQ(v.count, 2);
  EXPECT_EQ(v.selected, 0);
  run(tap(KEY_DOWN));
  // Two Downs from world 0: the second one has nowhere to go.
  run(tap(KEY_DOWN));
  world_list_view(&v);
  EXPECT_EQ(v.selected, 1) << "held at the last world";
  click(0x57000100u);
  world_list_view(&v);
  EXPECT_EQ(v.selected, 0) << "a click picks";
  // The same ticket now opens the world session of the selected world and marks the list as
  // connecting.
  net_effects()->world_ticket(&e, &ticket);
  world_list_view(&v);
  EXPECT_EQ(net_world_is_open(), 1);
  EXPECT_EQ(v.connecting, 1);
  run(tap(KEY_ESCAPE));
  EXPECT_EQ(frontend_state(), FRONTEND_SERVER_LIST) << "Escape does not leave while the world session opens";
}

TEST_F(Screens, TheSelectionWaitsForItsListAndAnAccountWithoutACharacterGoesToCreation) {
  frontend_set_state(FRONTEND_CHARACTERS);
  frame();
  // Entering the selection requests the list on its first frame and shows the waiting status.
  EXPECT_EQ(chars().requested, 1);
  EXPECT_EQ(chars().status_key, 0x6777E88Du);
  run(tap(KEY_ENTER));
  EXPECT_EQ(chars().status_key, 0x6777E88Du) << "nothing to enter yet";
  // A summary with no character sends the next frame to creation without any key.
  summary(nullptr);
  frame();
  EXPECT_EQ(frontend_state(), FRONTEND_CREATION) << "reached without a key";
}

TEST_F(Screens, TheDeleteDialogConfirmsOnlyTheCharactersNameInAnyCase) {
  struct Case {
    const char* typed;
    int confirmed;
  };
  // Letter case does not matter, but a prefix or a longer word does not confirm.
  for (const Case& c : {Case{"hERO", 1}, Case{"Her", 0}, Case{"Heroes", 0}, Case{"HERO", 1}}) {
    // Each case restarts the selection and sends the summary again, so the dialog opens on a fresh
    // screen.
    frontend_set_state(FRONTEND_CHARACTERS);
    frame();
    summary("Hero");
    frame();
    EXPECT_EQ(chars().status_key, 0u);
    click(0x43000012u);  // delete
    ASSERT_EQ(chars().dialog_open, 1);
    run(type(c.typed));
    EXPECT_EQ(chars().confirm_enabled, c.confirmed) << c.typed;
    // The confirm button is greyed and inert exactly when the typed name does not match.
    EXPECT_EQ(greyed(0x43000013u), c.confirmed ? 0 : 1) << c.typed;
    run(tap(KEY_ENTER));  // obeys the button's condition
    EXPECT_EQ(chars().dialog_open, c.confirmed ? 0 : 1) << c.typed;
    EXPECT_EQ(chars().status_key, c.confirmed ? 0x2940B660u : 0u) << c.typed;
    if (!c.confirmed) {
      // An unconfirmed dialog stays open until Escape.
      run(tap(KEY_ESCAPE));
      EXPECT_EQ(chars().dialog_open, 0);
      EXPECT_EQ(frontend_state(), FRONTEND_CHARACTERS) << "Escape closed the dialog only";
    }
  }
}

TEST_F(Screens, CreationTakesLettersOnlyAndCreatesWithAFullNameAndNoPointsLeft) {
  frontend_set_state(FRONTEND_CREATION);
  frame();
  // Of "Ab1 c-D" only A, b, c and D are letters, so the count is 4.
  run(type("Ab1 c-D"));
  EXPECT_EQ(chars().name_count, 4u) << "letters only";
  // Fifteen more letters would make 19; the name stops at 15.
  run(type("efghijklmnopqrs"));
  EXPECT_EQ(chars().name_count, 15u) << "at most 15";

  // + on the first attribute 26 times: 25 taken, the 26th changes nothing.
  for (int i = 0; i < 26; i++) click(0x43100020u);
  EXPECT_EQ(chars().added[0], CLASS_ADDED_MAX);
  EXPECT_EQ(chars().pool, CLASS_POOL - CLASS_ADDED_MAX);
  click(0x43100031u);  // - on an attribute with nothing added
  EXPECT_EQ(chars().pool, CLASS_POOL - CLASS_ADDED_MAX) << "the pool changes only with the value";
  run(tap(KEY_ENTER));
  EXPECT_EQ(chars().status_key, 0u) << "unspent points: nothing sent";
  // Five clicks on the second attribute spend what the first left in the pool.
  for (int i = 0; i < 5; i++) click(0x43100021u);
  EXPECT_EQ(chars().pool, 0);
  click(0x43100022u);
  // With the pool at 0, a + changes nothing.
  EXPECT_EQ(chars().added[2], 0) << "+ with an empty pool";
  click(0x43100012u);  // class right
  EXPECT_EQ(chars().klass, 1);
  click(0x43100014u);  // the other sex
  EXPECT_EQ(chars().sex, 0);
  // A full name and no points left: Enter creates.
  run(tap(KEY_ENTER));
  EXPECT_EQ(chars().status_key, 0x784E9F3Au);
}

TEST_F(Screens, ThePreviewShowsTheSelectedCharacterOrTheClassBeingCreated) {
  // The preview needs a game world; it is removed at the end of the test.
  game_world_replace(catalogue_world_create(2, nullptr));
  frontend_set_state(FRONTEND_CREATION);
  frame();
  // Creation starts on class 0 and shows that class's appearance.
  EXPECT_EQ(character_preview_state()->appearance_id, CLASS_APPEARANCE[0]);
  click(0x43100012u);  // class right
  EXPECT_EQ(character_preview_state()->appearance_id, CLASS_APPEARANCE[1]) << "follows the class";
  EXPECT_EQ(character_preview_state()->choice, 1u);
  frontend_set_state(FRONTEND_CHARACTERS);
  frame();
  summary("Hero");
  frame();
  // The selection shows appearance 3 and class 4, the values the summary helper sends.
  EXPECT_EQ(character_preview_state()->appearance_id, 3) << "the summary's appearance";
  EXPECT_EQ(character_preview_state()->choice, 4u) << "and its class";
  // The selection's full-frame window lets the mouse through to the world behind it.
  const UiWindow* full = nullptr;
  // The full-frame window is the one as wide as the 640-pixel kit frame.
  for (uint32_t i = 0; i < ui_frame_window_count(); i++)
    if (ui_frame_window(i)->width >= 640) full = ui_frame_window(i);
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->flags & UI_WINDOW_PASS_THROUGH);
  game_world_replace(nullptr);
}

TEST_F(Screens, CreationRefusesAShortName) {
  frontend_set_state(FRONTEND_CREATION);
  frame();
  // Greyed from the start: no name and the pool full.
  EXPECT_EQ(greyed(0x43100015u), 1) << "no name, every point left";
  run(type("Al"));
  for (int i = 0; i < 25; i++) click(0x43100020u);
  for (int i = 0; i < 5; i++) click(0x43100023u);
  ASSERT_EQ(chars().pool, 0);
  // With the pool spent, two letters are still too few.
  EXPECT_EQ(greyed(0x43100015u), 1) << "a name one letter short";
  run(tap(KEY_ENTER));
  EXPECT_EQ(chars().status_key, 0u);
  // A third letter ungreys the button, and Enter then creates.
  run(type("x"));
  EXPECT_EQ(greyed(0x43100015u), 0);
  run(tap(KEY_ENTER));
  EXPECT_EQ(chars().status_key, 0x784E9F3Au);
}

// Counts calls of the background hook installed in the next test.
int g_backgrounds;

TEST_F(Screens, BackToCharactersLeavesTheGameWorldForTheSelectionOverTheBackground) {
  g_backgrounds = 0;
  frontend_set_background([] { g_backgrounds++; });
  NetEvent e = {MSG_BACK_TO_CHARACTERS, 0, 0};
  MsgEmpty empty = {};
  // Sent while on the login screen, outside the game world: ignored.
  net_effects()->back_to_characters(&e, &empty);
  EXPECT_EQ(frontend_state(), FRONTEND_LOGIN) << "outside the game world it does nothing";
  // Once in the game world, the same event leaves it for the selection and runs the background
  // hook once.
  frontend_enter_game();
  net_effects()->back_to_characters(&e, &empty);
  EXPECT_EQ(frontend_in_game(), 0);
  EXPECT_EQ(frontend_state(), FRONTEND_CHARACTERS);
  EXPECT_EQ(g_backgrounds, 1);
  frame();
  EXPECT_EQ(chars().requested, 1) << "the selection asks for its list again";
}

TEST_F(Screens, AReturnToTheLoginServerGivesUpAfterThirtySeconds) {
  // The ticket is 'T' and its terminator, two bytes.
  const uint8_t ticket[] = {'T', 0};
  net_world_open("127.0.0.1", 3551, ticket, 2);
  frontend_set_state(FRONTEND_CHARACTERS);
  frame();
  summary("Hero");
  frame();
  // Escape on the selection starts the return to the login server and its wait.
  run(tap(KEY_ESCAPE));
  EXPECT_EQ(login().waiting, 1);
  EXPECT_EQ(login().status_key, 0x7E88FB79u);
  UiKitRow slow = idle();
  slow.dt = 1.0f;
  // 31 frames of one second each, past the 30-second limit.
  std::vector<UiKitRow> rows(31, slow);
  run(rows);
  EXPECT_EQ(login().waiting, 0);
  EXPECT_EQ(login().status_key, 0x28B5D574u) << "timed out";
  EXPECT_EQ(login().button_key, 0x32E41D02u);
  // Timing out also closes the world session, while the selection stays the state.
  EXPECT_EQ(net_world_is_open(), 0);
  EXPECT_EQ(frontend_state(), FRONTEND_CHARACTERS);
  // Dismissing the failure leads back to the login screen.
  run(tap(KEY_ENTER));
  EXPECT_EQ(frontend_state(), FRONTEND_LOGIN) << "dismissed: back to the login screen";
}

// Where a world point lands on the screen through the camera record (row vectors):
// normalised device coordinates, w in [3] (positive in front of the camera).
glm::vec4 project(const Camera& c, glm::vec3 p) {
  // Row vectors times the matrix: clip component j sums p.x, p.y and p.z times m[j], m[4 + j] and
  // m[8 + j], plus m[12 + j].
  const float* m = c.view_projection.m;
  glm::vec4 clip;
  for (int j = 0; j < 4; j++) clip[j] = p.x * m[j] + p.y * m[4 + j] + p.z * m[8 + j] + m[12 + j];
  // Divides by w for normalised coordinates and keeps w in the last slot: clip (1, 2, 0.5, 2)
  // gives (0.5, 1, 0.25, 2).
  return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, clip.w};
}

TEST_F(Screens, EachScreensCameraLooksAtThePreviewSpot) {
  game_world_replace(catalogue_world_create(2, nullptr));
  // A camera entity gives the front end a camera record to place.
  const uint32_t handle = catalogue_entity_create(game_world(), SPACE_CAMERA, 0, 0);
  CameraState* record = (CameraState*)entity_component(game_world(), COMPONENT_CAMERA_STATE, handle);
  ASSERT_NE(record, nullptr);
  *record = CameraState{0.1f, 900.0f, 60.0f, Camera{}};
  struct Case {
    int state;
    float feet_x_max;  // the spot's screen x stays left of this (NDC)
  };
  // Creation's window covers x 360..620 of 640 (NDC 0.125 and right of it): the preview stands
  // to its left there.
  const Case cases[] = {
      {FRONTEND_LOGIN, 1}, {FRONTEND_SERVER_LIST, 1}, {FRONTEND_CHARACTERS, 1}, {FRONTEND_CREATION, -0.2f}};
  // The spot's feet and a head two units above them, the preview's height.
  const glm::vec3 feet(PREVIEW_X, PREVIEW_Y, PREVIEW_Z), head = feet + glm::vec3(0, 2, 0);
  for (const Case& c : cases) {
    // The camera is cleared so the matrix read next comes from setting the state.
    record->camera = Camera{};
    frontend_set_state(c.state);
    Vec3 eye, at;
    ASSERT_TRUE(screens_pose_of(c.state, &eye, &at)) << c.state;
    // The same pose through GLM: a look-at view and a perspective of 60 degrees at 640 x 480.
    const glm::mat4 reference =
        glm::perspective(glm::radians(60.0f), 640.0f / 480.0f, 0.1f, 900.0f) *
        glm::lookAt(glm::vec3(eye.x, eye.y, eye.z), glm::vec3(at.x, at.y, at.z), glm::vec3(0, 1, 0));
    for (const glm::vec3& p : {feet, head}) {
      const glm::vec4 ours = project(record->camera, p);
      const glm::vec4 clip = reference * glm::vec4(p, 1);
      // Our projection must match GLM's within 1e-4 in x and y for both points.
      EXPECT_NEAR(ours.x, clip.x / clip.w, 1e-4f) << c.state;
      EXPECT_NEAR(ours.y, clip.y / clip.w, 1e-4f) << c.state;
      EXPECT_GT(ours.w, 0) << c.state << ": in front of the camera";
      // Both points stay within 90% of the screen's half-width and half-height.
      EXPECT_LT(fabsf(ours.x), 0.9f) << c.state << ": on screen";
      EXPECT_LT(fabsf(ours.y), 0.9f) << c.state << ": on screen";
    }
    // Creation's bound of -0.2 keeps the feet left of its window; the other screens' bound of 1
    // only asks that the feet be left of the right edge.
    EXPECT_LT(project(record->camera, feet).x, c.feet_x_max) << c.state;
    // The pose holds every frame, whatever moved the camera in between.
    record->camera = Camera{};
    frame();
    EXPECT_GT(project(record->camera, feet).w, 0) << c.state << ": placed again by the frame";
  }
  // Ends on the login screen before the world is removed.
  frontend_set_state(FRONTEND_LOGIN);
  game_world_replace(nullptr);
}

}  // namespace
