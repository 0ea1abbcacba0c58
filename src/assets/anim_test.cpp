/*
 * Tests anim_decode on files built by the fixture writer. A table of edits to one small valid set
 * gives the expected verdict for each edit. Further tests check link clamping and parents-first
 * order, the carried records and inverse binds, the sorted name index with its look-up, and
 * ANIM_FILE_MAX. Every test decodes freshly written bytes and then destroys the result; the table
 * loop hands a rejected null to anim_destroy as well.
 */
#include "assets/anim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/anim_fixture.h"

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The test files stay far below 4 GiB, so the cast keeps the whole length.
AnimSet* decode(const std::vector<uint8_t>& bytes) {
  return anim_decode(bytes.data(), (uint32_t)bytes.size());
}

// Root "hip" (0) with children 1 "arm" and 2 "leg"; one pose-table entry and pose bounds; a
// track of two keyframes with a pose per bone.
AnimFile small_file() {
  // Three bones give N = 3. The track's two keyframes take three poses each, so K = 6 and keyframe
  // 1's poses start at pose 3.
  AnimFile f = anim_fixture_tree({-1, 0, 0}, {0, 1, 0, 0.5f, 1.5f, 0, 0, 0.5f, 0});
  anim_file_name(&f.bones[0], "hip");
  anim_file_name(&f.bones[1], "arm");
  anim_file_name(&f.bones[2], "leg");
  // One pose-table pair makes P = 1.
  f.pose_table = {7, 9};
  // P x N = 3 bounds of six floats each, minimum then maximum. A case that changes N must resize
  // this so the length still matches the counts.
  f.pose_bounds.assign(6 * 3, 0.0f);
  std::vector<AnimFilePose> poses(6);
  anim_fixture_track(&f, 4, 1.0f, {0.0f, 1.0f}, poses);
  return f;
}

// A file of the given counts whose every record is zero but for identity binds: valid as long
// as the counts are.
std::vector<uint8_t> blank(uint32_t poses, uint32_t bones, uint32_t tracks, uint32_t links,
                           uint32_t bone_poses, uint32_t keyframes) {
  // Zero child, keyframe and pose counts leave every range empty, so any counts within their
  // limits decode. The byte edits that call this replace the whole written file.
  std::vector<uint8_t> b(anim_file_size(poses, bones, links, tracks, keyframes, bone_poses), 0);
  // The header order is set id, P, N, A, L, K, T, which differs from this function's parameter
  // order and from anim_file_size's.
  const uint32_t header[7] = {1, poses, bones, tracks, links, bone_poses, keyframes};
  memcpy(b.data(), header, sizeof header);
  const float one = 1.0f;
  for (uint32_t i = 0; i < bones; i++) {
    // The bind matrix starts 12 bytes into the bone record, after the value, the child count and
    // the first child link.
    size_t bind = ANIM_HEADER_SIZE + 8ull * poses + (size_t)ANIM_BONE_FILE_SIZE * i + 12;
    // Stepping 5 floats at a time sets the diagonal elements 0, 5, 10 and 15, so no bind is left
    // singular.
    for (int d = 0; d < 4; d++) memcpy(&b[bind + 4 * (5 * d)], &one, 4);
  }
  return b;
}

TEST(AnimDecode, AcceptsOnlyConsistentFiles) {
  using Edit = void (*)(AnimFile*);
  using ByteEdit = void (*)(std::vector<uint8_t>*);
  struct Case {
    const char* name;
    Edit file;
    ByteEdit bytes;
    bool accepted;
  };
  // Every case starts from small_file. A file edit changes the records before they are written,
  // and a byte edit changes or replaces the written bytes.
  static const Case cases[] = {
      {"as written", nullptr, nullptr, true},
      {"one byte long", nullptr, [](std::vector<uint8_t>* b) { b->push_back(0); }, false},
      {"one byte short", nullptr, [](std::vector<uint8_t>* b) { b->pop_back(); }, false},
      {"header only, claiming nothing", nullptr,
       [](std::vector<uint8_t>* b) { *b = blank(0, 0, 0, 0, 0, 0); }, true},
      {"shorter than a header", nullptr, [](std::vector<uint8_t>* b) { b->resize(27); }, false},
      {"bone value N", [](AnimFile* f) { f->bones[1].value = 3; }, nullptr, false},
      {"bone value N - 1", [](AnimFile* f) { f->bones[1].value = 2; }, nullptr, true},
      {"child count above N", [](AnimFile* f) { f->bones[1].child_count = 4; }, nullptr, false},
      {"child range one past L",
       [](AnimFile* f) { f->bones[1].first_child = 2, f->bones[1].child_count = 1; }, nullptr, false},
      {"two parents name one child",
       [](AnimFile* f) {
         // Links become {1, 2, 2}: bone 0 keeps its children 1 and 2 while bone 1 also names bone
         // 2 through index 2.
         f->links.push_back(2);
         f->bones[1].first_child = 2, f->bones[1].child_count = 1;
       },
       nullptr, false},
      {"one parent names a child twice",
       [](AnimFile* f) {
         // Both of bone 0's links name bone 1, and bone 2, named by nobody, is left as a second
         // root.
         f->links = {1, 1};
       },
       nullptr, false},
      {"a bone its own child",
       [](AnimFile* f) {
         // A fourth bone whose single link, at index 2 with value 3, names the bone itself.
         f->bones.push_back(AnimFileBone());
         f->bones[3].first_child = 2, f->bones[3].child_count = 1;
         f->links.push_back(3);
         // The pose bounds grow to 1 x 4 x 6 = 24 floats, so the length still fits and only the
         // self-link can reject.
         f->pose_bounds.resize(24);
       },
       nullptr, false},
      {"a cycle of two, no root",
       [](AnimFile* f) {
         // 0 -> 1 -> 0 and 0 -> 2: nobody is left to start from.
         f->links = {1, 2, 0};
         f->bones[1].first_child = 2, f->bones[1].child_count = 1;
       },
       nullptr, false},
      {"singular bind", [](AnimFile* f) { f->bones[2].bind[0] = 0; }, nullptr, false},
      {"NaN in a bind", [](AnimFile* f) { f->bones[2].bind[13] = kNan; }, nullptr, false},
      {"infinite bound", [](AnimFile* f) { f->bones[0].bounds[4] = kInf; }, nullptr, false},
      {"NaN pose bound", [](AnimFile* f) { f->pose_bounds[17] = kNan; }, nullptr, false},
      {"negative duration", [](AnimFile* f) { f->tracks[0].duration = -1; }, nullptr, false},
      {"NaN duration", [](AnimFile* f) { f->tracks[0].duration = kNan; }, nullptr, false},
      {"keyframe range one past T", [](AnimFile* f) { f->tracks[0].first_keyframe = 1; }, nullptr, false},
      {"pose count N + 1 in a fitting range",
       [](AnimFile* f) {
         // With seven poses, keyframe 1's range from pose 3 holds four, so the range fits K = 7
         // while the count is N + 1 = 4.
         f->poses.resize(7);
         f->keyframes[1].pose_count = 4;
       },
       nullptr, false},
      {"fewer poses than bones", [](AnimFile* f) { f->keyframes[1].pose_count = 1; }, nullptr, true},
      {"pose range one past K", [](AnimFile* f) { f->keyframes[1].first_pose = 4; }, nullptr, false},
      {"decreasing times", [](AnimFile* f) { f->keyframes[0].time = 1.5f; }, nullptr, false},
      {"equal times", [](AnimFile* f) { f->keyframes[0].time = 1.0f; }, nullptr, true},
      {"NaN time", [](AnimFile* f) { f->keyframes[0].time = kNan; }, nullptr, false},
      {"NaN pose", [](AnimFile* f) { f->poses[4].rotation[2] = kNan; }, nullptr, false},
      {"infinite translation", [](AnimFile* f) { f->poses[0].translation[0] = -kInf; }, nullptr, false},
      // Limits: each count at its edge (others zero) and one past.
      {"P at its limit", nullptr, [](std::vector<uint8_t>* b) { *b = blank(32768, 0, 0, 0, 0, 0); }, true},
      {"P one past", nullptr, [](std::vector<uint8_t>* b) { *b = blank(32769, 0, 0, 0, 0, 0); }, false},
      {"N at its limit", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 32768, 0, 0, 0, 0); }, true},
      {"N one past", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 32769, 0, 0, 0, 0); }, false},
      {"A at its limit", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 0, 32768, 0, 0, 0); }, true},
      {"A one past", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 0, 32769, 0, 0, 0); }, false},
      {"L at its limit", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 1, 0, 65536, 0, 0); }, true},
      {"L one past", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 1, 0, 65537, 0, 0); }, false},
      {"K at its limit", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 0, 0, 0, 1048576, 0); }, true},
      {"K one past", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 0, 0, 0, 1048577, 0); }, false},
      {"T at its limit", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 0, 0, 0, 0, 65536); }, true},
      {"T one past", nullptr, [](std::vector<uint8_t>* b) { *b = blank(0, 0, 0, 0, 0, 65537); }, false},
      {"P x N at its limit", nullptr, [](std::vector<uint8_t>* b) { *b = blank(1024, 1024, 0, 0, 0, 0); },
       true},
      {"P x N one row past", nullptr, [](std::vector<uint8_t>* b) { *b = blank(1025, 1024, 0, 0, 0, 0); },
       false},
  };
  // A fresh small_file per case keeps one case's edits from leaking into the next.
  for (const Case& c : cases) {
    AnimFile f = small_file();
    if (c.file) c.file(&f);
    std::vector<uint8_t> bytes = anim_file_write(f);
    if (c.bytes) c.bytes(&bytes);
    AnimSet* s = decode(bytes);
    EXPECT_EQ(s != nullptr, c.accepted) << c.name;
    anim_destroy(s);
  }
}

TEST(AnimDecode, LinksClampAndTheTreeIsOrderedRootFirst) {
  // Bone 3 is the root; 3 -> {1, 2}, 1 -> {0}. Bone 1's link -5 means bone 0; bone 3's link
  // N + 3 means bone N - 1 = 4, so bone 3's children are {1, 2, 4}... kept in list order.
  AnimFile f = anim_fixture_tree({1, 3, 3, -1, 3});
  f.links = {-5, 1, 2, 5 + 3};
  f.bones[1].first_child = 0, f.bones[1].child_count = 1;
  f.bones[3].first_child = 1, f.bones[3].child_count = 3;
  // The fixture's child counts for bones 0, 2 and 4 are cleared, so only the ranges set here name
  // children.
  for (int b : {0, 2, 4}) f.bones[b].child_count = 0;
  AnimSet* s = decode(anim_file_write(f));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->links[0], 0);
  EXPECT_EQ(s->links[3], 4);
  EXPECT_EQ(s->bones[1].children[0], &s->bones[0]);
  EXPECT_EQ(s->bones[3].children[2], &s->bones[4]);
  const int32_t parents[5] = {1, 3, 3, -1, 3};
  for (int b = 0; b < 5; b++) EXPECT_EQ(s->bones[b].parent, parents[b]) << b;
  // Breadth-first from the only root, 3: its children 1, 2 and 4 in link order, then bone 1's
  // child 0.
  const uint32_t order[5] = {3, 1, 2, 4, 0};
  for (int i = 0; i < 5; i++) EXPECT_EQ(s->order[i], order[i]) << i;
  // last_bone is the last bone of the array, not the last entry of order, which is bone 0.
  EXPECT_EQ(s->last_bone, &s->bones[4]);
  anim_destroy(s);
}

TEST(AnimDecode, RecordsCarryTheFileAndTheInverseBind) {
  AnimFile f = small_file();
  // bind x inverse_bind is checked below to come back to identity within 1e-6 per element.
  f.bones[1].bind[0] = 2;  // scale x by 2, then translate
  f.bones[1].value = 2;
  f.tracks[0].value = 77;
  f.poses[5].translation[1] = 3;
  // Float 7 is the second bound's minimum y at six floats a bound, so it is read back as
  // pose_bounds[1].min.y.
  f.pose_bounds[7] = -4;
  AnimSet* s = decode(anim_file_write(f));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pose_count, 1u);
  EXPECT_EQ(s->pose_table_a[0], 7u);
  EXPECT_EQ(s->pose_table_b[0], 9u);
  EXPECT_EQ(s->pose_bounds[1].min.y, -4.0f);
  EXPECT_EQ(s->bones[1].value, 2u);
  EXPECT_STREQ(s->bones[1].name, "arm");
  Mat4 product;
  mat4_multiply(&s->bones[1].bind, &s->bones[1].inverse_bind, &product);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(product.m[i], MAT4_IDENTITY.m[i], 1e-6f) << i;
  ASSERT_EQ(s->track_count, 1u);
  EXPECT_EQ(s->tracks[0].key, 4u);
  EXPECT_EQ(s->tracks[0].value, 77u);
  ASSERT_EQ(s->tracks[0].keyframe_count, 2u);
  EXPECT_EQ(s->tracks[0].keyframes[1].time, 1.0f);
  EXPECT_EQ(s->tracks[0].keyframes[1].poses[2].translation.y, 3.0f);
  EXPECT_EQ(anim_find_track(s, 4), &s->tracks[0]);
  // The set has only key 4, so a missing key gives null.
  EXPECT_EQ(anim_find_track(s, 5), nullptr);
  anim_destroy(s);
}

TEST(AnimDecode, NameIndexListsDuplicatesAndFindsTheLowerBone) {
  AnimFile f = anim_fixture_tree({-1, 0, 0, 0, 0});
  const char* names[5] = {"tail", "arm", "Zed", "arm", "\xe9t\xe9"};
  for (int b = 0; b < 5; b++) anim_file_name(&f.bones[b], names[b]);
  // A full 32-byte name has no terminator in the file.
  memset(f.bones[0].name, 'q', 32);
  // Bone 0's name decodes as 32 'q' bytes; AnimBone::name has room for the terminator.
  AnimSet* s = decode(anim_file_write(f));
  ASSERT_NE(s, nullptr);
  // Unsigned bytes: "Zed" < "arm" < "q..." < "\xe9t\xe9".
  const uint32_t index[5] = {2, 1, 3, 0, 4};
  // Bones 1 and 3 share "arm" and are listed in bone order, 1 before 3.
  for (int i = 0; i < 5; i++) EXPECT_EQ(s->names[i].bone, index[i]) << i;
  struct Case {
    const char* query;
    int32_t bone;
  };
  // Forty 'q' bytes: only the first 32 are compared, so this query finds bone 0.
  std::string long_query(40, 'q');
  const Case cases[] = {
      {"arm", 1}, {"Zed", 2}, {"\xe9t\xe9", 4}, {long_query.c_str(), 0}, {"ar", -1}, {"arms", -1}, {"", -1},
  };
  // "ar" and "arms" differ in length from "arm" and find nothing. The empty name matches no bone
  // in this set.
  for (const Case& c : cases) EXPECT_EQ(anim_find_bone(s, c.query), c.bone) << c.query;
  EXPECT_EQ(anim_find_bone(nullptr, "arm"), -1);
  anim_destroy(s);
}

TEST(AnimDecode, FileMaxIsTheLongestValidFile) {
  // The bone term dominates: a larger P with fewer bones is shorter.
  EXPECT_GT(ANIM_FILE_MAX, anim_file_size(32768, 32, 65536, 32768, 65536, 1048576));
  // P = 1048576 / 32768 = 32. Both sizes share P x N = 1048576, so their 24-byte pose-bound terms
  // are equal. They differ by 132 bytes a bone against 8 bytes a pose pair: 32768 x 132 + 32 x 8
  // here against 32768 x 8 + 32 x 132 above.
  EXPECT_EQ(ANIM_FILE_MAX, anim_file_size(32, 32768, 65536, 32768, 65536, 1048576));
}

}  // namespace
