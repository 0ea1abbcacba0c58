/*
 * Decodes a Standard MIDI File into one list of events ordered by tick. music_decode checks the
 * header, then walk_chunks parses each MTrk chunk with parse_track into a shared Decoder,
 * recording where each track's events begin. Events get absolute ticks and a file-wide sequence
 * number, so each track's events come out already in order. merge_runs merges those runs by tick
 * and sequence, and the event array passes to the MusicObject, which owns every event's data
 * buffer. On failure free_decoder releases the partial events and their data.
 */
#include "assets/music.h"

#include <cstring>

#include "base/mem.h"

namespace {

// The event array and run table grow across every track of one file; count doubles as the next
// sequence number.
struct Decoder {
  MusicEvent* events;
  uint32_t count, capacity;
  uint32_t* runs;  // index of each track's first event; runs[run_count] = count
  uint32_t run_count, run_capacity;
};

// A cursor over one chunk body; every read compares at against end before touching a byte.
struct Track {
  const uint8_t* at;
  const uint8_t* end;
};

uint32_t read_be32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
uint32_t read_be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }

// 0 on a number over 4 bytes or one cut by the end of the track.
int read_vlq(Track* t, uint32_t* out) {
  uint32_t value = 0;
  // Seven bits per byte with the high bit marking continuation: 0x81 0x00 gives 128, and four
  // bytes hold at most 2^28 - 1.
  for (int i = 0; i < 4; i++) {
    if (t->at == t->end) return 0;
    uint8_t b = *t->at++;
    value = value << 7 | (b & 0x7Fu);
    if (!(b & 0x80)) {
      *out = value;
      return 1;
    }
  }
  return 0;
}

MusicEvent* add_event(Decoder* d, uint32_t tick, uint32_t kind) {
  if (d->count == d->capacity) {
    // Capacity doubles from 64; the realloc can move the array, so an event pointer returned
    // earlier stays valid only until the next add_event.
    uint32_t grown = d->capacity ? d->capacity * 2 : 64;
    d->events = (MusicEvent*)mem_realloc(d->events, (size_t)grown * sizeof(MusicEvent));
    d->capacity = grown;
  }
  MusicEvent* e = &d->events[d->count];
  // Zeroing leaves data null and length 0, which free_decoder, music_copy and the sysex join all
  // rely on.
  memset(e, 0, sizeof *e);
  e->tick = tick;
  // The sequence is the creation index over all tracks and breaks ties in event_before.
  e->sequence = d->count++;
  e->kind = kind;
  return e;
}

// Takes length bytes from the track into a fresh copy (null for 0); 0 when they run past it.
int take_bytes(Track* t, uint32_t length, uint8_t** out) {
  *out = nullptr;
  // The remaining bytes are checked before any copy; on failure the cursor is left where it was
  // and out stays null.
  if ((size_t)(t->end - t->at) < length) return 0;
  if (length) {
    *out = (uint8_t*)mem_alloc(length);
    memcpy(*out, t->at, length);
  }
  t->at += length;
  return 1;
}

int parse_meta(Decoder* d, Track* t, uint32_t tick, int* ended) {
  if (t->at == t->end) return 0;
  uint8_t type = *t->at++;
  uint32_t length;
  // The length must fit in the track even for end-of-track, whose body is not skipped because the
  // track stops there.
  if (!read_vlq(t, &length) || (size_t)(t->end - t->at) < length) return 0;
  if (type == 0x2F) {
    add_event(d, tick, MUSIC_END_OF_TRACK);
    *ended = 1;
    return 1;
  }
  // Only a 3-byte tempo becomes MUSIC_TEMPO, e.g. 0x07 0xA1 0x20 gives 500000; any other length
  // stays a plain meta with its bytes.
  if (type == 0x51 && length == 3) {
    add_event(d, tick, MUSIC_TEMPO)->tempo = (uint32_t)t->at[0] << 16 | (uint32_t)t->at[1] << 8 | t->at[2];
    t->at += 3;
    return 1;
  }
  MusicEvent* e = add_event(d, tick, MUSIC_META);
  e->packed = (uint32_t)type << 8;
  e->length = length;
  // The length was already checked against the track above, so this copy cannot run past it.
  return take_bytes(t, length, &e->data);
}

// An 0xF7 part joins the sysex just before it in this track, unless that one is complete.
int parse_sysex(Decoder* d, Track* t, uint32_t tick, uint8_t status, uint32_t track_first) {
  uint32_t length;
  if (!read_vlq(t, &length) || (size_t)(t->end - t->at) < length) return 0;
  if (status == 0xF0) {
    MusicEvent* e = add_event(d, tick, MUSIC_SYSEX);
    e->length = length;
    return take_bytes(t, length, &e->data);
  }
  // Only events added since this track began qualify, so an F7 part never joins a sysex from an
  // earlier track.
  MusicEvent* previous = d->count > track_first ? &d->events[d->count - 1] : nullptr;
  // Non-null data means a length of at least 1, so reading the last byte stays in range; a sysex
  // already ending in 0xF7 is complete and the part is skipped.
  if (length && previous && previous->kind == MUSIC_SYSEX && previous->data &&
      previous->data[previous->length - 1] != 0xF7) {
    // Both parts lie inside the file, so the sum fits.
    previous->data = (uint8_t*)mem_realloc(previous->data, (size_t)previous->length + length);
    memcpy(previous->data + previous->length, t->at, length);
    previous->length += length;
  }
  // An F7 part that is not joined is consumed without making an event.
  t->at += length;
  return 1;
}

// Indexed by the status's high nibble minus 8: 0x8 note off, 0x9 note on, 0xA and 0xD pressure
// (other), 0xB control, 0xC program, 0xE pitch bend; 0xF statuses are handled before the table is
// reached.
const uint32_t CHANNEL_KIND[8] = {MUSIC_NOTE_OFF, MUSIC_NOTE_ON, MUSIC_OTHER,      MUSIC_CONTROL,
                                  MUSIC_PROGRAM,  MUSIC_OTHER,   MUSIC_PITCH_BEND, 0};

int parse_track(Decoder* d, Track t) {
  // Ticks add up in 64 bits so a sum past 2^32 - 1 is refused instead of wrapping.
  uint64_t tick = 0;
  uint8_t running = 0;  // no running status at the start of a track
  uint32_t track_first = d->count;
  int ended = 0;
  while (t.at < t.end && !ended) {
    uint32_t delta;
    if (!read_vlq(&t, &delta)) return 0;
    tick += delta;
    if (tick > 0xFFFFFFFFu || t.at == t.end) return 0;
    uint8_t status = *t.at;
    // A status byte is consumed; a data byte is left in place to be read as the first data byte
    // under running status.
    if (status & 0x80)
      t.at++;
    else if (running)
      status = running;
    else
      return 0;
    if (status == 0xFF) {
      if (!parse_meta(d, &t, (uint32_t)tick, &ended)) return 0;
    } else if (status == 0xF0 || status == 0xF7) {
      if (!parse_sysex(d, &t, (uint32_t)tick, status, track_first)) return 0;
    } else if (status >= 0xF0) {
      // System status bytes: two data bytes, packed as key pressure is.
      if (t.end - t.at < 2) return 0;
      add_event(d, (uint32_t)tick, MUSIC_OTHER)->packed =
          (status & 0x0Fu) | (uint32_t)t.at[0] << 8 | (uint32_t)t.at[1] << 16;
      t.at += 2;
    } else {
      // Only channel messages set running status; meta, sysex and system bytes leave the previous
      // one in force.
      running = status;
      // Program (0xC) and channel pressure (0xD) carry one data byte, the rest two.
      uint32_t high = status & 0xF0u, wanted = high == 0xC0 || high == 0xD0 ? 1 : 2;
      if ((uint32_t)(t.end - t.at) < wanted) return 0;
      uint32_t packed = (status & 0x0Fu) | (uint32_t)t.at[0] << 8;
      if (wanted == 2) packed |= (uint32_t)t.at[1] << 16;
      t.at += wanted;
      add_event(d, (uint32_t)tick, CHANNEL_KIND[(high >> 4) - 8])->packed = packed;
    }
  }
  return 1;
}

int event_before(const MusicEvent& a, const MusicEvent& b) {
  return a.tick < b.tick || (a.tick == b.tick && a.sequence < b.sequence);
}

// Each track is already in order: merge the runs pairwise, ping-ponging with a scratch copy.
void merge_runs(Decoder* d) {
  if (d->run_count < 2 || !d->count) return;
  MusicEvent* from = d->events;
  MusicEvent* to = (MusicEvent*)mem_alloc((size_t)d->count * sizeof(MusicEvent));
  MusicEvent* scratch = to;
  while (d->run_count > 1) {
    uint32_t out_runs = 0;
    for (uint32_t r = 0; r < d->run_count; r += 2) {
      uint32_t a = d->runs[r], a_end = d->runs[r + 1];
      // An odd last run pairs with an empty second run and is copied through unchanged.
      uint32_t b = a_end, b_end = r + 2 <= d->run_count ? d->runs[r + 2] : a_end;
      uint32_t o = a;
      while (a < a_end && b < b_end) to[o++] = event_before(from[b], from[a]) ? from[b++] : from[a++];
      while (a < a_end) to[o++] = from[a++];
      while (b < b_end) to[o++] = from[b++];
      // Each merged run keeps the start of its first half, so 5 runs become 3, then 2, then 1.
      d->runs[out_runs++] = d->runs[r];
    }
    d->runs[out_runs] = d->count;
    d->run_count = out_runs;
    MusicEvent* swap = from;
    from = to;
    to = swap;
  }
  // After an odd number of passes the result lies in the scratch buffer and is copied back into
  // the events array.
  if (from != d->events) memcpy(d->events, from, (size_t)d->count * sizeof(MusicEvent));
  mem_free(scratch);
}

void free_decoder(Decoder* d) {
  for (uint32_t i = 0; i < d->count; i++) mem_free(d->events[i].data);
  mem_free(d->events);
  mem_free(d->runs);
}

int walk_chunks(Decoder* d, const uint8_t* bytes, uint32_t length, uint32_t track_count) {
  uint32_t offset = 14, tracks = 0;
  d->runs = (uint32_t*)mem_alloc(((size_t)track_count + 1) * sizeof(uint32_t));
  // Fewer than 8 bytes left ends the walk, so a short tail after the last track is ignored; offset
  // never passes length, so the subtraction cannot wrap.
  while (tracks < track_count && length - offset >= 8) {
    uint32_t size = read_be32(bytes + offset + 4);
    // Comparing against the remainder instead of adding to offset keeps offset + 8 + size from
    // overflowing.
    if (size > length - offset - 8) return 0;
    const uint8_t* body = bytes + offset + 8;
    if (!memcmp(bytes + offset, "MTrk", 4)) {
      // The run start is recorded before parsing, so an empty track gives an empty run.
      d->runs[d->run_count++] = d->count;
      if (!parse_track(d, {body, body + size})) return 0;
      tracks++;
    }
    offset += 8 + size;
  }
  // runs has track_count + 1 slots and run_count reaches at most track_count, so the closing entry
  // fits.
  if (tracks < track_count) return 0;
  d->runs[d->run_count] = d->count;
  return 1;
}

}  // namespace

MusicObject* music_decode(const uint8_t* bytes, uint32_t length) {
  if (!bytes || length < 14 || memcmp(bytes, "MThd", 4) || read_be32(bytes + 4) != 6) return nullptr;
  uint32_t format = read_be16(bytes + 8), track_count = read_be16(bytes + 10);
  if (format >= 3 || track_count == 0) return nullptr;
  Decoder d;
  memset(&d, 0, sizeof d);
  if (!walk_chunks(&d, bytes, length, track_count)) {
    free_decoder(&d);
    return nullptr;
  }
  merge_runs(&d);
  // The run table is needed only for merging; the events move into the result.
  mem_free(d.runs);
  MusicObject* music = (MusicObject*)mem_calloc(1, sizeof(MusicObject));
  music->format = (uint16_t)format;
  music->track_count = (uint16_t)track_count;
  // Read as signed: a division with its high bit set, as SMPTE uses, comes out negative.
  music->division = (int16_t)read_be16(bytes + 12);
  music->event_count = d.count;
  music->events = d.events;
  // After the merge the last event carries the largest tick.
  music->length_ticks = d.count ? d.events[d.count - 1].tick : 0;
  return music;
}

void music_destroy(MusicObject* music) {
  if (!music) return;
  for (uint32_t i = 0; i < music->event_count; i++) mem_free(music->events[i].data);
  mem_free(music->events);
  mem_free(music);
}

MusicObject* music_copy(const MusicObject* music) {
  if (!music) return nullptr;
  // The struct copy takes every scalar field; the event array and each data buffer are then
  // duplicated so the two objects are freed independently.
  MusicObject* copy = (MusicObject*)mem_alloc(sizeof(MusicObject));
  *copy = *music;
  copy->events = nullptr;
  if (music->event_count) {
    size_t bytes = (size_t)music->event_count * sizeof(MusicEvent);
    copy->events = (MusicEvent*)mem_alloc(bytes);
    memcpy(copy->events, music->events, bytes);
    for (uint32_t i = 0; i < music->event_count; i++) {
      MusicEvent* e = &copy->events[i];
      if (!e->data) continue;
      e->data = (uint8_t*)mem_alloc(e->length);
      memcpy(e->data, music->events[i].data, e->length);
    }
  }
  return copy;
}

// Thin wrappers giving the decoder and destroyer the void-pointer shape of the asset cache's
// table.
void* music_decode_asset(const uint8_t* bytes, uint32_t length) { return music_decode(bytes, length); }
void music_destroy_asset(void* object) { music_destroy((MusicObject*)object); }
