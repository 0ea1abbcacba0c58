#pragma once
// Kind-5 props: camera-facing sprites (PropC), whose texture may be a sheet of frames animated
// at ten frames per second. The scene pass submits one layer-5 item per prop, keyed by its
// sprite id; sprite_props_animate runs once per frame (the prop-textures slot).
//
// Sheet layouts come from the texture's parameters 2 (layout 0..8) and 3 (an index the layout
// must allow, else layout 0). Frame k of a c x r sheet is column k mod c, row k div c, row 0
// being the sheet's top row as the image shows (decoded rows run bottom first, so a frame's
// v runs from 1 - (row + 1) / r up to 1 - row / r).
//
// Animation: a sprite whose texture is loaded and whose layout has more than one frame adds
// the frame time to its timer; at 0.1 s the timer restarts at 0 and the frame changes:
// sequential mode steps (or, once, jumps to a random frame), random mode picks another frame
// than the current one, toggle mode alternates 0 and 1. A non-finite frame time changes
// nothing. Main thread only; nothing is allocated.
#include <cstdint>

struct EntityWorld;
struct Texture;

struct SpriteRect {
  float u0, v0, u1, v1;  // (u0, v0) the frame's lower-left corner, (u1, v1) its upper-right
};

constexpr uint32_t SPRITE_LAYOUT_COUNT = 9;

// Frames of a texture's sheet (1 for layout 0, a disallowed index or no texture).
uint32_t sprite_frame_count(const Texture* texture);
// The frame's rectangle in the texture; (0, 0)-(1, 1) for a null texture or a frame outside
// the sheet.
SpriteRect sprite_frame_rect(const Texture* texture, uint32_t frame);

// Advances every sprite of the world by dt seconds.
void sprite_props_step(EntityWorld* world, float dt);
// The per-frame step over the game's world with the frame clock.
void sprite_props_animate(void);

void sprite_prop_draw(EntityWorld* world, const void* payload);
