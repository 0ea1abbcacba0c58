/*
 * Places a zone map's props as entities in a catalogue world and indexes their world boxes in
 * three octrees: props, lights and sounds. zone_props_setup must run first. It replaces whatever
 * the environment space's three resource components held with fresh trees, all sharing one root
 * box taken from the zone grid or, failing that, from the zone's own props. zone_cell_props_create
 * then places each map's props once per world, filling whichever components the catalogue gave
 * each entity and inserting its box into the tree its space selects. A per-map record kept in the
 * props tree lets zone_cell_props_remove take the same handles out of their trees and destroy
 * them.
 */
#include "game/zone_props.h"

#include <cmath>

#include "assets/cache.h"
#include "assets/map.h"
#include "base/array.h"
#include "base/intmap.h"
#include "base/math.h"
#include "base/mem.h"
#include "game/model_bounds.h"
#include "world/octree.h"

namespace {

// The handle of resource 12 also remembers, per map entry, what it placed.
struct ZoneTree {
  OctreeNode* root;
  IntMap* entries;  // map entry id -> Array of Placed (resource 12 only)
  // Props whose octree insert failed; they remain entities but are in no tree, and
  // zone_props_outside sums this across the three trees.
  uint32_t outside;
};

// One placed prop, remembered so that removal can find it again.
struct Placed {
  uint32_t handle;
  uint32_t tree;  // ZONE_TREE_*, or ZONE_TREE_COUNT when the prop is in none
  // The exact box that was inserted, kept because octree_remove is given the same box to locate
  // the item.
  Bounds box;
};

// Indexed by ZONE_TREE_*: each tree lives in the handle of its component on the environment
// space's first entity.
const uint32_t TREE_COMPONENTS[ZONE_TREE_COUNT] = {COMPONENT_ZONE_RESOURCE_A, COMPONENT_ZONE_RESOURCE_B,
                                                   COMPONENT_ZONE_RESOURCE_C};

// Frees one map's Placed array when the entries map is destroyed; the entities themselves are not
// touched.
void placed_release(void* array) { array_destroy((Array*)array, nullptr); }

// Installed as the resource's destroy callback, so the next zone_props_setup or the world's
// teardown frees the octree and every per-map record.
void tree_destroy(void* handle) {
  ZoneTree* tree = (ZoneTree*)handle;
  if (!tree) return;
  octree_destroy(tree->root);
  if (tree->entries) intmap_destroy(tree->entries, placed_release);
  mem_free(tree);
}

// The resource is the first dense entry of the pool, so at least one environment entity carrying
// the component must exist, or every tree lookup gives null.
ZoneResource* resource(const EntityWorld* world, uint32_t which) {
  if (!world || which >= ZONE_TREE_COUNT) return nullptr;
  ComponentPool* pool = space_pool(world_space(world, SPACE_ENVIRONMENT), TREE_COMPONENTS[which]);
  return pool && pool->dense_count ? (ZoneResource*)pool_at(pool, 0) : nullptr;
}

// Comparing the destroy callback is how a handle is known to be a ZoneTree: a resource installed
// by other code reads as no tree.
ZoneTree* tree_of(const EntityWorld* world, uint32_t which) {
  ZoneResource* r = resource(world, which);
  return r && r->destroy == tree_destroy ? (ZoneTree*)r->handle : nullptr;
}

Bounds prop_local_bounds(const MapProp* p) {
  return bounds_make({p->bounds_min[0], p->bounds_min[1], p->bounds_min[2]},
                     {p->bounds_max[0], p->bounds_max[1], p->bounds_max[2]});
}

// Local bounds moved through the prop's model matrix. Example: bounds -1..1, scale x 2 and
// position (10, 3, 10) give x 8..12 and y 2..4.
Bounds prop_world_box(const MapProp* p) {
  Transform t = {{p->position[0], p->position[1], p->position[2]},
                 {p->rotation[0], p->rotation[1], p->rotation[2]},
                 {p->scale[0], p->scale[1], p->scale[2]}};
  Mat4 m;
  transform_model_matrix(&t, &m);
  Bounds local = prop_local_bounds(p);
  return bounds_transform(&local, &m);
}

// Props, water and the D props share one tree; any other space, such as the kind-5 sprites, is
// placed in no tree.
uint32_t tree_for_space(uint32_t space) {
  switch (space) {
    case SPACE_PROPS:
    case SPACE_WATER:
    case SPACE_PROPS_D:
      return ZONE_TREE_PROPS;
    case SPACE_LIGHTS:
      return ZONE_TREE_LIGHTS;
    case SPACE_SOUNDS:
      return ZONE_TREE_SOUNDS;
    default:
      return ZONE_TREE_COUNT;
  }
}

// A radius that is not above zero (NaN included) becomes 0, and the inverse fields then stay 0
// instead of dividing by zero.
void fill_light(PointLight* light, const MapProp* p) {
  const float r = p->light_radius_max > 0 ? p->light_radius_max : 0;
  light->radius = r;
  light->inverse_radius = r > 0 ? 1.0f / r : 0;
  light->radius_squared = r * r;
  light->inverse_radius_squared = r > 0 ? 1.0f / (r * r) : 0;
  for (int i = 0; i < 3; i++) {
    // Each channel is clamped to 0..1, then scaled and rounded half away from zero: 0.5 gives
    // 127.5, which rounds to 128.
    float c = p->light_colour[i] < 0 ? 0 : (p->light_colour[i] > 1 ? 1 : p->light_colour[i]);
    light->colour[i] = (uint8_t)lroundf(c * 255.0f);
  }
  light->position = {p->position[0], p->position[1], p->position[2]};
  light->bounds = bounds_from_sphere(light->position, r);
}

// A kind-5 prop's sprite: the texture is the mesh reference's second word, the size the
// scale's x and y; flag byte 2 holds the mode (bits 0-1, 3 reads 0) and randomise-once (bit 2).
void fill_sprite(PropC* c, const MapProp* p) {
  *c = {};
  c->prop_id = p->id;
  c->texture_id = (int32_t)p->mesh_word2;
  float sum = 0;
  for (int i = 0; i < 3; i++) {
    const float v = p->light_colour[i];
    c->tint[i] = v > 0 ? (v < 1 ? v : 1) : 0;  // NaN reads 0
    sum += c->tint[i];
  }
  // A tint with no colour at all is taken to mean white rather than an invisible sprite.
  if (sum == 0) c->tint[0] = c->tint[1] = c->tint[2] = 1;
  c->position = {p->position[0], p->position[1], p->position[2]};
  c->width = std::isfinite(p->scale[0]) ? p->scale[0] : 0;
  c->height = std::isfinite(p->scale[1]) ? p->scale[1] : 0;
  // Example: flag2 = 7 gives mode 0, because 3 reads as 0, and randomise_once 1.
  c->mode = (p->flag2 & 3) == 3 ? 0 : p->flag2 & 3;
  c->randomise_once = p->flag2 >> 2 & 1;
}

// Fills only the components the catalogue gave the entity for its space, and returns its handle,
// or 0 when the catalogue made none. The prop's index within the map becomes its prop number.
uint32_t place_prop(EntityWorld* world, const MapProp* p, uint32_t number, Placed* out) {
  const uint32_t space = catalogue_prop_space(p->light_flag, p->sound_flag, p->kind);
  const uint32_t handle = catalogue_entity_create(world, space, p->value, p->header_flag);
  if (!handle) return 0;
  if (EntityHeader* h = (EntityHeader*)entity_component(world, COMPONENT_ENTITY_HEADER, handle))
    h->prop_number = number;
  if (Transform* t = (Transform*)entity_component(world, COMPONENT_TRANSFORM, handle)) {
    t->position = {p->position[0], p->position[1], p->position[2]};
    t->rotation = {p->rotation[0], p->rotation[1], p->rotation[2]};
    t->scale = {p->scale[0], p->scale[1], p->scale[2]};
  }
  if (MeshRef* m = (MeshRef*)entity_component(world, COMPONENT_MESH_REF, handle)) *m = {p->mesh_id, p->mesh_word2};
  if (ModelInstance* m = (ModelInstance*)entity_component(world, COMPONENT_MODEL_INSTANCE, handle))
    m->light_asset = p->carried1;
  if (PropBounds* b = (PropBounds*)entity_component(world, COMPONENT_PROP_BOUNDS, handle))
    *b = {p->bounds_word, prop_local_bounds(p), {p->point[0], p->point[1], p->point[2]}, p->radius};
  if (WaterSurface* w = (WaterSurface*)entity_component(world, COMPONENT_WATER_SURFACE, handle))
    *w = {p->model_ref, p->mesh_word2};
  if (PropC* c = (PropC*)entity_component(world, COMPONENT_PROP_C, handle)) fill_sprite(c, p);
  // The default box is the transformed model box. A light's sphere replaces it, and a sound's
  // sphere of non-negative radius replaces that in turn, so each tree holds the reach that matters
  // to it.
  Bounds box = prop_world_box(p);
  if (PointLight* l = (PointLight*)entity_component(world, COMPONENT_POINT_LIGHT, handle)) {
    fill_light(l, p);
    box = l->bounds;
  }
  if (SoundSource* s = (SoundSource*)entity_component(world, COMPONENT_SOUND_SOURCE, handle)) {
    *s = {p->sound_id, {p->position[0], p->position[1], p->position[2]}, p->radius, 0};
    box = bounds_from_sphere(s->position, p->radius > 0 ? p->radius : 0);
  }
  *out = {handle, tree_for_space(space), box};
  return handle;
}

// The root of a grid: one cell more on every side, 4096 up and down.
int grid_root(const MapObject* zone, Bounds* out) {
  // With no grid, or with bounds that are not finite, this returns 0 and the caller falls back to
  // props_root. Example: origin 0, cell 64 and 2 columns give x -64..192.
  if (!zone || zone->cell_size == 0 || zone->grid_columns == 0 || zone->grid_rows == 0) return 0;
  const float cell = (float)zone->cell_size;
  const float x0 = zone->grid_origin_x - cell, z0 = zone->grid_origin_z - cell;
  const float x1 = zone->grid_origin_x + cell * (float)(zone->grid_columns + 1);
  const float z1 = zone->grid_origin_z + cell * (float)(zone->grid_rows + 1);
  if (!std::isfinite(x0) || !std::isfinite(z0) || !std::isfinite(x1) || !std::isfinite(z1)) return 0;
  *out = bounds_make({x0, -4096.0f, z0}, {x1, 4096.0f, z1});
  return 1;
}

// Without a grid: the union of the zone's own props' boxes (a unit box when it has none).
Bounds props_root(const MapObject* zone) {
  Vec3 lo = {-1, -1, -1}, hi = {1, 1, 1};
  int any = 0;
  for (uint32_t i = 0; zone && i < zone->prop_count; i++) {
    Bounds b = prop_world_box(&zone->props[i]);
    // Lights and sounds count by their sphere around the box centre, just as place_prop boxes
    // them.
    if (zone->props[i].light_flag) b = bounds_from_sphere(b.centre, zone->props[i].light_radius_max);
    if (zone->props[i].sound_flag) b = bounds_from_sphere(b.centre, zone->props[i].radius);
    // A non-finite box is left out, so it cannot turn the whole root into NaN.
    if (!std::isfinite(b.min.x + b.min.y + b.min.z + b.max.x + b.max.y + b.max.z)) continue;
    if (!any) {
      lo = b.min;
      hi = b.max;
      any = 1;
      continue;
    }
    lo = {fminf(lo.x, b.min.x), fminf(lo.y, b.min.y), fminf(lo.z, b.min.z)};
    hi = {fmaxf(hi.x, b.max.x), fmaxf(hi.y, b.max.y), fmaxf(hi.z, b.max.z)};
  }
  return bounds_make(lo, hi);
}

}  // namespace

// Counts how many of the zone's props fall in each catalogue space, and is used to size the world
// before any prop is placed.
PropCounts zone_prop_counts(const MapObject* zone_map) {
  PropCounts counts = {};
  for (uint32_t i = 0; zone_map && i < zone_map->prop_count; i++) {
    const MapProp* p = &zone_map->props[i];
    uint32_t space = catalogue_prop_space(p->light_flag, p->sound_flag, p->kind);
    if (space <= CATALOGUE_SPACE_COUNT) counts.per_space[space]++;
  }
  return counts;
}

// Returns 0 as soon as a resource is missing; trees already replaced stay installed. A tree whose
// octree_create failed is still installed, and the function returns 0.
int zone_props_setup(EntityWorld* world, const MapObject* zone_map) {
  Bounds root;
  if (!grid_root(zone_map, &root)) root = props_root(zone_map);
  int ok = 1;
  for (uint32_t which = 0; which < ZONE_TREE_COUNT; which++) {
    ZoneResource* r = resource(world, which);
    if (!r) return 0;
    // The previous trees and their per-map records are freed here, while the entities they indexed
    // remain in the world.
    if (r->destroy) r->destroy(r->handle);
    ZoneTree* tree = (ZoneTree*)mem_alloc(sizeof(ZoneTree));
    *tree = {octree_create(root), which == ZONE_TREE_PROPS ? intmap_create(16) : nullptr, 0};
    *r = {tree, tree_destroy};
    if (!tree->root) ok = 0;
  }
  return ok;
}

// Returns how many props became entities, counting those that landed in no tree.
uint32_t zone_cell_props_create(EntityWorld* world, const MapObject* map) {
  ZoneTree* props = tree_of(world, ZONE_TREE_PROPS);
  if (!world || !map || map->prop_count == 0) return 0;
  // A map's id already recorded means its props are placed in this world, so a second call places
  // nothing and returns 0.
  if (props && intmap_contains(props->entries, map->id)) return 0;
  Array* placed = array_create(sizeof(Placed), map->prop_count, nullptr);
  for (uint32_t i = 0; i < map->prop_count; i++) {
    Placed p;
    if (!place_prop(world, &map->props[i], i, &p)) continue;
    ZoneTree* tree = p.tree < ZONE_TREE_COUNT ? tree_of(world, p.tree) : nullptr;
    // A failed insert leaves the prop marked as being in no tree, so that removal does not look
    // for it there.
    if (tree && !octree_insert(tree->root, p.handle, &p.box, p.handle)) {
      tree->outside++;
      p.tree = ZONE_TREE_COUNT;
    }
    array_push(placed, &p);
  }
  const uint32_t count = placed->count;
  if (props)
    intmap_insert(props->entries, map->id, placed);
  else
    array_destroy(placed, nullptr);  // a world without trees cannot take them back
  return count;
}

// Takes the record out of the entries map, so a second call for the same map finds nothing and
// returns 0. Returns how many entity_destroy calls succeeded.
uint32_t zone_cell_props_remove(EntityWorld* world, const MapObject* map) {
  ZoneTree* props = tree_of(world, ZONE_TREE_PROPS);
  if (!world || !map || !props) return 0;
  Array* placed = (Array*)intmap_take(props->entries, map->id);
  if (!placed) return 0;
  uint32_t removed = 0;
  for (uint32_t i = 0; i < placed->count; i++) {
    const Placed* p = array_item<Placed>(placed, i);
    ZoneTree* tree = p->tree < ZONE_TREE_COUNT ? tree_of(world, p->tree) : nullptr;
    if (tree) octree_remove(tree->root, p->handle, &p->box, nullptr);
    removed += entity_destroy(world, p->handle) ? 1u : 0u;
  }
  array_destroy(placed, nullptr);
  return removed;
}

const OctreeNode* zone_props_tree(const EntityWorld* world, uint32_t which) {
  ZoneTree* tree = tree_of(world, which);
  return tree ? tree->root : nullptr;
}

// Sums the failed inserts of all three trees since the last setup.
uint32_t zone_props_outside(const EntityWorld* world) {
  uint32_t n = 0;
  for (uint32_t which = 0; which < ZONE_TREE_COUNT; which++)
    if (ZoneTree* tree = tree_of(world, which)) n += tree->outside;
  return n;
}

// Zero ids, refs already present and anything past capacity are dropped without notice. The linear
// scan keeps only the first occurrence, so the order is that of first appearance.
static uint32_t add_ref(ZoneAssetRef* out, uint32_t capacity, uint32_t n, uint32_t type, uint32_t id) {
  if (id == 0 || n >= capacity) return n;
  for (uint32_t i = 0; i < n; i++)
    if (out[i].type == type && out[i].id == id) return n;
  out[n] = {type, id};
  return n + 1;
}

// The order is the BSP, then material textures, then each prop in turn: its sound for a sound
// prop, otherwise its mesh, its second mesh word as a texture, and for water also its model word.
uint32_t zone_map_assets(const MapObject* map, ZoneAssetRef* out, uint32_t capacity) {
  if (!map || !out) return 0;
  uint32_t n = add_ref(out, capacity, 0, ASSET_BSP, map->bsp_id);
  for (uint32_t i = 0; i < map->material_count; i++)
    n = add_ref(out, capacity, n, ASSET_TEXTURE, map->material_textures[i]);
  for (uint32_t i = 0; i < map->prop_count; i++) {
    const MapProp* p = &map->props[i];
    // A light prop names no asset.
    if (p->light_flag) continue;
    if (p->sound_flag) {
      n = add_ref(out, capacity, n, ASSET_SOUND, p->sound_id);
      continue;
    }
    n = add_ref(out, capacity, n, ASSET_MESH, p->mesh_id);
    n = add_ref(out, capacity, n, ASSET_TEXTURE, p->mesh_word2);
    // A water volume's model word names its colour grid.
    if (catalogue_prop_space(p->light_flag, p->sound_flag, p->kind) == SPACE_WATER)
      n = add_ref(out, capacity, n, ASSET_LIGHT, p->model_ref);
  }
  return n;
}

// Requests from the asset cache every asset the map names, up to 512 distinct ones; the returned
// handles are not kept.
void zone_map_prepare(const MapObject* map) {
  ZoneAssetRef refs[512];
  const uint32_t n = zone_map_assets(map, refs, 512);
  for (uint32_t i = 0; i < n; i++) {
    AssetHandle h;
    asset_request(&h, refs[i].type, refs[i].id);
  }
}
