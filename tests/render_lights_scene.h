#pragma once
// The render harness's "lights" scene, filled into a current world at noon with a camera: a
// crate drawn with a baked light set of the built light archive (zone 3's crate by the door,
// lit through the point lights whose reach touches its bounds) beside a crate without one, and
// a humanoid between a warm and a cool point light, ranked at the camera's eye by the lights
// module. The harness installs the lights module and the mesh source before, and draws after.
#include <cstdint>

struct EntityWorld;

// The baked set the scene's crate names. TEXTURE is the humanoid's texture id. false when the
// set did not load or a light could not be made.
constexpr uint32_t LIGHTS_SCENE_BAKED_SET = 3u << 16 | 4;
bool lights_scene_fill(EntityWorld* world, int32_t texture);
