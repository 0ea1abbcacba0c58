/*
 * Writes a text snapshot of the game world through a caller-supplied line callback: one line per
 * entity, an optional animation line after each, a footstep total, per-space counts of active
 * entities, and the ranked point lights around the local player. Each report fetches the current
 * world itself. When there is no world, the entity and light reports print nothing and the count
 * report prints an all-zero line. Entities are found by walking each reported space's header pool
 * in dense order, and their other components are looked up by handle. Lines are built one at a
 * time in stack buffers and handed to the callback.
 */
#include "app/headless_report.h"

#include <cmath>
#include <cstdio>

#include "audio/game_sound.h"
#include "game/components.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/lights.h"
#include "scene/animation.h"

namespace {

// The spaces reported, in the order their entity lines appear; headless_report_counts names the
// same four spaces explicitly.
const uint32_t kReportedSpaces[] = {SPACE_LOCAL_PLAYER, SPACE_PLAYERS, SPACE_CREATURES, SPACE_OBJECTS};

// Creatures take their state from whether their path is active, so a creature without a Creature
// component reports standing. Every other space reads the move track's motion_state, or 0 when the
// entity has none.
uint32_t state_of(EntityWorld* world, uint32_t space, uint32_t handle) {
  if (space == SPACE_CREATURES) {
    const Creature* c = (const Creature*)entity_component(world, COMPONENT_CREATURE, handle);
    return c && c->path_active ? MOTION_WALKING : MOTION_STANDING;
  }
  const MoveTrack* t = (const MoveTrack*)entity_component(world, COMPONENT_MOVE_TRACK, handle);
  return t ? t->motion_state : 0;
}

// "anim ID SET BONES MOVED KEY...": the pose's bone count (0: none, drawn static), whether any
// of its matrices is not the identity, and the active channels' tracks, highest layer first.
void report_animation(EntityWorld* world, uint32_t id, uint32_t handle, HeadlessLine out) {
  const AnimationState* a = (const AnimationState*)entity_component(world, COMPONENT_ANIMATION_STATE, handle);
  const SkeletonPose* pose = (const SkeletonPose*)entity_component(world, COMPONENT_SKELETON_POSE, handle);
  if (!a || !pose) return;
  // A pose whose bone array is null counts as zero bones, so the loop below reads nothing and
  // MOVED stays 0.
  const uint32_t bones = pose->bones ? pose->bone_count : 0;
  int moved = 0;
  // Stops at the first bone with any element farther than 1e-4 from the identity; a translation of
  // 0.001 in one matrix is enough to set MOVED to 1.
  for (uint32_t b = 0; b < bones && !moved; b++)
    for (int i = 0; i < 16; i++) moved = moved || std::fabs(pose->bones[b].m[i] - MAT4_IDENTITY.m[i]) > 1e-4f;
  char line[224];
  int n = snprintf(line, sizeof line, "anim %u %u %u %d", id, a->set_id, bones, moved);
  bool listed[ANIM_CHANNEL_COUNT] = {};
  // Selection by layer without reordering: each round picks the highest-layer active channel not
  // yet listed. Only a strictly greater layer replaces best, so ties go to the lower index. With
  // channels at layers 2, 5 and 5, the tracks print from channels 1, 2, 0.
  for (uint32_t k = 0; k < ANIM_CHANNEL_COUNT; k++) {
    int best = -1;
    for (uint32_t c = 0; c < ANIM_CHANNEL_COUNT; c++)
      if (a->channels[c].active && !listed[c] && (best < 0 || a->channels[c].layer > a->channels[best].layer))
        best = (int)c;
    // No active channel is left unlisted, so the line ends here; it has no tracks when no channel
    // is active.
    if (best < 0) break;
    listed[best] = true;
    n += snprintf(line + n, sizeof line - (size_t)n, " %u", a->channels[best].track);
  }
  out(line);
}

// Counts only headers flagged active, so inactive entities still held in the pool are left out; a
// space with no header pool counts 0.
uint32_t active_count(EntityWorld* world, uint32_t space_number) {
  const ComponentPool* headers = space_pool(world_space(world, space_number), COMPONENT_ENTITY_HEADER);
  uint32_t n = 0;
  for (uint32_t i = 0; headers && i < headers->dense_count; i++)
    n += ((const EntityHeader*)pool_at(headers, i))->active ? 1 : 0;
  return n;
}

}  // namespace

void headless_report_entities(HeadlessLine out) {
  EntityWorld* world = game_world();
  if (!world) return;
  char line[224];
  for (uint32_t space : kReportedSpaces) {
    const ComponentPool* headers = space_pool(world_space(world, space), COMPONENT_ENTITY_HEADER);
    for (uint32_t i = 0; headers && i < headers->dense_count; i++) {
      const EntityHeader* h = (const EntityHeader*)pool_at(headers, i);
      const Transform* t = (const Transform*)entity_component(world, COMPONENT_TRANSFORM, h->handle);
      const ServerId* id = (const ServerId*)entity_component(world, COMPONENT_SERVER_ID, h->handle);
      // An entity is reported only when it is active and carries both a transform and a server id,
      // so entities without a server id never appear.
      if (!h->active || !t || !id) continue;
      const MeshRef* mesh = (const MeshRef*)entity_component(world, COMPONENT_MESH_REF, h->handle);
      const ModelInstance* model =
          (const ModelInstance*)entity_component(world, COMPONENT_MODEL_INSTANCE, h->handle);
      // Entities without a model instance report a zero size.
      const Vec3 size = model ? model->world_bounds.size : Vec3{0, 0, 0};
      // HEADING is the rotation's y component, printed with three decimals against four for
      // position and size.
      snprintf(line, sizeof line, "entity %u %u %.4f %.4f %.4f %.3f %u %u %.4f %.4f %.4f", id->id, space,
               t->position.x, t->position.y, t->position.z, t->rotation.y, state_of(world, space, h->handle),
               mesh ? mesh->mesh_id : 0, size.x, size.y, size.z);
      out(line);
      // Prints nothing unless the entity has both an animation state and a skeleton pose.
      report_animation(world, id->id, h->handle, out);
    }
  }
  // Printed once after all spaces, even when no entity was reported.
  snprintf(line, sizeof line, "footsteps %u", footstep_calls().count);
  out(line);
}

void headless_report_counts(HeadlessLine out) {
  EntityWorld* world = game_world();
  char line[128];
  if (!world) {
    out("count local 0 players 0 creatures 0 objects 0");
    return;
  }
  snprintf(line, sizeof line, "count local %u players %u creatures %u objects %u",
           active_count(world, SPACE_LOCAL_PLAYER), active_count(world, SPACE_PLAYERS),
           active_count(world, SPACE_CREATURES), active_count(world, SPACE_OBJECTS));
  out(line);
}

void headless_report_lights(HeadlessLine out) {
  EntityWorld* world = game_world();
  const uint32_t id = local_player_id();
  // No world, a local player id of 0, or no transform for that player's entity all mean no output
  // at all, not even the header line.
  const Transform* t = world && id
                           ? (const Transform*)entity_component(world, COMPONENT_TRANSFORM, entity_by_id(id))
                           : nullptr;
  if (!t) return;
  uint32_t n = 0;
  // lights_ranked sets n to the number of entries in the returned array; the header line carries
  // that count, so a reader knows how many light lines follow.
  const RankedLight* ranked = lights_ranked(&n);
  char line[224];
  // %.9g prints enough digits to round-trip a float exactly.
  snprintf(line, sizeof line, "lights %.9g %.9g %.9g %u", t->position.x, t->position.y, t->position.z, n);
  out(line);
  for (uint32_t i = 0; i < n; i++) {
    const PointLight& l = ranked[i].light;
    snprintf(line, sizeof line, "light %u %.9g %.9g %.9g %.9g %u %u %u %.9g", ranked[i].handle, l.position.x,
             l.position.y, l.position.z, l.radius, l.colour[0], l.colour[1], l.colour[2], ranked[i].score);
    out(line);
  }
}
