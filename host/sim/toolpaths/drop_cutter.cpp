// Drop-cutter over a triangle mesh: for each triangle the highest of three contacts (the facet's plane touched by
// the cutter's lower surface, each edge touched by it, each corner under it), every one exact for the cutter's
// flat, ball and torus parts; and a grid over XY so that a drop visits only the triangles in its cutter's reach.
#include "host/sim/toolpaths/drop_cutter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "host/api/brep.h"
#include "host/sim/cam/cam_parameters.h"
#include "host/sim/cam/cam_tools.h"

namespace sim::cutter {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Far above the rounding of a contact's height (mm), far below anything machined.
constexpr double kHair = 1e-6;

std::atomic<bool> counting{false};
std::atomic<uint64_t> counted{0};

// The cutter's profile in the vertical plane of an edge that passes at `d` from its axis: the lower surface's
// height over the point `s` along the edge from the axis' foot, and the `s` where its slope is `m`. The profile is
// convex, so its slope grows with s.
struct Profile {
  double radius, corner, flat;  // flat = radius - corner: the disc's radius
  double d;

  double height(double s) const {
    const double rho = std::sqrt(s * s + d * d);
    if (rho <= flat) return 0;
    const double u = std::min(rho - flat, corner);
    return corner - std::sqrt(std::max(0.0, corner * corner - u * u));
  }
  // The s in [0, w] (w: where the profile meets the cutter's rim) at which the slope is m > 0.
  double whereSlope(double m, double w) const {
    if (flat <= 0) {
      // A ball: the section is a circle of radius sqrt(r² - d²), its slope s / sqrt(ρ0² - s²).
      const double rho0 = std::sqrt(std::max(0.0, corner * corner - d * d));
      return m * rho0 / std::sqrt(1 + m * m);
    }
    // The disc's part of the section is flat: the slope is m only beyond it. Newton's steps on the slope, kept
    // within the bracket (halved where a step would leave it).
    double lo = std::sqrt(std::max(0.0, flat * flat - d * d)), hi = w;
    double s = 0.5 * (lo + hi);
    for (int i = 0; i < 60; ++i) {
      const double rho = std::max(std::sqrt(s * s + d * d), 1e-300);
      const double u = rho - flat;
      const double q2 = corner * corner - u * u;
      if (q2 <= 0) {
        hi = s;
        s = 0.5 * (lo + hi);
        continue;
      }
      const double q = std::sqrt(q2);
      const double slope = (u / q) * (s / rho);
      const double g = slope - m;
      (g < 0 ? lo : hi) = s;
      if (std::abs(g) <= 1e-13 * (1 + m) || hi - lo <= 1e-13) break;
      const double curvature = (s / rho) * (s / rho) * corner * corner / (q2 * q) + (u / q) * d * d / (rho * rho * rho);
      double next = curvature > 0 ? s - g / curvature : 0.5 * (lo + hi);
      if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
      s = next;
    }
    return s;
  }
};

// The highest tip of a cutter at (x, y) touching the segment a-b; -inf when it touches it only at an end (the
// corners' own contact) or not at all.
double edgeDrop(const Cutter& c, double x, double y, const Point& a, const Point& b) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double length = std::sqrt(ex * ex + ey * ey);
  if (length < 1e-12) return -kInf;  // vertical: its upper end is the contact
  const double wx = ex / length, wy = ey / length;
  const double px = x - a.x, py = y - a.y;
  const double d = std::abs(wx * py - wy * px);
  if (d > c.radius) return -kInf;
  const double tc = wx * px + wy * py;  // the axis' foot along the edge
  const double m = (b.z - a.z) / length;
  const double w = std::sqrt(std::max(0.0, c.radius * c.radius - d * d));
  const Profile profile{c.radius, c.cornerRadius, c.radius - c.cornerRadius, d};
  double s;
  if (c.cornerRadius <= 0) {
    // A flat cutter rests on the edge where its rim crosses it, on the rising side.
    s = m >= 0 ? w : -w;
  } else {
    s = profile.whereSlope(std::abs(m), w);
    if (m < 0) s = -s;
  }
  const double t = tc + s;
  if (t < 0 || t > length) return -kInf;
  return a.z + m * t - profile.height(s);
}

double vertexDrop(const Cutter& c, double x, double y, const Point& p) {
  const double d = std::sqrt((p.x - x) * (p.x - x) + (p.y - y) * (p.y - y));
  if (d > c.radius) return -kInf;
  return p.z - c.heightAt(d);
}

}  // namespace

// ---- the cutter

Cutter Cutter::bullNose(double diameterMm, double cornerRadiusMm) {
  const double radius = diameterMm / 2;
  return {radius, std::clamp(cornerRadiusMm, 0.0, radius), 0};
}

std::optional<Cutter> Cutter::ofTool(const host::Ptr<host::Tool>& tool) {
  if (!tool) return std::nullopt;
  auto params = tool->parameters();
  auto number = [&](const char* name) -> std::optional<double> {
    auto p = params ? params->itemByName(name) : nullptr;
    if (!p) return std::nullopt;
    try {
      auto v = host::cast<host::FloatParameterValue>(p->value());
      if (!v) return std::nullopt;
      const double value = v->value();
      return std::isfinite(value) ? std::optional<double>(value * 10.0) : std::nullopt;  // cm to mm
    } catch (const host::HostError&) {
      return std::nullopt;
    }
  };
  const auto diameter = number("tool_diameter");
  if (!diameter || !(*diameter > 0)) return std::nullopt;
  std::string type;
  try {
    if (auto p = params->itemByName("tool_type")) type = parseQuoted(p->expression());
  } catch (const host::HostError&) {
    type.clear();  // a type that cannot be read counts as a flat end mill's
  }
  if (type == "ball end mill") return ball(*diameter);
  return bullNose(*diameter, number("tool_cornerRadius").value_or(0.0));
}

Cutter Cutter::withStock(double radialMm, double axialMm) const {
  Cutter c = *this;
  c.radius = std::max(radius + radialMm, 1e-6);
  c.cornerRadius = std::clamp(cornerRadius + radialMm, 0.0, c.radius);
  c.lift = lift + axialMm;
  return c;
}

double Cutter::heightAt(double distance) const {
  if (distance > radius) return kInf;
  const double flat = radius - cornerRadius;
  if (distance <= flat) return 0;
  const double u = std::min(distance - flat, cornerRadius);
  return cornerRadius - std::sqrt(std::max(0.0, cornerRadius * cornerRadius - u * u));
}

void Box::add(const Point& p) {
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

// ---- one triangle

namespace {

using Prepared = PreparedTriangle;

Prepared prepare(const Triangle& t) {
  Prepared p{};
  p.x0 = std::min({t.p[0].x, t.p[1].x, t.p[2].x});
  p.x1 = std::max({t.p[0].x, t.p[1].x, t.p[2].x});
  p.y0 = std::min({t.p[0].y, t.p[1].y, t.p[2].y});
  p.y1 = std::max({t.p[0].y, t.p[1].y, t.p[2].y});
  p.z1 = std::max({t.p[0].z, t.p[1].z, t.p[2].z});
  const Point& a = t.p[0];
  const double ux = t.p[1].x - a.x, uy = t.p[1].y - a.y, uz = t.p[1].z - a.z;
  const double vx = t.p[2].x - a.x, vy = t.p[2].y - a.y, vz = t.p[2].z - a.z;
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (n > 0) {
    nx /= n, ny /= n, nz /= n;
    if (nz < 0) nx = -nx, ny = -ny, nz = -nz;
  }
  p.nx = nx, p.ny = ny, p.nz = nz;
  p.offset = nx * a.x + ny * a.y + nz * a.z;
  p.facet = n > 0 && nz > 1e-9;
  return p;
}

// Whether (x, y) lies in the triangle's projection, its edges included (within a hair, so that a contact on a
// shared edge is found by one of the two facets as well as by the edge itself).
bool insideProjection(const Triangle& t, double x, double y) {
  auto side = [&](const Point& a, const Point& b) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
  const double s0 = side(t.p[0], t.p[1]), s1 = side(t.p[1], t.p[2]), s2 = side(t.p[2], t.p[0]);
  const double scale =
      std::abs((t.p[1].x - t.p[0].x) * (t.p[2].y - t.p[0].y) - (t.p[1].y - t.p[0].y) * (t.p[2].x - t.p[0].x));
  const double eps = 1e-12 * scale + 1e-18;
  return (s0 >= -eps && s1 >= -eps && s2 >= -eps) || (s0 <= eps && s1 <= eps && s2 <= eps);
}

double facetDrop(const Cutter& c, double x, double y, const Triangle& t, const Prepared& p) {
  if (!p.facet) return -kInf;
  const double flat = c.radius - c.cornerRadius;
  const double h = std::sqrt(p.nx * p.nx + p.ny * p.ny);
  // The torus tube's centre over the contact: from the axis toward where the plane rises, by the disc's radius.
  double qx = x, qy = y;
  if (h > 1e-12) {
    qx -= flat * p.nx / h;
    qy -= flat * p.ny / h;
  }
  const double r = c.cornerRadius;
  // The tube's centre lies r above the plane along its normal; the contact is r below it.
  const double qz = (p.offset + r - p.nx * qx - p.ny * qy) / p.nz;
  if (!insideProjection(t, qx - r * p.nx, qy - r * p.ny)) return -kInf;
  return qz - r;
}

// The highest contact of the cutter with the triangle, or `floor` when none is higher. Resting on the facet's
// plane inside the triangle, the cutter is as high as the triangle's plane can hold it: its edges and corners lie
// in that plane. Else it rests on the rim; corners and edges that cannot lift it above `floor` (none rests higher
// than its highest point less the profile's height at its nearest) are not worked out.
double triangleDrop(const Cutter& c, double x, double y, const Triangle& t, const Prepared& p, double floor) {
  const double onFacet = facetDrop(c, x, y, t, p);
  if (onFacet > -kInf) return std::max(floor, onFacet);
  double best = floor;
  for (int i = 0; i < 3; ++i) {
    const Point& a = t.p[i];
    if ((p.corners & (1 << i)) && a.z > best) best = std::max(best, vertexDrop(c, x, y, a));
    if (!(p.edges & (1 << i))) continue;
    const Point& b = t.p[(i + 1) % 3];
    const double top = std::max(a.z, b.z);
    if (top <= best) continue;
    // The edge's line passes no nearer the axis than d, and the cutter touches it only within its radius of the
    // axis: no higher than that stretch's higher end less the profile's height at d. A hair above the bound
    // leaves the contacts within rounding of `best` to the exact test.
    const double ex = b.x - a.x, ey = b.y - a.y, l = std::sqrt(ex * ex + ey * ey);
    if (l > 1e-12) {
      const double d = std::abs(ex * (y - a.y) - ey * (x - a.x)) / l;
      if (d > c.radius || top - c.heightAt(d) <= best) continue;
      const double foot = (ex * (x - a.x) + ey * (y - a.y)) / l;
      const double half = std::sqrt(std::max(0.0, c.radius * c.radius - d * d));
      const double rise = (b.z - a.z) / l;
      const double near = a.z + rise * std::clamp(foot - half, 0.0, l),
                   far = a.z + rise * std::clamp(foot + half, 0.0, l);
      if (std::max(near, far) - c.heightAt(d) + kHair <= best) continue;
    }
    best = std::max(best, edgeDrop(c, x, y, a, b));
  }
  return best;
}

}  // namespace

double dropOnTriangle(const Cutter& c, double x, double y, const Triangle& t) {
  const double z = triangleDrop(c, x, y, t, prepare(t), -kInf);
  return z == -kInf ? z : z + c.lift;
}

// ---- the mesh

std::shared_ptr<const PartMesh> PartMesh::ofTriangles(std::vector<Triangle> triangles, int faceCount) {
  std::shared_ptr<PartMesh> m(new PartMesh());
  m->triangles_ = std::move(triangles);
  m->face_count_ = faceCount;
  m->index();
  return m;
}

int PartMesh::faceIndex(const host::Ptr<host::BRepFace>& face) const {
  const void* key = face.get();
  auto it = std::lower_bound(face_keys_.begin(), face_keys_.end(), std::make_pair(key, -1));
  if (it == face_keys_.end() || it->first != key) return -1;
  if (faces_[static_cast<size_t>(it->second)].lock().get() != key) return -1;
  return it->second;
}

std::span<const uint32_t> PartMesh::trianglesOf(int face) const {
  if (face < 0 || face >= face_count_) return {};
  const size_t f = static_cast<size_t>(face);
  return std::span<const uint32_t>(by_face_).subspan(face_start_[f], face_start_[f + 1] - face_start_[f]);
}

void PartMesh::index() {
  // Triangles near each other next to each other: a drop reads those under its cutter, and finds them close by.
  if (!triangles_.empty()) {
    Box all;
    for (const auto& t : triangles_)
      for (const auto& p : t.p) all.add(p);
    constexpr double kBlockMm = 2.0;
    std::vector<std::pair<uint64_t, uint32_t>> order;
    order.reserve(triangles_.size());
    for (size_t i = 0; i < triangles_.size(); ++i) {
      const Triangle& t = triangles_[i];
      const auto bx = static_cast<uint64_t>(((t.p[0].x + t.p[1].x + t.p[2].x) / 3 - all.min.x) / kBlockMm);
      const auto by = static_cast<uint64_t>(((t.p[0].y + t.p[1].y + t.p[2].y) / 3 - all.min.y) / kBlockMm);
      order.push_back({(by << 32) | bx, static_cast<uint32_t>(i)});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Triangle> sorted;
    sorted.reserve(triangles_.size());
    for (const auto& o : order) sorted.push_back(triangles_[o.second]);
    triangles_ = std::move(sorted);
    if (uv_.size() == order.size()) {
      std::vector<std::array<double, 6>> uv;
      uv.reserve(uv_.size());
      for (const auto& o : order) uv.push_back(uv_[o.second]);
      uv_ = std::move(uv);
    }
  }
  prepared_.reserve(triangles_.size());
  for (const auto& t : triangles_) {
    prepared_.push_back(prepare(t));
    for (const auto& p : t.p) bounds_.add(p);
  }

  // Each edge and corner of a face is tested by one of its triangles: the first that has it. Across faces they
  // are tested by each face, so that a drop on some faces alone still meets their boundaries.
  struct Key {
    double x, y, z;
    int face;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z && face == o.face; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = std::hash<double>()(k.x);
      h = h * 1000003u ^ std::hash<double>()(k.y);
      h = h * 1000003u ^ std::hash<double>()(k.z);
      return h * 31u ^ static_cast<size_t>(k.face);
    }
  };
  std::unordered_map<Key, uint32_t, KeyHash> vertexIds;
  std::unordered_map<uint64_t, bool> edgesSeen;
  vertexIds.reserve(triangles_.size() * 2);
  edgesSeen.reserve(triangles_.size() * 2);
  for (size_t i = 0; i < triangles_.size(); ++i) {
    const Triangle& t = triangles_[i];
    Prepared& p = prepared_[i];
    uint32_t ids[3];
    p.corners = 0;
    p.edges = 0;
    for (int k = 0; k < 3; ++k) {
      auto [it, fresh] =
          vertexIds.try_emplace(Key{t.p[k].x, t.p[k].y, t.p[k].z, t.face}, static_cast<uint32_t>(vertexIds.size()));
      ids[k] = it->second;
      if (fresh) p.corners |= static_cast<uint8_t>(1 << k);
    }
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = std::min(ids[k], ids[(k + 1) % 3]), b = std::max(ids[k], ids[(k + 1) % 3]);
      if (edgesSeen.try_emplace((uint64_t{a} << 32) | b, true).second) p.edges |= static_cast<uint8_t>(1 << k);
    }
  }

  // Triangles by face.
  face_start_.assign(static_cast<size_t>(face_count_) + 1, 0);
  for (const auto& t : triangles_)
    if (t.face >= 0 && t.face < face_count_) ++face_start_[static_cast<size_t>(t.face) + 1];
  for (size_t f = 0; f < static_cast<size_t>(face_count_); ++f) face_start_[f + 1] += face_start_[f];
  by_face_.resize(face_start_.back());
  std::vector<uint32_t> fill(face_start_.begin(), face_start_.end() - 1);
  for (size_t i = 0; i < triangles_.size(); ++i) {
    const int f = triangles_[i].face;
    if (f >= 0 && f < face_count_) by_face_[fill[static_cast<size_t>(f)]++] = static_cast<uint32_t>(i);
  }

  // The grid: cells of about a few triangles' size, at most a few million of them.
  if (triangles_.empty()) return;
  const double sx = bounds_.max.x - bounds_.min.x, sy = bounds_.max.y - bounds_.min.y;
  double area = 0;
  for (const auto& p : prepared_) area += (p.x1 - p.x0) * (p.y1 - p.y0);
  const double typical = std::sqrt(area / static_cast<double>(triangles_.size()));
  // Cells much smaller than a cutter make its drop walk many cells for few triangles.
  constexpr double kMinCellMm = 1.5, kMaxCells = 4e6;
  cell_ = std::max({2 * typical, kMinCellMm, std::sqrt(std::max(sx * sy, 1e-9) / kMaxCells)});
  x0_ = bounds_.min.x;
  y0_ = bounds_.min.y;
  nx_ = std::max(1, static_cast<int>(std::floor(sx / cell_)) + 1);
  ny_ = std::max(1, static_cast<int>(std::floor(sy / cell_)) + 1);
  auto cellX = [&](double x) { return std::clamp(static_cast<int>(std::floor((x - x0_) / cell_)), 0, nx_ - 1); };
  auto cellY = [&](double y) { return std::clamp(static_cast<int>(std::floor((y - y0_) / cell_)), 0, ny_ - 1); };
  cell_start_.assign(static_cast<size_t>(nx_) * static_cast<size_t>(ny_) + 1, 0);
  for (auto& p : prepared_) {
    p.cx0 = cellX(p.x0);
    p.cy0 = cellY(p.y0);
    for (int cy = p.cy0; cy <= cellY(p.y1); ++cy)
      for (int cx = p.cx0; cx <= cellX(p.x1); ++cx) ++cell_start_[static_cast<size_t>(cy) * nx_ + cx + 1];
  }
  for (size_t c = 1; c < cell_start_.size(); ++c) cell_start_[c] += cell_start_[c - 1];
  cell_items_.resize(cell_start_.back());
  std::vector<uint32_t> at(cell_start_.begin(), cell_start_.end() - 1);
  for (size_t i = 0; i < prepared_.size(); ++i) {
    const Prepared& p = prepared_[i];
    for (int cy = p.cy0; cy <= cellY(p.y1); ++cy)
      for (int cx = p.cx0; cx <= cellX(p.x1); ++cx)
        cell_items_[at[static_cast<size_t>(cy) * nx_ + cx]++] = {p.z1,
                                                                 std::nextafter(static_cast<float>(p.x0), -HUGE_VALF),
                                                                 std::nextafter(static_cast<float>(p.x1), HUGE_VALF),
                                                                 std::nextafter(static_cast<float>(p.y0), -HUGE_VALF),
                                                                 std::nextafter(static_cast<float>(p.y1), HUGE_VALF),
                                                                 static_cast<uint32_t>(i),
                                                                 triangles_[i].face,
                                                                 static_cast<int16_t>(p.cx0),
                                                                 static_cast<int16_t>(p.cy0),
                                                                 static_cast<int16_t>(cellX(p.x1)),
                                                                 static_cast<int16_t>(cellY(p.y1))};
  }
  // Highest first in each cell: a drop stops at the first triangle whose top lies below where it rests already.
  for (size_t c = 0; c + 1 < cell_start_.size(); ++c)
    std::stable_sort(cell_items_.begin() + cell_start_[c], cell_items_.begin() + cell_start_[c + 1],
                     [](const CellItem& a, const CellItem& b) { return a.top > b.top; });
}

template <class CutterOf>
Contact PartMesh::dropWith(double x, double y, std::span<const Cutter> bound, double favour,
                           const CutterOf& cutterOf) const {
  double reach = 0, lift = -kInf;
  for (const auto& c : bound) {
    reach = std::max(reach, c.radius);
    lift = std::max(lift, c.lift);
  }
  Contact best;      // the highest contact
  Contact favoured;  // the highest contact of a face of role 0, while it may come within `favour` of the best
  if (triangles_.empty() || !std::isfinite(x) || !std::isfinite(y)) return best;
  if (x + reach < bounds_.min.x || x - reach > bounds_.max.x || y + reach < bounds_.min.y || y - reach > bounds_.max.y)
    return best;
  auto cellX = [&](double v) { return std::clamp(static_cast<int>(std::floor((v - x0_) / cell_)), 0, nx_ - 1); };
  auto cellY = [&](double v) { return std::clamp(static_cast<int>(std::floor((v - y0_) / cell_)), 0, ny_ - 1); };
  const int ix0 = cellX(x - reach), ix1 = cellX(x + reach), iy0 = cellY(y - reach), iy1 = cellY(y + reach);
  const int qx = cellX(x), qy = cellY(y);
  // The lowest any cutter's surface stands over its tip at a distance from the axis, its lift added.
  auto lowestProfile = [&](double d) {
    double h = kInf;
    for (const Cutter& c : bound) h = std::min(h, c.heightAt(d) - c.lift);
    return h;
  };
  // The cells by their highest triangle, highest first: what holds the cutter highest is met early, and the
  // triangles below it end each cell's walk at once.
  struct Visit {
    double top;
    int cx, cy;
  };
  thread_local std::vector<Visit> visits;
  visits.clear();
  for (int cy = iy0; cy <= iy1; ++cy)
    for (int cx = ix0; cx <= ix1; ++cx) {
      const size_t cell = static_cast<size_t>(cy) * nx_ + cx;
      if (cell_start_[cell] == cell_start_[cell + 1]) continue;
      // No triangle of the cell holds the cutter higher than the cell's top less the profile's height at the
      // cell's nearest point (its triangles lie partly outside it, but are visited in the cell they start in too).
      const double nx = std::max({0.0, x0_ + cx * cell_ - x, x - (x0_ + (cx + 1) * cell_)});
      const double ny = std::max({0.0, y0_ + cy * cell_ - y, y - (y0_ + (cy + 1) * cell_)});
      const double near = std::sqrt(nx * nx + ny * ny);
      const double top = cell_items_[cell_start_[cell]].top;
      visits.push_back({near > reach ? -kInf : top - lowestProfile(near), cx, cy});
    }
  std::sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
    return a.top != b.top ? a.top > b.top : (a.cy != b.cy ? a.cy < b.cy : a.cx < b.cx);
  });
  uint64_t tests = 0;
  for (const Visit& v : visits) {
    if (v.top <= best.z - favour) break;
    {
      const int cx = v.cx, cy = v.cy;
      const size_t cell = static_cast<size_t>(cy) * nx_ + cx;
      for (uint32_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
        const CellItem& item = cell_items_[k];
        // The cell's triangles come highest first, and none holds a cutter above its top.
        if (item.top + lift <= best.z - favour) break;
        // A triangle over several cells is tested in the one of them nearest the axis: the cell's bound holds for it.
        if (std::clamp(qx, std::max<int>(item.cx0, ix0), std::min<int>(item.cx1, ix1)) != cx ||
            std::clamp(qy, std::max<int>(item.cy0, iy0), std::min<int>(item.cy1, iy1)) != cy)
          continue;
        int role = 0;
        const Cutter* c = cutterOf(item.face, role);
        if (!c) continue;
        // No point of the triangle lies nearer the axis than its box, nor higher than its top: the cutter rests
        // no higher than the top less the profile's height there.
        const double dx = std::max({0.0, item.x0 - x, x - item.x1}), dy = std::max({0.0, item.y0 - y, y - item.y1});
        const double near2 = dx * dx + dy * dy;
        if (near2 > c->radius * c->radius) continue;
        const uint32_t i = item.triangle;
        const double near = std::sqrt(near2);
        // What the triangle must beat: the best contact, or for a face of role 0 the favoured one, while it
        // lies below the best by more than the favour.
        double floor = best.z;
        if (role == 0 && favour > 0 && favoured.z < best.z - favour) floor = std::max(favoured.z, best.z - favour);
        floor -= c->lift;
        if (item.top - c->heightAt(near) <= floor) continue;
        ++tests;
        const PreparedTriangle& p = prepared_[i];
        const double z = triangleDrop(*c, x, y, triangles_[i], p, floor) + c->lift;
        if (z <= floor + c->lift) continue;
        const Contact found{z, triangles_[i].face, role, static_cast<int>(i)};
        if (role == 0 && z > favoured.z) favoured = found;
        if (z > best.z) best = found;
      }
    }
  }
  if (counting.load(std::memory_order_relaxed)) counted.fetch_add(tests, std::memory_order_relaxed);
  if (favour > 0 && favoured.touches() && best.role != 0 && favoured.z >= best.z - favour) {
    favoured.z = best.z;
    return favoured;
  }
  return best;
}

Contact PartMesh::drop(const Cutter& c, double x, double y) const {
  return dropWith(x, y, std::span<const Cutter>(&c, 1), 0.0, [&](int, int& role) {
    role = 0;
    return &c;
  });
}

Contact PartMesh::dropBy(std::span<const int8_t> roleOfFace, std::span<const Cutter> cutters, double x, double y,
                         double favour) const {
  return dropWith(x, y, cutters, favour, [&](int face, int& role) -> const Cutter* {
    if (face < 0 || static_cast<size_t>(face) >= roleOfFace.size()) return nullptr;
    role = roleOfFace[static_cast<size_t>(face)];
    if (role < 0 || static_cast<size_t>(role) >= cutters.size()) return nullptr;
    return &cutters[static_cast<size_t>(role)];
  });
}

void PartMesh::countTests(bool on) {
  counting = on;
  counted = 0;
}

uint64_t PartMesh::testsCounted() { return counted.load(); }

}  // namespace sim::cutter
