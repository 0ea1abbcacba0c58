/*
 * Decodes a binary animation set into an AnimSet and answers lookups of bones by name and tracks
 * by key. The bytes are read in one pass through a ByteReader: header counts, pose tables, bones,
 * links, tracks, keyframes, bone poses and per-pose bounds. Each count and each first-plus-count
 * range is checked against the header, so every stored slice pointer lands inside its array. After
 * bones and links are read, the bone tree is linked and ordered breadth-first, rest-local matrices
 * are derived, and a name index is sorted for binary search. Any failed check, or bytes left over
 * or missing, frees the partial set and returns null.
 */
#include "assets/anim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/byte_reader.h"
#include "base/mem.h"

namespace {

// Counts taken from the first seven u32 words of the file, read in field order.
struct Header {
  uint32_t id, poses, bones, tracks, links, bone_poses, keyframes;
};

// Each count is capped first, and poses times bones is checked in 64 bits. Then the exact byte
// length must equal the size those counts imply, so a file one byte too long or too short is
// rejected.
bool header_ok(const Header& h, uint32_t length) {
  if (h.poses > ANIM_POSES_MAX || h.bones > ANIM_BONES_MAX || h.tracks > ANIM_TRACKS_MAX ||
      h.links > ANIM_LINKS_MAX || h.bone_poses > ANIM_BONE_POSES_MAX || h.keyframes > ANIM_KEYFRAMES_MAX)
    return false;
  if ((uint64_t)h.poses * h.bones > ANIM_POSE_BOUNDS_MAX) return false;
  return anim_file_size(h.poses, h.bones, h.links, h.tracks, h.keyframes, h.bone_poses) == length;
}

// Reads all n values even after a non-finite one, so the reader always advances by n floats; the
// result says whether every value was finite.
bool read_floats(ByteReader* r, float* out, uint32_t n) {
  bool finite = true;
  for (uint32_t i = 0; i < n; i++) {
    out[i] = byte_reader_f32(r);
    finite = finite && std::isfinite(out[i]);
  }
  return finite;
}

// Six floats, handed to bounds_make as the first three and the last three.
bool read_bounds(ByteReader* r, Bounds* out) {
  float f[6];
  if (!read_floats(r, f, 6)) return false;
  *out = bounds_make({f[0], f[1], f[2]}, {f[3], f[4], f[5]});
  return true;
}

// first receives the bone's start in the link array; child_count links from there are its
// children. The bone is rejected if its value is not below the bone count or its child range runs
// past the link count; with 10 links, first 8 and child_count 3 fail.
bool read_bone(ByteReader* r, uint32_t bone_count, uint32_t link_count, AnimBone* b, uint32_t* first) {
  b->value = byte_reader_u32(r);
  b->child_count = byte_reader_u32(r);
  *first = byte_reader_u32(r);
  bool ok = read_floats(r, b->bind.m, 16);
  ok = read_bounds(r, &b->bounds) && ok;
  byte_reader_take(r, b->name, ANIM_NAME_SIZE);
  // Zero after the terminator too, so the index can compare whole names.
  size_t length = strnlen(b->name, ANIM_NAME_SIZE);
  memset(b->name + length, 0, sizeof b->name - length);
  if (!ok || b->value >= bone_count || b->child_count > bone_count || *first > ANIM_LINKS_MAX ||
      (uint64_t)*first + b->child_count > link_count)
    return false;
  mat4_inverse(&b->bind, &b->inverse_bind);
  for (float f : b->inverse_bind.m)
    if (!std::isfinite(f)) return false;
  return true;
}

// Parents from the child lists, then the breadth-first order from the roots; false when a
// bone is a child twice or some bone lies on a cycle (the walk from the roots misses it).
bool link_tree(AnimSet* s) {
  uint32_t n = s->bone_count;
  for (uint32_t b = 0; b < n; b++) s->bones[b].parent = -1;
  for (uint32_t b = 0; b < n; b++) {
    const AnimBone& bone = s->bones[b];
    for (uint32_t c = 0; c < bone.child_count; c++) {
      AnimBone& child = s->bones[bone.links[c]];
      // A second parent for the same child fails the set; if bones 0 and 1 both list bone 2, the
      // failure comes on bone 1's turn.
      if (child.parent >= 0) return false;
      child.parent = (int32_t)b;
    }
  }
  uint32_t filled = 0;
  for (uint32_t b = 0; b < n; b++)
    if (s->bones[b].parent < 0) s->order[filled++] = b;
  // order also serves as the queue: roots first, then each visited bone appends its children, so
  // every parent comes before its children.
  for (uint32_t next = 0; next < filled; next++) {
    const AnimBone& bone = s->bones[s->order[next]];
    for (uint32_t c = 0; c < bone.child_count; c++) s->order[filled++] = (uint32_t)bone.links[c];
  }
  // A cycle has no root, so its bones are never appended and filled falls short of n. Bones 0 and
  // 1, each the other's only child, give no roots and filled 0.
  return filled == n;
}

// Whole names: they are zero-filled past their terminator.
bool name_less(const AnimNameEntry& a, const AnimNameEntry& b) {
  int c = memcmp(a.name, b.name, sizeof a.name);
  // Equal names fall back to bone index, so the order is total and duplicates stay in index order.
  return c < 0 || (c == 0 && a.bone < b.bone);
}

// Compares a query (cut at 32 bytes or its terminator) with a stored name, as unsigned bytes.
int name_compare(const char* query, const char* stored) {
  for (uint32_t i = 0; i < ANIM_NAME_SIZE; i++) {
    unsigned char q = (unsigned char)query[i], t = (unsigned char)stored[i];
    if (q != t) return q < t ? -1 : 1;
    // Both bytes are equal and zero: the names match up to the terminator, which is where the
    // stored name's zero fill starts.
    if (!q) return 0;
  }
  return 0;
}

// Each track's keyframes are a slice of the shared keyframe array. The slice pointer is set here,
// before the keyframes themselves are read. A negative or non-finite duration, or a slice running
// past the keyframe count, rejects the set.
bool read_tracks(ByteReader* r, AnimSet* s, uint32_t keyframe_count) {
  for (uint32_t i = 0; i < s->track_count; i++) {
    AnimTrack& t = s->tracks[i];
    t.key = byte_reader_u32(r);
    t.value = byte_reader_u32(r);
    t.duration = byte_reader_f32(r);
    t.keyframe_count = byte_reader_u32(r);
    uint32_t first = byte_reader_u32(r);
    if (!std::isfinite(t.duration) || t.duration < 0 || t.keyframe_count > ANIM_KEYFRAMES_MAX ||
        first > ANIM_KEYFRAMES_MAX || (uint64_t)first + t.keyframe_count > keyframe_count)
      return false;
    t.keyframes = s->keyframes + first;
  }
  return true;
}

// Each keyframe's poses are a slice of the bone-pose array, holding at most one pose per bone.
// Times within a track may repeat but must not decrease. That check runs only after every keyframe
// has been read, because tracks point into the keyframe array.
bool read_keyframes(ByteReader* r, AnimSet* s, uint32_t keyframe_count, uint32_t bone_pose_count) {
  for (uint32_t i = 0; i < keyframe_count; i++) {
    AnimKeyframe& k = s->keyframes[i];
    k.time = byte_reader_f32(r);
    k.pose_count = byte_reader_u32(r);
    uint32_t first = byte_reader_u32(r);
    if (!std::isfinite(k.time) || k.pose_count > s->bone_count || first > ANIM_BONE_POSES_MAX ||
        (uint64_t)first + k.pose_count > bone_pose_count)
      return false;
    k.poses = s->bone_poses + first;
  }
  for (uint32_t i = 0; i < s->track_count; i++) {
    const AnimTrack& t = s->tracks[i];
    for (uint32_t k = 1; k < t.keyframe_count; k++)
      if (t.keyframes[k].time < t.keyframes[k - 1].time) return false;
  }
  return true;
}

// Returns s on success and null on any failure. The arrays allocated so far stay in s for
// anim_decode to free.
AnimSet* decode(const uint8_t* bytes, uint32_t length, AnimSet* s) {
  ByteReader r = byte_reader(bytes, length);
  Header h;
  h.id = byte_reader_u32(&r);
  h.poses = byte_reader_u32(&r);
  h.bones = byte_reader_u32(&r);
  h.tracks = byte_reader_u32(&r);
  h.links = byte_reader_u32(&r);
  h.bone_poses = byte_reader_u32(&r);
  h.keyframes = byte_reader_u32(&r);
  if (!header_ok(h, length)) return nullptr;

  s->id = h.id;
  s->pose_count = h.poses;
  s->bone_count = h.bones;
  s->track_count = h.tracks;
  // Every array is allocated from the header counts before any is filled, so a failure partway
  // through leaves all of them in place for anim_destroy.
  s->pose_table_a = (uint32_t*)mem_calloc(h.poses, sizeof(uint32_t));
  s->pose_table_b = (uint32_t*)mem_calloc(h.poses, sizeof(uint32_t));
  s->pose_bounds = (Bounds*)mem_calloc((size_t)h.poses * h.bones, sizeof(Bounds));
  s->bones = (AnimBone*)mem_calloc(h.bones, sizeof(AnimBone));
  s->names = (AnimNameEntry*)mem_calloc(h.bones, sizeof(AnimNameEntry));
  s->order = (uint32_t*)mem_calloc(h.bones, sizeof(uint32_t));
  s->rest_local = (Mat4*)mem_calloc(h.bones, sizeof(Mat4));
  s->links = (int32_t*)mem_calloc(h.links, sizeof(int32_t));
  s->child_pointers = (AnimBone**)mem_calloc(h.links, sizeof(AnimBone*));
  s->tracks = (AnimTrack*)mem_calloc(h.tracks, sizeof(AnimTrack));
  s->keyframes = (AnimKeyframe*)mem_calloc(h.keyframes, sizeof(AnimKeyframe));
  s->bone_poses = (AnimBonePose*)mem_calloc(h.bone_poses, sizeof(AnimBonePose));

  for (uint32_t i = 0; i < h.poses; i++) {
    s->pose_table_a[i] = byte_reader_u32(&r);
    s->pose_table_b[i] = byte_reader_u32(&r);
  }
  for (uint32_t b = 0; b < h.bones; b++) {
    uint32_t first;
    if (!read_bone(&r, h.bones, h.links, &s->bones[b], &first)) return nullptr;
    s->bones[b].children = s->child_pointers + first;
    s->bones[b].links = s->links + first;
  }
  // last_bone is null for a set with no bones.
  s->last_bone = h.bones ? &s->bones[h.bones - 1] : nullptr;
  for (uint32_t i = 0; i < h.links; i++) {
    // Links are clamped into 0..bones-1 rather than rejected: with 4 bones, a link of -5 becomes 0
    // and a link of 9 becomes 3.
    int32_t link = byte_reader_i32(&r);
    if ((int64_t)link >= (int64_t)h.bones) link = (int32_t)h.bones - 1;
    s->links[i] = link < 0 ? 0 : link;
    // Without bones no bone names a link, and there is nothing to point at.
    s->child_pointers[i] = h.bones ? &s->bones[s->links[i]] : nullptr;
  }
  if (!link_tree(s)) return nullptr;
  // A root's rest-local matrix is its bind matrix. A child's is its bind matrix multiplied by its
  // parent's inverse bind, in mat4_multiply's argument order.
  for (uint32_t b = 0; b < h.bones; b++) {
    const AnimBone& bone = s->bones[b];
    if (bone.parent < 0)
      s->rest_local[b] = bone.bind;
    else
      mat4_multiply(&bone.bind, &s->bones[bone.parent].inverse_bind, &s->rest_local[b]);
  }
  for (uint32_t b = 0; b < h.bones; b++) {
    memcpy(s->names[b].name, s->bones[b].name, sizeof s->names[b].name);
    s->names[b].bone = b;
  }
  // The sorted names are what anim_find_bone's binary search relies on.
  std::sort(s->names, s->names + h.bones, name_less);

  if (!read_tracks(&r, s, h.keyframes)) return nullptr;
  if (!read_keyframes(&r, s, h.keyframes, h.bone_poses)) return nullptr;
  for (uint32_t i = 0; i < h.bone_poses; i++) {
    AnimBonePose& p = s->bone_poses[i];
    if (!read_floats(&r, &p.translation.x, 3) || !read_floats(&r, &p.rotation.x, 4)) return nullptr;
  }
  for (uint64_t i = 0; i < (uint64_t)h.poses * h.bones; i++)
    if (!read_bounds(&r, &s->pose_bounds[i])) return nullptr;
  // Fails if the reader reported an error or did not stop exactly at the end of the data.
  if (r.error || r.at != r.end) return nullptr;
  return s;
}

}  // namespace

AnimSet* anim_decode(const uint8_t* bytes, uint32_t length) {
  // Input shorter than the header fails before anything is allocated.
  if (!bytes || length < ANIM_HEADER_SIZE) return nullptr;
  // Zero-filled, so any field decode never reaches stays null.
  AnimSet* s = (AnimSet*)mem_calloc(1, sizeof(AnimSet));
  if (decode(bytes, length, s)) return s;
  anim_destroy(s);
  return nullptr;
}

void anim_destroy(AnimSet* s) {
  if (!s) return;
  mem_free(s->pose_table_a);
  mem_free(s->pose_table_b);
  mem_free(s->pose_bounds);
  mem_free(s->bones);
  mem_free(s->names);
  mem_free(s->order);
  mem_free(s->rest_local);
  mem_free(s->links);
  mem_free(s->child_pointers);
  mem_free(s->tracks);
  mem_free(s->keyframes);
  mem_free(s->bone_poses);
  mem_free(s);
}

// Untyped wrappers taking and returning void pointers, for use where asset code expects decode and
// destroy callbacks.
void* anim_decode_asset(const uint8_t* bytes, uint32_t length) { return anim_decode(bytes, length); }
void anim_destroy_asset(void* object) { anim_destroy((AnimSet*)object); }

// A lower-bound search over the sorted names: low ends at the first entry not less than the query,
// and a match there gives its bone index. With duplicate names, the lowest bone index among them
// is returned, because ties were sorted by index.
int32_t anim_find_bone(const AnimSet* s, const char* name) {
  if (!s || !name) return -1;
  uint32_t low = 0, high = s->bone_count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (name_compare(name, s->names[mid].name) > 0)
      low = mid + 1;
    else
      high = mid;
  }
  if (low < s->bone_count && name_compare(name, s->names[low].name) == 0) return (int32_t)s->names[low].bone;
  return -1;
}

// A linear scan in file order: with duplicate keys the first track wins, and the result is null
// when nothing matches or s is null.
const AnimTrack* anim_find_track(const AnimSet* s, uint32_t key) {
  if (!s) return nullptr;
  for (uint32_t i = 0; i < s->track_count; i++)
    if (s->tracks[i].key == key) return &s->tracks[i];
  return nullptr;
}
