// animbuild: an animation entry (a skeleton and its tracks) from a text description.
//
//   animbuild OUT.anim INPUT.txt [id=N] [scale=S] [mesh=FILE.mesh]
//
// INPUT has one statement per line; # starts a comment, blank lines are skipped:
//   bone NAME PARENT|- X Y Z
//       a bone whose joint sits at X Y Z in model space; its bind matrix is that translation.
//       Line order is bone order; PARENT names a bone of any line (- for a root).
//   track KEY DURATION FRAMES
//       a track of FRAMES keyframes evenly spaced over 0 .. DURATION seconds; the lines
//       below it up to the next track shape it:
//   rotate BONE AXIS DEGREES WAVE [PHASE] [BIAS]
//   move BONE AXIS UNITS WAVE [PHASE] [BIAS]
//       at the keyframe a fraction u of the way through the track, the bone turns about (or
//       moves along) x, y or z by BIAS + AMOUNT x WAVE(u): sin = sin 2 pi (u + PHASE), sin2 =
//       sin 4 pi (u + PHASE), hold = 1, ramp = the part of the track past PHASE, 0 .. 1,
//       ease = the same eased in and out. A bone's rotations compose in line order (the first
//       applies first), turning as the engine's mat4_rotate_x/y/z do; moves add to the bone's
//       offset from its parent.
// scale= scales joints and moves. mesh= reads a mesh entry: a skeleton lacking one of its
// bones is refused, and each bone's bounds are those of its vertices (a bone without any has
// the box of its joint). The set has no pose tables (P = 0). The same input gives the same
// bytes. Any fault is reported as FILE:LINE: field: message with exit code 1, nothing is
// written, and the entry is decoded with the client's decoder before it is written.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anim_file.h"
#include "assets/anim.h"
#include "assets/mesh.h"
#include "tool_files.h"
#include "tool_text.h"

namespace {

// The client poses at most this many bones.
constexpr size_t kBonesMax = 256;

struct Bone {
  std::string name, parent;
  float joint[3];
  int32_t parent_index = -1;
  int line = 0;
};

struct Shape {
  bool rotate;
  uint32_t bone;
  int axis;
  float amount;
  std::string wave;
  float phase = 0, bias = 0;
};

struct Track {
  uint32_t key;
  float duration;
  uint32_t frames;
  std::vector<Shape> shapes;
};

struct Input {
  std::vector<Bone> bones;
  std::vector<Track> tracks;
};

using Reader = ToolReader;

const char* const kWaves[] = {"sin", "sin2", "hold", "ramp", "ease"};

float wave(const std::string& name, float u, float phase) {
  const float pi = 3.14159265358979f;
  if (name == "sin") return std::sin(2 * pi * (u + phase));
  if (name == "sin2") return std::sin(4 * pi * (u + phase));
  if (name == "hold") return 1;
  float x = phase < 1 ? (u - phase) / (1 - phase) : 1;
  x = x < 0 ? 0 : x > 1 ? 1 : x;
  return name == "ramp" ? x : 0.5f - 0.5f * std::cos(pi * x);
}

bool parse_bone(Reader* r, const std::vector<std::string>& w, Input* in) {
  if (w.size() != 6) return r->fail("bone", "expected NAME PARENT|- X Y Z");
  if (w[1].size() > ANIM_NAME_SIZE) return r->fail("NAME", "longer than 32 bytes");
  for (const Bone& b : in->bones)
    if (b.name == w[1]) return r->fail("NAME", "`" + w[1] + "` is already a bone");
  Bone b;
  b.name = w[1];
  b.parent = w[2];
  static const char* axes[3] = {"X", "Y", "Z"};
  for (int k = 0; k < 3; k++)
    if (!tool_parse_float(w[3 + k], &b.joint[k])) return r->fail(axes[k], "expected a finite number");
  if (in->bones.size() >= kBonesMax) return r->fail("bone", "more than 256 bones");
  in->bones.push_back(b);
  return true;
}

bool parse_track(Reader* r, const std::vector<std::string>& w, Input* in) {
  if (w.size() != 4) return r->fail("track", "expected KEY DURATION FRAMES");
  Track t;
  if (!tool_parse_u32(w[1], &t.key)) return r->fail("KEY", "expected a track key");
  for (const Track& other : in->tracks)
    if (other.key == t.key) return r->fail("KEY", "track " + w[1] + " is already defined");
  if (!tool_parse_float(w[2], &t.duration) || t.duration < 0)
    return r->fail("DURATION", "expected a finite number of seconds, not negative");
  if (!tool_parse_u32(w[3], &t.frames) || t.frames < 1 || t.frames > ANIM_KEYFRAMES_MAX)
    return r->fail("FRAMES", "expected 1 .. 65536 keyframes");
  in->tracks.push_back(t);
  return true;
}

bool parse_shape(Reader* r, const std::vector<std::string>& w, Input* in,
                 const std::map<std::string, uint32_t>& names) {
  if (in->tracks.empty()) return r->fail(w[0], "comes before any track");
  if (w.size() < 5 || w.size() > 7) return r->fail(w[0], "expected BONE AXIS AMOUNT WAVE [PHASE] [BIAS]");
  Shape s;
  s.rotate = w[0] == "rotate";
  auto found = names.find(w[1]);
  if (found == names.end()) return r->fail("BONE", "no bone is named `" + w[1] + "`");
  s.bone = found->second;
  if (w[2] != "x" && w[2] != "y" && w[2] != "z") return r->fail("AXIS", "expected x, y or z");
  s.axis = w[2][0] - 'x';
  if (!tool_parse_float(w[3], &s.amount))
    return r->fail(s.rotate ? "DEGREES" : "UNITS", "expected a finite number");
  s.wave = w[4];
  bool known = false;
  for (const char* k : kWaves) known = known || s.wave == k;
  if (!known) return r->fail("WAVE", "expected sin, sin2, hold, ramp or ease");
  if (w.size() > 5 && !tool_parse_float(w[5], &s.phase)) return r->fail("PHASE", "expected a finite number");
  if (w.size() > 6 && !tool_parse_float(w[6], &s.bias)) return r->fail("BIAS", "expected a finite number");
  in->tracks.back().shapes.push_back(s);
  return true;
}

bool read_input(const char* path, Input* in, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!tool_read_file(path, &bytes)) {
    *error = std::string(path) + ": cannot read";
    return false;
  }
  std::vector<std::string> lines = tool_split_lines(bytes);
  Reader r;
  std::map<std::string, uint32_t> names;
  for (size_t n = 0; n < lines.size(); n++) {
    std::vector<std::string> w = tool_words(lines[n]);
    if (w.empty()) continue;
    r.where = std::string(path) + ":" + std::to_string(n + 1);
    bool ok;
    if (w[0] == "bone") {
      if (!in->tracks.empty()) {
        ok = r.fail("bone", "bones come before the tracks");
      } else {
        ok = parse_bone(&r, w, in);
        if (ok) names[w[1]] = (uint32_t)in->bones.size() - 1, in->bones.back().line = (int)n + 1;
      }
    } else if (w[0] == "track") {
      ok = parse_track(&r, w, in);
    } else if (w[0] == "rotate" || w[0] == "move") {
      ok = parse_shape(&r, w, in, names);
    } else {
      ok = r.fail(w[0], "unknown statement (bone, track, rotate, move)");
    }
    if (!ok) {
      *error = r.message;
      return false;
    }
  }
  // Parents by name, then no bone may be its own ancestor.
  for (Bone& b : in->bones) {
    r.where = std::string(path) + ":" + std::to_string(b.line);
    if (b.parent == "-") continue;
    auto found = names.find(b.parent);
    if (found == names.end())
      return *error = (r.fail("PARENT", "no bone is named `" + b.parent + "`"), r.message), false;
    b.parent_index = (int32_t)found->second;
  }
  for (const Bone& b : in->bones) {
    int32_t at = b.parent_index;
    for (size_t steps = 0; at >= 0; steps++, at = in->bones[at].parent_index)
      if (steps > in->bones.size() || in->bones[at].name == b.name) {
        r.where = std::string(path) + ":" + std::to_string(b.line);
        *error = (r.fail("PARENT", "`" + b.name + "` would be its own ancestor"), r.message);
        return false;
      }
  }
  return true;
}

void set_bounds(AnimFileBone* bone, const float lo[3], const float hi[3]) {
  for (int k = 0; k < 3; k++) bone->bounds[k] = lo[k], bone->bounds[3 + k] = hi[k];
}

bool apply_mesh(const char* path, const Input& in, AnimFile* f, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!tool_read_file(path, &bytes)) return *error = std::string(path) + ": cannot read", false;
  Mesh* mesh = mesh_decode(bytes.data(), (uint32_t)bytes.size());
  if (!mesh) return *error = std::string(path) + ": not a mesh the client reads", false;
  bool ok = true;
  if (!mesh->skin) {
    *error = std::string(path) + ": the mesh has no bones";
    ok = false;
  } else if (mesh->bone_last >= in.bones.size()) {
    *error = std::string(path) + ": the mesh uses bone " + std::to_string(mesh->bone_last) +
             ", the skeleton has " + std::to_string(in.bones.size());
    ok = false;
  } else {
    std::vector<bool> seen(in.bones.size(), false);
    for (uint32_t i = 0; i < mesh->vertex_count; i++) {
      uint32_t b = mesh->skin[i].bones[0];
      const RenderVertex& v = mesh->vertices[i];
      float* box = f->bones[b].bounds;
      const float p[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; k++) {
        box[k] = seen[b] && box[k] < p[k] ? box[k] : p[k];
        box[3 + k] = seen[b] && box[3 + k] > p[k] ? box[3 + k] : p[k];
      }
      seen[b] = true;
    }
  }
  mesh_destroy(mesh);
  return ok;
}

// One keyframe's pose of a bone: its offset from the parent plus the moves, and the rotations
// composed through the engine's own matrices.
AnimFilePose pose_of(const Input& in, const Track& t, uint32_t bone, float u, float scale) {
  const Bone& b = in.bones[bone];
  AnimFilePose p;
  for (int k = 0; k < 3; k++) {
    float parent = b.parent_index >= 0 ? in.bones[b.parent_index].joint[k] : 0.0f;
    p.translation[k] = (b.joint[k] - parent) * scale;
  }
  Mat4 m = MAT4_IDENTITY;
  bool turned = false;
  for (const Shape& s : t.shapes) {
    if (s.bone != bone) continue;
    float v = s.bias + s.amount * wave(s.wave, u, s.phase);
    if (!s.rotate) {
      p.translation[s.axis] += v * scale;
      continue;
    }
    turned = true;
    if (s.axis == 0) mat4_rotate_x(v, &m);
    if (s.axis == 1) mat4_rotate_y(v, &m);
    if (s.axis == 2) mat4_rotate_z(v, &m);
  }
  if (turned) {
    Quat q = quat_from_matrix(&m);
    const float r[4] = {q.x, q.y, q.z, q.w};
    memcpy(p.rotation, r, sizeof r);
  }
  return p;
}

AnimFile build(const Input& in, uint32_t id, float scale) {
  AnimFile f;
  f.id = id;
  const uint32_t n = (uint32_t)in.bones.size();
  f.bones.resize(n);
  for (uint32_t b = 0; b < n; b++) {
    AnimFileBone& bone = f.bones[b];
    anim_file_name(&bone, in.bones[b].name.c_str());
    bone.value = b;
    float joint[3];
    for (int k = 0; k < 3; k++) joint[k] = in.bones[b].joint[k] * scale, bone.bind[12 + k] = joint[k];
    set_bounds(&bone, joint, joint);
    bone.first_child = (uint32_t)f.links.size();
    for (uint32_t c = 0; c < n; c++)
      if (in.bones[c].parent_index == (int32_t)b) f.links.push_back((int32_t)c), bone.child_count++;
  }
  for (const Track& t : in.tracks) {
    AnimFileTrack track;
    track.key = t.key;
    track.duration = t.duration;
    track.keyframe_count = t.frames;
    track.first_keyframe = (uint32_t)f.keyframes.size();
    f.tracks.push_back(track);
    for (uint32_t k = 0; k < t.frames; k++) {
      float u = t.frames > 1 ? (float)k / (float)(t.frames - 1) : 0.0f;
      AnimFileKeyframe frame;
      frame.time = u * t.duration;
      frame.pose_count = n;
      frame.first_pose = (uint32_t)f.poses.size();
      f.keyframes.push_back(frame);
      for (uint32_t b = 0; b < n; b++) f.poses.push_back(pose_of(in, t, b, u, scale));
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: animbuild OUT.anim INPUT.txt [id=N] [scale=S] [mesh=FILE.mesh]\n");
    return 2;
  }
  uint32_t id = 0;
  float scale = 1;
  std::string mesh, error;
  for (int i = 3; i < argc; i++) {
    std::string a = argv[i];
    bool ok = a.rfind("id=", 0) == 0      ? tool_parse_u32(a.substr(3), &id)
              : a.rfind("scale=", 0) == 0 ? tool_parse_float(a.substr(6), &scale) && scale > 0
              : a.rfind("mesh=", 0) == 0  ? (mesh = a.substr(5), !mesh.empty())
                                          : false;
    if (!ok) {
      fprintf(stderr, "animbuild: %s: expected id=N, scale=S (above 0) or mesh=FILE\n", a.c_str());
      return 1;
    }
  }
  Input in;
  bool ok = read_input(argv[2], &in, &error);
  AnimFile file;
  if (ok) {
    file = build(in, id, scale);
    if (!mesh.empty()) ok = apply_mesh(mesh.c_str(), in, &file, &error);
  }
  std::vector<uint8_t> bytes;
  if (ok) {
    bytes = anim_file_write(file);
    uint64_t poses = file.poses.size();
    if (poses > ANIM_BONE_POSES_MAX || file.keyframes.size() > ANIM_KEYFRAMES_MAX) {
      error = std::string(argv[2]) + ": track: more than " + std::to_string(ANIM_KEYFRAMES_MAX) +
              " keyframes or " + std::to_string(ANIM_BONE_POSES_MAX) + " bone poses in all";
      ok = false;
    } else if (AnimSet* set = anim_decode(bytes.data(), (uint32_t)bytes.size())) {
      anim_destroy(set);
    } else {
      error = std::string(argv[2]) + ": the client's decoder refuses the result";
      ok = false;
    }
  }
  if (!ok) {
    fprintf(stderr, "animbuild: %s\n", error.c_str());
    return 1;
  }
  if (!tool_write_file(argv[1], bytes.data(), bytes.size())) {
    fprintf(stderr, "animbuild: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
