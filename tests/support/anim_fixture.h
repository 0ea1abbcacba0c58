#pragma once
// Animation entries for tests, fuzz seeds and benchmarks: the content tools' record writer,
// and a small helper that fills a set from a parent list and per-keyframe poses.
#include <cstdint>
#include <vector>

#include "../../tools/anim_file.h"

// Bones named "b0", "b1" ... with the given parents (-1: a root) and binds translated by
// joints (three floats per bone, or empty for the identity). The child links list each
// bone's children in bone order.
AnimFile anim_fixture_tree(const std::vector<int32_t>& parents, const std::vector<float>& joints = {});
// Appends a track of the given keyframe times, each with a full pose of every bone taken from
// poses (bone count entries per keyframe, keyframe-major).
void anim_fixture_track(AnimFile* file, uint32_t key, float duration, const std::vector<float>& times,
                        const std::vector<AnimFilePose>& poses);

// Loads a locale that names the bones the character controllers look up by key, as the
// game's locale does for the demo sets (twist, mask, turning and footstep bones); 1 when
// loaded.
int anim_fixture_load_bone_names(void);
