// The definition caches over arbitrary input: the bytes are cut into messages (a selector
// byte picks the definition answers 145-147, an item received 165 or a local spawn 17, a
// length byte the payload's size) dispatched with the caches' and the chat's effects
// installed on a recording world session (a local spawn asks the placeholders again); then every id seen is
// looked up and the placeholders asked again. The arena stays under its cap, every stored text ends, every
// list has its count.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/definitions.h"
#include "net/dispatch.h"
#include "net/net.h"
#include "net/opcodes.h"
#include "ui/chat.h"

#define FUZZ_CHECK(cond)  \
  do {                    \
    if (!(cond)) abort(); \
  } while (0)

static uint32_t g_sink;
static constexpr size_t CAP = 256 * 1024;

static void count_send(uint16_t opcode, const uint8_t*, uint32_t length) { g_sink += opcode + length; }

static void walk_texts(const char* name, const char* text) {
  FUZZ_CHECK(name != nullptr);
  g_sink += (uint32_t)strlen(name);
  if (text) g_sink += (uint32_t)strlen(text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t kOpcodes[] = {MSG_DEF_ABILITY, MSG_DEF_ITEM, MSG_DEF_FACTION, MSG_ITEM_RECEIVED,
                                      MSG_SPAWN_LOCAL_PLAYER};
  net_set_world_send_hook(count_send);
  defs_set_arena_cap(CAP);
  defs_init();
  chat_startup();
  chat_install_effects(net_effects());
  std::vector<int32_t> ids;
  size_t at = 0;
  while (at + 2 <= size) {
    const uint16_t opcode = kOpcodes[data[at] % 5];
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    if (length >= 4) {
      int32_t id;
      memcpy(&id, data + at, 4);
      ids.push_back(id);
    }
    net_dispatch_payload(opcode, data + at, (uint32_t)length);
    if (opcode == MSG_SPAWN_LOCAL_PLAYER) defs_request_pending();  // what the local spawn does
    at += length;
  }
  for (int32_t id : ids) {
    if (const MsgDefItem* i = item_def(id)) walk_texts(i->name, i->text);
    if (const MsgDefAbility* a = ability_def(id)) {
      walk_texts(a->name, a->text);
      FUZZ_CHECK(a->effects.count <= 0 || a->effects.items);
      for (int32_t e = 0; e < a->effects.count; e++) g_sink += (uint32_t)a->effects.items[e].kind;
    }
    if (const MsgDefFaction* f = faction_def(id)) {
      walk_texts(f->name, f->text);
      for (int32_t e = 0; e < f->relations.count; e++) g_sink += (uint32_t)f->relations.items[e].standing;
    }
    g_sink += (uint32_t)item_worn_slot(item_def(id)) + (uint32_t)ability_icon(ability_def(id));
  }
  defs_request_pending();
  FUZZ_CHECK(defs_arena_used() <= CAP);
  chat_remove_effects(net_effects());
  chat_shutdown();
  defs_shutdown();
  defs_set_arena_cap(0);
  net_set_world_send_hook(nullptr);
  return 0;
}
