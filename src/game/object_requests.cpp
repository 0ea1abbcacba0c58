/*
 * Keeps a log of the last OBJECT_REQUEST_KEEP requests with a running total, and carries out the
 * requests that have somewhere to go. Animations play once, the camera follows, definition lookups
 * are made and the enter-game hook is called. Every request function records first and acts
 * second, so a request is logged even when its action finds nothing to act on.
 */
#include "game/object_requests.h"

#include <cstring>

#include "game/definitions.h"
#include "game/game_world.h"
#include "game/player_camera.h"
#include "scene/animation.h"

static ObjectRequest g_requests[OBJECT_REQUEST_KEEP];
static uint32_t g_kept, g_total;
static EnterGameHook g_enter_game;

// When the log is full the oldest entry is shifted out, which keeps it oldest first. For example,
// after 70 requests 64 are kept, index 0 holds the seventh, and the total reads 70.
static void record(int32_t kind, uint32_t server_id, int32_t a, int32_t b) {
  if (g_kept == OBJECT_REQUEST_KEEP) {
    memmove(g_requests, g_requests + 1, sizeof(ObjectRequest) * (OBJECT_REQUEST_KEEP - 1));
    g_kept--;
  }
  g_requests[g_kept++] = {kind, server_id, a, b};
  g_total++;
}

// One-shot actions and gestures play once over the body's loops, fading in and out.
void object_request_animation(uint32_t server_id, int32_t animation) {
  record(REQUEST_ANIMATION, server_id, animation, 0);
  EntityWorld* world = game_world();
  const uint32_t handle = world ? entity_by_id(server_id) : 0;
  AnimationState* a =
      handle ? (AnimationState*)entity_component(world, COMPONENT_ANIMATION_STATE, handle) : nullptr;
  // A negative animation id, or a missing world, entity or animation state, means no playback,
  // though the request was already logged.
  if (!a || animation < 0) return;
  if (const AnimSet* set = anim_set_lookup(a->set_id))
    anim_play_once(set, a->channels, (uint32_t)animation, 0, OBJECT_ANIMATION_LAYER, OBJECT_ANIMATION_FADE);
}
void object_request_idle_variant(uint32_t server_id) { record(REQUEST_IDLE_VARIANT, server_id, 0, 0); }
void object_request_airborne(uint32_t server_id, int32_t mode) {
  record(REQUEST_AIRBORNE, server_id, mode, 0);
}
void object_request_reaction(uint32_t server_id, int32_t category) {
  record(REQUEST_REACTION, server_id, category, 0);
}
void object_request_finish_animation(uint32_t server_id) { record(REQUEST_FINISH_ANIMATION, server_id, 0, 0); }
void object_react_attack(uint32_t server_id, uint32_t other_id) {
  record(REQUEST_ATTACK, server_id, 0, (int32_t)other_id);
}
void object_react_hit(uint32_t server_id, uint32_t other_id) {
  record(REQUEST_HIT, server_id, 0, (int32_t)other_id);
}
// Returns 0 for every ability, so the local player's effects are never refused.
int32_t ability_display_may_start(int32_t, float, float) { return 0; }
void ability_display_value(uint32_t value) { record(REQUEST_ABILITY_VALUE, 0, (int32_t)value, 0); }
void camera_attach(uint32_t handle) {
  // The entity handle, not a server id, is logged in a, with server_id 0.
  record(REQUEST_CAMERA_ATTACH, 0, (int32_t)handle, 0);
  camera_follow(handle);
}
void defcache_want_item(int32_t id) {
  record(REQUEST_ITEM_DEFINITION, 0, id, 0);
  item_def(id);
}
void defcache_want_ability(int32_t id) {
  record(REQUEST_ABILITY_DEFINITION, 0, id, 0);
  ability_def(id);
}

void game_objects_set_enter_game_hook(EnterGameHook hook) { g_enter_game = hook; }
void game_objects_enter_game(void) {
  record(REQUEST_ENTER_GAME, 0, 0, 0);
  if (g_enter_game) g_enter_game();
}

const ObjectRequest* object_requests(uint32_t* kept) {
  if (kept) *kept = g_kept;
  return g_requests;
}
uint32_t object_request_total(void) { return g_total; }
// Only the counts are reset, and old entries stay in the array past the kept count.
void object_requests_clear(void) {
  g_kept = 0;
  g_total = 0;
}
