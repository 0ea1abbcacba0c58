#pragma once
// Decoder of animation entries: a skeleton (a tree of named bones with bind matrices and
// bounds) and its tracks (runs of keyframes, each a pose per bone), plus carried pose tables
// and per-pose bounds.
//
// File (little-endian): a header of seven 32-bit values (set id, pose count P, bone count N,
// track count A, child link count L, bone pose count K, keyframe count T), then P pose-table
// pairs, N bones of 132 bytes (value, child count, first child link, bind matrix, bounds
// minimum and maximum, 32-byte name), L child links (signed), A tracks of 20 bytes (key,
// value, duration, keyframe count, first keyframe), T keyframes of 12 bytes (time, pose
// count, first pose), K bone poses of seven floats (translation, rotation x y z w) and P x N
// pose bounds. The length must be exactly what the counts give; every limit and range is
// checked in 64-bit.
//
// Decoding: a child link below 0 becomes 0, one of N or more N - 1. Parents come from the
// child lists: a bone named as a child twice (by one parent or two) or reachable from itself
// rejects the set; the roots are the bones nobody names, and `order` lists every bone
// parents first (breadth-first from the roots, in bone order). A non-finite bind, bound,
// duration, time or pose float, a bind whose inverse is not finite, a negative duration, a
// keyframe with more poses than bones and keyframe times that decrease within a track reject
// the set. The name index is sorted by (name as unsigned bytes, bone number), so duplicates
// are both listed and a look-up finds the lower bone. Pose tables, pose bounds, bone values
// and track values are carried unread.
#include <cstdint>

#include "base/math.h"

constexpr uint32_t ANIM_HEADER_SIZE = 28;
constexpr uint32_t ANIM_POSES_MAX = 32768;
constexpr uint32_t ANIM_BONES_MAX = 32768;
constexpr uint32_t ANIM_TRACKS_MAX = 32768;
constexpr uint32_t ANIM_LINKS_MAX = 65536;
constexpr uint32_t ANIM_BONE_POSES_MAX = 1048576;
constexpr uint32_t ANIM_KEYFRAMES_MAX = 65536;
constexpr uint64_t ANIM_POSE_BOUNDS_MAX = 1048576;  // P x N
constexpr uint32_t ANIM_NAME_SIZE = 32;
constexpr uint32_t ANIM_BONE_FILE_SIZE = 132;
constexpr uint32_t ANIM_TRACK_FILE_SIZE = 20;
constexpr uint32_t ANIM_KEYFRAME_FILE_SIZE = 12;
constexpr uint32_t ANIM_BONE_POSE_FILE_SIZE = 28;

// Bytes of a file with these counts (64-bit, so no count can wrap it).
constexpr uint64_t anim_file_size(uint64_t poses, uint64_t bones, uint64_t links, uint64_t tracks,
                                  uint64_t keyframes, uint64_t bone_poses) {
  return ANIM_HEADER_SIZE + 8 * poses + ANIM_BONE_FILE_SIZE * bones + 4 * links +
         ANIM_TRACK_FILE_SIZE * tracks + ANIM_KEYFRAME_FILE_SIZE * keyframes +
         ANIM_BONE_POSE_FILE_SIZE * bone_poses + 24 * poses * bones;
}
// The longest valid file, the cache's size limit for animation entries: P x N at its limit
// with N at its own (the length grows faster in N than in P).
constexpr uint64_t ANIM_FILE_MAX =
    anim_file_size(ANIM_POSE_BOUNDS_MAX / ANIM_BONES_MAX, ANIM_BONES_MAX, ANIM_LINKS_MAX, ANIM_TRACKS_MAX,
                   ANIM_KEYFRAMES_MAX, ANIM_BONE_POSES_MAX);

struct AnimBonePose {
  Vec3 translation;
  Quat rotation;
};
static_assert(sizeof(AnimBonePose) == ANIM_BONE_POSE_FILE_SIZE, "file layout");

struct AnimBone {
  uint32_t value;
  char name[ANIM_NAME_SIZE + 1];  // zero-terminated, zero-filled after the terminator
  Mat4 inverse_bind;
  Mat4 bind;
  Bounds bounds;
  AnimBone** children;   // child_count pointers
  const int32_t* links;  // child_count clamped links
  uint32_t child_count;
  int32_t parent;  // -1 for a root
};

struct AnimNameEntry {
  char name[ANIM_NAME_SIZE + 1];
  uint32_t bone;
};

struct AnimKeyframe {
  float time;
  const AnimBonePose* poses;
  uint32_t pose_count;  // at most the bone count; pose j belongs to bone j
};

struct AnimTrack {
  uint32_t key;
  uint32_t value;
  float duration;  // seconds, finite and not negative
  const AnimKeyframe* keyframes;
  uint32_t keyframe_count;  // 0: unusable
};

struct AnimSet {
  uint32_t id;  // written by the loader
  uint32_t* pose_table_a;
  uint32_t* pose_table_b;
  Bounds* pose_bounds;  // pose-major, P x N
  uint32_t pose_count;
  AnimBone* last_bone;  // null without bones
  AnimBone* bones;
  AnimNameEntry* names;  // sorted
  uint32_t bone_count;
  int32_t* links;
  AnimBone** child_pointers;
  AnimTrack* tracks;
  uint32_t track_count;
  AnimKeyframe* keyframes;
  AnimBonePose* bone_poses;
  // Derived: every bone, parents before children, and each bone's rest pose relative to its
  // parent (bind x the parent's inverse bind; a root's bind).
  uint32_t* order;
  Mat4* rest_local;
};

// Null on any rejection; nothing stays allocated then.
AnimSet* anim_decode(const uint8_t* bytes, uint32_t length);
void anim_destroy(AnimSet* set);

// The same two in the shape of the asset cache's decoder table.
void* anim_decode_asset(const uint8_t* bytes, uint32_t length);
void anim_destroy_asset(void* object);

// The lowest-numbered bone whose name equals the first 32 bytes of name (compared as
// unsigned bytes), by binary search of the name index; -1 when none.
int32_t anim_find_bone(const AnimSet* set, const char* name);
// The first track with this key, or null.
const AnimTrack* anim_find_track(const AnimSet* set, uint32_t key);
