/*
 * Keeps entities in numbered spaces of a world, each entity named by a handle whose top byte is
 * its space number and whose low 24 bits are an index. Once a space has component pools, its live
 * entities occupy packed rows that every pool shares: one dense_entity array maps row to index and
 * one sparse array maps index to row and generation. Pools must be registered before the space
 * hands out its first index. Creation then appends a zeroed row in every pool, and destruction
 * releases the entity's elements and moves the last row into the hole. Freed indices go on a stack
 * and are reused last-freed-first.
 */
#include "world/entity_world.h"

#include <cstring>

#include "base/mem.h"
#include "base/mem_short.h"

// One past the largest index: the alive array and sparse maps never need to be longer.
static constexpr uint64_t SPACE_CAPACITY_LIMIT = (uint64_t)ENTITY_INDEX_MAX + 1;

static void fill_minus_one(int32_t* values, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; i++) values[i] = -1;
}

// Here {-1, 0} stands for no row and generation 0.
static void fill_unmapped(EntitySlot* slots, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; i++) slots[i] = {-1, 0};
}

EntityWorld* world_create(uint32_t tag) {
  // Zero-filled, so every space pointer starts null and world_destroy skips spaces never created.
  EntityWorld* world = (EntityWorld*)mem_calloc(1, sizeof(EntityWorld));
  world->tag = tag;
  return world;
}

// The dense_entity and sparse arrays belong to the space and are shared by all its pools, so only
// the pool's own elements and record are freed here.
static void pool_destroy_all(ComponentPool* pool) {
  if (pool->release) {
    for (uint32_t j = 0; j < pool->dense_count; j++) pool->release(pool_at(pool, j));
  }
  mem_free(pool->dense);
  mem_free(pool);
}

static void space_destroy(EntitySpace* space) {
  for (uint32_t i = 0; i < space->pool_count; i++) pool_destroy_all(space->ordered[i]);
  mem_free(space->alive);
  mem_free(space->dense_entity);
  mem_free(space->sparse);
  mem_free(space->free_stack);
  mem_free(space);
}

void world_destroy(EntityWorld* world) {
  if (!world) return;
  for (uint32_t s = 0; s < WORLD_SPACE_COUNT; s++) {
    if (world->spaces[s]) space_destroy(world->spaces[s]);
  }
  mem_free(world);
}

EntitySpace* world_create_space(EntityWorld* world, uint32_t number, uint32_t capacity) {
  if (!world || number >= WORLD_SPACE_COUNT || world->spaces[number]) return nullptr;
  // Index 0 is never handed out, so a request for n entities needs n + 1 indices: 5 gives 6. The
  // 64-bit sum keeps 0xFFFFFFFF from wrapping, and that request is capped at 2^24.
  uint64_t indices = capacity == 0 ? SPACE_DEFAULT_CAPACITY : (uint64_t)capacity + 1;
  if (indices > SPACE_CAPACITY_LIMIT) indices = SPACE_CAPACITY_LIMIT;
  EntitySpace* space = (EntitySpace*)mem_calloc(1, sizeof(EntitySpace));
  space->number = (uint8_t)number;
  // Indices start at 1, so the handle of index 0 is never produced and 0 can signal a failed
  // creation.
  space->next_index = 1;
  space->capacity = (uint32_t)indices;
  // Only the alive flags exist until the first pool is registered.
  space->alive = (uint8_t*)mem_calloc(indices, 1);
  world->spaces[number] = space;
  return space;
}

EntitySpace* world_space(const EntityWorld* world, uint32_t number) {
  if (!world) return nullptr;
  // Only the low byte of number is used, so 260 finds space 4.
  return world->spaces[number & 0xFF];
}

int space_register_component(EntitySpace* space, uint32_t type, uint32_t element_size, ReleaseFn release) {
  // Refused once the space has handed out any index, even an index later destroyed, and refused
  // when the type is already registered.
  if (!space || type >= WORLD_COMPONENT_TYPES || space->pools[type] || space->next_index > 1) return 0;
  ComponentPool* pool = (ComponentPool*)mem_calloc(1, sizeof(ComponentPool));
  pool->type = type;
  pool->element_size = element_size;
  pool->release = release;
  // The first pool sizes the shared row and map arrays to the current index capacity. Later pools
  // point at those same arrays.
  if (space->pool_count == 0) {
    space->dense_capacity = space->capacity;
    space->dense_entity = (int32_t*)mem_alloc((size_t)space->capacity * sizeof(int32_t));
    space->sparse = (EntitySlot*)mem_alloc((size_t)space->capacity * sizeof(EntitySlot));
    fill_minus_one(space->dense_entity, 0, space->capacity);
    fill_unmapped(space->sparse, 0, space->capacity);
  }
  pool->dense_capacity = space->dense_capacity;
  pool->sparse_capacity = space->capacity;
  // A zero element size still gets one byte per row.
  pool->dense = (uint8_t*)mem_calloc(space->dense_capacity, element_size ? element_size : 1);
  pool->dense_entity = space->dense_entity;
  pool->sparse = space->sparse;
  space->pools[type] = pool;
  space->ordered[space->pool_count++] = pool;
  // Sets the type's bit in the mask: type 40 sets bit 8 of word 1.
  space->component_mask[type / 32] |= 1u << (type % 32);
  return 1;
}

ComponentPool* space_pool(const EntitySpace* space, uint32_t type) {
  if (!space || type >= WORLD_COMPONENT_TYPES) return nullptr;
  return space->pools[type];
}

int space_has_components(const EntitySpace* space, const uint32_t* types, uint32_t count) {
  if (!space) return 0;
  // With a count of 0 the answer is 1.
  for (uint32_t i = 0; i < count; i++) {
    if (types[i] >= WORLD_COMPONENT_TYPES ||
        !(space->component_mask[types[i] / 32] & (1u << (types[i] % 32))))
      return 0;
  }
  return 1;
}

uint32_t space_entity_count(const EntitySpace* space) {
  if (!space) return 0;
  // All pools hold one row per live entity, so the first pool's count is the space's count.
  if (space->pool_count) return space->ordered[0]->dense_count;
  // A space without pools still tracks its live entities through the alive flags.
  return space->next_index - 1 - space->free_depth;
}

// Doubles the index capacity (alive flags and every sparse map), capped at 2^24.
static void space_grow(EntitySpace* space) {
  // Only the index-sized arrays grow here: the alive flags and, when pools exist, the sparse map.
  // Row arrays grow in space_grow_rows.
  uint64_t grown = (uint64_t)space->capacity * 2;
  if (grown > SPACE_CAPACITY_LIMIT) grown = SPACE_CAPACITY_LIMIT;
  uint32_t old = space->capacity, now = (uint32_t)grown;
  space->alive = (uint8_t*)mem_realloc(space->alive, now);
  memset(space->alive + old, 0, now - old);
  if (space->pool_count) {
    space->sparse = (EntitySlot*)mem_realloc(space->sparse, (size_t)now * sizeof(EntitySlot));
    fill_unmapped(space->sparse, old, now);
  }
  for (uint32_t i = 0; i < space->pool_count; i++) {
    space->ordered[i]->sparse = space->sparse;
    space->ordered[i]->sparse_capacity = now;
  }
  space->capacity = now;
}

// Doubles the room for rows in the shared slot array and every pool's elements.
static void space_grow_rows(EntitySpace* space) {
  uint32_t old = space->dense_capacity;
  // Starts at 8 rows when none have been allocated yet.
  uint64_t grown = old ? (uint64_t)old * 2 : 8;
  if (grown > SPACE_CAPACITY_LIMIT) grown = SPACE_CAPACITY_LIMIT;
  uint32_t now = (uint32_t)grown;
  space->dense_entity = (int32_t*)mem_realloc(space->dense_entity, (size_t)now * sizeof(int32_t));
  fill_minus_one(space->dense_entity, old, now);
  space->dense_capacity = now;
  for (uint32_t i = 0; i < space->pool_count; i++) {
    ComponentPool* pool = space->ordered[i];
    size_t element = pool->element_size ? pool->element_size : 1;
    pool->dense = (uint8_t*)mem_realloc(pool->dense, (size_t)now * element);
    pool->dense_entity = space->dense_entity;
    pool->dense_capacity = now;
  }
}

uint32_t entity_create(EntityWorld* world, uint32_t space_number) {
  EntitySpace* space = world && space_number < WORLD_SPACE_COUNT ? world->spaces[space_number] : nullptr;
  if (!space) return 0;
  uint32_t index;
  if (space->free_depth > 0) {
    index = space->free_stack[--space->free_depth];
  } else {
    // Only fresh indices can run out. A freed index is still reused after the last fresh one has
    // been given.
    if (space->next_index > ENTITY_INDEX_MAX) return 0;
    index = space->next_index++;
    // An index equal to the capacity has no flag slot, so with capacity 32, index 32 doubles it to
    // 64.
    if (index >= space->capacity) space_grow(space);
  }
  space->alive[index] = 1;
  if (space->pool_count) {
    // The new entity's row is appended after the last live one, at the same row in every pool.
    uint32_t slot = space->ordered[0]->dense_count;
    if (slot == space->dense_capacity) space_grow_rows(space);
    for (uint32_t i = 0; i < space->pool_count; i++) {
      ComponentPool* pool = space->ordered[i];
      mem_zero_short((uint8_t*)pool_at(pool, slot), pool->element_size);
      pool->dense_count = slot + 1;
    }
    space->dense_entity[slot] = (int32_t)index;
    space->sparse[index].row = (int32_t)slot;
  }
  // Space 7, index 1 gives 0x07000001.
  return (uint32_t)space->number << 24 | index;
}

// The hole left by a destroyed entity is any row, usually out of the nearest cache, while the
// last row moving into it was touched recently. Copies into lines not yet there stall one
// after another; asking for every line of the hole in every pool first lets them arrive
// together.
static void prefetch_element(const ComponentPool* pool, uint32_t row) {
  const uint8_t* element = (const uint8_t*)pool_at(pool, row);
  // Steps through the element in 64-byte strides, and the final prefetch of its last byte also
  // covers a tail line that the strides skip. A 100-byte element gets offsets 0 and 64, plus byte
  // 99.
  for (uint32_t offset = 0; offset < pool->element_size; offset += 64) __builtin_prefetch(element + offset, 1);
  if (pool->element_size) __builtin_prefetch(element + pool->element_size - 1, 1);
}

// Returns 0 for a handle that entity_live_space does not resolve to a live entity, so a second
// destroy of the same handle does nothing.
int entity_destroy(EntityWorld* world, uint32_t handle) {
  uint32_t index;
  EntitySpace* space = entity_live_space(world, handle, &index);
  if (!space) return 0;
  space->alive[index] = 0;
  if (space->pool_count) {
    // The last row moves into the hole in every pool at once.
    uint32_t j = (uint32_t)space->sparse[index].row;
    uint32_t last = space->ordered[0]->dense_count - 1;
    for (uint32_t i = 0; i < space->pool_count; i++) {
      ComponentPool* pool = space->ordered[i];
      // Fetches for the hole are issued in every pool before any copy starts, and each element is
      // released before it is overwritten.
      if (j != last) prefetch_element(pool, j);
      if (pool->release) pool->release(pool_at(pool, j));
    }
    for (uint32_t i = 0; i < space->pool_count; i++) {
      ComponentPool* pool = space->ordered[i];
      if (j != last) mem_copy_short((uint8_t*)pool_at(pool, j), (const uint8_t*)pool_at(pool, last), pool->element_size);
      pool->dense_count = last;
    }
    // The entity that was in the last row now sits in row j, so its sparse entry must point there.
    if (j != last) {
      int32_t moved = space->dense_entity[last];
      space->dense_entity[j] = moved;
      space->sparse[moved].row = (int32_t)j;
    }
    space->dense_entity[last] = -1;
    space->sparse[index].row = -1;
    // Bumping the generation lets a holder of (handle, generation) tell this entity apart from the
    // next one to reuse the index.
    space->sparse[index].generation++;
  }
  if (space->free_depth == space->free_capacity) {
    // The free stack starts at 16 entries and doubles each time it fills.
    space->free_capacity = space->free_capacity ? space->free_capacity * 2 : 16;
    space->free_stack =
        (uint32_t*)mem_realloc(space->free_stack, (size_t)space->free_capacity * sizeof(uint32_t));
  }
  space->free_stack[space->free_depth++] = index;
  return 1;
}
