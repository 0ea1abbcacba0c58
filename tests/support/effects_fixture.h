#pragma once
// Test-only assets and world for the sprite, water and morph drawing: morph, light and texture
// entries packed into archives in a private folder and loaded through the real cache (textures
// through a stand-in decoder whose entry is just the sheet parameters 2 and 3, so no renderer
// is needed), and a game world holding a camera and an environment.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/math.h"

typedef std::vector<std::pair<uint32_t, std::vector<uint8_t>>> EffectsEntries;

// A texture entry of the stand-in decoder: a 64 x 64 texture with these sheet parameters.
std::vector<uint8_t> effects_texture_entry(uint32_t param2, uint32_t param3);
// A light entry of the given words.
std::vector<uint8_t> effects_light_entry(const std::vector<uint32_t>& words);

// Writes the archives into dir, starts the event bus and the cache and waits for every entry.
void effects_assets_start(const std::string& dir, const EffectsEntries& morphs, const EffectsEntries& lights,
                          const EffectsEntries& textures);
void effects_assets_stop(void);

// A fresh game world with a camera at eye looking by the angles (camera_build's), 640 x 480,
// and an environment of white light from light_direction (flags 2, so the sky is on).
void effects_world_create(Vec3 eye, float angle_x, float angle_y, Vec3 light_direction);
void effects_world_destroy(void);
