#include "render_lights_scene.h"

#include "assets/cache.h"
#include "base/math.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "game/lights.h"

bool lights_scene_fill(EntityWorld* world, int32_t texture) {
  // Loaded before the frame: a set still loading would hold its crate back.
  AssetHandle baked;
  asset_request_wait(&baked, ASSET_LIGHT, LIGHTS_SCENE_BAKED_SET);
  static Mat4 bind[16];
  for (Mat4& m : bind) m = MAT4_IDENTITY;
  static SkinnedPart humanoid[1];
  humanoid[0] = {1, (uint32_t)texture, 0, 0, 0};
  const struct {
    uint32_t space, mesh, light_set;
    Vec3 position;
    float heading;
  } things[] = {
      {SPACE_PROPS, 102, LIGHTS_SCENE_BAKED_SET, {-2.0f, 0, 0}, 30},
      {SPACE_PROPS, 102, 0, {2.0f, 0, 0}, 30},
      {SPACE_CREATURES, 1, 0, {0, 0, 0.5f}, 180},
  };
  for (const auto& t : things) {
    const uint32_t h = catalogue_entity_create(world, t.space, 0, t.space == SPACE_CREATURES ? 3 : 0);
    MeshRef* mesh = (MeshRef*)entity_component(world, COMPONENT_MESH_REF, h);
    mesh->mesh_id = t.mesh;
    Transform* transform = (Transform*)entity_component(world, COMPONENT_TRANSFORM, h);
    transform->position = t.position;
    transform->rotation = {0, t.heading, 0};
    transform->scale = {1, 1, 1};
    if (ModelInstance* m = (ModelInstance*)entity_component(world, COMPONENT_MODEL_INSTANCE, h))
      m->light_asset = t.light_set;
    if (t.space == SPACE_CREATURES) {
      *(SkeletonPose*)entity_component(world, COMPONENT_SKELETON_POSE, h) = {bind, 6};
      *(SkinnedDraw*)entity_component(world, COMPONENT_SKINNED_DRAW, h) = {humanoid, 1};
    }
  }
  // A warm light left of the humanoid and a cool one to its right, each reaching the crate on
  // its side and the other crate's bounds.
  const uint8_t warm[3] = {255, 90, 0}, cool[3] = {0, 90, 255};
  const bool lit =
      light_create(4, warm, Vec3{-1.0f, 1.3f, 1.4f}) && light_create(4, cool, Vec3{1.0f, 1.3f, 1.4f});
  return baked.ready && baked.object && lit;
}
