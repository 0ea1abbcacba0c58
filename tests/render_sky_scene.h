#pragma once
// The render harness's "sky" scene: the demo sky of the built archives (the dome, the cloud,
// sun and moon textures, named through the demo locale) in three views side by side, each a
// hand-built world drawn the way the frame draws it: the meadow's noon sun high above a cube,
// the terrace's midnight moon, and a far distance of 1000 with the radius-1 dome behind a
// cube at the horizon. The caller's texture source must answer the sky's texture ids from the
// asset cache (render_sky_scene_texture tells which ids those are).
#include <cstdint>

// Draws the three views into a window of width x height (without presenting); 0 when the
// demo locale or a sky asset could not be loaded.
int render_sky_scene(int width, int height, const char* assets_dir);
// 1 for the texture ids the scene draws with.
int render_sky_scene_texture(int32_t id);
