/*
 * Draws static models and routes scene items to the static or skinned path. A mesh and an optional
 * baked light set are fetched through replaceable look-ups; a ModelLightBlock is filled with
 * matrix, sun, baked words and dynamic lights; and the draw state (lighting stage, transform
 * stage, flags, blend, depth) is set before the prepared mesh and its indices are issued. The
 * look-ups default to asset requests that do not wait, and their setters restore those defaults
 * when given null. The light queries stay null, and so no model gets dynamic lights, until
 * model_draw_set_light_queries installs them.
 */
#include "scene/model_draw.h"

#include "assets/cache.h"
#include "assets/light.h"
#include "game/catalogue.h"
#include "render/draw.h"
#include "render/render.h"
#include "scene/environment.h"
#include "scene/model_view.h"
#include "scene/scene_traversal.h"

namespace {

// Passes on the handle's ready and failed flags and answers its object whatever the state.
// model_mesh_lookup turns a result that is not ready into null.
const Mesh* request_mesh(uint32_t mesh_id, int* ready, int* failed) {
  AssetHandle h;
  asset_request(&h, ASSET_MESH, mesh_id);
  *ready = h.ready;
  *failed = h.failed;
  return (const Mesh*)h.object;
}

ModelMeshFn g_mesh_source = request_mesh;

// Reports only readiness. A failed set reaches model_draw as whatever object the handle carries.
const LightObject* request_baked(uint32_t light_id, int* ready) {
  AssetHandle h;
  asset_request(&h, ASSET_LIGHT, light_id);
  *ready = h.ready;
  return (const LightObject*)h.object;
}

ModelBakedFn g_baked_source = request_baked;

}  // namespace

// Null restores the default, so model_mesh_lookup and model_draw can call the sources without a
// null check.
void model_draw_set_mesh_source(ModelMeshFn fn) { g_mesh_source = fn ? fn : request_mesh; }
void model_draw_set_baked_source(ModelBakedFn fn) { g_baked_source = fn ? fn : request_baked; }

static ModelLightsByBox g_lights_by_box;
static ModelLightsNearest g_lights_nearest;

void model_draw_set_light_queries(ModelLightsByBox by_box, ModelLightsNearest nearest) {
  g_lights_by_box = by_box;
  g_lights_nearest = nearest;
}

// A box selects the by-box query and null the nearest query; a query that is not installed leaves
// the count at 0. The answer is clamped to the block: a query returning 7 gives 4, and -1 gives 0.
void model_draw_take_lights(ModelLightBlock* block, const Bounds* box) {
  int n = 0;
  if (box && g_lights_by_box)
    n = g_lights_by_box(box, block->light.lights, LIGHT_BLOCK_MAX);
  else if (!box && g_lights_nearest)
    n = g_lights_nearest(block->light.lights, LIGHT_BLOCK_MAX);
  block->light.count = n < 0 ? 0 : n > (int)LIGHT_BLOCK_MAX ? (int)LIGHT_BLOCK_MAX : n;
}

const Mesh* model_mesh_lookup(uint32_t mesh_id, int* ready, int* failed) {
  *ready = *failed = 0;
  const Mesh* mesh = g_mesh_source(mesh_id, ready, failed);
  return *ready ? mesh : nullptr;
}

// The second word is not used; only the mesh id decides the bounds.
int model_mesh_bounds(uint32_t mesh_id, uint32_t, Bounds* out) {
  int ready, failed;
  const Mesh* mesh = model_mesh_lookup(mesh_id, &ready, &failed);
  if (!mesh) return 0;
  *out = mesh->bounds;
  return 1;
}

// Models draw only once a zone environment exists and the camera space holds at least one camera
// state.
int model_view_ready(EntityWorld* world) {
  if (!world || !env_record()) return 0;
  ComponentPool* pool = space_pool(world_space(world, SPACE_CAMERA), COMPONENT_CAMERA_STATE);
  return pool && pool->dense_count > 0;
}

void model_dispatch(EntityWorld* world, const void* payload) {
  const ScenePayload* p = (const ScenePayload*)payload;
  if (!p) return;
  const Transform& t = p->transform;
  // The skinned path needs a pose and skinned parts with non-null arrays and nonzero counts.
  // Anything short of that falls back to the static path with the payload's mesh id.
  if (p->pose && p->skinned && p->pose->bones && p->pose->bone_count && p->skinned->parts &&
      p->skinned->part_count) {
    SkinnedModelPayload s = {};
    s.position = t.position;
    s.rotation = t.rotation;
    s.scale = t.scale;
    s.world_bounds = p->world_bounds;
    s.bones = p->pose->bones;
    s.bone_count = p->pose->bone_count;
    s.parts = p->skinned->parts;
    s.part_count = p->skinned->part_count;
    s.inside = p->inside;
    s.shade = p->shade;
    skinned_model_draw(world, &s);
    return;
  }
  ModelPayload m = {};
  m.mesh_id = p->mesh_id;
  m.texture = (int32_t)p->mesh_word;
  m.position = t.position;
  m.rotation = t.rotation;
  m.scale = t.scale;
  m.world_bounds = p->world_bounds;
  m.alpha_test = p->alpha_test;
  m.inside = p->inside;
  m.shade = p->shade;
  m.light_asset = p->light_asset;
  model_draw(world, &m);
}

void model_draw(EntityWorld* world, const void* payload) {
  const ModelPayload* p = (const ModelPayload*)payload;
  if (!p || !model_view_ready(world)) return;
  int ready, failed;
  const Mesh* mesh = model_mesh_lookup(p->mesh_id, &ready, &failed);
  if (!mesh) return;
  // A baked light set still loading holds the model back; a failed one counts as absent.
  const LightObject* baked = nullptr;
  // light_asset 0 means no set, so no look-up is made.
  if (p->light_asset) {
    int baked_ready = 0;
    baked = g_baked_source(p->light_asset, &baked_ready);
    if (!baked_ready) return;
  }
  int8_t sun[3];
  env_light_direction(sun);
  ModelLightBlock block;
  // Returns 0 for a zero or non-finite scale component, and then nothing is drawn.
  if (!model_light_block_init(&block, p->position, p->rotation, p->scale, p->shade, sun)) return;
  // Fewer words than vertices: the constant word for every vertex.
  if (baked && baked->words && baked->count >= mesh->vertex_count) {
    block.baked = baked->words;
    block.baked_count = baked->count;
  }
  // block.baked also picks the light query: a model with usable baked words takes the lights
  // reaching its world bounds, any other model the nearest.
  model_draw_take_lights(&block, block.baked ? &p->world_bounds : nullptr);

  draw_set_vertex_stage(model_light_stage);
  draw_set_transform_stage(transform_to_output);
  draw_reset();
  draw_set_model(&block.model);
  draw_set_texture(p->texture);
  // Alpha-tested props get 0x21B, others 0x20B. DRAW_NO_CLIP is added for a model wholly inside
  // the view, and DRAW_TEXTURE is cleared for texture 0.
  uint32_t flags = p->alpha_test ? 0x21Bu : 0x20Bu;
  if (p->inside) flags |= DRAW_NO_CLIP;
  if (p->texture == 0) flags &= ~(uint32_t)DRAW_TEXTURE;
  draw_set_flags(flags);
  draw_set_blend(BLEND_ALPHA);
  draw_set_depth_function(DEPTH_LESS);
  const DrawMesh prepared = {(int32_t)mesh->id, mesh->vertices, mesh->vertex_count};
  // The block is handed over as the draw's user data, which model_light_stage reads while the
  // indices are drawn.
  draw_prepared_mesh(&prepared, &block);
  draw_indexed(mesh->indices, mesh->triangle_count * 3);
  draw_reset();
}
