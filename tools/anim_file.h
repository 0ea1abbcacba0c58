#pragma once
// The bytes of an animation entry from its records as they stand: the header's counts come
// from the vectors, and nothing is checked, so tests can write faulty files too (animbuild
// checks its own input and decodes the result before writing it).
#include <cstdint>
#include <vector>

struct AnimFileBone {
  uint32_t value = 0;
  uint32_t child_count = 0;
  uint32_t first_child = 0;
  float bind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float bounds[6] = {0, 0, 0, 0, 0, 0};  // minimum, maximum
  char name[32] = {};
};

struct AnimFileTrack {
  uint32_t key = 0;
  uint32_t value = 0;
  float duration = 0;
  uint32_t keyframe_count = 0;
  uint32_t first_keyframe = 0;
};

struct AnimFileKeyframe {
  float time = 0;
  uint32_t pose_count = 0;
  uint32_t first_pose = 0;
};

struct AnimFilePose {
  float translation[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
};

struct AnimFile {
  uint32_t id = 0;
  std::vector<uint32_t> pose_table;  // two values per pose
  std::vector<AnimFileBone> bones;
  std::vector<int32_t> links;
  std::vector<AnimFileTrack> tracks;
  std::vector<AnimFileKeyframe> keyframes;
  std::vector<AnimFilePose> poses;
  std::vector<float> pose_bounds;  // six per pose and bone
};

std::vector<uint8_t> anim_file_write(const AnimFile& file);
// Sets a bone's name (cut at 32 bytes).
void anim_file_name(AnimFileBone* bone, const char* name);
