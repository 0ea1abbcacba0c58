#pragma once
// The music player: which tune is wanted, and the player's own copies of the loaded tunes.
//
// The main thread requests (music_play, music_stop), sets the loop flag and the volume, and
// delivers events; the MIDI thread (audio/midi_stream.h) reads everything it needs in one
// music_snapshot and borrows tunes with music_acquire / music_release. Every request and stop
// adds 1 to the serial (unsigned, wrapping), so a new request for the same tune restarts it
// and an end report for an older one is ignored.
//
// One lock guards request, serial, loop, volume, paused flag and the tune table (an IntMap
// keyed by the music id); it is held for short copies only, never around an asset call, an
// event post or a free. A tune is copied from the cache (looked up, never queued) when its
// load is announced; a release announced while the MIDI thread holds the tune only marks it,
// and music_release frees it. Loads that produced nothing copy nothing.
//
// Events: EVENT_MUSIC_REQUEST {id, 0} from music_play (no module here listens to it: the
// caller loads the tune's asset itself) and, from the MIDI thread, EVENT_MUSIC_ENDED
// {id, serial}: when both match the current request the request is cleared.
#include <cstdint>

struct MusicObject;

struct MusicRequest {
  int32_t id;  // -1: none
  uint32_t serial;
  uint32_t loop;
  uint32_t volume;  // 0..127, 0 while paused
};

// Creates the lock and the table and subscribes music_on_event; music_stop_player unsubscribes
// and frees every copy (the MIDI thread must be stopped first). Both are idempotent.
void music_start(void);
void music_stop_player(void);

void music_play(int32_t id);
void music_stop(void);
int music_requested(void);
void music_current(int32_t* id, uint32_t* serial);
int music_is_loaded(int32_t id);
void music_set_loop(int loop);
int music_loop(void);
// volume = floor(clamp(sqrt(a * b), 0, 1) * 127); a non-finite product reads as 0.
void music_set_volume(float a, float b);
// 0 while the window is inactive, else the volume.
uint32_t music_volume(void);
// Request, serial, loop flag and volume (0 while paused) read together.
MusicRequest music_snapshot(void);

// The player's copy, marked in use, or null when not loaded. It stays valid until release.
const MusicObject* music_acquire(int32_t id);
void music_release(int32_t id);

// Asset loads and releases of music, end reports, window activation.
void music_on_event(uint32_t event, const void* data);
