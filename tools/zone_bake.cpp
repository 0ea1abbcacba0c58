/*
 * Bakes per-vertex light words for the zone's props marked bake. zone_bake_lights walks the props
 * in order, reads the mesh manifest on the first baked prop, and decodes and caches each mesh by
 * id. For each set it numbers the set, writes the id into the prop's record over the placeholder
 * parse_prop left there, and appends the set that bake_set builds. bake_set reads the prop's
 * position, rotation and scale from the record and lights each transformed vertex with
 * zone_bake_word.
 */
#include "zone_bake.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "assets/mesh.h"
#include "base/math.h"
#include "tool_files.h"
#include "tool_text.h"
#include "zone_geometry.h"

namespace {

// Lets unique_ptr release decoded meshes with mesh_destroy, so the cache frees them on every
// return path.
struct MeshFree {
  void operator()(Mesh* m) const { mesh_destroy(m); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshFree>;

// The manifest's `ID FILE` lines, by id.
bool read_manifest(const std::string& folder, std::map<uint32_t, std::string>* out, std::string* error) {
  const std::string path = tool_join(folder, "manifest.txt");
  std::vector<uint8_t> bytes;
  if (!tool_read_file(path.c_str(), &bytes)) {
    *error = path + ":0: cannot read the mesh manifest";
    return false;
  }
  std::vector<std::string> lines = tool_split_lines(bytes);
  for (size_t i = 0; i < lines.size(); i++) {
    std::vector<std::string> w = tool_words(lines[i]);
    uint32_t id;
    if (w.empty()) continue;
    if (w.size() != 2 || !tool_parse_u32(w[0], &id)) {
      *error = path + ":" + std::to_string(i + 1) + ": expected `ID FILE`";
      return false;
    }
    (*out)[id] = tool_join(folder, w[1]);
  }
  return true;
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back((uint8_t)(v >> (8 * i)));
}

uint32_t record_u32(const std::vector<uint8_t>& record, size_t offset) {
  uint32_t v;
  memcpy(&v, &record[offset], 4);
  return v;
}

Vec3 record_vec3(const std::vector<uint8_t>& record, size_t offset) {
  Vec3 v;
  memcpy(&v, &record[offset], 12);
  return v;
}

std::vector<uint8_t> bake_set(const ZoneDescription& zone, const ZoneProp& prop, const Mesh& mesh) {
  // The offsets follow the record layout parse_prop builds: position at byte 14, rotation at 26
  // and scale at 38, three floats each.
  const Vec3 position = record_vec3(prop.record, 14), rotation = record_vec3(prop.record, 26);
  const Vec3 scale = record_vec3(prop.record, 38);
  Mat4 model, turn;
  mat4_identity(&model);
  mat4_scale(scale.x, scale.y, scale.z, &model);
  mat4_rotate_x(rotation.x, &model);
  mat4_rotate_y(rotation.y, &model);
  mat4_rotate_z(rotation.z, &model);
  mat4_translate(position.x, position.y, position.z, &model);
  // Normals take the inverse scale, then the same rotations.
  mat4_identity(&turn);
  // A zero scale axis gets 0 rather than infinity; a normal squashed to zero length by it falls
  // back to up below.
  mat4_scale(scale.x != 0 ? 1 / scale.x : 0, scale.y != 0 ? 1 / scale.y : 0, scale.z != 0 ? 1 / scale.z : 0,
             &turn);
  mat4_rotate_x(rotation.x, &turn);
  mat4_rotate_y(rotation.y, &turn);
  mat4_rotate_z(rotation.z, &turn);

  std::vector<uint8_t> bytes;
  put_u32(&bytes, mesh.vertex_count);
  for (uint32_t i = 0; i < mesh.vertex_count; i++) {
    const RenderVertex& v = mesh.vertices[i];
    const Vec3 p = vec3_transform_point(v.x, v.y, v.z, &model);
    Vec3 n = {0, 1, 0};
    if (mesh.flags & MESH_NORMAL) {
      int8_t b[3];
      // The normal is three signed bytes kept in the vertex's spare field; only their direction
      // matters because the result is normalised.
      memcpy(b, &v.spare, 3);
      n = vec3_transform_point(b[0], b[1], b[2], &turn);
    }
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = length > 1e-6f ? Vec3{n.x / length, n.y / length, n.z / length} : Vec3{0, 1, 0};
    const float at[3] = {p.x, p.y, p.z}, normal[3] = {n.x, n.y, n.z};
    put_u32(&bytes, zone_bake_word(zone, at, normal));
  }
  return bytes;
}

}  // namespace

bool zone_bake_lights(ZoneDescription* zone, const std::string& mesh_folder, std::vector<ZoneLightSet>* out,
                      std::string* error) {
  std::map<uint32_t, std::string> files;
  std::map<uint32_t, MeshPtr> meshes;
  uint32_t n = 0;
  for (ZoneProp& prop : zone->props) {
    if (!prop.bake) continue;
    auto fail = [&](const std::string& message) {
      *error = zone->path + ":" + std::to_string(prop.line) + ": " + message;
      return false;
    };
    if (mesh_folder.empty()) return fail("`bake` needs the built mesh folder (--meshes)");
    // The manifest is read only when the first baked prop needs it, so zones without bake props
    // need no mesh folder.
    if (files.empty() && !read_manifest(mesh_folder, &files, error)) return false;
    const uint32_t mesh_id = record_u32(prop.record, 54);
    auto found = meshes.find(mesh_id);
    if (found == meshes.end()) {
      auto file = files.find(mesh_id);
      if (file == files.end()) return fail("mesh " + std::to_string(mesh_id) + " is not in the mesh folder");
      std::vector<uint8_t> bytes;
      MeshPtr mesh;
      if (tool_read_file(file->second.c_str(), &bytes))
        mesh.reset(mesh_decode(bytes.data(), (uint32_t)bytes.size()));
      if (!mesh) return fail("mesh " + std::to_string(mesh_id) + " does not decode (" + file->second + ")");
      found = meshes.emplace(mesh_id, std::move(mesh)).first;
    }
    if (++n > 0xFFFF) return fail("a zone takes at most 65535 baked sets");
    // Zone numbers are at most 65535, so the zone fills the top half and n the bottom: zone 3's
    // second baked prop gets 0x00030002.
    const uint32_t id = zone->number << 16 | n;
    // Overwrites the four zero bytes parse_prop put in the VALUE2 slot with the id, low byte
    // first.
    for (int i = 0; i < 4; i++) prop.record[ZONE_PROP_VALUE2_OFFSET + i] = (uint8_t)(id >> (8 * i));
    out->push_back({id, bake_set(*zone, prop, *found->second)});
  }
  return true;
}
