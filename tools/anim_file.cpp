/*
 * Turns an AnimFile into the bytes of an animation entry: a header of the id and six counts, then
 * the pose table, bones, links, tracks, keyframes, poses and pose bounds, each copied as it
 * stands.
 */
#include "anim_file.h"

#include <cstring>

namespace {

// Appends each value's raw bytes, so numbers come out in the machine's byte order.
struct Out {
  std::vector<uint8_t>* bytes;
  void put(const void* p, size_t n) { bytes->insert(bytes->end(), (const uint8_t*)p, (const uint8_t*)p + n); }
  void u32(uint32_t v) { put(&v, 4); }
  void f32(float v) { put(&v, 4); }
};

}  // namespace

std::vector<uint8_t> anim_file_write(const AnimFile& f) {
  std::vector<uint8_t> bytes;
  Out o = {&bytes};
  o.u32(f.id);
  // The pose table holds two values per pose, so the header counts pairs: 6 values give 3.
  o.u32((uint32_t)(f.pose_table.size() / 2));
  o.u32((uint32_t)f.bones.size());
  // The header gives tracks before links and poses before keyframes, while the sections below run
  // links, tracks, keyframes, poses.
  o.u32((uint32_t)f.tracks.size());
  o.u32((uint32_t)f.links.size());
  o.u32((uint32_t)f.poses.size());
  o.u32((uint32_t)f.keyframes.size());
  for (uint32_t v : f.pose_table) o.u32(v);
  for (const AnimFileBone& b : f.bones) {
    o.u32(b.value);
    o.u32(b.child_count);
    o.u32(b.first_child);
    for (float v : b.bind) o.f32(v);
    for (float v : b.bounds) o.f32(v);
    o.put(b.name, sizeof b.name);
  }
  for (int32_t v : f.links) o.u32((uint32_t)v);
  for (const AnimFileTrack& t : f.tracks) {
    o.u32(t.key);
    o.u32(t.value);
    o.f32(t.duration);
    o.u32(t.keyframe_count);
    o.u32(t.first_keyframe);
  }
  for (const AnimFileKeyframe& k : f.keyframes) {
    o.f32(k.time);
    o.u32(k.pose_count);
    o.u32(k.first_pose);
  }
  for (const AnimFilePose& p : f.poses) {
    for (float v : p.translation) o.f32(v);
    for (float v : p.rotation) o.f32(v);
  }
  // The pose bounds have no count in the header; they run to the end of the entry.
  for (float v : f.pose_bounds) o.f32(v);
  return bytes;
}

void anim_file_name(AnimFileBone* bone, const char* name) {
  // Zeroing first pads a short name; a name of 32 bytes or more fills the field with no
  // terminating zero.
  memset(bone->name, 0, sizeof bone->name);
  size_t n = strlen(name);
  memcpy(bone->name, name, n < sizeof bone->name ? n : sizeof bone->name);
}
