#pragma once
// The game's sound: the sound settings, the listener, zone music chosen by where the listener
// stands with its cross-fade, and interface and item sounds.
//
// sound_apply_settings passes the four enables and the four volumes of the settings document
// to the mixer, each volume as (value / 100) squared, gives the loop flag to the music player
// and sets the music volume from master squared and (master and music enabled ? music squared
// : 0) x the fade factor. sound_preview_settings does the same with the options screen's
// values.
//
// Zone music, once a frame (sound_frame): the point is the local player's position, else the
// camera's eye while the world's tag is 2 or less; a point outside the zone's grid or in a
// cell not loaded yet skips the step. The wanted tune is the cell's music when it has one,
// else none (-1) after a zone change, else the current one. A different wanted tune fades the
// playing one out at 0.4 per second, stops it, waits a second, then switches: the old tune's
// asset is released and the new one requested (none only stops). Coming back before the
// fade ends fades the current tune back in. The current tune is asked of the player again
// only when it loops (MUSIC_LOOP 1) or right after a switch, at most once a second; a current
// tune the player lost (a zone change purges the cache) is asked of the cache again.
//
// play_ui_sound plays the interface sound of a locale key as an effect with owner tag 0, only
// while a world exists whose tag is not 1, only when the key names a sound (a locale asset id
// other than 0), and not while that sound already plays (a double click sounds once).
// play_item_sound plays an item's use sound the same way; while the item's definition is on
// its way the item is remembered (one, the latest) and sound_frame plays it once known. A
// world event forgets it.
//
// Everything about the world comes through the SoundGame table the composition root installs
// (this layer sits below the game's); null slots, and no table, answer "nothing". Main thread
// only; the mixer and the music player take their own locks.
#include <cstdint>

#include "base/math.h"

struct SoundGame {
  // 1 and the world's tag (its zone file number) when a world exists, else 0.
  int (*world_tag)(uint32_t* tag_out);
  // 1 with the local player's position and eye height when the player exists.
  int (*player)(float position[3], float* eye_height);
  // 1 with the camera's eye when a camera exists.
  int (*camera_eye)(float eye[3]);
  // 1 with the music of the zone cell holding the point (0: none) when that cell has loaded;
  // 0 outside the grid or while the cell is not loaded.
  int (*region_music)(float x, float z, int32_t* music_out);
  // -1 when the item is unknown (no session, no record), 0 while its definition is pending,
  // 1 with its use sound's locale key in key_out.
  int (*item_use_sound)(int32_t item, uint32_t* key_out);
};

// The table stays the caller's; null removes it. Forgets a pending item sound.
void sound_set_game(const SoundGame* game);

// sound_init starts zone music over and applies the settings; sound_shutdown stops the music.
void sound_init(void);
void sound_shutdown(void);
// A world event: the new world's tag (1 for the placeholder, also when there is none).
void sound_on_world(uint32_t tag);
// Once a frame with the frame's length in seconds.
void sound_frame(float dt);

void sound_apply_settings(void);
// enables: master, music, ambient, effect (0/1); volumes: the same four in 0..100.
void sound_preview_settings(const int enables[4], const int volumes[4]);

// 1 when a voice was started.
int play_ui_sound(uint32_t key);
// 1 when a voice was started now; a pending item is remembered and answers 0.
int play_item_sound(int32_t item);
// The remembered item, 0 when none (tests).
int32_t sound_item_waiting(void);

// The listener: the local player's position raised by its eye height when SOUND_AT_CHARACTER
// is 1 and the player exists, else the camera's eye; 0 when neither is there.
int sound_listener(float point[3]);

// Zone music state (tests and the harness): the current tune (-1 none), the fade factor, the
// gap timer and the zone-changed flag.
struct ZoneMusicState {
  int32_t current;
  float fade;
  float gap;
  int zone_changed;
};
ZoneMusicState sound_zone_music(void);

// Footsteps of a character of that appearance at a world position. For now the call is
// counted and the last one kept (footstep_calls), which tests and the harness read; the
// footstep sounds themselves come with the rest of the game's world sounds.
struct FootstepCalls {
  uint32_t count;
  int32_t appearance_id;  // of the last call
  Vec3 position;           // of the last call
};
void play_footstep(int32_t appearance_id, Vec3 position);
FootstepCalls footstep_calls(void);
void footstep_calls_reset(void);
