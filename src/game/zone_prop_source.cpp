// The prop queries' view of the zone: the drawn-props tree of the current world. The tree
// holds each prop's world box (made from the entity's transform and local bounds when the
// prop was placed), so the boxes are taken from it as the walk finds them, with the header's
// flag word that the queries' filter reads.
#include "game/components.h"
#include "game/game_world.h"
#include "game/zone_props.h"
#include "world/octree.h"

namespace {

int overlaps(const Bounds* a, const Bounds* b) {
  return b->max.x >= a->min.x && b->min.x <= a->max.x && b->max.y >= a->min.y && b->min.y <= a->max.y &&
         b->max.z >= a->min.z && b->min.z <= a->max.z;
}

// Deep enough for a tree of the octree's greatest depth: each level leaves at most seven
// siblings waiting.
constexpr int WALK_STACK = 8 * (OCTREE_MAX_DEPTH + 1);

}  // namespace

int zone_props_boxes(const Bounds* box, PropBox* out, int capacity) {
  EntityWorld* world = game_world();
  const OctreeNode* tree = world ? zone_props_tree(world, ZONE_TREE_PROPS) : nullptr;
  if (!tree || !box || !out || capacity <= 0) return 0;
  const int room = capacity < PROPS_QUERY_MAX ? capacity : PROPS_QUERY_MAX;
  const OctreeNode* stack[WALK_STACK];
  int top = 0, written = 0;
  stack[top++] = tree;
  while (top > 0 && written < room) {
    const OctreeNode* node = stack[--top];
    if (!overlaps(&node->bounds, box)) continue;
    const uint32_t count = node->items ? node->items->count : 0;
    for (uint32_t i = 0; i < count && written < room; i++) {
      const OctreeItem* item = array_item<OctreeItem>(node->items, i);
      if (!overlaps(&item->bounds, box)) continue;
      const auto* header = (const EntityHeader*)entity_component(world, COMPONENT_ENTITY_HEADER, item->key);
      if (!header) continue;
      out[written++] = {item->key, header->flags, item->bounds};
    }
    if (!node->children[0] || top + 8 > WALK_STACK) continue;
    for (int k = 7; k >= 0; k--) stack[top++] = node->children[k];
  }
  return written;
}
