#pragma once
// The demo textures texbuild paints from a pattern name and KEY=VALUE parameters. Every
// pattern is a pure function of its parameters, so the same recipe gives the same bytes.
//   clouds size=256 seed=1 cover=0.5 softness=0.25 alpha=0
//       tileable value noise: density 0 where the noise is below 1 - cover, rising to 1 over
//       `softness`. alpha=0: opaque, the brightness rising from a grey sky to white cloud;
//       alpha=1: light cloud with the density in alpha, the colour multiplied by it (the
//       upper cloud layer is blended one / one-minus-source-alpha)
//   glow size=128
//       a white-yellow disc with a soft halo fading to black at the edge, opaque (drawn
//       additively, so black adds nothing)
//   moon size=128 seed=1
//       a grey disc with darker seeded craters on black, opaque
// Sizes are powers of two from 8 to 1024.
#include <cstdint>
#include <string>
#include <vector>

struct TexturePicture {
  uint32_t width = 0, height = 0;
  bool alpha = false;
  std::vector<uint8_t> pixels;  // blue, green, red[, alpha] per pixel, bottom row first
};

// False with a message for an unknown pattern, parameter or value.
bool texture_paint(const std::string& pattern, const std::vector<std::string>& parameters,
                   TexturePicture* out, std::string* error);
