// The message effects the front-end screens own, and the screens' records in the front end.
#include "assets/locale_keys.h"
#include "input/input.h"
#include "net/dispatch.h"
#include "net/net.h"
#include "ui/screen_common.h"
#include "ui/screen_internal.h"
#include "ui/screens.h"

namespace {

void on_world_list(const NetEvent* event, const MsgWorldList* list) {
  // A set message replaces the stored list; any other opcode passes replace as 0.
  world_list_store(list, event->opcode == MSG_WORLD_LIST_SET);
}

void on_summary(const NetEvent*, const MsgCharacterSummary* summary) { characters_store(summary); }

// A character notice or a world result goes to the character screen that is showing.
void show_text(uint32_t key, uint32_t button) {
  // In the game world no front-end screen is showing, so the text is dropped; in the login and
  // world-list states it is dropped as well.
  if (frontend_in_game()) return;
  if (frontend_state() == FRONTEND_CREATION)
    creation_show(key, button);
  else if (frontend_state() == FRONTEND_CHARACTERS)
    characters_show(key, button);
}

void on_character_text(const NetEvent* event, const MsgEmpty*) {
  // A notice in screen form gets no button, so its box only waits; any other form gets an OK
  // button.
  show_text(event->key, event->form == NOTICE_SCREEN ? 0u : LOCALE_KEY_OK);
}

void on_world_result(const NetEvent* event, const MsgFlag*) { show_text(event->key, LOCALE_KEY_OK); }

// The creation was accepted: back to the selection, which asks for the list again.
void on_enter_world_ok(const NetEvent*, const MsgEmpty*) {
  // Acts only while the creation or selection screen is showing, and never in the game world.
  if (frontend_in_game()) return;
  if (frontend_state() != FRONTEND_CREATION && frontend_state() != FRONTEND_CHARACTERS) return;
  // Input is cleared before the switch, so no key from before it carries into the screen that
  // follows.
  input_reset();
  if (frontend_state() == FRONTEND_CREATION)
    frontend_set_state(FRONTEND_CHARACTERS);  // its first frame sends world 1
  else
    characters_ask_again();
}

void on_relogin(const NetEvent*, const MsgText* text) { login_reopen(text->text); }

void on_ticket(const NetEvent*, const MsgText* text) {
  // A ticket nobody asked for, or with no world to go to, opens nothing.
  world_list_open_ticket(text->text);
}

void on_character_reset(const NetEvent*, const MsgEmpty*) {
  // Ignored in the game world, where the selection is not showing.
  if (!frontend_in_game()) characters_reset();
}

void on_back_to_characters(const NetEvent*, const MsgEmpty*) {
  // Only from the game world: it switches to the selection, whose frame asks for the list again.
  if (frontend_in_game()) frontend_set_state(FRONTEND_CHARACTERS);
}

// Only the login screen has an init entry of its own, and it does nothing; the other screens use
// noop.
void login_init(void) {}
void noop(void) {}

// Entry s serves front-end state s, so the rows must stay in state order; each row gives the
// screen's steps and the camera pose it runs every frame.
const FrontendScreen kScreens[FRONTEND_STATES] = {
    {login_init, login_enter, login_frame, login_shutdown, screens_pose_wide},
    {noop, world_list_enter, world_list_frame, world_list_shutdown, screens_pose_wide},
    {noop, characters_enter, characters_frame, characters_shutdown, screens_pose_select},
    {noop, creation_enter, creation_frame, creation_shutdown, screens_pose_create},
};

}  // namespace

void screens_install(void) {
  // Registers addresses in the static table, which live for the whole program.
  for (int s = 0; s < FRONTEND_STATES; s++) frontend_set_screen(s, &kScreens[s]);
}

void screens_install_effects(NetEffects* fx) {
  // A null table is ignored.
  if (!fx) return;
  fx->world_list = on_world_list;
  fx->character_summary = on_summary;
  fx->character_text = on_character_text;
  fx->world_result = on_world_result;
  fx->enter_world_ok = on_enter_world_ok;
  fx->relogin = on_relogin;
  fx->world_ticket = on_ticket;
  fx->character_reset = on_character_reset;
  fx->back_to_characters = on_back_to_characters;
}

void screens_remove_effects(NetEffects* fx) {
  if (!fx) return;
  // Each slot is cleared only while it still holds this file's handler, so a handler other code
  // installed since stays in place.
  if (fx->world_list == on_world_list) fx->world_list = nullptr;
  if (fx->character_summary == on_summary) fx->character_summary = nullptr;
  if (fx->character_text == on_character_text) fx->character_text = nullptr;
  if (fx->world_result == on_world_result) fx->world_result = nullptr;
  if (fx->enter_world_ok == on_enter_world_ok) fx->enter_world_ok = nullptr;
  if (fx->relogin == on_relogin) fx->relogin = nullptr;
  if (fx->world_ticket == on_ticket) fx->world_ticket = nullptr;
  if (fx->character_reset == on_character_reset) fx->character_reset = nullptr;
  if (fx->back_to_characters == on_back_to_characters) fx->back_to_characters = nullptr;
}
