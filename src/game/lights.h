#pragma once
// Point lights of the current world (space 6) ranked for drawing, and the light the local
// player carries.
//
// Ranking: every live light whose entity header is active gets a score from its distance d to
// the reference point: 0 when d^2 >= radius^2, else (1 - d x (1 / radius))^2 x its brightest
// colour byte, in float32. The order is score descending, radius descending, handle ascending:
// a total order, so equal lights never swap between frames. The reference is the local
// player's position, else the camera's eye, else none (every score 0). The list is ranked
// again before a query whenever a light changed (created, destroyed, moved, recoloured,
// resized: light_create, light_set, light_destroy and lights_mark_changed raise the flag) or
// the reference point moved (exact comparison). A world replacement empties it and drops the
// carried light's handle.
//
// The carried light: while DYNAMIC_LIGHTS is on and the local player exists, the first worn
// item (slots 0 ... 9), else bag item (0 ... 29) whose light kind is 1 ... 3 lights it; each
// item's kind comes from an installed source (item id -> kind; any other kind counts as none
// and the search goes on). Its colour steps through the kind's cycle every 0.2 s, blending each
// colour into the next; it sits 0.333 x the eye height ahead of the player along its heading
// and 0.667 x the eye height up. Main thread only.
#include <cstdint>

#include "base/math.h"
#include "game/components.h"
#include "scene/lighting.h"

struct RankedLight {
  PointLight light;
  float score;
  uint32_t handle;
};

// Installs the world geometry's and the models' light queries (and the carried light's kind
// source from the item definitions); lights_listen follows world replacement; lights_uninstall
// undoes both and forgets everything.
void lights_install(void);
void lights_listen(void);
void lights_uninstall(void);

void lights_mark_changed(void);
// A new light of space 6 (bounds = position +- radius); 0 without a world or with a radius
// that is not finite and above 0.
uint32_t light_create(float radius, const uint8_t colour[3], Vec3 position);
// 1 when the handle names a live light of the current world.
int light_set(uint32_t handle, float radius, const uint8_t colour[3], Vec3 position);
void light_destroy(uint32_t handle);

// Up to max ranked lights into out, in ranked order; each answers how many. lights_for_box
// keeps those whose bounds overlap the box (touching counts), lights_nearest the first max,
// lights_for_list those among the given light entities.
int lights_for_box(const Bounds* box, LightSource* out, int max);
int lights_nearest(LightSource* out, int max);
int lights_for_list(const uint32_t* handles, int count, LightSource* out, int max);
// The ranked list (ranked now if due) and how many rankings were made (tests).
const RankedLight* lights_ranked(uint32_t* count);
uint32_t lights_rank_total(void);

// The carried light.
typedef int32_t (*CarriedLightKindFn)(int32_t item);
void carried_light_set_kind_source(CarriedLightKindFn source);
void carried_light_frame(float dt);
uint32_t carried_light_handle(void);
