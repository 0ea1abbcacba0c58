/*
 * Keeps the game's sound state in file-level globals and drives it from sound_frame: each frame
 * ages the request timer, retries a pending item sound, runs one zone-music step and then pushes
 * the music volume to the player. Zone music is a small state machine over g_music: while the
 * wanted tune is current the fade rises toward 1; while another is wanted and the player still
 * holds a request it falls; then the gap counts down; then switch_to changes tunes. The settings
 * go to the mixer and are also mirrored in g_settings, because the music volume is recomputed from
 * them every frame.
 */
#include "audio/game_sound.h"

#include <cmath>

#include "assets/cache.h"
#include "assets/locale.h"
#include "audio/mixer.h"
#include "audio/music.h"
#include "settings/settings.h"

namespace {

// A full fade from 1 to 0 takes 2.5 seconds, for example 50 frames of 0.05 s, each lowering it by
// 0.02.
constexpr float FADE_PER_SECOND = 0.4f;
constexpr float GAP_SECONDS = 1.0f;
constexpr float REQUEST_SECONDS = 1.0f;

// The settings the per-frame code needs again: master and music volumes already squared, both
// enables combined, and the loop and listener choices.
struct Mirror {
  float master2, music2;
  int master_and_music;
  int at_character;
  int loop;
};

const SoundGame* g_game;
Mirror g_settings;
// No tune (-1), full fade, no gap, no zone change; sound_init and sound_shutdown restore these
// same values.
ZoneMusicState g_music = {-1, 1.0f, 0.0f, 0};
float g_request_wait;  // seconds before the current tune may be asked of the player again
// The one item whose use sound waits for its definition, 0 for none; a later pending item replaces
// an earlier one.
int32_t g_item_waiting;

// A 0..100 setting as a squared fraction: 50 gives 0.25, 100 gives 1.
float squared_percent(int value) {
  float v = (float)value / 100.0f;
  return v * v;
}

// Only the music part is scaled by the fade; a disabled master or music silences music without
// changing the stored volumes.
void apply_music_volume(void) {
  float music = g_settings.master_and_music ? g_settings.music2 : 0.0f;
  music_set_volume(g_settings.master2, music * g_music.fade);
}

// The mirror is filled before apply_music_volume so the music volume is computed from the new
// values, not the previous ones.
void apply(const int enables[4], const int volumes[4], int loop, int at_character) {
  mixer_set_master_enabled(enables[0]);
  mixer_set_music_enabled(enables[1]);
  mixer_set_ambient_enabled(enables[2]);
  mixer_set_effect_enabled(enables[3]);
  mixer_set_master_volume(squared_percent(volumes[0]));
  mixer_set_music_volume(squared_percent(volumes[1]));
  mixer_set_ambient_volume(squared_percent(volumes[2]));
  mixer_set_effect_volume(squared_percent(volumes[3]));
  g_settings.master2 = squared_percent(volumes[0]);
  g_settings.music2 = squared_percent(volumes[1]);
  g_settings.master_and_music = enables[0] && enables[1];
  g_settings.loop = loop;
  g_settings.at_character = at_character;
  music_set_loop(loop);
  apply_music_volume();
}

// 0 with no table, no slot or no world, so callers skip their work.
int world_tag(uint32_t* tag) { return g_game && g_game->world_tag && g_game->world_tag(tag); }

// The zone music point: the local player, else the camera while the world's tag is 2 or less.
int music_point(uint32_t tag, float point[3]) {
  float eye_height;
  if (g_game->player && g_game->player(point, &eye_height)) return 1;
  return tag <= 2 && g_game->camera_eye && g_game->camera_eye(point);
}

// Does nothing while the player already holds a request. A loaded tune is replayed only when
// looping, or while a gap runs (the tune was faded out and stopped, and the wanted tune came
// back), and at most once per REQUEST_SECONDS.
void ask_current(void) {
  const int32_t current = g_music.current;
  if (current <= 0 || music_requested()) return;
  if (music_is_loaded(current)) {
    if ((g_settings.loop || g_music.gap > 0) && g_request_wait <= 0) {
      music_play(current);
      g_request_wait = REQUEST_SECONDS;
    }
  } else if (!asset_requested(ASSET_MUSIC, (uint32_t)current)) {
    // The zone change's purge took it and nothing else brings it back.
    AssetHandle handle;
    asset_request(&handle, ASSET_MUSIC, (uint32_t)current);
  }
}

// With a positive tune this returns early, to try again next frame, until the request is ready and
// has either failed or left the tune loaded. A failed tune still becomes current, so later steps
// stop switching, but it is never played.
void switch_to(int32_t wanted) {
  int failed = 0;
  if (wanted > 0) {
    AssetHandle handle;
    asset_request(&handle, ASSET_MUSIC, (uint32_t)wanted);
    if (!handle.ready || (!handle.failed && !music_is_loaded(wanted))) return;
    failed = handle.failed;
  }
  if (g_music.current > 0) asset_release(ASSET_MUSIC, (uint32_t)g_music.current);
  g_music.current = wanted;
  g_music.zone_changed = 0;
  g_music.fade = 1.0f;
  apply_music_volume();
  music_stop();
  if (wanted > 0 && !failed) {
    music_play(wanted);
    g_request_wait = REQUEST_SECONDS;
  }
}

void zone_music_step(float dt) {
  uint32_t tag = 0;
  float point[3];
  int32_t region = 0;
  // Without a point or a loaded cell the step returns before touching the fade, so a fade in
  // progress holds where it is.
  if (!world_tag(&tag) || !music_point(tag, point)) return;
  if (!g_game->region_music || !g_game->region_music(point[0], point[2], &region)) return;
  int32_t wanted = g_music.current;
  if (region > 0) {
    wanted = region;
    g_music.zone_changed = 0;
  } else if (g_music.zone_changed) {
    wanted = -1;
  }
  const float step = dt * FADE_PER_SECOND;
  if (wanted == g_music.current) {
    g_music.fade = std::fmin(1.0f, g_music.fade + step);
    ask_current();
    g_music.gap = 0;
  } else if (music_requested() && g_music.fade > 0) {
    g_music.fade -= step;
    if (g_music.fade <= 0) {
      g_music.fade = 0;
      music_stop();
      g_music.gap = GAP_SECONDS;
    }
  } else if (g_music.gap > 0) {
    g_music.gap -= dt;
  } else {
    switch_to(wanted);
  }
}

// An answer of 0 keeps the item waiting; -1 or 1 forgets it, and 1 with a key plays its sound.
void item_frame(void) {
  if (!g_item_waiting || !g_game || !g_game->item_use_sound) return;
  uint32_t key = 0;
  const int known = g_game->item_use_sound(g_item_waiting, &key);
  if (known == 0) return;
  g_item_waiting = 0;
  if (known == 1 && key) play_ui_sound(key);
}

}  // namespace

void sound_set_game(const SoundGame* game) {
  g_game = game;
  g_item_waiting = 0;
}

void sound_init(void) {
  g_music = {-1, 1.0f, 0.0f, 0};
  g_request_wait = 0;
  g_item_waiting = 0;
  sound_apply_settings();
}

void sound_shutdown(void) {
  music_stop();
  g_music = {-1, 1.0f, 0.0f, 0};
  g_item_waiting = 0;
}

// Tag 1 clears the flag, so a cell without music keeps the current tune; any other tag makes such
// a cell want silence.
void sound_on_world(uint32_t tag) {
  g_item_waiting = 0;
  g_music.zone_changed = tag != 1;
}

void sound_frame(float dt) {
  // Non-finite or negative frame lengths count as 0, so the timers and the fade never run backward
  // or become NaN.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (g_request_wait > 0) g_request_wait -= dt;
  item_frame();
  if (g_game) zone_music_step(dt);
  apply_music_volume();
  float listener[3];
  if (sound_listener(listener)) mixer_set_listener(listener[0], listener[1], listener[2]);
}

void sound_apply_settings(void) {
  const int enables[4] = {setting_master_enabled(), setting_music_enabled(), setting_ambient_enabled(),
                          setting_effect_enabled()};
  const int volumes[4] = {setting_master_volume(), setting_music_volume(), setting_ambient_volume(),
                          setting_effect_volume()};
  apply(enables, volumes, setting_music_loop(), setting_sound_at_character());
}

void sound_preview_settings(const int enables[4], const int volumes[4]) {
  apply(enables, volumes, setting_music_loop(), setting_sound_at_character());
}

int play_ui_sound(uint32_t key) {
  uint32_t tag = 0;
  if (!world_tag(&tag) || tag == 1) return 0;
  uint32_t sound = locale_asset_id(key);
  if (!sound || mixer_is_playing(sound)) return 0;
  return mixer_play_effect(sound, 0);
}

int play_item_sound(int32_t item) {
  uint32_t key = 0;
  // -1 when there is no table, no slot or item 0; such calls neither play nor remember anything.
  const int known = g_game && g_game->item_use_sound && item ? g_game->item_use_sound(item, &key) : -1;
  if (known == 0) g_item_waiting = item;
  if (known != 1) return 0;
  // Clears the remembered item only when it is this one, so another pending item stays remembered.
  if (g_item_waiting == item) g_item_waiting = 0;
  return key ? play_ui_sound(key) : 0;
}

int sound_listener(float point[3]) {
  if (!g_game) return 0;
  float eye_height = 0;
  if (g_settings.at_character && g_game->player && g_game->player(point, &eye_height)) {
    // Only a finite eye height raises the point.
    point[1] += std::isfinite(eye_height) ? eye_height : 0.0f;
    return 1;
  }
  return g_game->camera_eye && g_game->camera_eye(point);
}

int32_t sound_item_waiting(void) { return g_item_waiting; }
ZoneMusicState sound_zone_music(void) { return g_music; }

static FootstepCalls g_footsteps;

void play_footstep(int32_t appearance_id, Vec3 position) {
  g_footsteps.count++;
  g_footsteps.appearance_id = appearance_id;
  g_footsteps.position = position;
}

FootstepCalls footstep_calls(void) { return g_footsteps; }
void footstep_calls_reset(void) { g_footsteps = {}; }
