/*
 * Turns a zone description into per-grid-cell triangle lists for the BSP builder: the terrain from
 * the hill-smoothed height field with its paints and transition overlays, then each box and quad.
 * Lighting holds the zone and a height ceiling for shadow rays, and gives every corner a baked
 * lamp colour and sun shade. Cells routes each triangle by its centroid into the column-major cell
 * vector and gives it a per-cell material index. zone_build_geometry fills that vector before
 * anything is added; zone_check_spawn tests the spawn against the same triangulated terrain and
 * box tops, and zone_bake_word gives one point's light and shade as one word.
 */
#include "zone_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t OPAQUE_WHITE = 0x80FFFFFF;  // material colour: alpha 128 is opaque
constexpr uint32_t OVERLAY_FLAGS = 0x09;       // not collidable, ignored by shade sampling
constexpr float BOX_TILE = 2.0f;               // box faces are cut into squares this size
// Highest a spawn may stand above the surface under it; the failure message in zone_check_spawn
// quotes the same 0.5.
constexpr float SPAWN_HEIGHT_MAX = 0.5f;

struct Vec {
  double x, y, z;
};

// Ground height plus a raised cosine per hill: full height at its centre, falling smoothly to 0
// with zero slope at its radius; overlapping hills add. Example: height 4, radius 10, distance 5
// adds 4 * 0.5 * (1 + cos(pi/2)) = 2.
double smooth_height(const ZoneDescription& zone, double x, double z) {
  double h = zone.ground_height;
  for (const ZoneHill& hill : zone.hills) {
    double d = std::hypot(x - hill.x, z - hill.z);
    if (d < hill.radius) h += hill.height * 0.5 * (1.0 + std::cos(M_PI * d / hill.radius));
  }
  return h;
}

// Later paints win; the ground material where none applies.
uint32_t material_at(const ZoneDescription& zone, double x, double z) {
  uint32_t material = zone.ground_material;
  for (const ZonePaint& p : zone.paints) {
    // Rectangle corners may come in either order; both shapes include their boundary.
    bool inside = p.circle ? std::hypot(x - p.a, z - p.b) <= p.c
                           : x >= std::min(p.a, p.c) && x <= std::max(p.a, p.c) && z >= std::min(p.b, p.d) &&
                                 z <= std::max(p.b, p.d);
    if (inside) material = p.material;
  }
  return material;
}

struct Lighting {
  const ZoneDescription* zone;
  double top;  // nothing stands higher: a sun ray above it is free

  // Strict bounds, so a point lying exactly on a box face counts as outside.
  bool inside_box(const Vec& q) const {
    for (const ZoneBox& b : zone->boxes)
      if (q.x > b.min[0] && q.x < b.max[0] && q.y > b.min[1] && q.y < b.max[1] && q.z > b.min[2] &&
          q.z < b.max[2])
        return true;
    return false;
  }

  // Marches along the sun vector as given, t from 0.25 to 600 in steps of 0.5; a step above top
  // ends the ray lit. It tests the smooth height, not the triangulated terrain, and a ray that
  // runs out of steps counts as lit.
  bool shadowed(Vec p) const {
    const float* s = zone->sun;
    for (double t = 0.25; t < 600; t += 0.5) {
      Vec q = {p.x + s[0] * t, p.y + s[1] * t, p.z + s[2] * t};
      if (q.y > top) return false;
      if ((zone->has_ground && q.y < smooth_height(*zone, q.x, q.z)) || inside_box(q)) return true;
    }
    return false;
  }

  // The sun term n·sun is zeroed when shadowed; the ray starts 0.05 off the surface along the
  // normal so the surface itself does not block it. Example: ambient 0.4, term 0.5 gives 0.7,
  // stored as 179.
  uint32_t shade(const Vec& p, const Vec& n) const {
    const float* s = zone->sun;
    double lit = std::max(0.0, n.x * s[0] + n.y * s[1] + n.z * s[2]);
    if (lit > 0 && shadowed({p.x + n.x * 0.05, p.y + n.y * 0.05, p.z + n.z * 0.05})) lit = 0;
    double value = zone->ambient + (1.0 - zone->ambient) * lit;
    return (uint32_t)std::lround(std::clamp(value, 0.0, 1.0) * 255.0);
  }

  // Each lamp adds its colour times (1 - d/radius)^2 and a facing cosine floored at 0.25, so
  // surfaces turned away still get a quarter; a lamp on the point counts fully. Channels are
  // capped at 255 and packed 0x00RRGGBB. Example: red 0xFF at half radius, facing it: 255 * 0.25 =
  // 64.
  uint32_t light(const Vec& p, const Vec& n) const {
    double sum[3] = {0, 0, 0};
    for (const ZoneLamp& lamp : zone->lamps) {
      Vec l = {lamp.position[0] - p.x, lamp.position[1] - p.y, lamp.position[2] - p.z};
      double d = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
      if (d >= lamp.radius) continue;
      double fall = (1.0 - d / lamp.radius) * (1.0 - d / lamp.radius);
      double facing = d > 1e-3 ? std::max(0.25, (n.x * l.x + n.y * l.y + n.z * l.z) / d) : 1.0;
      for (int c = 0; c < 3; c++) sum[c] += ((lamp.colour >> (16 - 8 * c)) & 0xFF) * fall * facing;
    }
    uint32_t word = 0;
    for (int c = 0; c < 3; c++) word |= (uint32_t)std::lround(std::min(sum[c], 255.0)) << (16 - 8 * c);
    return word;
  }

  BspBuildCorner corner(const Vec& p, const Vec& n, float u, float v, uint32_t colour) const {
    BspBuildCorner c;
    c.position[0] = (float)p.x, c.position[1] = (float)p.y, c.position[2] = (float)p.z;
    c.u = u, c.v = v;
    c.colour = colour;
    c.light = light(p, n);
    c.shade = shade(p, n);
    c.normal[0] = (float)n.x, c.normal[1] = (float)n.y, c.normal[2] = (float)n.z;
    return c;
  }
};

// out must already hold columns * rows cells ordered column * rows + row, as zone_build_geometry
// fills it.
struct Cells {
  const ZoneDescription* zone;
  const std::vector<ZoneMaterial>* materials;
  std::vector<ZoneCellGeometry>* out;

  // The cell a triangle's centroid lies in, or null outside the grid.
  ZoneCellGeometry* cell_of(const BspBuildTriangle& t) {
    double cx = 0, cz = 0;
    for (const BspBuildCorner& c : t.corners) cx += c.position[0] / 3.0, cz += c.position[2] / 3.0;
    // floor sends points left of or below the origin to -1, which the range check rejects; a
    // triangle goes wholly to its centroid's cell even if it crosses a cell edge.
    double column = std::floor((cx - zone->origin_x) / zone->cell_size);
    double row = std::floor((cz - zone->origin_z) / zone->cell_size);
    if (column < 0 || row < 0 || column >= zone->columns || row >= zone->rows) return nullptr;
    return &(*out)[(size_t)column * zone->rows + (size_t)row];
  }

  // t.material becomes an index into the cell's own list; a new material appends its draw key to
  // input.keys in step, so keys[i] belongs to materials[i]. Returns false when the centroid lies
  // outside the grid.
  bool add(BspBuildTriangle t, uint32_t material) {
    ZoneCellGeometry* cell = cell_of(t);
    if (!cell) return false;
    auto found = std::find(cell->materials.begin(), cell->materials.end(), material);
    t.material = (uint32_t)(found - cell->materials.begin());
    if (found == cell->materials.end()) {
      cell->materials.push_back(material);
      cell->input.keys.push_back((*materials)[material].key);
    }
    cell->input.triangles.push_back(t);
    return true;
  }
};

struct GridCorner {
  Vec position, normal;
  BspBuildCorner corner;
};

void build_terrain(const ZoneDescription& zone, const Lighting& lighting, Cells* cells) {
  // Example: cell size 16, spacing 4 gives 4 squares per cell, so 2 columns need nx = 9 vertices.
  const uint32_t per_cell = zone.cell_size / zone.spacing;
  const uint32_t nx = zone.columns * per_cell + 1, nz = zone.rows * per_cell + 1;
  const double s = zone.spacing;
  std::vector<GridCorner> grid((size_t)nx * nz);
  for (uint32_t i = 0; i < nx; i++)
    for (uint32_t j = 0; j < nz; j++) {
      GridCorner& g = grid[(size_t)i * nz + j];
      double x = zone.origin_x + i * s, z = zone.origin_z + j * s;
      g.position = {x, (float)smooth_height(zone, x, z), z};
      // Central differences of the smooth height over plus and minus s; flat ground gives (0, 2s,
      // 0), normalised to straight up.
      Vec n = {smooth_height(zone, x - s, z) - smooth_height(zone, x + s, z), 2.0 * s,
               smooth_height(zone, x, z - s) - smooth_height(zone, x, z + s)};
      double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      g.normal = {n.x / length, n.y / length, n.z / length};
      // World-space texture coordinates repeating every 8 units, so the texture runs on across
      // cell edges.
      g.corner = lighting.corner(g.position, g.normal, (float)(x / 8.0), (float)(z / 8.0), OPAQUE_WHITE);
    }
  // Each square's material is the paint at its centre; a corner belongs to a material when
  // any square around it has that material, so overlays fade out across the squares next to it.
  std::vector<uint32_t> squares((size_t)(nx - 1) * (nz - 1));
  for (uint32_t i = 0; i + 1 < nx; i++)
    for (uint32_t j = 0; j + 1 < nz; j++)
      squares[(size_t)i * (nz - 1) + j] =
          material_at(zone, zone.origin_x + (i + 0.5) * s, zone.origin_z + (j + 0.5) * s);
  // Looks at the up to four squares sharing vertex (i, j), clipped at the grid edge.
  auto corner_has = [&](uint32_t i, uint32_t j, uint32_t material) {
    for (uint32_t si = i > 0 ? i - 1 : 0; si <= i && si + 1 < nx; si++)
      for (uint32_t sj = j > 0 ? j - 1 : 0; sj <= j && sj + 1 < nz; sj++)
        if (squares[(size_t)si * (nz - 1) + sj] == material) return true;
    return false;
  };
  for (uint32_t i = 0; i + 1 < nx; i++)
    for (uint32_t j = 0; j + 1 < nz; j++) {
      const uint32_t at[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};  // a, b, c, d
      const GridCorner* g[4];
      for (int k = 0; k < 4; k++) g[k] = &grid[(size_t)at[k][0] * nz + at[k][1]];
      uint32_t material = squares[(size_t)i * (nz - 1) + j];
      // Front faces run clockwise seen from their front (the renderer culls the others): seen
      // from above, a -> c -> b and a -> d -> c, so (b - a) x (c - a) points to +y.
      const int triangles[2][3] = {{0, 2, 1}, {0, 3, 2}};
      for (auto& tri : triangles) {
        BspBuildTriangle t = {};
        for (int k = 0; k < 3; k++) t.corners[k] = g[tri[k]]->corner;
        cells->add(t, material);
      }
      // An overlay goes only on ONTO squares with a FROM corner; those corners are opaque, the
      // rest alpha 0. Example: a square whose two left corners touch FROM ground fades from opaque
      // on the left to clear on the right.
      for (const ZoneTransition& tr : zone.transitions) {
        bool from[4], any = false;
        for (int k = 0; k < 4; k++) any |= from[k] = corner_has(at[k][0], at[k][1], tr.from);
        if (material != tr.onto || !any) continue;
        for (auto& tri : triangles) {
          BspBuildTriangle t = {};
          t.flags = OVERLAY_FLAGS;
          for (int k = 0; k < 3; k++) {
            t.corners[k] = g[tri[k]]->corner;
            t.corners[k].colour = from[tri[k]] ? OPAQUE_WHITE : 0x00FFFFFF;
          }
          cells->add(t, tr.overlay);
        }
      }
    }
}

// One face of a box: origin o and edges eu, ev with eu x ev pointing outwards.
bool build_face(const ZoneBox& box, Vec o, Vec eu, Vec ev, const Lighting& lighting, Cells* cells) {
  // The face is cut into nu x nv tiles of at most BOX_TILE per side: an edge of 5 gives ceil(2.5)
  // = 3 tiles of about 1.67; textures repeat every 4 units.
  double lu = std::sqrt(eu.x * eu.x + eu.y * eu.y + eu.z * eu.z);
  double lv = std::sqrt(ev.x * ev.x + ev.y * ev.y + ev.z * ev.z);
  Vec n = {eu.y * ev.z - eu.z * ev.y, eu.z * ev.x - eu.x * ev.z, eu.x * ev.y - eu.y * ev.x};
  double ln = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  n = {n.x / ln, n.y / ln, n.z / ln};
  int nu = std::max(1, (int)std::ceil(lu / BOX_TILE)), nv = std::max(1, (int)std::ceil(lv / BOX_TILE));
  auto at = [&](int i, int j) {
    double fu = (double)i / nu, fv = (double)j / nv;
    Vec p = {o.x + eu.x * fu + ev.x * fv, o.y + eu.y * fu + ev.y * fv, o.z + eu.z * fu + ev.z * fv};
    return lighting.corner(p, n, (float)(fu * lu / 4.0), (float)(fv * lv / 4.0), OPAQUE_WHITE);
  };
  for (int i = 0; i < nu; i++)
    for (int j = 0; j < nv; j++) {
      BspBuildCorner p00 = at(i, j), p10 = at(i + 1, j), p11 = at(i + 1, j + 1), p01 = at(i, j + 1);
      // Clockwise seen from outside, as the renderer's front faces are.
      const BspBuildCorner* triangles[2][3] = {{&p00, &p11, &p10}, {&p00, &p01, &p11}};
      for (auto& tri : triangles) {
        BspBuildTriangle t = {};
        t.flags = box.flags;
        for (int k = 0; k < 3; k++) t.corners[k] = *tri[k];
        // The first triangle outside the grid aborts; triangles added before it stay in the cells.
        if (!cells->add(t, box.material)) return false;
      }
    }
  return true;
}

bool build_box(const ZoneBox& b, const Lighting& lighting, Cells* cells) {
  // Five faces, bottom left out; each eu x ev points outwards, e.g. top (0,0,dz) x (dx,0,0) = (0,
  // dz*dx, 0).
  double dx = b.max[0] - b.min[0], dy = b.max[1] - b.min[1], dz = b.max[2] - b.min[2];
  Vec lo = {b.min[0], b.min[1], b.min[2]};
  return build_face(b, {lo.x, b.max[1], lo.z}, {0, 0, dz}, {dx, 0, 0}, lighting, cells) &&  // top
         build_face(b, {b.max[0], lo.y, lo.z}, {0, dy, 0}, {0, 0, dz}, lighting, cells) &&  // +x
         build_face(b, lo, {0, 0, dz}, {0, dy, 0}, lighting, cells) &&                      // -x
         build_face(b, {lo.x, lo.y, b.max[2]}, {dx, 0, 0}, {0, dy, 0}, lighting, cells) &&  // +z
         build_face(b, lo, {0, dy, 0}, {dx, 0, 0}, lighting, cells);                        // -z
}

// A quad as two triangles a b c and a c d, wound as given (clockwise from the front), lit
// with the front's normal.
bool build_quad(const ZoneQuad& q, const Lighting& lighting, Cells* cells) {
  Vec p[4];
  for (int k = 0; k < 4; k++) p[k] = {q.corners[k][0], q.corners[k][1], q.corners[k][2]};
  const Vec e1 = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
  const Vec e2 = {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
  // e2 x e1, so corners clockwise seen from the front give a normal towards the viewer.
  Vec n = {e2.y * e1.z - e2.z * e1.y, e2.z * e1.x - e2.x * e1.z, e2.x * e1.y - e2.y * e1.x};
  const double ln = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Fails when the first three corners are collinear or coincide; the negated test also rejects
  // NaN.
  if (!(ln > 1e-9)) return false;
  n = {n.x / ln, n.y / ln, n.z / ln};
  const double l1 = std::sqrt(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z);
  const Vec e3 = {p[3].x - p[0].x, p[3].y - p[0].y, p[3].z - p[0].z};
  const double l3 = std::sqrt(e3.x * e3.x + e3.y * e3.y + e3.z * e3.z);
  // u runs along a to b and v along a to d, 4 units per repeat; c takes both lengths.
  const float uv[4][2] = {{0, 0}, {(float)(l1 / 4), 0}, {(float)(l1 / 4), (float)(l3 / 4)}, {0, (float)(l3 / 4)}};
  BspBuildCorner c[4];
  for (int k = 0; k < 4; k++) c[k] = lighting.corner(p[k], n, uv[k][0], uv[k][1], OPAQUE_WHITE);
  const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (auto& tri : triangles) {
    BspBuildTriangle t = {};
    t.flags = q.flags;
    for (int k = 0; k < 3; k++) t.corners[k] = c[tri[k]];
    if (!cells->add(t, q.material)) return false;
  }
  return true;
}

// The terrain as drawn: each grid square is the two triangles build_terrain makes.
double terrain_height(const ZoneDescription& zone, double x, double z) {
  // Clamped to the last square so a point on the far edge still uses it; heights go through float
  // to match the stored corner positions. fz >= fx selects triangle a b c of the square split
  // along a to c.
  const double s = zone.spacing;
  const double nx = (double)zone.columns * zone.cell_size / s, nz = (double)zone.rows * zone.cell_size / s;
  double i = std::clamp(std::floor((x - zone.origin_x) / s), 0.0, nx - 1);
  double j = std::clamp(std::floor((z - zone.origin_z) / s), 0.0, nz - 1);
  double x0 = zone.origin_x + i * s, z0 = zone.origin_z + j * s;
  double fx = (x - x0) / s, fz = (z - z0) / s;
  double ha = (float)smooth_height(zone, x0, z0), hb = (float)smooth_height(zone, x0, z0 + s);
  double hc = (float)smooth_height(zone, x0 + s, z0 + s), hd = (float)smooth_height(zone, x0 + s, z0);
  if (fz >= fx) return ha + fz * (hb - ha) + fx * (hc - hb);
  return ha + fx * (hd - ha) + fz * (hc - hd);
}

Lighting lighting_of(const ZoneDescription& zone) {
  // Ground height plus every positive hill height (a bound when hills overlap), raised to any box
  // top.
  Lighting lighting = {&zone, zone.ground_height};
  for (const ZoneHill& h : zone.hills) lighting.top += std::max(0.0f, h.height);
  for (const ZoneBox& b : zone.boxes) lighting.top = std::max(lighting.top, (double)b.max[1]);
  return lighting;
}

}  // namespace

uint32_t zone_bake_word(const ZoneDescription& zone, const float position[3], const float normal[3]) {
  const Lighting lighting = lighting_of(zone);
  const Vec p = {position[0], position[1], position[2]}, n = {normal[0], normal[1], normal[2]};
  // Shade in the top byte over the lamp colour: 0xSSRRGGBB.
  return lighting.light(p, n) | lighting.shade(p, n) << 24;
}

bool zone_build_geometry(const ZoneDescription& zone, const std::vector<ZoneMaterial>& materials,
                         std::vector<ZoneCellGeometry>* cells, std::string* error) {
  cells->clear();
  // Zero cell size means no cells and is not an error.
  if (zone.cell_size == 0) return true;
  for (uint32_t c = 0; c < zone.columns; c++)
    for (uint32_t r = 0; r < zone.rows; r++) cells->push_back({c, r, {}, {}});
  const Lighting lighting = lighting_of(zone);
  Cells out = {&zone, &materials, cells};
  if (zone.has_ground) build_terrain(zone, lighting, &out);
  // The first failing box or quad stops the build with FILE:LINE; the cells keep what was added so
  // far.
  for (const ZoneBox& b : zone.boxes)
    if (!build_box(b, lighting, &out)) {
      *error = zone.path + ":" + std::to_string(b.line) + ": the box reaches outside the grid";
      return false;
    }
  for (const ZoneQuad& q : zone.quads)
    if (!build_quad(q, lighting, &out)) {
      *error = zone.path + ":" + std::to_string(q.line) + ": the quad has no area or reaches outside the grid";
      return false;
    }
  return true;
}

bool zone_check_spawn(const ZoneDescription& zone, std::string* error) {
  if (!zone.has_spawn) return true;
  auto fail = [&](const std::string& message) {
    *error = zone.path + ":" + std::to_string(zone.spawn_line) + ": " + message;
    return false;
  };
  double x = zone.spawn[0], y = zone.spawn[1], z = zone.spawn[2];
  double width = (double)zone.columns * zone.cell_size, depth = (double)zone.rows * zone.cell_size;
  // The grid is half-open: a spawn on the far edge lies outside.
  if (zone.cell_size == 0 || x < zone.origin_x || z < zone.origin_z || x >= zone.origin_x + width ||
      z >= zone.origin_z + depth)
    return fail("the spawn lies outside the grid");
  // Lets a spawn sit up to 0.01 below the terrain or a box top.
  const double slack = 0.01;
  double ground = -INFINITY;
  if (zone.has_ground) {
    ground = terrain_height(zone, x, z);
    if (ground > y + slack) return fail("the spawn lies under the ground");
  }
  // A box top counts as ground when the spawn is over its x-z footprint, edges included, and the
  // top is at most 0.01 above it; the highest such surface wins.
  for (const ZoneBox& b : zone.boxes)
    if (x >= b.min[0] && x <= b.max[0] && z >= b.min[2] && z <= b.max[2] && b.max[1] <= y + slack)
      ground = std::max(ground, (double)b.max[1]);
  if (ground == -INFINITY) return fail("nothing under the spawn to stand on");
  // Example: ground at 2.0, spawn at 2.6 is 0.6 above and fails.
  if (y - ground > SPAWN_HEIGHT_MAX) return fail("the spawn is more than 0.5 above the ground");
  return true;
}
