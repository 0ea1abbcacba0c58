#pragma once
// The render harness's `effects` scene: a water surface, sprites of the demo sheets at fixed
// frames and two morph effects (the orb, and the glow that faces the camera), from the built
// archives through the asset cache the interface scenes start, in a hand-built world at noon,
// composed and presented by the game's frame function. Answers 0 when an asset is missing.
#include <cstdint>

struct Window;

// 1 for the ids of the demo textures the scene draws (ripple frames and sprite sheets), which
// come from the asset cache.
inline int render_effects_texture(int32_t id) { return id >= 1100 && id < 1200; }

int render_effects_scene(Window* window, const char* assets_dir, float width, float height);
