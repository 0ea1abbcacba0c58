/*
 * Reads the two text inputs of a zone build. zone_read_materials parses named materials whose
 * names, keys and texture ids must all be distinct. zone_read_description then reads the zone file
 * line by line against that list, with parse_zone_line handling each statement through a Line that
 * carries the file, line number and words and formats errors as "FILE:LINE: message". Prop, light,
 * water and sprite statements all end as packed prop records built by parse_prop, the last three
 * by first spelling out a full prop line. Order matters: zone must come first, and grid must
 * precede ground and music.
 */
#include "zone_description.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/map.h"
#include "tool_files.h"
#include "tool_text.h"

namespace {

// Context for one statement; each helper either stores its value or records the error and answers
// false, so checks chain with || and the first failure wins.
struct Line {
  const char* path;
  int number;
  const std::vector<std::string>* words;
  std::string* error;

  bool fail(const std::string& message) const {
    *error = std::string(path) + ":" + std::to_string(number) + ": " + message;
    return false;
  }
  bool count(size_t n, const char* usage) const {
    // n counts the arguments after the statement word, which is words[0].
    return words->size() == n + 1 ? true : fail(std::string("expected `") + usage + "`");
  }
  bool number_at(size_t i, float* out) const {
    return tool_parse_float((*words)[i], out) ? true : fail("bad number '" + (*words)[i] + "'");
  }
  bool unsigned_at(size_t i, uint32_t* out) const {
    return tool_parse_u32((*words)[i], out) ? true : fail("bad unsigned number '" + (*words)[i] + "'");
  }
  bool numbers(size_t first, float* out, size_t n) const {
    for (size_t i = 0; i < n; i++)
      if (!number_at(first + i, &out[i])) return false;
    return true;
  }
  // Answers the index of the first material in the list whose name matches.
  bool material_at(size_t i, const std::vector<ZoneMaterial>& materials, uint32_t* out) const {
    for (size_t m = 0; m < materials.size(); m++)
      if (materials[m].name == (*words)[i]) {
        *out = (uint32_t)m;
        return true;
      }
    return fail("unknown material '" + (*words)[i] + "'");
  }
};

bool read_lines(const char* path, std::vector<std::string>* lines, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!tool_read_file(path, &bytes)) {
    *error = std::string(path) + ":0: cannot read the file";
    return false;
  }
  *lines = tool_split_lines(bytes);
  return true;
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back((uint8_t)(v >> (8 * i)));
}
// Copies the float's bits unchanged and stores them little-endian like every u32.
void put_f32(std::vector<uint8_t>* out, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  put_u32(out, v);
}

// The prop line's fields in record order: 'u' 32-bit, 'b' one byte, 'f' float.
constexpr const char PROP_FIELDS[] = "uuubbfffffffffuuuuuuffffffffffbbufffff";

// A zero-based index into PROP_FIELDS, so word 18 of the line; three u32s, two bytes, nine floats
// and three more u32s come before it, placing it at byte 62 of the record.
constexpr size_t PROP_VALUE2_FIELD = 17;

bool parse_prop(const Line& l, ZoneProp* prop) {
  // 38 fields whose sizes add up to 140 bytes, which the check at the end compares with
  // MAP_PROP_FILE_SIZE.
  const size_t fields = sizeof PROP_FIELDS - 1;
  if (l.words->size() != fields + 1) return l.fail("prop takes " + std::to_string(fields) + " fields");
  for (size_t i = 0; i < fields; i++) {
    char kind = PROP_FIELDS[i];
    // The word bake in VALUE2 marks the prop for light baking and reserves a zero u32 that
    // zone_bake_lights later fills with the set id; the offset check keeps that slot where the
    // baker writes.
    if (i == PROP_VALUE2_FIELD && (*l.words)[i + 1] == "bake") {
      if (prop->record.size() != ZONE_PROP_VALUE2_OFFSET) return l.fail("internal: VALUE2 offset");
      prop->bake = true;
      put_u32(&prop->record, 0);
      continue;
    }
    if (kind == 'f') {
      float f;
      if (!l.number_at(i + 1, &f)) return false;
      put_f32(&prop->record, f);
      continue;
    }
    uint32_t v;
    if (!l.unsigned_at(i + 1, &v)) return false;
    // A byte field accepts 0..255; 256 is refused rather than wrapped.
    if (kind == 'b' && v > 255) return l.fail("field " + std::to_string(i + 1) + " is one byte");
    if (kind == 'b')
      prop->record.push_back((uint8_t)v);
    else
      put_u32(&prop->record, v);
  }
  if (prop->record.size() != MAP_PROP_FILE_SIZE) return l.fail("internal: prop record size");
  // The position is the first three floats, bytes 14 to 25.
  memcpy(prop->position, &prop->record[14], 12);
  prop->line = l.number;
  return true;
}

// water and sprite lines become full prop lines, read as a prop line is.
bool parse_effect_prop(const Line& l, ZoneDescription* z) {
  const std::vector<std::string>& w = *l.words;
  std::vector<std::string> prop;
  auto text = [](float v) {
    char b[32];
    // Nine significant digits print any float so that it reads back as the same value.
    snprintf(b, sizeof b, "%.9g", v);
    return std::string(b);
  };
  if (w[0] == "water") {
    float v[6];
    ZoneWaterGrid grid;
    uint32_t id;
    if (!l.count(10, "water ID X0 Z0 X1 Z1 BOTTOM TOP GRID SHALLOW DEEP") || !l.unsigned_at(1, &id) ||
        !l.numbers(2, v, 6) || !l.unsigned_at(8, &grid.id) || !l.unsigned_at(9, &grid.shallow) ||
        !l.unsigned_at(10, &grid.deep))
      return false;
    // Each extent must be positive: X1 > X0, Z1 > Z0 and TOP > BOTTOM.
    if (!(v[2] > v[0]) || !(v[3] > v[1]) || !(v[5] > v[4])) return l.fail("a water volume needs a size");
    if (grid.id == 0) return l.fail("a water volume needs a grid id");
    // The prop sits at the footprint's centre on the bottom, with bounds of plus or minus half the
    // footprint and 0 up to the height: X0 = 0, X1 = 10, Z0 = 0, Z1 = 4 gives centre (5, 2), half
    // sizes 5 and 2 and radius 5.
    const float hx = (v[2] - v[0]) / 2, hz = (v[3] - v[1]) / 2;
    prop = {"prop",
            w[1],
            "0",
            "4",
            "1",
            "0",
            text(v[0] + hx),
            text(v[4]),
            text(v[1] + hz),
            "0",
            "0",
            "0",
            "1",
            "1",
            "1",
            w[8],
            "0",
            "0",
            "0",
            "0",
            "0",
            text(-hx),
            "0",
            text(-hz),
            text(hx),
            text(v[5] - v[4]),
            text(hz),
            "0",
            "0",
            "0",
            text(std::max(hx, hz)),
            "0",
            "0",
            "0",
            "0",
            "0",
            "0",
            "0",
            "0"};
    grid.line = l.number;
    // The grid's id, shallow and deep values are kept apart from the prop, together with the line
    // number.
    z->water_grids.push_back(grid);
  } else {
    float v[5], tint[3];
    uint32_t texture, mode, randomise;
    if (!l.count(12, "sprite ID X Y Z WIDTH HEIGHT TEXTURE MODE RANDOMISE R G B") || !l.numbers(2, v, 5) ||
        !l.unsigned_at(7, &texture) || !l.unsigned_at(8, &mode) || !l.unsigned_at(9, &randomise) ||
        !l.numbers(10, tint, 3))
      return false;
    // The byte field packs mode into the low two bits and randomise into bit 2: mode 2 with
    // randomise 1 gives 6.
    if (mode > 2 || randomise > 1) return l.fail("MODE is 0..2 and RANDOMISE 0 or 1");
    if (!(v[3] > 0) || !(v[4] > 0)) return l.fail("a sprite needs a size");
    // Width and height go into the x and y scale fields, and the bounds are a cube of half the
    // larger side: 2 by 6 gives r = 3.
    const float r = std::max(v[3], v[4]) / 2;
    prop = {
        "prop",        w[1],          "0",          "5",      "0",      std::to_string(mode | randomise << 2),
        text(v[0]),    text(v[1]),    text(v[2]),   "0",      "0",      "0",
        text(v[3]),    text(v[4]),    "1",          "0",      "0",      w[7],
        "0",           "0",           "0",          text(-r), text(-r), text(-r),
        text(r),       text(r),       text(r),      "0",      "0",      "0",
        text(r),       "0",           "0",          "0",      "0",      "0",
        text(tint[0]), text(tint[1]), text(tint[2])};
  }
  // The generated words are checked exactly as a written prop line would be, and any error carries
  // the statement's own line number.
  Line as_prop{l.path, l.number, &prop, l.error};
  ZoneProp p;
  if (!parse_prop(as_prop, &p)) return false;
  z->props.push_back(std::move(p));
  return true;
}

bool parse_zone_line(const Line& l, const std::vector<ZoneMaterial>& materials, ZoneDescription* z) {
  const std::vector<std::string>& w = *l.words;
  const std::string& what = w[0];
  if (what == "zone") {
    if (w.size() < 3) return l.fail("expected `zone NUMBER NAME`");
    if (!l.unsigned_at(1, &z->number)) return false;
    // Zero is refused because zone_read_description takes number 0 to mean no zone line yet; the
    // upper limit keeps the number within the 16 bits the baked set ids give it.
    if (z->number < 1 || z->number > 65535) return l.fail("zone numbers are 1..65535");
    z->name = w[2];
    // Words after the number are rejoined with single spaces, so runs of spaces or tabs in the
    // name collapse to one.
    for (size_t i = 3; i < w.size(); i++) z->name += " " + w[i];
    if (z->name.size() > 31) return l.fail("the name takes at most 31 bytes");
    return true;
  }
  if (what == "environment") {
    float v[7];
    if (!l.count(8, "environment R G B NEAR FAR FOG_START NOMINAL_FAR WORD") || !l.numbers(1, v, 7) ||
        !l.unsigned_at(8, &z->env_word))
      return false;
    // The first three numbers are R, G and B.
    memcpy(z->env_colour, v, 12);
    z->env_near = v[3], z->env_far = v[4], z->fog_start = v[5], z->nominal_far = v[6];
    return true;
  }
  if (what == "grid") {
    float origin[2];
    if (!l.count(5, "grid ORIGIN_X ORIGIN_Z COLUMNS ROWS CELL_SIZE") || !l.numbers(1, origin, 2) ||
        !l.unsigned_at(3, &z->columns) || !l.unsigned_at(4, &z->rows) || !l.unsigned_at(5, &z->cell_size))
      return false;
    z->origin_x = origin[0], z->origin_z = origin[1];
    // A cell size of 0 leaves the grid unset and skips the range check; ground and music refuse to
    // come before a nonzero one.
    if (z->cell_size > 0 && (z->columns < 1 || z->rows < 1 || z->columns > 256 || z->rows > 256))
      return l.fail("a grid has 1..256 columns and rows");
    return true;
  }
  if (what == "ground") {
    if (!l.count(3, "ground MATERIAL HEIGHT SPACING") || !l.material_at(1, materials, &z->ground_material) ||
        !l.number_at(2, &z->ground_height) || !l.unsigned_at(3, &z->spacing))
      return false;
    if (z->cell_size == 0) return l.fail("ground needs a grid first");
    // Ground samples must fall evenly in each cell: cell size 64 with spacing 8 passes, while
    // spacing 12 fails.
    if (z->spacing == 0 || z->cell_size % z->spacing != 0)
      return l.fail("the spacing must divide the cell size");
    z->has_ground = true;
    return true;
  }
  if (what == "hill") {
    ZoneHill h;
    // The four numbers are read in order into the hill's fields starting at x.
    if (!l.count(4, "hill X Z RADIUS HEIGHT") || !l.numbers(1, &h.x, 4)) return false;
    if (h.radius <= 0) return l.fail("a hill's radius must be positive");
    z->hills.push_back(h);
    return true;
  }
  if (what == "paint" || what == "paint_circle") {
    ZonePaint p = {};
    p.circle = what == "paint_circle";
    // A circle takes X, Z and RADIUS and a rectangle two corners; both are read into consecutive
    // fields starting at a.
    size_t n = p.circle ? 3 : 4;
    if (!l.count(n + 1, p.circle ? "paint_circle MATERIAL X Z RADIUS" : "paint MATERIAL X0 Z0 X1 Z1") ||
        !l.material_at(1, materials, &p.material) || !l.numbers(2, &p.a, n))
      return false;
    z->paints.push_back(p);
    return true;
  }
  if (what == "transition") {
    ZoneTransition t;
    if (!l.count(3, "transition OVERLAY FROM ONTO") || !l.material_at(1, materials, &t.overlay) ||
        !l.material_at(2, materials, &t.from) || !l.material_at(3, materials, &t.onto))
      return false;
    // The overlay's key must have bit 0x8000 set: key 0x8001 passes and 0x0001 fails.
    if (!(materials[t.overlay].key & 0x8000)) return l.fail("an overlay material needs key bit 0x8000");
    z->transitions.push_back(t);
    return true;
  }
  if (what == "box") {
    ZoneBox b;
    float v[6];
    if (!l.count(8, "box MATERIAL X0 Y0 Z0 X1 Y1 Z1 FLAGS") || !l.material_at(1, materials, &b.material) ||
        !l.numbers(2, v, 6) || !l.unsigned_at(8, &b.flags))
      return false;
    for (int a = 0; a < 3; a++) {
      // Corners may come in any order because each axis is sorted, so X0 = 5, X1 = 2 gives min 2
      // and max 5; equal values fail.
      b.min[a] = v[a] < v[a + 3] ? v[a] : v[a + 3];
      b.max[a] = v[a] < v[a + 3] ? v[a + 3] : v[a];
      if (!(b.max[a] > b.min[a])) return l.fail("a box needs some size on every axis");
    }
    b.line = l.number;
    z->boxes.push_back(b);
    return true;
  }
  if (what == "quad") {
    ZoneQuad q;
    if (!l.count(14, "quad MATERIAL X0 Y0 Z0 X1 Y1 Z1 X2 Y2 Z2 X3 Y3 Z3 FLAGS") ||
        !l.material_at(1, materials, &q.material) || !l.numbers(2, &q.corners[0][0], 12) ||
        !l.unsigned_at(14, &q.flags))
      return false;
    q.line = l.number;
    z->quads.push_back(q);
    return true;
  }
  if (what == "sun") {
    float v[4];
    if (!l.count(4, "sun DX DY DZ AMBIENT") || !l.numbers(1, v, 4)) return false;
    // The direction is stored normalised, so (0, -2, 0) becomes (0, -1, 0); ambient stays as
    // given.
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length < 1e-4f) return l.fail("the sun needs a direction");
    if (v[3] < 0 || v[3] > 1) return l.fail("ambient is 0..1");
    for (int a = 0; a < 3; a++) z->sun[a] = v[a] / length;
    z->ambient = v[3];
    return true;
  }
  if (what == "lamp") {
    ZoneLamp lamp;
    if (!l.count(5, "lamp X Y Z RADIUS COLOUR") || !l.numbers(1, lamp.position, 3) ||
        !l.number_at(4, &lamp.radius) || !l.unsigned_at(5, &lamp.colour))
      return false;
    if (lamp.radius <= 0 || lamp.colour > 0xFFFFFF)
      return l.fail("a lamp needs a radius and a colour 0xRRGGBB");
    z->lamps.push_back(lamp);
    return true;
  }
  if (what == "music") {
    ZoneMusic m;
    float v[4];
    if (!l.count(5, "music ID X0 Z0 X1 Z1") || !l.unsigned_at(1, &m.id) || !l.numbers(2, v, 4)) return false;
    // Regions are kept in file order; zone_cell_music lets a later one win where they overlap.
    if (z->cell_size == 0) return l.fail("music needs a grid first");
    m.x0 = v[0], m.z0 = v[1], m.x1 = v[2], m.z1 = v[3];
    z->music.push_back(m);
    return true;
  }
  if (what == "light") {
    float v[4];
    uint32_t colour;
    if (!l.count(5, "light X Y Z RADIUS COLOUR") || !l.numbers(1, v, 4) || !l.unsigned_at(5, &colour))
      return false;
    if (!(v[3] > 0) || colour > 0xFFFFFF) return l.fail("a light needs a radius and a colour 0xRRGGBB");
    // The prop line it stands for: scale 1, the radius as both radii, light flag 1.
    auto text = [](float f) {
      char s[32];
      snprintf(s, sizeof s, "%.9g", f);
      return std::string(s);
    };
    std::vector<std::string> words = {"prop",     "0", "0", "0", "0", "0", text(v[0]), text(v[1]),
                                      text(v[2]), "0", "0", "0", "1", "1", "1"};
    for (int i = 0; i < 15; i++) words.push_back("0");  // model ... point
    words.insert(words.end(), {text(v[3]), "1", "0", "0", "0", text(v[3])});
    // Splits 0xRRGGBB into red, green and blue from 0 to 1: 0xFF8000 gives 1, about 0.502 and 0.
    for (int c = 0; c < 3; c++) words.push_back(text((float)((colour >> (16 - 8 * c)) & 0xFF) / 255.0f));
    Line as_prop{l.path, l.number, &words, l.error};
    ZoneProp prop;
    if (!parse_prop(as_prop, &prop)) return false;
    z->props.push_back(std::move(prop));
    return true;
  }
  if (what == "spawn") {
    if (!l.count(4, "spawn X Y Z HEADING") || !l.numbers(1, z->spawn, 4)) return false;
    z->has_spawn = true;
    z->spawn_line = l.number;
    return true;
  }
  if (what == "prop") {
    ZoneProp prop;
    if (!parse_prop(l, &prop)) return false;
    z->props.push_back(std::move(prop));
    return true;
  }
  if (what == "water" || what == "sprite") return parse_effect_prop(l, z);
  return l.fail("unknown statement '" + what + "'");
}

}  // namespace

bool zone_read_materials(const char* path, std::vector<ZoneMaterial>* out, std::string* error) {
  std::vector<std::string> lines;
  if (!read_lines(path, &lines, error)) return false;
  for (size_t i = 0; i < lines.size(); i++) {
    std::vector<std::string> w = tool_words(lines[i]);
    if (w.empty()) continue;
    Line l{path, (int)i + 1, &w, error};
    // Every non-empty line of a material file must be a material statement.
    if (w[0] != "material") return l.fail("unknown statement '" + w[0] + "'");
    ZoneMaterial m;
    uint32_t key;
    if (!l.count(6, "material NAME KEY TEXTURE PATTERN COLOUR_A COLOUR_B") || !l.unsigned_at(2, &key) ||
        !l.unsigned_at(3, &m.texture) || !l.unsigned_at(5, &m.colour_a) || !l.unsigned_at(6, &m.colour_b))
      return false;
    m.name = w[1];
    m.pattern = w[4];
    if (key > 0xFFFF) return l.fail("keys are 0..65535");
    m.key = (uint16_t)key;
    if (m.texture < 1000 || m.texture > 1999) return l.fail("zone textures take ids 1000..1999");
    if (m.pattern != "noise" && m.pattern != "bricks" && m.pattern != "planks" && m.pattern != "speckle")
      return l.fail("unknown pattern '" + m.pattern + "'");
    if (m.colour_a > 0xFFFFFF || m.colour_b > 0xFFFFFF) return l.fail("colours are 0xRRGGBB");
    // Each new material is compared with all earlier ones, so a repeated name, key or texture id
    // fails on its second line.
    for (const ZoneMaterial& other : *out) {
      if (other.name == m.name) return l.fail("material '" + m.name + "' given twice");
      if (other.key == m.key) return l.fail("key " + w[2] + " given twice");
      if (other.texture == m.texture) return l.fail("texture " + w[3] + " given twice");
    }
    out->push_back(m);
  }
  return true;
}

bool zone_read_description(const char* path, const std::vector<ZoneMaterial>& materials, ZoneDescription* out,
                           std::string* error) {
  std::vector<std::string> lines;
  if (!read_lines(path, &lines, error)) return false;
  out->path = path;
  for (size_t i = 0; i < lines.size(); i++) {
    std::vector<std::string> w = tool_words(lines[i]);
    if (w.empty()) continue;
    Line l{path, (int)i + 1, &w, error};
    // Zone numbers are at least 1, so a number still 0 means no zone line yet: the first statement
    // must be zone, and any later zone is refused.
    if (out->number == 0 && w[0] != "zone") return l.fail("a description starts with `zone NUMBER NAME`");
    if (out->number != 0 && w[0] == "zone") return l.fail("one zone per description");
    if (!parse_zone_line(l, materials, out)) return false;
  }
  if (out->number == 0) {
    *error = std::string(path) + ":1: a description starts with `zone NUMBER NAME`";
    return false;
  }
  return true;
}

uint32_t zone_cell_music(const ZoneDescription& zone, uint32_t column, uint32_t row) {
  // Samples the music regions at the cell's centre: origin 0, cell size 64 and column 2 give x =
  // 160.
  float x = zone.origin_x + ((float)column + 0.5f) * (float)zone.cell_size;
  float z = zone.origin_z + ((float)row + 0.5f) * (float)zone.cell_size;
  uint32_t id = 0;
  for (const ZoneMusic& m : zone.music)
    if (x >= m.x0 && x <= m.x1 && z >= m.z0 && z <= m.z1) id = m.id;
  return id;
}
