/*
 * Builds animation records for tests. anim_fixture_tree makes one bone per parent entry and a flat
 * child-link list. anim_fixture_track appends a track whose keyframes and poses go onto the file's
 * shared keyframe and pose arrays. Each level points into the next by a first index and a count.
 * The tree must be built before any track, because each keyframe takes one pose per bone already
 * in the file. anim_fixture_load_bone_names loads a locale text for each character bone key.
 */
#include "support/anim_fixture.h"

#include <cstdio>

#include "scene/character_animation.h"
#include "support/locale_blob.h"

AnimFile anim_fixture_tree(const std::vector<int32_t>& parents, const std::vector<float>& joints) {
  AnimFile f;
  f.id = 1;
  uint32_t n = (uint32_t)parents.size();
  f.bones.resize(n);
  for (uint32_t b = 0; b < n; b++) {
    AnimFileBone& bone = f.bones[b];
    char name[16];
    snprintf(name, sizeof name, "b%u", b);
    anim_file_name(&bone, name);
    bone.value = b;
    // A joints list too short for this bone leaves its bind as it was; otherwise three floats go
    // into bind[12] to bind[14].
    if (joints.size() >= 3 * (b + 1))
      for (int k = 0; k < 3; k++) bone.bind[12 + k] = joints[3 * b + k];
    // Children are found by scanning every bone for this parent, so links list them in bone order.
    // For example, parents {-1, 0, 0} give links {1, 2}: bone 0 has first_child 0 and child_count
    // 2, and bones 1 and 2 have first_child 2 and no children.
    bone.first_child = (uint32_t)f.links.size();
    for (uint32_t c = 0; c < n; c++)
      if (parents[c] == (int32_t)b) f.links.push_back((int32_t)c), bone.child_count++;
  }
  return f;
}

void anim_fixture_track(AnimFile* f, uint32_t key, float duration, const std::vector<float>& times,
                        const std::vector<AnimFilePose>& poses) {
  AnimFileTrack t;
  t.key = key;
  t.duration = duration;
  t.keyframe_count = (uint32_t)times.size();
  t.first_keyframe = (uint32_t)f->keyframes.size();
  f->tracks.push_back(t);
  uint32_t n = (uint32_t)f->bones.size();
  for (size_t k = 0; k < times.size(); k++) {
    AnimFileKeyframe frame;
    frame.time = times[k];
    // poses must hold times.size() times the bone count entries; keyframe k reads entries k*n to
    // k*n+n-1.
    frame.pose_count = n;
    frame.first_pose = (uint32_t)f->poses.size();
    f->keyframes.push_back(frame);
    for (uint32_t b = 0; b < n; b++) f->poses.push_back(poses[k * n + b]);
  }
}

int anim_fixture_load_bone_names(void) {
  // Two keys share the text "spine".
  return test_locale_load_texts({{CHARACTER_BONE_TWIST_LOWER, "spine"},
                                 {CHARACTER_BONE_TWIST_UPPER, "chest"},
                                 {CHARACTER_BONE_HEAD, "head"},
                                 {CHARACTER_BONE_UPPER_BODY, "spine"},
                                 {CHARACTER_BONE_TURN_LEFT_LEG, "leg_l"},
                                 {CHARACTER_BONE_TURN_RIGHT_LEG, "leg_r"},
                                 {CHARACTER_BONE_FOOT_LEFT, "foot_l"},
                                 {CHARACTER_BONE_FOOT_RIGHT, "foot_r"}});
}
