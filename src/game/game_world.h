#pragma once
// The current zone's entity world and the identifier maps kept beside it: server id ->
// entity handle and secondary id -> server id, plus the look-ups every game module uses to
// reach a server-controlled object. Look-ups answer null or 0 for an unknown id or a
// missing component.
//
// Replacing the world (game_world_replace) destroys the old one, empties both maps and the
// name intern table, then tells the listeners, so only what the server announces again
// exists. Registering a server id that is already known first removes the entity it named
// (a repeated spawn replaces the object). A secondary-id entry is removed with its object
// only while it still maps to that object. Main thread only.
#include <cstdint>

#include "base/intmap.h"
#include "game/components.h"
#include "game/game_objects.h"
#include "world/entity_world.h"

// Called after the world was replaced (the old world is already gone).
typedef void (*GameWorldListener)(EntityWorld* world);
constexpr int GAME_WORLD_MAX_LISTENERS = 16;

// The current world, or null before the first zone.
EntityWorld* game_world(void);
// Makes `world` current (may be null), destroying the previous one.
void game_world_replace(EntityWorld* world);
// 1 added; 0 when the list is full or the listener is already in it.
int game_world_listen(GameWorldListener listener);
void game_world_unlisten(GameWorldListener listener);
// Destroys the world, the maps and the name table, and forgets the listeners.
void game_world_shutdown(void);

// Maps server id -> handle and stores the id in the entity's ServerId component. An id
// that already names another entity removes that entity first, which moves elements in its
// space: fetch component addresses again after this call. 0 for a dead handle.
int entity_register_id(uint32_t server_id, uint32_t handle);
// Maps secondary id -> server id (secondary 0 is never registered; a later object with the
// same secondary id takes it over). 1 registered.
int object_register_secondary(uint32_t secondary_id, uint32_t server_id);

uint32_t entity_by_id(uint32_t server_id);

// The state the inline look-ups below read; change it only through the functions above.
// A server-id entry holds the handle and the index's generation at registration: it names
// its entity only while that index was not freed since, which one read of the space's sparse
// map shows. With 64-bit pointers both sit in the map's value (handle in the low half); with
// 32-bit ones the value is the handle and the generation sits in a second map under the same
// key. Handles are never 0, so an entry never reads as absent.
struct GameWorldMaps {
  EntityWorld* world;
  IntMap* by_server_id;             // server id -> entry
  IntMap* generation_by_server_id;  // 32-bit pointers only: server id -> generation
};
extern GameWorldMaps game_world_maps;
constexpr bool GAME_WORLD_ENTRY_IN_VALUE = sizeof(void*) >= 8;
struct ServerIdEntry {
  uint32_t handle, generation;
};
static inline ServerIdEntry game_world_find_entry(uint32_t server_id) {
  const IntMap* map = game_world_maps.by_server_id;
  if (!map) return {0, 0};
  void* value = intmap_find_hashed(map, server_id, intmap_hash(map, server_id));
  uint64_t v = (uint64_t)(uintptr_t)value;
  if (GAME_WORLD_ENTRY_IN_VALUE || !value) return {(uint32_t)v, (uint32_t)(v >> 32)};
  return {(uint32_t)v, (uint32_t)(uintptr_t)intmap_find(game_world_maps.generation_by_server_id, server_id)};
}

// The first of the layered components from `first` to 22 that the entity has. Every
// movement, update and removal message comes through here (inline, so the message handlers
// pay no call), and a look-up is a chain of loads (map slot, sparse slot, pool) that the
// processor overlaps across messages only while each link is short: so the walk leans on
// what registration guarantees. An entry exists only for an entity of the current world
// that was alive when registered (replacing the world empties the map), so its space exists
// and its index is within the space's capacity, which never shrinks; whether the index was
// freed since, the generation beside the row tells in the same read as the row.
static inline void* game_world_layered(uint32_t server_id, uint32_t first) {
  ServerIdEntry entry = game_world_find_entry(server_id);
  if (!entry.handle) return nullptr;
  const EntitySpace* space = game_world_maps.world->spaces[entity_space_of(entry.handle)];
  if (!space->sparse) return nullptr;  // a space without pools has no records
  EntitySlot slot = space->sparse[entity_index_of(entry.handle)];
  if (slot.generation != entry.generation || slot.row < 0) return nullptr;
  // The layered types registered in the space from `first` on, lowest first: read off the
  // space's type mask instead of asking each pool in turn.
  static_assert(COMPONENT_LOCAL_PLAYER < 32, "the layered types sit in the first word of the type mask");
  uint32_t layered =
      space->component_mask[0] & (0xFFFFFFFFu << first) & (0xFFFFFFFFu >> (31 - COMPONENT_LOCAL_PLAYER));
  if (!layered) return nullptr;
  return pool_at(space->pools[__builtin_ctz(layered)], (uint32_t)slot.row);
}

// The first of components 19, 20, 21, 22 the entity has.
static inline GameObject* object_by_id(uint32_t server_id) {
  return (GameObject*)game_world_layered(server_id, COMPONENT_GAME_OBJECT);
}
GameObject* object_by_secondary(uint32_t secondary_id);
// Components 20, 21, 22: creatures and players.
static inline Creature* creature_by_id(uint32_t server_id) {
  return (Creature*)game_world_layered(server_id, COMPONENT_CREATURE);
}
// Components 21, 22: players.
static inline PlayerCharacter* player_by_id(uint32_t server_id) {
  return (PlayerCharacter*)game_world_layered(server_id, COMPONENT_PLAYER_CHARACTER);
}
static inline LocalPlayer* local_by_id(uint32_t server_id) {
  return (LocalPlayer*)game_world_layered(server_id, COMPONENT_LOCAL_PLAYER);
}
// ServerId of the first live entity of the local player's space, or 0.
uint32_t local_player_id(void);
// The interaction kind for cursors and highlights (first rule that matches): attr_a bit 9
// with flags bit 26 clear -> 512; bit 12 -> 4096; bit 13 -> 8192; bit 11 -> 2048; bit 14 ->
// 16384; bit 10 with flags bit 26 -> 1024; else attr_a & 32. 0 for an unknown id.
uint32_t object_target_kind(uint32_t server_id);
// Forgets the secondary id (when it maps to this object) and the server id, and destroys
// the entity. Unknown ids do nothing.
void entity_remove_by_id(uint32_t server_id);

// Entries in the two maps (for tests and statistics).
uint32_t game_world_id_count(void);
uint32_t game_world_secondary_count(void);
