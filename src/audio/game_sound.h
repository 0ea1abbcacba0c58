#pragma once
// The mixer half of the game's sound settings, and interface sounds.
//
// sound_apply_settings passes the four enables and the four volumes of the settings document
// to the mixer, each volume as (value / 100) squared. play_ui_sound plays the interface
// sound of a locale key as an effect with owner tag 0, only while a world exists whose tag is
// not 1, only when the key names a sound (a locale asset id other than 0), and not while that
// sound already plays (a double click sounds once). The current world is asked through a
// query the composition root installs, since this layer sits below the game's.
//
// play_item_sound plays an item's use sound the same way. The item's sound key comes through
// a slot the composition root installs over the definition caches; while the item's
// definition is still on its way the item is remembered (one, the latest) and
// sound_item_frame plays it once the definition has arrived. A world replacement forgets it
// (sound_item_forget).
#include <cstdint>

#include "base/math.h"

// 1 and the world's tag in tag_out when a world exists, else 0.
typedef int (*SoundWorldQuery)(uint32_t* tag_out);
void sound_set_world_query(SoundWorldQuery query);

void sound_apply_settings(void);
// 1 when a voice was started.
int play_ui_sound(uint32_t key);

// -1 when the item is unknown (no session, no record), 0 while its definition is pending,
// 1 with its use sound's locale key in key_out.
typedef int (*SoundItemQuery)(int32_t item, uint32_t* key_out);
void sound_set_item_query(SoundItemQuery query);
// 1 when a voice was started now; a pending item is remembered and answers 0.
int play_item_sound(int32_t item);
// Once a frame: the remembered item's sound once its definition is there.
void sound_item_frame(void);
void sound_item_forget(void);
// The remembered item, 0 when none (tests).
int32_t sound_item_waiting(void);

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
