#pragma once
// Tunes (the objects of music assets): a Standard MIDI File with every track merged into one
// list of events at absolute ticks, ordered by tick and then by the order the events appear
// in the file (first track first at equal ticks).
//
// Accepted file: "MThd" of length 6, format 0, 1 or 2, a track count of at least 1 and a time
// division, then chunks of an 8-byte header (type, big-endian length) and body. Only "MTrk"
// chunks count toward the track count; any other chunk is skipped. The walk succeeds after
// as many tracks as announced; fewer fails the file. Within a track: variable-length delta
// times of at most 4 bytes, running status (reset at the start of each track, left alone by
// meta, system-exclusive and system events), meta events, system exclusive 0xF0 with 0xF7
// continuations appended to the sysex before them in the same track (when it has data that
// does not already end in 0xF7), and system status bytes 0xF1-0xF6, 0xF8-0xFE read with two
// data bytes. An end-of-track meta ends the track; a track whose bytes end first ends there.
//
// Rejected (null, nothing left allocated): a bad header, a chunk or a length running past
// the bytes left, a delta without an event after it, a data byte with no running status, a
// variable-length number over 4 bytes, a track whose ticks sum past 2^32 - 1, a file over
// MUSIC_FILE_MAX (the cache refuses it before reading). Data bytes are kept as they stand
// (the player masks them). Pure function of the bytes: any thread.
#include <cstdint>

enum : uint32_t { MUSIC_FILE_MAX = 4u << 20 };

enum : uint32_t {
  MUSIC_OTHER = 0,       // key pressure, channel pressure, system status bytes
  MUSIC_NOTE_ON = 1,     // packed: channel | key << 8 | velocity << 16
  MUSIC_NOTE_OFF = 2,    // packed: channel | key << 8 | velocity << 16
  MUSIC_CONTROL = 3,     // packed: channel | controller << 8 | value << 16
  MUSIC_PROGRAM = 4,     // packed: channel | program << 8
  MUSIC_PITCH_BEND = 5,  // packed: channel | low << 8 | high << 16
  MUSIC_META = 6,        // packed: meta type << 8; data and length
  MUSIC_SYSEX = 7,       // data and length (the bytes after 0xF0)
  MUSIC_TEMPO = 8,       // tempo: microseconds per quarter note
  MUSIC_END_OF_TRACK = 9,
};

struct MusicEvent {
  uint32_t tick;
  uint32_t sequence;  // creation order over the whole file
  uint32_t kind;
  uint32_t packed;  // for system status bytes the channel field holds the low nibble
  uint32_t tempo;
  uint32_t length;
  uint8_t* data;  // owned, null when length is 0
};

struct MusicObject {
  uint32_t id;  // written by the loader
  uint16_t format;
  uint16_t track_count;
  int16_t division;  // ticks per quarter note; 0 or less (SMPTE too) is played at 96
  uint32_t event_count;
  MusicEvent* events;
  uint32_t length_ticks;  // the last event's tick, 0 without events
};

MusicObject* music_decode(const uint8_t* bytes, uint32_t length);
void music_destroy(MusicObject* music);
// A deep copy (the player keeps its own); null for null.
MusicObject* music_copy(const MusicObject* music);

// The same two in the shape of the asset cache's decoder table.
void* music_decode_asset(const uint8_t* bytes, uint32_t length);
void music_destroy_asset(void* object);
