/*
 * Keeps the current entity world beside two maps: server id to entity handle, and secondary id to
 * server id. Registration stores each handle with the generation its index had at that moment, so
 * a look-up answers only while that generation still matches and the entity is alive. Removal
 * drops the map entries before destroying the entity. Replacing the world empties every map and
 * the name table before the listeners run, so no entry outlives its world. Depending on pointer
 * width, an entry is packed into one map value or split over two maps under the same key.
 */
#include "game/game_world.h"

#include <cstdint>

#include "base/intmap.h"
#include "game/components.h"
#include "game/name_table.h"

GameWorldMaps game_world_maps;
// These references alias the fields of game_world_maps, so the inline look-ups in the header read
// the very state changed here.
static EntityWorld*& g_world = game_world_maps.world;
static IntMap*& g_by_server_id = game_world_maps.by_server_id;
static IntMap*& g_generations = game_world_maps.generation_by_server_id;
static IntMap* g_by_secondary;  // secondary id -> server id
static GameWorldListener g_listeners[GAME_WORLD_MAX_LISTENERS];
static int g_listener_count;

// Secondary-map values are the server ids themselves; a secondary id mapped to server id 0
// reads as unknown, which is what id 0 is.
static void* as_value(uint32_t v) { return (void*)(uintptr_t)v; }
static uint32_t from_value(void* p) { return (uint32_t)(uintptr_t)p; }

static ServerIdEntry find_entry(uint32_t server_id) { return game_world_find_entry(server_id); }

static void entry_take(uint32_t server_id) {
  intmap_take(g_by_server_id, server_id);
  if (!GAME_WORLD_ENTRY_IN_VALUE) intmap_take(g_generations, server_id);
}

// The earlier entry goes first so the insert replaces it. Packing example: generation 3 and handle
// 0x105 give the value 0x300000105.
static void entry_put(uint32_t server_id, uint32_t handle, uint32_t generation) {
  entry_take(server_id);
  if (GAME_WORLD_ENTRY_IN_VALUE) {
    intmap_insert(g_by_server_id, server_id, (void*)(uintptr_t)((uint64_t)generation << 32 | handle));
  } else {
    intmap_insert(g_by_server_id, server_id, (void*)(uintptr_t)handle);
    intmap_insert(g_generations, server_id, (void*)(uintptr_t)generation);
  }
}

// The entry still names the entity it was made for: alive, and its index not freed since.
static bool entry_current(ServerIdEntry entry) {
  int alive;
  uint32_t generation = entity_generation(g_world, entry.handle, &alive);
  // Handle 0 reads as absent even when the generation read succeeds.
  return entry.handle && alive && generation == entry.generation;
}

// Maps are created lazily by the registering functions; every reader also accepts a null map.
static void ensure_maps(void) {
  if (!g_by_server_id) g_by_server_id = intmap_create(256);
  if (!GAME_WORLD_ENTRY_IN_VALUE && !g_generations) g_generations = intmap_create(256);
  if (!g_by_secondary) g_by_secondary = intmap_create(64);
}

EntityWorld* game_world(void) { return g_world; }

void game_world_replace(EntityWorld* world) {
  EntityWorld* old = g_world;
  g_world = world;
  // Passing the current world again keeps it alive but still empties the maps and the name table.
  if (old != world) world_destroy(old);
  if (g_by_server_id) intmap_clear(g_by_server_id, nullptr);
  if (g_generations) intmap_clear(g_generations, nullptr);
  if (g_by_secondary) intmap_clear(g_by_secondary, nullptr);
  name_table_reset();
  // A listener may unsubscribe itself while being told.
  GameWorldListener listeners[GAME_WORLD_MAX_LISTENERS];
  int count = g_listener_count;
  for (int i = 0; i < count; i++) listeners[i] = g_listeners[i];
  // The count is taken before the loop, so a listener added during a call is not told this time.
  for (int i = 0; i < count; i++) listeners[i](world);
}

int game_world_listen(GameWorldListener listener) {
  if (!listener || g_listener_count == GAME_WORLD_MAX_LISTENERS) return 0;
  for (int i = 0; i < g_listener_count; i++)
    if (g_listeners[i] == listener) return 0;
  g_listeners[g_listener_count++] = listener;
  return 1;
}

void game_world_unlisten(GameWorldListener listener) {
  for (int i = 0; i < g_listener_count; i++) {
    if (g_listeners[i] != listener) continue;
    // Later listeners shift down one place, which keeps the order of subscription.
    for (int j = i + 1; j < g_listener_count; j++) g_listeners[j - 1] = g_listeners[j];
    g_listener_count--;
    return;
  }
}

void game_world_shutdown(void) {
  world_destroy(g_world);
  g_world = nullptr;
  intmap_destroy(g_by_server_id, nullptr);
  intmap_destroy(g_generations, nullptr);
  intmap_destroy(g_by_secondary, nullptr);
  g_by_server_id = nullptr;
  g_generations = nullptr;
  // Null maps make the next registration create fresh ones.
  g_by_secondary = nullptr;
  name_table_shutdown();
  g_listener_count = 0;
}

int entity_register_id(uint32_t server_id, uint32_t handle) {
  int alive;
  uint32_t generation = entity_generation(g_world, handle, &alive);
  if (!alive) return 0;
  ensure_maps();
  // Only a current entry counts; a stale one is simply overwritten by entry_put.
  uint32_t previous = entity_by_id(server_id);
  if (previous == handle) return 1;
  // Removing the previous owner also drops its secondary id and destroys it.
  if (previous) entity_remove_by_id(server_id);
  // The component is fetched only after that removal, because destroying another entity may move
  // elements in this space.
  ServerId* id = (ServerId*)entity_component(g_world, COMPONENT_SERVER_ID, handle);
  // An entity answers to one server id: the entry of the id it had before goes.
  if (id && id->id != server_id) {
    ServerIdEntry old = find_entry(id->id);
    // The old id's entry is dropped only while it still names this entity; otherwise another
    // entity owns it.
    if (old.handle == handle && old.generation == generation) entry_take(id->id);
  }
  entry_put(server_id, handle, generation);
  if (id) id->id = server_id;
  return 1;
}

int object_register_secondary(uint32_t secondary_id, uint32_t server_id) {
  if (secondary_id == 0) return 0;
  ensure_maps();
  // Taking the key before inserting lets a later object take the secondary id over.
  intmap_take(g_by_secondary, secondary_id);
  intmap_insert(g_by_secondary, secondary_id, as_value(server_id));
  return 1;
}

uint32_t entity_by_id(uint32_t server_id) {
  ServerIdEntry entry = find_entry(server_id);
  return entry_current(entry) ? entry.handle : 0;
}

GameObject* object_by_secondary(uint32_t secondary_id) {
  if (!g_by_secondary || secondary_id == 0) return nullptr;
  void* server_id = intmap_find(g_by_secondary, secondary_id);
  // This goes through object_by_id, so a server id whose entity is gone answers null.
  return server_id ? object_by_id(from_value(server_id)) : nullptr;
}

uint32_t local_player_id(void) {
  ComponentPool* pool = space_pool(world_space(g_world, SPACE_LOCAL_PLAYER), COMPONENT_SERVER_ID);
  if (!pool || pool->dense_count == 0) return 0;
  // The first dense element of the local player's ServerId pool is taken as the local player.
  return ((const ServerId*)pool_at(pool, 0))->id;
}

uint32_t object_target_kind(uint32_t server_id) {
  const GameObject* object = object_by_id(server_id);
  if (!object) return 0;
  uint32_t a = (uint32_t)object->attr_a;
  bool flag26 = object->flags & (1u << 26);
  // Example: attr_a 0x1200 (bits 9 and 12) gives 512 with flags bit 26 clear and 4096 with it set.
  if ((a & (1u << 9)) && !flag26) return 512;
  if (a & (1u << 12)) return 4096;
  if (a & (1u << 13)) return 8192;
  if (a & (1u << 11)) return 2048;
  if (a & (1u << 14)) return 16384;
  if ((a & (1u << 10)) && flag26) return 1024;
  // The last rule answers either 32 or 0.
  return a & 32;
}

void entity_remove_by_id(uint32_t server_id) {
  ServerIdEntry entry = find_entry(server_id);
  if (!entry.handle) return;
  const GameObject* object = object_by_id(server_id);
  // Another object may have taken the secondary id over since; its entry stays.
  if (object && object->secondary_id && g_by_secondary &&
      from_value(intmap_find(g_by_secondary, object->secondary_id)) == server_id)
    intmap_take(g_by_secondary, object->secondary_id);
  // A stale entry is still dropped from the map.
  entry_take(server_id);
  // The entity is destroyed only when the entry is current, so an index reused by a newer entity
  // is left alone.
  if (entry_current(entry)) entity_destroy(g_world, entry.handle);
}

uint32_t game_world_id_count(void) { return g_by_server_id ? g_by_server_id->count : 0; }
uint32_t game_world_secondary_count(void) { return g_by_secondary ? g_by_secondary->count : 0; }
