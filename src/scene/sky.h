#pragma once
// The sky: the layer-3 item of the frame, drawn after the opaque world where nothing else has
// been drawn. Every sky vertex is placed on the far plane (the camera's projection with its
// depth row replaced) and tested less-or-equal, so the sky never covers geometry. It draws,
// in order, the first cloud layer on the dome mesh, the sun or moon billboard (additive), the
// second cloud layer (only with the detailed-sky setting on) and a fog-coloured band that
// blends the lower dome into the fog. Colours and angles come from the zone environment; the
// dome and the four textures are named assets looked up through the locale's name keys.
//
// Nothing is drawn without an environment, with its sky flag clear, when the frame clears the
// colour buffer (a liquid volume included), without a camera, or when the dome's key names no
// asset. A texture key naming no asset skips its part; a texture that failed to load is drawn
// with the backend's visible fallback. The dome is requested without waiting: while it loads
// the far plane is filled with the fog colour instead (the colour buffer is not cleared under
// a sky); a failed dome draws as the unit cube placeholder. A dome whose height (its bounds'
// maximum y) is not a positive finite number skips both cloud layers. Each cloud layer's
// scroll offset stays in [0, 1) and advances only on frames that draw it. The camera's view,
// projection and depth function less are restored on every path that changed them. Main
// thread only.
#include <cstdint>

struct EntityWorld;
struct DrawRecord;
struct Mesh;

// The name keys of the sky's assets (dome in the mesh archive, the rest textures).
enum : uint32_t {
  SKY_KEY_DOME = 0x297373BF,
  SKY_KEY_CLOUDS_1 = 0x6B6290C3,
  SKY_KEY_CLOUDS_2 = 0x726BC179,
  SKY_KEY_SUN = 0x1AACA7E5,
  SKY_KEY_MOON = 0x2BF00E01,
};

// Cloud layer speeds in texture widths per second.
constexpr float SKY_SPEED_1 = -0.0078125f;
constexpr float SKY_SPEED_2 = -0.015625f;

// What the dome stages read through the draw record's user data.
struct SkyStageParams {
  float u_offset, v_offset;
  float fog[3];    // 0..1
  float layer[3];  // 0..1, the cloud layer's colour
  float inverse_height;
  int32_t layer_index;  // 0 or 1
};

void sky_draw(EntityWorld* world, const void* payload);

// One cloud layer over the dome (null: still loading; nothing is drawn and the offset stays).
// Advances *offset by speed x the frame time, kept in [0, 1). Answers 1 when it drew.
int sky_layer_draw(int32_t texture, const Mesh* dome, float* offset, float speed, const float fog[3],
                   const float layer[3], int32_t layer_index);

// Vertex stages: the cloud layer's fade from the fog colour at the horizon to the layer colour
// overhead (halved for layer 1), and the horizon band's fog colour with an alpha that is
// opaque up to 5 % of the way up and clear from 20 %.
void sky_layer_stage(DrawRecord* record);
void sky_horizon_stage(DrawRecord* record);
// The kernels behind the two stages: colour and u, v of out from in (positions untouched).
struct RenderVertex;
void sky_layer_vertices(const RenderVertex* in, RenderVertex* out, uint32_t count, const SkyStageParams* p);
void sky_horizon_vertices(const RenderVertex* in, RenderVertex* out, uint32_t count, const SkyStageParams* p);

// The two scroll offsets (layer 0, 1), for tests; sky_reset_scroll puts both at 0.
void sky_scroll_offsets(float out[2]);
void sky_reset_scroll(void);
