#pragma once
// Water surfaces and the camera's liquid state. The scene pass submits one item per visible
// water volume (layer 4, key 0); its drawing is empty until water is built.
//
// The water state, computed once per frame by water_state_update and read by player control,
// the camera, the movement reports and the environment's fog and light:
// - the local player's state: 0 dry, 1 in water too shallow to swim (the zone lies less than
//   0.75 x body height below the surface, or the feet are less deep than that), 2 in water,
//   3 under water (the head at or below the surface);
// - the water level: the highest top of the water volumes (kind-4 props) overlapping the
//   player's capsule, or the lowest float;
// - whether the camera's near-plane corners are inside a volume, and the liquid colour: the
//   bilinear colour of the volume's 9 x 9 grid at the point, or (0, 1, 1) while the grid is
//   not loaded.
// Only the near corners count: the far ones of a wide view would find a distant lake and
// tint the whole view. Main thread only.
#include <cstdint>

#include "base/math.h"

struct EntityWorld;

constexpr int WATER_GATHER_MAX = 16;
enum : int32_t { WATER_DRY = 0, WATER_SHALLOW = 1, WATER_IN = 2, WATER_UNDER = 3 };

// The 81 RGB triples (row by row along z, x fastest) of a colour grid asset, or null while
// it is not loaded or failed. Installed by the code that loads them (null: never loaded).
typedef const uint8_t* (*WaterColourGridFn)(uint32_t asset_id);
void water_set_colour_grid_source(WaterColourGridFn source);

void water_state_update(void);
int32_t water_state(void);
float water_level(void);
void water_liquid_colour(float out[3]);
// The colour of a volume's grid at the point (x, z); the grid null reads as (0, 1, 1).
void water_grid_colour(const uint8_t* grid, float min_x, float min_z, float max_x, float max_z, float x,
                       float z, float out[3]);

// The colour grid source over the light cache: a light asset of at least 81 words, each
// blue, green, red, alpha, read as RGB triples (a look-up that never queues a load; fewer
// words, loading or failed answer null). The answer stays valid until the next call.
const uint8_t* water_light_grid(uint32_t asset_id);

// Drawing (layer 4, one item per visible volume): a 9 x 9 grid over the volume's world box,
// its top the surface, in three layers: vertex colours from the water's light words x the
// zone light colour (a constant (40, 90, 115, 180) x the light colour while the words are
// missing, loading or short), then two additive rippled layers lit by the light's highlight
// and fogged towards black. Scroll offsets and the ripple phase advance once per frame
// count, at its first water item, by the frame time (a non-finite time advances nothing).
// Grid and indices live in static scratch.
void water_draw(EntityWorld* world, const void* payload);

enum : uint32_t { WATER_GRID_VERTICES = 81, WATER_GRID_INDICES = 384 };
struct WaterScroll {
  float offset_a, offset_b;  // 0 <= offset < 1
  float phase;               // 0 <= phase < 16
};
WaterScroll water_scroll(void);
// Advances the shared state unless this frame count already did; resets it to zeros.
void water_scroll_advance(uint32_t frame, float dt);
void water_scroll_reset(void);
// The grid's positions and its distorted (s, t) pairs, vertex (i, j) at index 9 i + j.
void water_grid(float x0, float z0, float x1, float z1, float y, Vec3 positions[WATER_GRID_VERTICES],
                float st[2 * WATER_GRID_VERTICES]);
// Texture coordinates of the distorted pairs for one layer, relative to the corner (x0, z0).
void water_uv(const float st[2 * WATER_GRID_VERTICES], float x0, float z0, float scale, float angle, float du,
              float dv, float uv[2 * WATER_GRID_VERTICES]);

// 1 while the camera is in a liquid volume, writing the volume's colour when colour is not
// null; 0 otherwise (colour untouched).
int water_camera_in_liquid(float colour[3]);
// Records the state for the frame; a null colour reads as white.
void water_set_camera_in_liquid(int in_liquid, const float colour[3]);
