#pragma once
// The shapes morphbuild generates: small vertex-animated effects built from triangles, every
// one a pure function of its parameters (the same parameters give the same bytes).
//
//   burst   sparks flying out from the centre and fading
//   swirl   motes spiralling up around the vertical axis
//   orb     a pulsing ball of triangles
//   ring    a flat ring spreading out and fading
//   pillar  a column of light rising from the ground
//   shards  splinters thrown up that fall back
//   glow    one soft quad breathing in and out (made to face the camera)
//
// Parameters (KEY=VALUE, every one optional): frames (2 ... 64), duration (seconds per frame),
// size (units, the shape's radius or height), count (pieces, 1 ... 256), colour (0xAARRGGBB),
// seed, billboard (0/1), additive (0/1). Per-frame fading goes through the triangles' bytes,
// which scale alpha only: an additive morph fades through its effect's fade instead.
#include <cstdint>
#include <string>

#include "morph_file.h"

struct MorphShapeParams {
  uint32_t frames = 12;
  float duration = 0.08f;
  float size = 1.0f;
  uint32_t count = 16;
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t seed = 1;
  uint32_t billboard = 0;
  uint32_t additive = 0;
};

// False for an unknown shape name.
bool morph_shape_known(const std::string& name);
MorphFile morph_shape_build(const std::string& name, const MorphShapeParams& params);
