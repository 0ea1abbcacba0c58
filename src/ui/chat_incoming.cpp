// Incoming chat messages, the notices and group lines shown in the chat, links in chat lines,
// and the chat's start and end.
#include <cstring>

#include "assets/locale.h"
#include "assets/locale_keys.h"
#include "audio/game_sound.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "game/definitions.h"
#include "game/game_world.h"
#include "net/payloads.h"
#include "ui/chat.h"
#include "ui/chat_input.h"
#include "ui/chat_log.h"
#include "ui/chat_send.h"
#include "ui/chat_text.h"
#include "ui/chat_world.h"
#include "ui/text_layout.h"

// Turns each server chat message into a styled line in the main log. The message type, and whether
// the sender is the local player, decide between the plain text and a keyed template filled with
// the sender's name and text; some types also raise a speech bubble. The network handlers
// installed by chat_install_effects route incoming chat, notices, group events and received items
// into the same log and chat-world slots, and chat_remove_effects undoes only what is still
// installed. Shared state is the last whisperer's name for replies, a whisper chime cooldown
// advanced by chat_tick, and the last hovered link, which drawing and clicks consult.
enum : uint32_t {
  KEY_SAY_OWN = 0x4492B69E,
  KEY_SAY_OTHER = 0x7FFEF040,
  KEY_WHISPER_OWN = 0x17F0B8B2,
  KEY_WHISPER_OTHER = 0x76202B27,
  KEY_TYPE_5 = 0x35511C33,
  KEY_TYPE_6_OWN = 0x40B412A7,
  KEY_TYPE_6_OTHER = 0x7BD85479,
  KEY_TYPE_7_OWN = 0x58B620B0,
  KEY_TYPE_7_OTHER = 0x3966B325,
  KEY_SOUND_WHISPER = 0x06E863AD,
};

// Name of the last other player who whispered, kept for replies; the extra byte holds the
// terminator.
static char g_reply[CHAT_REPLY_BYTES + 1];
// Seconds left of the whisper chime cooldown; any value at or below zero lets the next whisper
// from another player chime.
static float g_whisper_timer;

// The single link last reported by chat_link_hover, matched again by log index, line age and link
// id; set stays 0 until a hover is recorded, so a zeroed record matches nothing.
struct HoveredLink {
  int32_t log, age;
  uint32_t link;
  uint64_t frame;
  int32_t set;
};
static HoveredLink g_hover;

void chat_startup(void) {
  chat_commands_load();
  chat_input_startup();
  for (int32_t i = 0; i < CHAT_LOG_COUNT; i++) chat_log_clear(chat_log(i));
  g_reply[0] = 0;
  g_whisper_timer = 0;
  // Only startup resets the hover record; shutdown leaves it as it is.
  g_hover = HoveredLink{};
}

void chat_shutdown(void) {
  chat_input_shutdown();
  for (int32_t i = 0; i < CHAT_LOG_COUNT; i++) chat_log_clear(chat_log(i));
  g_reply[0] = 0;
  g_whisper_timer = 0;
}

void chat_tick(float dt) {
  // Counting stops at the first value at or below zero, so a long pause does not push it further
  // down.
  if (g_whisper_timer > 0) g_whisper_timer -= dt;
}

const char* chat_reply_target(void) { return g_reply; }
float chat_whisper_timer(void) { return g_whisper_timer; }

// Shows a template line whose key is filled with the sender's name and the message text.
static void line(uint32_t key, const char* name, const char* text, int32_t style) {
  chat_show_key_with(key, name, text, style);
}

static void bubble(uint32_t id, const char* text, int32_t style) {
  chat_world()->speech_bubble(id, text, chat_style_colour(style));
}

// Null sender or text becomes an empty string, so the templates and strlen below never see null. A
// message counts as the player's own only when a local player exists (id not 0) and the ids match.
void chat_message_received(uint32_t sender_id, const char* sender, int32_t type, const char* text) {
  if (!sender) sender = "";
  if (!text) text = "";
  uint32_t local = local_player_id();
  int32_t own = local != 0 && sender_id == local;
  switch (type) {
    // Types 0 to 2 show the text alone; only the style differs.
    case 0:
    case 2:
      chat_add_text(CHAT_LOG_MAIN, text, CHAT_STYLE_INFO);
      break;
    case 1:
      chat_add_text(CHAT_LOG_MAIN, text, CHAT_STYLE_SYSTEM);
      break;
    // Say: own and others' lines use different templates, and both raise a bubble over the sender.
    case 3:
      if (own)
        line(KEY_SAY_OWN, sender, text, CHAT_STYLE_SAY);
      else
        line(KEY_SAY_OTHER, sender, text, CHAT_STYLE_SAY);
      bubble(sender_id, text, CHAT_STYLE_SAY);
      break;
    case 4:
      line(own ? KEY_WHISPER_OWN : KEY_WHISPER_OTHER, sender, text, CHAT_STYLE_WHISPER);
      // Only whispers from others chime, and only once the cooldown has run out; each one restarts
      // it. With a quiet span longer than 0.3 s, whispers at 0, 0.3 and 0.6 s chime once, since
      // each whisper restarts the timer.
      if (!own) {
        if (g_whisper_timer <= 0) chat_world()->ui_sound(KEY_SOUND_WHISPER);
        g_whisper_timer = CHAT_WHISPER_QUIET;
        // A name too long to fit with its terminator leaves the previous reply target in place.
        if (strlen(sender) <= CHAT_REPLY_BYTES) memcpy(g_reply, sender, strlen(sender) + 1);
      }
      break;
    // One template whether or not the sender is the local player.
    case 5:
      line(KEY_TYPE_5, sender, text, CHAT_STYLE_NOTICE);
      break;
    case 6:
      line(own ? KEY_TYPE_6_OWN : KEY_TYPE_6_OTHER, sender, text, CHAT_STYLE_SYSTEM);
      bubble(sender_id, text, CHAT_STYLE_SYSTEM);
      break;
    case 7:
      line(own ? KEY_TYPE_7_OWN : KEY_TYPE_7_OTHER, sender, text, CHAT_STYLE_CYAN);
      break;
    // The line is tied to the sender id, so chat_link_click treats its links as actions on that
    // object rather than as item windows.
    case 8:
      chat_add_text_ref(CHAT_LOG_MAIN, text, CHAT_STYLE_SAY, sender_id);
      break;
    // Any other type, negative ones included, shows the plain text in the say style.
    default:
      chat_add_text(CHAT_LOG_MAIN, text, CHAT_STYLE_SAY);
      break;
  }
}

// --- effects -------------------------------------------------------------------------
static void on_chat(const NetEvent*, const MsgChat* chat) {
  // The message's value field serves as the sender id.
  chat_message_received(chat->value, chat->sender, chat->kind, chat->text);
}

static void on_notice(const NetEvent* event, const MsgEmpty*) {
  // Only the two chat forms become a system line from the event's key, with nothing filled in;
  // every other form goes to the announcement slot and adds no line.
  if (event->form == NOTICE_CHAT || event->form == NOTICE_CHAT_NAMED)
    chat_show_key_with(event->key, nullptr, nullptr, CHAT_STYLE_SYSTEM);
  else
    chat_world()->announce(event);
}

static void on_group_invite(const NetEvent* event, const MsgText* record) {
  // The record's text, when present, fills the name slot of the invite template.
  chat_show_key_with(event->key, record ? record->text : nullptr, nullptr, CHAT_STYLE_SYSTEM);
}
static void on_group_line(const NetEvent* event, const MsgEmpty*) {
  chat_show_key(event->key, CHAT_STYLE_SYSTEM);
}
static void on_group_clear(const NetEvent* event, const MsgEmpty*) {
  // The line is shown before the world's group is cleared.
  chat_show_key(event->key, CHAT_STYLE_SYSTEM);
  chat_world()->group_clear();
}

// "You receive: " and the item's name as a link on the item's id (a click opens its
// information), in the system style; then its use sound. The name is the placeholder's while
// the definition is on its way, and the sound waits for it.
static void on_item_received(const NetEvent* event, const MsgIntPair* m) {
  const char* lead = locale_string(event->key);
  const MsgDefItem* item = item_def(m->a);
  const char* name = item && item->name ? item->name : "";
  char line[CHAT_FORMAT_BYTES];
  string_copy_utf8(line, sizeof line, lead ? lead : "");
  size_t used = strlen(line);
  uint8_t open[4], close[4];
  // Item ids map onto the link range from TEXT_LINK_FIRST, so id 1 becomes TEXT_LINK_FIRST itself;
  // an id of 0 or less, or one past the range, gets no markers and its name is added as plain
  // text.
  const int linked = m->a > 0 && (uint32_t)m->a <= TEXT_LINK_LAST - (TEXT_LINK_FIRST - 1);
  const int open_bytes = linked ? utf8_encode(TEXT_LINK_FIRST - 1 + (uint32_t)m->a, open) : 0;
  const int close_bytes = linked ? utf8_encode(TEXT_LINK_CLOSE, close) : 0;
  // The name is appended only when the lead, both markers and a terminator fit; otherwise the line
  // is the lead alone. The size given to the name's copy reserves the room for the closing marker
  // written after it.
  if (used + (size_t)open_bytes + (size_t)close_bytes < sizeof line) {
    memcpy(line + used, open, (size_t)open_bytes);
    used += (size_t)open_bytes;
    string_copy_utf8(line + used, sizeof line - used - (size_t)close_bytes, name);
    used += strlen(line + used);
    memcpy(line + used, close, (size_t)close_bytes);
    line[used + (size_t)close_bytes] = 0;
  }
  // An empty result adds no line, but the sound is still requested.
  if (line[0]) chat_add_text(CHAT_LOG_MAIN, line, CHAT_STYLE_SYSTEM);
  play_item_sound(m->a);
}

void chat_install_effects(NetEffects* effects) {
  // A null table is ignored; otherwise all six slots are overwritten, replacing any earlier
  // handlers.
  if (!effects) return;
  effects->item_received = on_item_received;
  effects->chat = on_chat;
  effects->notice = on_notice;
  effects->group_invite = on_group_invite;
  effects->group_line = on_group_line;
  effects->group_clear = on_group_clear;
}

void chat_remove_effects(NetEffects* effects) {
  if (!effects) return;
  // A slot is cleared only while it still holds this file's handler, so one taken over by another
  // module keeps it.
  if (effects->item_received == on_item_received) effects->item_received = nullptr;
  if (effects->chat == on_chat) effects->chat = nullptr;
  if (effects->notice == on_notice) effects->notice = nullptr;
  if (effects->group_invite == on_group_invite) effects->group_invite = nullptr;
  if (effects->group_line == on_group_line) effects->group_line = nullptr;
  if (effects->group_clear == on_group_clear) effects->group_clear = nullptr;
}

// --- links ---------------------------------------------------------------------------
UiColour chat_link_colour(int32_t hovered, uint32_t entity) {
  // Hovered links are white; otherwise links on a line tied to an object are green and the rest
  // cyan.
  if (hovered) return UiColour{1, 1, 1, 1};
  return entity ? UiColour{0, 1, 0, 1} : UiColour{0, 1, 1, 1};
}

void chat_link_hover(int32_t log, int32_t age, uint32_t link, uint64_t frame) {
  // Link 0 is ignored and never replaces the recorded hover.
  if (!link) return;
  g_hover = HoveredLink{log, age, link, frame, 1};
}

int32_t chat_link_hovered(int32_t log, int32_t age, uint32_t link, uint64_t frame) {
  // A hover recorded in frame n still matches in frame n+1, so a link reported hovered while one
  // frame was drawn shows hovered in the next; a hover at frame 10 matches 10 and 11 but not 12.
  return g_hover.set && g_hover.log == log && g_hover.age == age && g_hover.link == link &&
         (g_hover.frame == frame || g_hover.frame + 1 == frame);
}

void chat_link_click(int32_t log, int32_t age, uint32_t link) {
  const ChatLine* clicked = chat_log_line(chat_log(log), age);
  if (!clicked || !link) return;
  // A line tied to an object sends opcode 83 with the object id and link id, only when the object
  // exists and the player may act; such a line never opens an item window.
  if (clicked->entity) {
    if (object_by_id(clicked->entity) && chat_world()->player_may_act()) {
      OutWords2 record = {clicked->entity, link};
      chat_send(83, &record);
    }
    return;
  }
  // On a line with no object, the link id is taken as an item id.
  chat_world()->item_info_open(link);
}
