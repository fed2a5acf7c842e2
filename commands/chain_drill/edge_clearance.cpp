#include "commands/chain_drill/edge_clearance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace kelvane::chain_drill {

namespace {

// Edges are measured on their strokes: a chord lies up to this far inside its curve (cm).
constexpr double kStrokeTolerance = 2e-5;
// A centre this much nearer than the offset still counts as clear: the strokes' own error, with room (cm).
constexpr double kClearanceSlack = 1e-4;
// A corner point lies the offset less this from the edges it is sought against (cm).
constexpr double kCornerSlack = 1e-7;
// Ends of two edges closer than this meet at a corner (cm).
constexpr double kJoin = 1e-4;
// An edge whose strokes cannot be had is measured on this many pieces of equal length.
constexpr int kSampledPieces = 64;
// Strokes are searched in runs of this many, each behind its box.
constexpr size_t kRun = 32;
constexpr int kBisections = 60;
// Corner points closer than this are one (cm).
constexpr double kSameCorner = 1e-3;

constexpr double kFar = std::numeric_limits<double>::infinity();  // an empty box's bounds

struct Flat {
  double x = 0, y = 0;
};

struct Box {
  double x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
  void add(const Flat& p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  double distance(const Flat& p) const {
    const double dx = std::max({x0 - p.x, 0.0, p.x - x1});
    const double dy = std::max({y0 - p.y, 0.0, p.y - y1});
    return std::hypot(dx, dy);
  }
};

// The plane square to the drill axis: a vertical drill meets an edge where its projection comes within the
// drill's radius, whatever the edge's height.
struct Projection {
  host::Vector3D u, v;
  explicit Projection(const host::Vector3D& axis) {
    host::Vector3D a = axis.copy();
    if (!a.normalize()) a = host::Vector3D::create(0, 0, 1);
    const host::Vector3D helper =
        std::fabs(a.x) < 0.9 ? host::Vector3D::create(1, 0, 0) : host::Vector3D::create(0, 1, 0);
    u = host::Vector3D::create(a.y * helper.z - a.z * helper.y, a.z * helper.x - a.x * helper.z,
                               a.x * helper.y - a.y * helper.x);
    u.normalize();
    v = host::Vector3D::create(a.y * u.z - a.z * u.y, a.z * u.x - a.x * u.z, a.x * u.y - a.y * u.x);
  }
  Flat operator()(const host::Point3D& p) const {
    return {p.x * u.x + p.y * u.y + p.z * u.z, p.x * v.x + p.y * v.y + p.z * v.z};
  }
};

double segment_distance2(const Flat& p, const Flat& a, const Flat& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

// One selected edge as the clearance measures it.
struct Trace {
  host::Ptr<host::CurveEvaluator3D> evaluator;
  double start = 0, end = 0, length = 0;
  host::Point3D first, last;
  std::vector<Flat> line;
  std::vector<Box> runs;  // the box of strokes [i * kRun, (i + 1) * kRun]
  Box box;
  bool usable = false;

  // Whether the edge's projection comes closer to p than `limit`.
  bool closer_than(const Flat& p, double limit) const {
    if (!usable || !(limit > 0) || box.distance(p) >= limit) return false;
    const double limit2 = limit * limit;
    for (size_t r = 0; r < runs.size(); ++r) {
      if (runs[r].distance(p) >= limit) continue;
      const size_t from = r * kRun, to = std::min(line.size() - 1, from + kRun);
      for (size_t i = from; i < to; ++i)
        if (segment_distance2(p, line[i], line[i + 1]) < limit2) return true;
    }
    return false;
  }
};

Trace trace_of(const host::Ptr<host::Base>& entity, const Projection& flat) {
  Trace t;
  try {
    t.evaluator = point_evaluator(entity);
    if (!t.evaluator || !t.evaluator->getParameterExtents(t.start, t.end)) return t;
    if (!t.evaluator->getLengthAtParameter(t.start, t.end, t.length)) return t;
    if (!t.evaluator->getPointAtParameter(t.start, t.first) || !t.evaluator->getPointAtParameter(t.end, t.last))
      return t;
    std::vector<host::Point3D> strokes;
    if (!t.evaluator->getStrokes(t.start, t.end, kStrokeTolerance, strokes) || strokes.size() < 2) {
      strokes.clear();
      for (int i = 0; i <= kSampledPieces; ++i) {
        double parameter = 0;
        host::Point3D p;
        if (!t.evaluator->getParameterAtLength(t.start, t.length * i / kSampledPieces, parameter) ||
            !t.evaluator->getPointAtParameter(parameter, p))
          return t;
        strokes.push_back(p);
      }
    }
    for (const auto& p : strokes) t.line.push_back(flat(p));
    for (size_t from = 0; from + 1 < t.line.size(); from += kRun) {
      Box run;
      for (size_t i = from; i <= std::min(t.line.size() - 1, from + kRun); ++i) run.add(t.line[i]);
      t.runs.push_back(run);
      t.box.add({run.x0, run.y0});
      t.box.add({run.x1, run.y1});
    }
    t.usable = true;
  } catch (...) {
    // An edge that cannot be measured keeps no point away: the other edges still do.
    t.usable = false;
  }
  return t;
}

// The point on `a`'s offset at `along` cm from its end `a_end` (-1 start, +1 end), on the side `side`.
std::optional<host::Point3D> offset_along(const Trace& a, int a_end, double side, double along, double offset,
                                          const host::Vector3D& axis) {
  double parameter = 0;
  host::Point3D p;
  host::Vector3D t;
  const double length = a_end < 0 ? along : a.length - along;
  if (!a.evaluator->getParameterAtLength(a.start, length, parameter) ||
      !a.evaluator->getPointAtParameter(parameter, p) || !a.evaluator->getTangent(parameter, t))
    return std::nullopt;
  host::Vector3D perp =
      host::Vector3D::create(t.y * axis.z - t.z * axis.y, t.z * axis.x - t.x * axis.z, t.x * axis.y - t.y * axis.x);
  const double len = perp.length();
  if (!(len > 0.0001)) return std::nullopt;
  const double k = side * offset / len;
  return host::Point3D::create(p.x + perp.x * k, p.y + perp.y * k, p.z + perp.z * k);
}

// Where `a`'s offset, walked from its end at the corner, first comes clear of every edge: the corner of the offset
// chain (past a rounding smaller than the offset too). None when `a` ends before it gets there or cannot be
// evaluated.
template <class Clear>
std::optional<host::Point3D> corner_point(const Trace& a, int a_end, double side, double offset,
                                          const host::Vector3D& axis, const Clear& clear) {
  auto clear_at = [&](double along) -> std::optional<bool> {
    auto p = offset_along(a, a_end, side, along, offset, axis);
    if (!p) return std::nullopt;
    return clear(*p);
  };
  double lo = 0, hi = std::min(a.length, offset);
  for (;;) {
    auto ok = clear_at(hi);
    if (!ok) return std::nullopt;
    if (*ok) break;
    if (hi >= a.length) return std::nullopt;
    lo = hi;
    hi = std::min(a.length, hi * 2);
  }
  for (int i = 0; i < kBisections; ++i) {
    const double mid = (lo + hi) / 2;
    auto ok = clear_at(mid);
    if (!ok) return std::nullopt;
    (*ok ? hi : lo) = mid;
  }
  return offset_along(a, a_end, side, hi, offset, axis);
}

}  // namespace

host::Ptr<host::CurveEvaluator3D> point_evaluator(const host::Ptr<host::Base>& entity) {
  if (auto edge = host::cast<host::BRepEdge>(entity)) return edge->evaluator();
  if (auto curve = host::cast<host::SketchCurve>(entity)) {
    if (auto geometry = curve->geometry()) return geometry->evaluator();
  }
  return nullptr;
}

std::vector<host::Point3D> keep_clear_of_edges(const std::vector<host::Ptr<host::Base>>& edges,
                                               const std::vector<DrillPoint>& points, double offset_cm,
                                               const host::Vector3D& drill_axis) {
  std::vector<host::Point3D> out;
  const double offset = std::fabs(offset_cm);
  if (!(offset > kClearanceSlack) || !std::isfinite(offset)) {
    for (const auto& p : points) out.push_back(p.at);
    return out;
  }
  const Projection flat(drill_axis);
  std::vector<Trace> traces;
  for (const auto& entity : edges) traces.push_back(trace_of(entity, flat));
  // Clear of every edge but `own` by the offset less `slack`.
  auto clear_by = [&](const host::Point3D& p, double slack, size_t own) {
    const Flat f = flat(p);
    for (size_t i = 0; i < traces.size(); ++i)
      if (i != own && traces[i].closer_than(f, offset - slack)) return false;
    return true;
  };
  auto clear = [&](const host::Point3D& p) { return clear_by(p, kClearanceSlack, traces.size()); };
  auto too_close = [&](const DrillPoint& p, const Trace& t) {
    return t.closer_than(flat(p.at), offset - kClearanceSlack);
  };

  // The end points of two edges that meet: where either comes closer than the offset to the other edge, the
  // corner turns toward the holes and one point at the offset from both stands in for them.
  std::map<size_t, std::vector<host::Point3D>> corners;  // before the point of that index
  std::vector<size_t> ends;
  for (size_t i = 0; i < points.size(); ++i)
    if (points[i].offset && points[i].end != 0 && points[i].edge < traces.size() && traces[points[i].edge].usable)
      ends.push_back(i);
  for (size_t m = 0; m < ends.size(); ++m)
    for (size_t n = m + 1; n < ends.size(); ++n) {
      const DrillPoint& p = points[ends[m]];
      const DrillPoint& q = points[ends[n]];
      if (p.edge == q.edge) continue;
      const Trace& a = traces[p.edge];
      const Trace& b = traces[q.edge];
      const host::Point3D& at_a = p.end < 0 ? a.first : a.last;
      const host::Point3D& at_b = q.end < 0 ? b.first : b.last;
      if (at_a.distanceTo(at_b) >= kJoin) continue;
      const bool p_close = too_close(p, b), q_close = too_close(q, a);
      if (!p_close && !q_close) continue;
      std::optional<host::Point3D> corner;
      try {
        // Walked along one edge's offset, the corner is where the other edges lie the offset away: sought to
        // the strokes' precision, so that it stands clear of the check every point passes.
        if (p_close)
          corner = corner_point(a, p.end, p.side, offset, drill_axis,
                                [&](const host::Point3D& c) { return clear_by(c, kCornerSlack, p.edge); });
        if (!corner && q_close)
          corner = corner_point(b, q.end, q.side, offset, drill_axis,
                                [&](const host::Point3D& c) { return clear_by(c, kCornerSlack, q.edge); });
      } catch (...) {
        // A corner the evaluators cannot follow gets no point of its own; its end points still give way.
        corner.reset();
      }
      // Past a rounding the walks from both of its ends come to the same corner.
      for (const auto& [before, found] : corners)
        for (const auto& c : found)
          if (corner && c.distanceTo(*corner) < kSameCorner) corner.reset();
      if (corner) corners[ends[m]].push_back(*corner);
    }

  for (size_t i = 0; i < points.size(); ++i) {
    if (auto it = corners.find(i); it != corners.end())
      for (const auto& c : it->second)
        if (clear(c)) out.push_back(c);
    if (!points[i].offset || clear(points[i].at)) out.push_back(points[i].at);
  }
  return out;
}

}  // namespace kelvane::chain_drill
