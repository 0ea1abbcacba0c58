/*
 * Builds the chat tests' locale in one map and loads it. Each command row's key gets its word from
 * kWords. Each key that chat_locale_keys reports gets one template naming {name} and {text} twice.
 * Two fixed keys get the bare placeholders. chat_commands_load then runs on the loaded table.
 */
#include "support/chat_fixture.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assets/locale.h"
#include "support/locale_blob.h"
#include "ui/chat.h"

// Indexed by command row; its size is tied to CHAT_COMMAND_COUNT, so a new command needs a word
// here.
static const char* const kWords[CHAT_COMMAND_COUNT] = {
    "help",    "commands",    "shout",   "party",    "title",   "assist",   "camp",  "cast",    "chatlines",
    "clear",   "cleartarget", "bug",     "consider", "inspect", "lastname", "drink", "drop",    "accept",
    "invite",  "decline",     "eat",     "ooc",      "equip",   "follow",   "hail",  "duel",    "disband",
    "loot",    "macros",      "macro",   "afk",      "anon",    "yell",     "roll",  "who",     "friend",
    "ignore",  "unfriend",    "friends", "time",     "quit",    "rank",     "guild", "officer", "reply",
    "say",     "emote",       "read",    "sit",      "stand",   "attack",   "peace", "cancel",  "target",
    "next",    "search",      "nearest", "whisper",  "played",  "stats",    "trade", "unequip", "loc",
    "useitem", "useon",       "unlist",  "list",
};

void chat_fixture_load_locale(void) {
  std::map<uint32_t, std::string> texts;
  for (int32_t row = 0; row < CHAT_COMMAND_COUNT; row++) texts[chat_command_key(row)] = kWords[row];
  uint32_t count = 0;
  const uint32_t* keys = chat_locale_keys(&count);
  // Map keys are unique, so a chat key equal to a command key replaces that command's word. The
  // same holds for the two fixed keys below.
  for (uint32_t i = 0; i < count; i++) texts[keys[i]] = "{name} said {text} ({name}, {text})";
  texts[0x43D8E527u] = "{name}";
  texts[0x502F7DD8u] = "{text}";
  // The load's result is not checked, unlike chat_load_texts, which asserts it is 1.
  test_locale_load_texts(texts);
  chat_commands_load();
}
