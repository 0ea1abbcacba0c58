/*
 * Caches item, ability and faction definitions that the world server sends on request. Looking up
 * an unknown id inserts a zeroed placeholder record, whose name pointer is the kind's placeholder
 * text, and sends one request for it. The answer comes through the net effect handlers into store,
 * which replaces the placeholder. Records, texts and lists all live in one arena. Every allocation
 * is counted, rounded to 8 bytes, in g.used against g.cap, and the count only falls when
 * defs_shutdown resets it. defs_init must come first; before it, lookups return null and stores
 * fail.
 */
#include "game/definitions.h"

#include <cmath>
#include <cstring>

#include "assets/locale.h"
#include "base/arena.h"
#include "base/array.h"
#include "base/intmap.h"
#include "base/text.h"
#include "net/dispatch.h"
#include "net/net.h"
#include "net/opcodes.h"
#include "net/payloads.h"

namespace {

// Locale keys of the placeholder names of each kind and of the faction placeholder text, copied
// into the arena by defs_init.
enum : uint32_t {
  KEY_ITEM_PLACEHOLDER = 0x7DE2C1EBu,
  KEY_ABILITY_PLACEHOLDER = 0x00803891u,
  KEY_FACTION_PLACEHOLDER = 0x6D5DDC7Au,
  KEY_FACTION_PLACEHOLDER_TEXT = 0x73DB46E4u,
};

constexpr uint32_t MAP_HINT = 32;
constexpr size_t ARENA_FIRST_BLOCK = 1024;

// One kind of definition: its map, the ids of its placeholders in the order they were made
// (requests go out in that order, not in the map's seeded slot order), its placeholder texts
// and the opcode that asks for it.
struct Kind {
  IntMap* map;
  Array* order;
  const char* placeholder;
  const char* placeholder_text;
  uint16_t opcode;
};

// used and cap are byte counts. cap survives defs_init and defs_shutdown, so it can be set before
// either.
struct Caches {
  int ready;
  Kind items, abilities, factions;
  IntMap* spare[2];  // kept beside the caches for the windows that will list definitions
  Text* text;
  Arena* arena;
  size_t used, cap;
};
Caches g;

// Rounds up to a multiple of 8: 13 gives 16 and 16 stays 16.
size_t rounded(size_t bytes) { return (bytes + 7) & ~(size_t)7; }

// Tests used <= cap first, so that cap - used cannot wrap around.
int fits(size_t bytes) { return g.used <= g.cap && bytes <= g.cap - g.used; }

// Arena bytes the caller fills whole.
void* take(size_t bytes) {
  // take does not test the cap itself; lookup and store call fits with their total beforehand.
  g.used += rounded(bytes);
  return arena_alloc_inline(g.arena, bytes);
}

void* take_zeroed(size_t bytes) { return memset(take(bytes), 0, bytes); }

const char* copy_text(const char* text, size_t length) {
  // Copies length + 1 bytes, so the text must be terminated at length.
  char* copy = (char*)take(length + 1);
  memcpy(copy, text, length + 1);
  return copy;
}

void send_request(uint16_t opcode, int32_t id) {
  PayloadWriter w = {&id, [](MsgBuf* b, void* c) { payload_int(b, *(int32_t*)c); }};
  net_world_send_with(opcode, &w);
}

// The list a record carries, seen the same way for every kind (items carry none).
struct ListView {
  void** items;
  int32_t* count;
  size_t entry;
};
ListView list_of(MsgDefItem*) { return {nullptr, nullptr, 0}; }
ListView list_of(MsgDefAbility* r) {
  return {(void**)&r->effects.items, &r->effects.count, sizeof(AbilityEffectEntry)};
}
ListView list_of(MsgDefFaction* r) {
  return {(void**)&r->relations.items, &r->relations.count, sizeof(FactionEntry)};
}

// A count that is not positive, or a null list, counts as empty.
int32_t list_count(const ListView& v) { return v.count && *v.count > 0 && *v.items ? *v.count : 0; }

template <typename T>
T* lookup(Kind& k, int32_t id) {
  // Null before defs_init and for id 0. A found record is returned even while it is still a
  // placeholder, so each id is requested only once here.
  if (!g.ready || id == 0) return nullptr;
  if (T* r = (T*)intmap_find(k.map, (uint32_t)id)) return r;
  // No placeholder is made while the world connection is closed or when the record would exceed
  // the cap; the lookup then returns null.
  if (!net_world_is_open() || !fits(rounded(sizeof(T)))) return nullptr;
  T* r = (T*)take_zeroed(sizeof(T));
  r->id = id;
  r->name = k.placeholder;
  if (k.placeholder_text) r->text = k.placeholder_text;
  intmap_insert(k.map, (uint32_t)id, r);
  array_push(k.order, &id);
  send_request(k.opcode, id);
  return r;
}

template <typename T>
int pending(Kind& k, int32_t id) {
  const T* r = g.ready ? (const T*)intmap_find(k.map, (uint32_t)id) : nullptr;
  // Compares pointers, not texts: a stored answer whose name reads the same as the placeholder
  // still counts as answered, because store copies its name.
  return r && r->name == k.placeholder;
}

// Copies the answer over the id's record (or a new one), texts and list into the arena. What
// a repeated answer already holds (equal texts, an equal list) is kept, so repeats cost
// nothing.
template <typename T>
int store(Kind& k, int32_t id, const T* in) {
  if (!g.ready || !in) return 0;
  T* old = (T*)intmap_find(k.map, (uint32_t)id);
  const char* name = in->name ? in->name : "";
  const char* text = in->text ? in->text : "";
  const size_t name_length = strlen(name), text_length = strlen(text);
  // Keeping needs a real earlier name equal to the new one; a placeholder name is always replaced.
  const int keep_name = old && old->name != k.placeholder && old->name && !strcmp(old->name, name);
  const int keep_text = old && old->text != k.placeholder_text && old->text && !strcmp(old->text, text);
  // Works on a copy of the answer, so list_of can read it through a non-const record.
  T incoming = *in;
  const ListView from = list_of(&incoming);
  const int32_t count = list_count(from);
  const ListView had = old ? list_of(old) : ListView{nullptr, nullptr, 0};
  const int keep_list =
      count > 0 && list_count(had) == count && !memcmp(*had.items, *from.items, (size_t)count * from.entry);
  // The total is checked once before any allocation, so a store that does not fit returns 0 and
  // leaves the old record untouched. A new item named "Sword" with an empty text needs
  // rounded(sizeof(T)) + 8 + 8.
  const size_t needed = (old ? 0 : rounded(sizeof(T))) + (keep_name ? 0 : rounded(name_length + 1)) +
                        (keep_text ? 0 : rounded(text_length + 1)) +
                        (count > 0 && !keep_list ? rounded((size_t)count * from.entry) : 0);
  if (!fits(needed)) return 0;

  // These are read before *r = incoming overwrites the old record's fields. Replaced texts stay in
  // the arena and still count in used.
  const char* kept_name = old ? old->name : nullptr;
  const char* kept_text = old ? old->text : nullptr;
  void* kept_list = keep_list ? *had.items : nullptr;
  // An existing record's storage is taken out of the map and rewritten; a new one is allocated.
  T* r = old ? (T*)intmap_take(k.map, (uint32_t)id) : (T*)take(sizeof(T));
  *r = incoming;
  r->id = id;
  r->name = keep_name ? kept_name : copy_text(name, name_length);
  r->text = keep_text ? kept_text : copy_text(text, text_length);
  const ListView to = list_of(r);
  // Items have no list, so this part is skipped for them; an empty list is stored as null.
  if (to.items) {
    if (count <= 0) {
      *to.items = nullptr;
    } else if (keep_list) {
      *to.items = kept_list;
    } else {
      void* list = take((size_t)count * from.entry);
      memcpy(list, *from.items, (size_t)count * from.entry);
      *to.items = list;
    }
  }
  intmap_insert(k.map, (uint32_t)id, r);
  return 1;
}

template <typename T>
void request_pending(Kind& k) {
  // Compacts the order list in place: answered ids are dropped, and each id still pending is
  // requested again in creation order.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < k.order->count; i++) {
    const int32_t id = *array_item<int32_t>(k.order, i);
    if (!pending<T>(k, id)) continue;  // answered: no longer in the list
    send_request(k.opcode, id);
    *array_item<int32_t>(k.order, kept++) = id;
  }
  k.order->count = kept;
}

// The record's own id is the key.
void on_def_item(const NetEvent*, const MsgDefItem* r) { item_def_store(r->id, r); }
void on_def_ability(const NetEvent*, const MsgDefAbility* r) { ability_def_store(r->id, r); }
void on_def_faction(const NetEvent*, const MsgDefFaction* r) { faction_def_store(r->id, r); }

Kind kind(uint16_t opcode) {
  // The placeholder stays empty until defs_init replaces it with an arena copy.
  return Kind{intmap_create(MAP_HINT), array_create(sizeof(int32_t), 16, nullptr), "", nullptr, opcode};
}

void kind_destroy(Kind* k) {
  intmap_destroy(k->map, nullptr);
  array_destroy(k->order, nullptr);
}

const char* placeholder_copy(uint32_t key) {
  // A missing locale string gives an empty text. The arena copy still gets its own address, which
  // marks records as pending.
  const char* text = locale_string(key);
  if (!text) text = "";
  return copy_text(text, strlen(text));
}

// Null, or the placeholder pointer itself, means the definition is not known yet.
int known(const char* name, const char* placeholder) { return name && name != placeholder; }

}  // namespace

void defs_init(void) {
  // A second call discards the caches first. A cap set earlier is kept, and 0 means
  // DEFS_ARENA_CAP.
  if (g.ready) defs_shutdown();
  const size_t cap = g.cap;
  g = Caches{};
  g.cap = cap ? cap : DEFS_ARENA_CAP;
  g.arena = arena_create(ARENA_FIRST_BLOCK);
  g.items = kind(OUT_WORLD_ASK_ITEM);
  g.abilities = kind(OUT_WORLD_ASK_ABILITY);
  g.factions = kind(OUT_WORLD_ASK_FACTION);
  g.spare[0] = intmap_create(MAP_HINT);
  g.spare[1] = intmap_create(MAP_HINT);
  g.text = text_create(32);
  g.items.placeholder = placeholder_copy(KEY_ITEM_PLACEHOLDER);
  g.abilities.placeholder = placeholder_copy(KEY_ABILITY_PLACEHOLDER);
  g.factions.placeholder = placeholder_copy(KEY_FACTION_PLACEHOLDER);
  g.factions.placeholder_text = placeholder_copy(KEY_FACTION_PLACEHOLDER_TEXT);
  g.ready = 1;
  NetEffects* fx = net_effects();
  fx->def_item = on_def_item;
  fx->def_ability = on_def_ability;
  fx->def_faction = on_def_faction;
}

void defs_shutdown(void) {
  NetEffects* fx = net_effects();
  // Only handlers that are still these ones are removed; this happens even when the caches are not
  // ready.
  if (fx->def_item == on_def_item) fx->def_item = nullptr;
  if (fx->def_ability == on_def_ability) fx->def_ability = nullptr;
  if (fx->def_faction == on_def_faction) fx->def_faction = nullptr;
  if (!g.ready) return;
  kind_destroy(&g.items);
  kind_destroy(&g.abilities);
  kind_destroy(&g.factions);
  intmap_destroy(g.spare[0], nullptr);
  intmap_destroy(g.spare[1], nullptr);
  text_destroy(g.text);
  arena_destroy(g.arena);
  const size_t cap = g.cap;
  g = Caches{};
  g.cap = cap;
}

// 0 restores DEFS_ARENA_CAP. The new cap applies to the next fits check, and used is not reset.
void defs_set_arena_cap(size_t bytes) { g.cap = bytes ? bytes : DEFS_ARENA_CAP; }
size_t defs_arena_used(void) { return g.used; }

const MsgDefItem* item_def(int32_t id) { return lookup<MsgDefItem>(g.items, id); }
const MsgDefAbility* ability_def(int32_t id) { return lookup<MsgDefAbility>(g.abilities, id); }
const MsgDefFaction* faction_def(int32_t id) { return lookup<MsgDefFaction>(g.factions, id); }
int item_def_pending(int32_t id) { return pending<MsgDefItem>(g.items, id); }
int ability_def_pending(int32_t id) { return pending<MsgDefAbility>(g.abilities, id); }
int faction_def_pending(int32_t id) { return pending<MsgDefFaction>(g.factions, id); }
int item_def_store(int32_t id, const MsgDefItem* record) { return store(g.items, id, record); }
int ability_def_store(int32_t id, const MsgDefAbility* record) { return store(g.abilities, id, record); }
int faction_def_store(int32_t id, const MsgDefFaction* record) { return store(g.factions, id, record); }

void defs_request_pending(void) {
  if (!g.ready) return;
  request_pending<MsgDefItem>(g.items);
  request_pending<MsgDefAbility>(g.abilities);
  request_pending<MsgDefFaction>(g.factions);
}

// --- named fields ----------------------------------------------------------------------
static int item_known(const MsgDefItem* item) { return item && known(item->name, g.items.placeholder); }
static int ability_known(const MsgDefAbility* a) { return a && known(a->name, g.abilities.placeholder); }
// An icon outside cells 0..51 gives cell 0.
static int32_t icon_cell(int32_t value) { return value >= 0 && value <= 51 ? value : 0; }
// NaN or infinity becomes 0.
static float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }

// These accessors return 0 (or -1 for the slot) for a null record or one still waiting for its
// answer.
int32_t item_icon(const MsgDefItem* item) { return item_known(item) ? icon_cell(item->a[0]) : 0; }
int32_t item_class(const MsgDefItem* item) { return item_known(item) ? item->a[1] : 0; }
int32_t item_worn_slot(const MsgDefItem* item) {
  return item_known(item) && item->a[2] >= 0 && item->a[2] <= 9 ? item->a[2] : -1;
}
int32_t item_ability(const MsgDefItem* item) { return item_known(item) ? item->a[3] : 0; }
int32_t item_light_kind(const MsgDefItem* item) {
  return item_known(item) && item->short_value >= 1 && item->short_value <= 3 ? item->short_value : 0;
}
uint32_t item_sound_key(const MsgDefItem* item, ItemSound which) {
  // which picks the entry of c, and any value outside the pick-up..use range gives 0.
  if (!item_known(item) || which < ITEM_SOUND_PICK_UP || which > ITEM_SOUND_USE) return 0;
  return (uint32_t)item->c[which];
}
int32_t item_provides(const MsgDefItem* item, int32_t* amount) {
  const int32_t kind = item_known(item) ? item->g[8] : 0;
  // The amount is written as 0 when the item provides nothing.
  if (amount) *amount = kind ? item->g[9] : 0;
  return kind;
}

int32_t ability_icon(const MsgDefAbility* a) { return ability_known(a) ? icon_cell(a->a[0]) : 0; }
int32_t ability_preset(const MsgDefAbility* a) { return ability_known(a) ? a->a[1] : 0; }
int32_t ability_target_kind(const MsgDefAbility* a) { return ability_known(a) ? a->a[2] : 0; }
float ability_cast_time(const MsgDefAbility* a) { return ability_known(a) ? finite_or_zero(a->c[0]) : 0.0f; }
float ability_min_range(const MsgDefAbility* a) { return ability_known(a) ? finite_or_zero(a->c[1]) : 0.0f; }
float ability_max_range(const MsgDefAbility* a) { return ability_known(a) ? finite_or_zero(a->c[2]) : 0.0f; }
float ability_projectile_speed(const MsgDefAbility* a) {
  return ability_known(a) ? finite_or_zero(a->c[3]) : 0.0f;
}
int32_t ability_category(const MsgDefAbility* a) { return ability_known(a) ? a->g[0] : 0; }
int32_t ability_special_kind(const MsgDefAbility* a) { return ability_known(a) ? a->byte : 0; }

// Returns -1 without a record (caches not ready, id 0, world closed or arena full). It returns 0
// while the answer is still awaited, which the first call itself requests. It returns 1 with the
// use-sound key written.
int defs_item_use_sound(int32_t item, uint32_t* key_out) {
  const MsgDefItem* d = item_def(item);
  if (!d) return -1;
  if (d->name == g.items.placeholder) return 0;
  if (key_out) *key_out = item_sound_key(d, ITEM_SOUND_USE);
  return 1;
}
