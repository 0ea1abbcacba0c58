// The definition caches on a recording stand-in for the world session: placeholders and the one
// request per id, answers copied over the kept record, the order of repeated requests, the
// arena's cap, and the named fields read from a record the local server's own schema wrote.
#include "game/definitions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/locale.h"
#include "net/dispatch.h"
#include "net/net.h"
#include "net/opcodes.h"
#include "support/locale_blob.h"

namespace {

// One send the world hook saw: its opcode and the id taken from a four-byte payload.
struct Sent {
  uint16_t opcode;
  int32_t id;
};
// Every send in order, cleared in SetUp; tests check both how many sends there were and their
// order.
std::vector<Sent> g_sent;

// A payload of any length other than four records -999999, so a malformed request can never match
// an expected id.
void record_send(uint16_t opcode, const uint8_t* payload, uint32_t length) {
  int32_t id = 0;
  if (length == 4) memcpy(&id, payload, 4);
  g_sent.push_back({opcode, length == 4 ? id : -999999});
}

// The locale texts must be loaded before defs_init, because defs_init copies the placeholder texts
// from them. The hook must be installed before the first look-up, so that look-ups see an open
// session.
struct Definitions : ::testing::Test {
  void SetUp() override {
    // The texts the placeholders copy; the tests compare record names and texts against these
    // strings.
    ASSERT_EQ(test_locale_load_texts({{0x7DE2C1EB, "Unknown item"},
                                      {0x00803891, "Unknown ability"},
                                      {0x6D5DDC7A, "Unknown faction"},
                                      {0x73DB46E4, "Nothing is known of them yet."}}),
              1);
    g_sent.clear();
    net_set_world_send_hook(record_send);
    // Resets the cap before init so that a cap set by an earlier test does not carry over.
    defs_set_arena_cap(0);
    defs_init();
  }
  void TearDown() override {
    // Frees the caches before the cap is reset and before the hook and locale they used are
    // removed.
    defs_shutdown();
    defs_set_arena_cap(0);
    net_set_world_send_hook(nullptr);
    locale_unload();
  }
};

// An answer whose fields the assertions read back as a[0] the icon (3), a[2] the worn slot (-1,
// not wearable) and c[2] the use-sound key.
MsgDefItem bread(void) {
  MsgDefItem d = {};
  d.id = 1;
  d.name = "Bread";
  d.text = "Fresh from the oven.";
  d.a[0] = 3;
  d.a[1] = 6;
  d.a[2] = -1;
  d.c[2] = 0x1234;
  return d;
}

TEST_F(Definitions, AMissingIdAsksOnceAndTheAnswerShowsThroughTheKeptPointer) {
  const MsgDefItem* kept = item_def(7);
  ASSERT_NE(kept, nullptr);
  EXPECT_STREQ(kept->name, "Unknown item");
  // The same pointer comes back and nothing new is sent; g_sent still holds one request.
  EXPECT_EQ(item_def(7), kept) << "a second look-up in the same frame";
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].opcode, OUT_WORLD_ASK_ITEM);
  EXPECT_EQ(g_sent[0].id, 7);
  EXPECT_EQ(item_def_pending(7), 1);
  // A pending record reads as none, though zeroed fields would say "worn slot 0".
  EXPECT_EQ(item_worn_slot(kept), -1);
  EXPECT_EQ(item_sound_key(kept, ITEM_SOUND_USE), 0u);

  MsgDefItem answer = bread();
  answer.id = 7;
  // Slot 4 makes the stored item wearable, so item_worn_slot on the kept pointer changes from -1
  // to 4.
  answer.a[2] = 4;
  ASSERT_EQ(item_def_store(7, &answer), 1);
  EXPECT_STREQ(kept->name, "Bread");
  // The cache owns its copy of the text, so the answer may go out of scope after the store.
  EXPECT_NE(kept->name, answer.name) << "the text is the cache's own copy";
  EXPECT_EQ(item_def_pending(7), 0);
  EXPECT_EQ(item_worn_slot(kept), 4);
  EXPECT_EQ(item_icon(kept), 3);
  EXPECT_EQ(g_sent.size(), 1u) << "a stored record is never asked for";
}

TEST_F(Definitions, EachKindAsksWithItsOpcodeAndPlaceholders) {
  const MsgDefAbility* a = ability_def(3);
  const MsgDefFaction* f = faction_def(4);
  ASSERT_TRUE(a && f);
  EXPECT_STREQ(a->name, "Unknown ability");
  EXPECT_STREQ(f->name, "Unknown faction");
  // A faction placeholder carries a placeholder text as well as a name.
  EXPECT_STREQ(f->text, "Nothing is known of them yet.");
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].opcode, OUT_WORLD_ASK_ABILITY);
  EXPECT_EQ(g_sent[1].opcode, OUT_WORLD_ASK_FACTION);
  EXPECT_EQ(ability_def_pending(3), 1);
  EXPECT_EQ(faction_def_pending(4), 1);
  // Asking whether an absent id is pending neither creates a record nor sends; g_sent still holds
  // two requests.
  EXPECT_EQ(faction_def_pending(5), 0) << "absent";
}

TEST_F(Definitions, IdZeroOrNoSessionAnswersNullAndSendsNothing) {
  EXPECT_EQ(item_def(0), nullptr);
  // With the hook removed, look-ups answer null, make no placeholder and send nothing.
  net_set_world_send_hook(nullptr);  // no world session open
  EXPECT_EQ(item_def(9), nullptr);
  EXPECT_EQ(ability_def(9), nullptr);
  EXPECT_TRUE(g_sent.empty());
  // Answers -1 for an unknown id here, with a null key_out.
  EXPECT_EQ(defs_item_use_sound(9, nullptr), -1);
}

TEST_F(Definitions, UnaskedAnswersAreStoredAndListsAreCopiedOrLeftNull) {
  MsgDefFaction f = {};
  f.id = 2;
  f.name = "Townsfolk";
  f.text = "The people of the town.";
  FactionEntry entries[2] = {{1, 100, 0}, {3, -50, 1}};
  struct Case {
    int32_t count;
    int listed;
  };
  // The same id is stored three times over; a count of 2 copies the list, while a count of 0 or -1
  // stores a null list even though items is set.
  for (const Case c : {Case{2, 1}, Case{0, 0}, Case{-1, 0}}) {
    f.relations.items = entries;
    f.relations.count = c.count;
    ASSERT_EQ(faction_def_store(2, &f), 1);
    const MsgDefFaction* stored = faction_def(2);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(g_sent.empty()) << "stored without being asked";
    if (c.listed) {
      ASSERT_NE(stored->relations.items, nullptr);
      // The list was copied into the arena, not kept as the caller's array.
      EXPECT_NE(stored->relations.items, entries);
      EXPECT_EQ(stored->relations.items[1].standing, -50);
    } else {
      EXPECT_EQ(stored->relations.items, nullptr) << c.count;
    }
  }
}

// Storing the same answer a hundred times leaves the arena's used size unchanged; only the changed
// name adds bytes.
TEST_F(Definitions, ARepeatedAnswerDoesNotGrowTheArena) {
  MsgDefAbility a = {};
  a.id = 5;
  a.name = "Strike";
  a.text = "A plain blow.";
  AbilityEffectEntry e[1] = {};
  e[0].kind = 1;
  a.effects.items = e;
  a.effects.count = 1;
  ASSERT_EQ(ability_def_store(5, &a), 1);
  const size_t used = defs_arena_used();
  for (int i = 0; i < 100; i++) ASSERT_EQ(ability_def_store(5, &a), 1);
  EXPECT_EQ(defs_arena_used(), used);
  a.name = "Heavy strike";
  ASSERT_EQ(ability_def_store(5, &a), 1);
  EXPECT_GT(defs_arena_used(), used) << "a changed name is copied";
  // The unchanged text still reads the same after the store that changed the name.
  EXPECT_STREQ(ability_def(5)->text, "A plain blow.");
}

TEST_F(Definitions, PendingRequestsGoOutByKindThenInTheOrderTheyWereMade) {
  for (int32_t id : {40, 7, 300}) item_def(id);
  for (int32_t id : {9, 2}) ability_def(id);
  faction_def(6);
  for (int32_t id : {12, 5}) item_def(id);
  MsgDefItem answer = bread();
  answer.id = 300;
  // Once answered, id 300 is no longer pending and is left out of the repeated requests.
  item_def_store(300, &answer);  // answered: not asked again
  g_sent.clear();
  defs_request_pending();
  std::string got;
  for (const Sent& s : g_sent) got += std::to_string(s.opcode) + ":" + std::to_string(s.id) + " ";
  // Items come first in the order they were made (40, 7, 12, 5), then abilities 9 and 2, then
  // faction 6.
  EXPECT_EQ(got, "60:40 60:7 60:12 60:5 59:9 59:2 61:6 ");
}

// A 1 MiB cap holds about 1048576 / 60000, or roughly 17, answers with 60000-byte names, once the
// placeholders' own bytes are also counted; hence between 11 and 19 stores succeed.
TEST_F(Definitions, TheCapStopsAFloodOfAnswersAndRefusedIdsStayPlaceholders) {
  defs_shutdown();
  defs_set_arena_cap(1u << 20);
  defs_init();
  std::string name(60000, 'x');
  MsgDefItem d = bread();
  d.name = name.c_str();
  int stored = 0;
  for (int32_t id = 1; id <= 100; id++) {
    item_def(id);  // a placeholder first: a refused answer leaves it pending
    d.id = id;
    stored += item_def_store(id, &d);
  }
  EXPECT_LE(defs_arena_used(), (size_t)1 << 20);
  EXPECT_GT(stored, 10);
  EXPECT_LT(stored, 20);
  // The last id was refused and stays a placeholder; the first was stored.
  EXPECT_EQ(item_def_pending(100), 1);
  EXPECT_EQ(item_def_pending(1), 0);
}

TEST_F(Definitions, TheUseSoundIsPendingThenKnown) {
  uint32_t key = 0;
  // The look-up makes a placeholder and a request, and answers 0 while it waits.
  EXPECT_EQ(defs_item_use_sound(1, &key), 0);
  MsgDefItem d = bread();
  item_def_store(1, &d);
  EXPECT_EQ(defs_item_use_sound(1, &key), 1);
  EXPECT_EQ(key, 0x1234u);
}

// The local server writes a 146 for its bread with its own schema; the client decodes it and
// the accessors read what the demo's table says (the two sides share no code).
TEST_F(Definitions, TheLocalServersBreadReadsAsItsFields) {
  // Runs the local server's payload writer from the source tree, which prints item 146's payload
  // as hex on standard output.
  const std::string command =
      std::string("cd ") + OSTREVANE_SOURCE_DIR +
      " && /usr/bin/python3 -c \"from devserver import world;"
      "import sys;sys.stdout.write(world.definition_payload(146, world.ITEMS, 1).hex())\"";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char hex[4096] = {};
  // Reads at most 4095 characters, so the zeroed buffer stays terminated.
  const size_t n = fread(hex, 1, sizeof hex - 1, pipe);
  // A nonzero status means the command failed and the payload cannot be trusted to be complete.
  ASSERT_EQ(pclose(pipe), 0);
  std::vector<uint8_t> payload;
  // Two hex digits make one byte; a lone trailing character, such as a newline, is ignored by i +
  // 1 < n.
  for (size_t i = 0; i + 1 < n; i += 2)
    payload.push_back((uint8_t)std::stoul(std::string(hex + i, 2), nullptr, 16));
  // Guards against empty or cut-short output before it is decoded.
  ASSERT_GT(payload.size(), 20u);
  // The answer goes through the dispatch path, where the store that defs_init installed keeps it
  // unasked, so item_def(1) finds a real record and sends nothing.
  net_dispatch_payload(MSG_DEF_ITEM, payload.data(), (uint32_t)payload.size());
  const MsgDefItem* item = item_def(1);
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->name, "Bread");
  EXPECT_EQ(item_icon(item), 3);
  EXPECT_EQ(item_class(item), 6);
  EXPECT_EQ(item_worn_slot(item), -1);
  EXPECT_EQ(item_sound_key(item, ITEM_SOUND_USE), name_hash("item_use_bread"));
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
