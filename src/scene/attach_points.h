#pragma once
// Attach points: named places on a character where effects, combat texts and overhead bars
// sit. A point's name is a locale text (its key is the point's name key) naming a bone of the
// entity's skeleton; the point is that bone's world position in the last pose.
//
// Lacking a pose or the bone, the world bounds of the entity's model instance stand in: the
// head (0x29BA6778) is their top centre, every other point their centre; lacking those too,
// the entity's position. 0 (out untouched) only for a dead handle, no world or no place at all.
// Main thread only.
#include <cstdint>

#include "base/math.h"

struct EntityWorld;

constexpr uint32_t ATTACH_KEY_HAND_R = 0x0D2E4C56;  // "hand_r"
constexpr uint32_t ATTACH_KEY_HAND_L = 0x77217135;  // "hand_l"
constexpr uint32_t ATTACH_KEY_HEAD = 0x29BA6778;    // "head"
constexpr uint32_t ATTACH_KEY_CHEST = 0x200B40A9;   // "chest"
constexpr uint32_t ATTACH_KEY_SPINE = 0x18BD68BF;   // "spine"

int attach_point(EntityWorld* world, uint32_t handle, uint32_t name_key, Vec3* out);
