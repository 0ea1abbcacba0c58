#include "audio/game_sound.h"

#include "assets/locale.h"
#include "audio/mixer.h"
#include "settings/settings.h"

static SoundWorldQuery g_world_query;

void sound_set_world_query(SoundWorldQuery query) { g_world_query = query; }

static float squared_percent(int value) {
  float v = (float)value / 100.0f;
  return v * v;
}

void sound_apply_settings(void) {
  mixer_set_master_enabled(setting_master_enabled());
  mixer_set_music_enabled(setting_music_enabled());
  mixer_set_ambient_enabled(setting_ambient_enabled());
  mixer_set_effect_enabled(setting_effect_enabled());
  mixer_set_master_volume(squared_percent(setting_master_volume()));
  mixer_set_music_volume(squared_percent(setting_music_volume()));
  mixer_set_ambient_volume(squared_percent(setting_ambient_volume()));
  mixer_set_effect_volume(squared_percent(setting_effect_volume()));
}

int play_ui_sound(uint32_t key) {
  uint32_t tag = 0;
  if (!g_world_query || !g_world_query(&tag) || tag == 1) return 0;
  uint32_t sound = locale_asset_id(key);
  if (!sound || mixer_is_playing(sound)) return 0;
  return mixer_play_effect(sound, 0);
}

static SoundItemQuery g_item_query;
static int32_t g_item_waiting;

void sound_set_item_query(SoundItemQuery query) {
  g_item_query = query;
  g_item_waiting = 0;
}

int play_item_sound(int32_t item) {
  uint32_t key = 0;
  const int known = g_item_query && item ? g_item_query(item, &key) : -1;
  if (known == 0) g_item_waiting = item;
  if (known != 1) return 0;
  if (g_item_waiting == item) g_item_waiting = 0;
  return key ? play_ui_sound(key) : 0;
}

void sound_item_frame(void) {
  if (!g_item_waiting || !g_item_query) return;
  uint32_t key = 0;
  const int known = g_item_query(g_item_waiting, &key);
  if (known == 0) return;
  g_item_waiting = 0;
  if (known == 1 && key) play_ui_sound(key);
}

void sound_item_forget(void) { g_item_waiting = 0; }
int32_t sound_item_waiting(void) { return g_item_waiting; }

static FootstepCalls g_footsteps;

void play_footstep(int32_t appearance_id, Vec3 position) {
  g_footsteps.count++;
  g_footsteps.appearance_id = appearance_id;
  g_footsteps.position = position;
}

FootstepCalls footstep_calls(void) { return g_footsteps; }
void footstep_calls_reset(void) { g_footsteps = {}; }
