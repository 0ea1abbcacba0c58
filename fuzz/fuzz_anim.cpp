// Animation decoding of arbitrary bytes, then what animation does with an accepted set:
// every track started (looping, once and at full weight, on spread layers), masks and
// overrides set by every bone name, three updates on a running frame clock, the pose into
// 256 matrices, and the world position of every bone through an entity that holds the set.
// Checks that the derived tree is sound: every bone once in the order, parents first.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "assets/anim.h"
#include "fuzz_bytes.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "platform/clock.h"
#include "scene/animation.h"
#include "support/fake_frame_clock.h"

namespace {

const AnimSet* g_set;

const AnimSet* fuzzed_set(uint32_t) { return g_set; }

void start_once(void) {
  static bool started = false;
  if (started) return;
  started = true;
  fake_frame_clock_install();
  anim_set_source(fuzzed_set);
  game_world_replace(catalogue_world_create(4, nullptr));
}

void check_tree(const AnimSet* s) {
  static uint8_t seen[ANIM_BONES_MAX];
  memset(seen, 0, s->bone_count);
  for (uint32_t i = 0; i < s->bone_count; i++) {
    uint32_t b = s->order[i];
    FUZZ_CHECK(b < s->bone_count && !seen[b]);
    int32_t parent = s->bones[b].parent;
    FUZZ_CHECK(parent < 0 || ((uint32_t)parent < s->bone_count && seen[parent]));
    seen[b] = 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > ANIM_FILE_MAX) return 0;
  AnimSet* set = anim_decode(data, (uint32_t)size);
  if (!set) return 0;
  check_tree(set);
  start_once();
  g_set = set;
  EntityWorld* world = game_world();
  uint32_t handle = catalogue_entity_create(world, SPACE_CREATURES, 0, 3);
  AnimationState* state = (AnimationState*)entity_component(world, COMPONENT_ANIMATION_STATE, handle);
  Transform* t = (Transform*)entity_component(world, COMPONENT_TRANSFORM, handle);
  FUZZ_CHECK(state && t);
  state->set_id = 1;
  t->scale = {1, 1, 1};
  AnimationChannel* ch = state->channels;
  for (uint32_t i = 0; i < set->track_count; i++) {
    uint32_t key = set->tracks[i].key;
    switch (i % 3) {
      case 0:
        anim_start(set, ch, key, 1, (int32_t)(i % 5), 0.25f);
        break;
      case 1:
        anim_play_once(set, ch, key, 0, 12, 0.25f);
        break;
      default:
        anim_start_immediate(set, ch, key, 0, (int32_t)(i % 7));
    }
    for (uint32_t b = 0; b < set->bone_count && b < 64; b++) {
      anim_set_bone_mask(set, ch, key, set->bones[b].name);
      anim_set_bone_rotation(set, ch, key, set->bones[b].name, {0.1f, 0.2f, 0.3f, 0.9f});
    }
    anim_add_mask_bone_fading(set, ch, key, set->names ? set->names[0].name : "", 0.5f);
    anim_set_speed(ch, key, (float)(i % 70));
    anim_passed(set, ch, key, 0.5f, 0.1f);
  }
  for (int i = 0; i < 3; i++) {
    fake_frame_clock_advance(0.016667f);
    anim_update_all();
  }
  static Mat4 out[ANIM_EVALUATE_BONES_MAX];
  anim_evaluate(set, ch, out, ANIM_EVALUATE_BONES_MAX);
  for (uint32_t b = 0; b < set->bone_count && b < 512; b++) {
    Vec3 where;
    anim_bone_position(world, handle, set->bones[b].name, &where);
  }
  entity_destroy(world, handle);
  g_set = nullptr;
  anim_destroy(set);
  return 0;
}
