#pragma once
// The definition caches: item, ability and faction definitions by id, as the world server
// describes them when asked. A look-up never waits: a missing id answers at once with a
// placeholder record (its kind's locale placeholder name) and asks the server once; when the
// answer arrives it is copied over the same record, so a pointer kept from the look-up shows
// the real definition from then on. Definitions survive world changes and are never removed.
//
// A record is pending exactly while its name is its kind's placeholder copy (the pointer, not
// the text). Every record, text and list lives in one arena whose size is capped: an answer
// or placeholder that would pass the cap is refused (the id stays absent, or stays a
// placeholder), since answers are stored even unasked and a server repeating them must not
// drive the client out of memory. Id 0 means "none" everywhere: its look-up answers null and
// asks nothing. Main thread only.
#include <cstddef>
#include <cstdint>

#include "net/messages.h"

// The arena's cap unless a test sets another.
constexpr size_t DEFS_ARENA_CAP = 16u << 20;

// Creates the caches and copies the placeholder texts from the locale; installs the stores as
// the effects of the three definition answers. defs_shutdown removes them and frees it all.
void defs_init(void);
void defs_shutdown(void);
// Tests: the arena's cap (0: the default) and the bytes it holds.
void defs_set_arena_cap(size_t bytes);
size_t defs_arena_used(void);

// The record for id (real or placeholder); a placeholder and one world request when the id is
// new and the world session is open; null for id 0, with no session, or at the cap.
const MsgDefItem* item_def(int32_t id);
const MsgDefAbility* ability_def(int32_t id);
const MsgDefFaction* faction_def(int32_t id);
// 1 while the cache holds a placeholder for id; 0 for a real record or an absent id.
int item_def_pending(int32_t id);
int ability_def_pending(int32_t id);
int faction_def_pending(int32_t id);
// Copies an answer into the cache (texts and lists into the arena). 0 when refused (cap).
int item_def_store(int32_t id, const MsgDefItem* record);
int ability_def_store(int32_t id, const MsgDefAbility* record);
int faction_def_store(int32_t id, const MsgDefFaction* record);
// Asks again for every placeholder still waiting: items, then abilities, then factions, each
// in the order the placeholders were made.
void defs_request_pending(void);

// Named fields of an item definition. Null or pending: none (icon 0, not wearable, no ability,
// light or sound).
int32_t item_icon(const MsgDefItem* item);  // icon cell 0 ... 51
int32_t item_class(const MsgDefItem* item);
int32_t item_worn_slot(const MsgDefItem* item);   // 0 ... 9, or -1: not wearable
int32_t item_ability(const MsgDefItem* item);     // the ability it grants, 0: none
int32_t item_light_kind(const MsgDefItem* item);  // 1 ... 3, or 0: none
enum ItemSound : int32_t { ITEM_SOUND_PICK_UP = 0, ITEM_SOUND_PUT_DOWN = 1, ITEM_SOUND_USE = 2 };
uint32_t item_sound_key(const MsgDefItem* item, ItemSound which);  // a locale key, 0: none
// The requirement kind a worn item provides and its amount; 0 when none.
int32_t item_provides(const MsgDefItem* item, int32_t* amount);

// Named fields of an ability definition; null or pending: 0.
int32_t ability_icon(const MsgDefAbility* ability);    // icon cell 0 ... 51
int32_t ability_preset(const MsgDefAbility* ability);  // visual effect preset, 0: none
int32_t ability_target_kind(const MsgDefAbility* ability);
float ability_cast_time(const MsgDefAbility* ability);
float ability_min_range(const MsgDefAbility* ability);
float ability_max_range(const MsgDefAbility* ability);
float ability_projectile_speed(const MsgDefAbility* ability);  // non-finite reads 0
int32_t ability_category(const MsgDefAbility* ability);
// 0 an ordinary ability, 1 and 2 the two special kinds (their effects start and end apart).
int32_t ability_special_kind(const MsgDefAbility* ability);

// Installed from app: the use sound of an item as the game sound asks for it (-1 unknown,
// 0 pending, 1 known with its key).
int defs_item_use_sound(int32_t item, uint32_t* key_out);
