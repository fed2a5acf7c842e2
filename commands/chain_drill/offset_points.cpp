#include "commands/chain_drill/offset_points.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <stdexcept>

#include "commands/chain_drill/edge_clearance.h"
#include "host/api/brep.h"

namespace kelvane::chain_drill {

namespace {

// Sides are told apart by the sign of a dot product. Below this share of the two lengths the sign is
// rounding noise (a straight edge with the selection's centre on its own line), and the side is not decided
// by the centre.
constexpr double kSideNoise = 1e-9;

// The entity's own curve evaluator: B-rep edges have one, sketch curves do not.
host::Ptr<host::CurveEvaluator3D> own_evaluator(const host::Ptr<host::Base>& entity) {
  if (auto edge = host::cast<host::BRepEdge>(entity)) return edge->evaluator();
  return nullptr;
}

host::Vector3D cross(const host::Vector3D& t, const host::Vector3D& a) {
  return host::Vector3D::create(t.y * a.z - t.z * a.y, t.z * a.x - t.x * a.z, t.x * a.y - t.y * a.x);
}

double dot(const host::Vector3D& a, const host::Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

host::Vector3D from_to(const host::Point3D& from, const host::Point3D& to) {
  return host::Vector3D::create(to.x - from.x, to.y - from.y, to.z - from.z);
}

// +1 or -1 when a and b clearly point to the same or to opposite sides; 0 when that is rounding noise.
int side_sign(const host::Vector3D& a, const host::Vector3D& b) {
  const double d = dot(a, b);
  if (std::fabs(d) <= kSideNoise * a.length() * b.length()) return 0;
  return d > 0 ? 1 : -1;
}

// The mean of four samples (by parameter) of every entity with its own evaluator; none without samples.
std::optional<host::Point3D> selection_center(const std::vector<host::Ptr<host::Base>>& edges) {
  double cx = 0, cy = 0, cz = 0;
  int count = 0;
  for (const auto& entity : edges) {
    try {
      auto evaluator = own_evaluator(entity);
      if (!evaluator) continue;
      double start = 0, end = 0;
      if (!evaluator->getParameterExtents(start, end)) continue;
      for (double f : {0.0, 0.25, 0.5, 0.75}) {
        host::Point3D p;
        if (!evaluator->getPointAtParameter(start + (end - start) * f, p)) continue;
        cx += p.x;
        cy += p.y;
        cz += p.z;
        ++count;
      }
    } catch (...) {
      // The samples taken before the failure count.
    }
  }
  if (count == 0) return std::nullopt;
  return host::Point3D::create(cx / count, cy / count, cz / count);
}

// How every point chooses its side.
struct SideChoice {
  bool want_inward = true;
  // The user's direction, when it alone can decide a side: the first edge's test against the centre was
  // rounding noise, or a point's own test is.
  std::optional<host::Vector3D> user;
  bool user_decides_all = false;
};

SideChoice choose_side(const std::vector<host::Ptr<host::Base>>& edges, const std::optional<host::Point3D>& center,
                       const std::optional<host::Vector3D>& user_direction) {
  SideChoice choice;
  choice.user = user_direction;
  if (!user_direction || !center || edges.empty()) return choice;
  try {
    auto evaluator = own_evaluator(edges.front());
    if (!evaluator) return choice;
    double start = 0, end = 0;
    if (!evaluator->getParameterExtents(start, end)) return choice;
    host::Point3D mid;
    if (!evaluator->getPointAtParameter((start + end) / 2, mid)) return choice;
    const int sign = side_sign(*user_direction, from_to(mid, *center));
    if (sign == 0) {
      // Straight or collinear edges: the centre lies on their line and cannot tell inside from outside.
      choice.want_inward = false;
      choice.user_decides_all = true;
    } else {
      choice.want_inward = sign > 0;
    }
  } catch (...) {
    // An edge the host cannot evaluate (a HostError, a gone entity) tells no side: the points go inward, as by
    // default.
    choice.want_inward = true;
    choice.user_decides_all = false;
  }
  return choice;
}

// Turns `perp` to the chosen side; leaves it as computed (tangent x axis) when nothing can decide.
void orient(host::Vector3D& perp, const host::Point3D& point, const std::optional<host::Point3D>& center,
            const SideChoice& choice) {
  const int by_user = choice.user ? side_sign(perp, *choice.user) : 0;
  if (choice.user_decides_all) {
    if (by_user < 0) perp.scaleBy(-1);
    return;
  }
  if (!center) return;
  const int to_center = side_sign(perp, from_to(point, *center));
  if (to_center == 0) {
    if (by_user < 0) perp.scaleBy(-1);
    return;
  }
  const bool toward_center = to_center > 0;
  if (choice.want_inward != toward_center) perp.scaleBy(-1);
}

// The number of drill points on an edge of `length` cm at `pitch_cm`: at least its two ends. Throws for a
// pitch of zero and for one so small that the edge would get more than kMaxPointsPerEdge points.
long point_count(double length, double pitch_cm) {
  if (pitch_cm == 0) throw std::domain_error("pitch of zero");
  const double quotient = length / pitch_cm;
  if (std::isnan(quotient)) throw std::domain_error("pitch is not a number");
  if (quotient < 0) return 2;
  if (quotient >= kMaxPointsPerEdge) throw std::length_error("too many drill points on one edge");
  return std::max(2L, static_cast<long>(quotient) + 1);
}

// Ends of a chain's edges closer than this (cm) meet.
constexpr double kJoin = 1e-4;
// How far from the edge the open-chain side test probes the face (cm).
constexpr double kFaceProbe = 0.01;
constexpr int kSamplesPerEdge = 16;
constexpr double kFacesUp = 0.5;

struct ChainEdge {
  host::Ptr<host::BRepEdge> edge;
  bool reversed = false;
};

std::optional<std::pair<host::Point3D, host::Point3D>> ends_of(const host::Ptr<host::BRepEdge>& edge) {
  auto start = edge->startVertex(), end = edge->endVertex();
  if (!start || !end) return std::nullopt;
  return std::make_pair(start->geometry(), end->geometry());
}

// The edges end to end from the first one as it runs; absent unless every edge joins and the last returns to the
// first one's start.
std::optional<std::vector<ChainEdge>> closed_chain(const std::vector<host::Ptr<host::BRepEdge>>& edges) {
  std::vector<ChainEdge> chain;
  std::vector<bool> used(edges.size(), false);
  auto first = ends_of(edges.front());
  if (!first) return std::nullopt;
  chain.push_back({edges.front(), false});
  used[0] = true;
  host::Point3D at = first->second;
  for (size_t n = 1; n < edges.size(); ++n) {
    bool joined = false;
    for (size_t i = 0; i < edges.size() && !joined; ++i) {
      if (used[i]) continue;
      auto ends = ends_of(edges[i]);
      if (!ends) return std::nullopt;
      if (ends->first.distanceTo(at) < kJoin) {
        chain.push_back({edges[i], false});
        at = ends->second;
        joined = used[i] = true;
      } else if (ends->second.distanceTo(at) < kJoin) {
        chain.push_back({edges[i], true});
        at = ends->first;
        joined = used[i] = true;
      }
    }
    if (!joined) return std::nullopt;
  }
  if (at.distanceTo(first->first) >= kJoin) return std::nullopt;
  return chain;
}

// Twice the signed area of the chain about `axis` (positive when it runs anticlockwise seen from the axis tip).
double signed_area_about(const std::vector<ChainEdge>& chain, const host::Vector3D& axis) {
  std::vector<host::Point3D> polygon;
  for (const auto& link : chain) {
    auto evaluator = link.edge->evaluator();
    double start = 0, end = 0;
    if (!evaluator || !evaluator->getParameterExtents(start, end)) throw std::runtime_error("edge without extents");
    for (int i = 0; i < kSamplesPerEdge; ++i) {
      const double f = static_cast<double>(i) / kSamplesPerEdge;
      host::Point3D p;
      if (!evaluator->getPointAtParameter(link.reversed ? end - (end - start) * f : start + (end - start) * f, p))
        throw std::runtime_error("edge without points");
      polygon.push_back(p);
    }
  }
  double area = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const host::Vector3D a = from_to(polygon.front(), polygon[i]);
    const host::Vector3D b = from_to(polygon.front(), polygon[(i + 1) % polygon.size()]);
    area += dot(cross(a, b), axis);
  }
  return area;
}

// The edges joined end to end with the first one, each as it runs along the chain (reversed when it runs against
// the first one's direction): walked from the first edge's end, then from its start, as long as exactly one
// further edge meets the chain's end there. Closed when the walk comes back to the first edge's start.
struct Chain {
  std::vector<ChainEdge> links;
  std::vector<size_t> indices;  // of each link in the selection
  bool closed = false;
};

Chain chain_through_first(const std::vector<host::Ptr<host::Base>>& entities) {
  Chain chain;
  std::vector<host::Ptr<host::BRepEdge>> edges;
  std::vector<std::optional<std::pair<host::Point3D, host::Point3D>>> ends;
  for (const auto& entity : entities) {
    auto edge = host::cast<host::BRepEdge>(entity);
    edges.push_back(edge);
    std::optional<std::pair<host::Point3D, host::Point3D>> at;
    if (auto evaluator = edge ? edge->evaluator() : nullptr) {
      double start = 0, end = 0;
      host::Point3D a, b;
      if (evaluator->getParameterExtents(start, end) && evaluator->getPointAtParameter(start, a) &&
          evaluator->getPointAtParameter(end, b))
        at = std::make_pair(a, b);
    }
    ends.push_back(at);
  }
  if (edges.empty() || !ends.front()) return chain;
  std::deque<std::pair<size_t, bool>> walk = {{0, false}};
  std::vector<bool> used(edges.size(), false);
  used[0] = true;
  host::Point3D head = ends[0]->first, tail = ends[0]->second;
  bool closed = head.distanceTo(tail) < kJoin;
  // The one unused edge that has an end at `at`, and whether that end is its start; none when none or several.
  auto next_at = [&](const host::Point3D& at) -> std::optional<std::pair<size_t, bool>> {
    std::optional<std::pair<size_t, bool>> found;
    for (size_t i = 0; i < edges.size(); ++i) {
      if (used[i] || !ends[i]) continue;
      const bool at_start = ends[i]->first.distanceTo(at) < kJoin;
      if (!at_start && ends[i]->second.distanceTo(at) >= kJoin) continue;
      if (found) return std::nullopt;  // a branch: the chain stops here
      found = std::make_pair(i, at_start);
    }
    return found;
  };
  while (!closed) {
    auto next = next_at(tail);
    if (!next) break;
    used[next->first] = true;
    walk.emplace_back(next->first, !next->second);
    tail = next->second ? ends[next->first]->second : ends[next->first]->first;
    closed = tail.distanceTo(head) < kJoin;
  }
  while (!closed) {
    auto next = next_at(head);
    if (!next) break;
    used[next->first] = true;
    walk.emplace_front(next->first, next->second);
    head = next->second ? ends[next->first]->second : ends[next->first]->first;
    closed = tail.distanceTo(head) < kJoin;
  }
  for (const auto& [index, reversed] : walk) {
    chain.links.push_back({edges[index], reversed});
    chain.indices.push_back(index);
  }
  chain.closed = closed;
  return chain;
}

// `inward`: for an edge of the first edge's chain, +1 or -1 times axis x tangent points to the side the points
// go; absent, the selection's centre and the user's direction decide (orient).
void append_edge_points(const host::Ptr<host::Base>& entity, size_t index, double offset_cm, double pitch_cm,
                        const host::Vector3D& drill_axis, const std::optional<host::Point3D>& center,
                        const SideChoice& choice, std::optional<double> inward, std::vector<DrillPoint>& points) {
  auto evaluator = point_evaluator(entity);
  if (!evaluator) return;
  double start = 0, end = 0;
  if (!evaluator->getParameterExtents(start, end)) return;
  double length = 0;
  if (!evaluator->getLengthAtParameter(start, end, length) || length < 0.001) return;
  const long count = point_count(length, pitch_cm);
  for (long i = 0; i < count; ++i) {
    const double target = (static_cast<double>(i) / static_cast<double>(count - 1)) * length;
    const int at_end = i == 0 ? -1 : (i == count - 1 ? 1 : 0);
    double parameter = 0;
    if (!evaluator->getParameterAtLength(start, target, parameter)) continue;
    host::Point3D point;
    if (!evaluator->getPointAtParameter(parameter, point)) continue;
    host::Vector3D tangent;
    if (!evaluator->getTangent(parameter, tangent)) {
      points.push_back({point, index, false, at_end, 0});
      continue;
    }
    const host::Vector3D computed = cross(tangent, drill_axis);
    host::Vector3D perp = computed;
    if (inward) {
      host::Vector3D side = cross(drill_axis, tangent);
      side.scaleBy(*inward);
      if (side_sign(perp, side) < 0) perp.scaleBy(-1);
    } else {
      orient(perp, point, center, choice);
    }
    const double perp_len = std::sqrt(perp.x * perp.x + perp.y * perp.y + perp.z * perp.z);
    if (perp_len > 0.0001) {
      points.push_back(
          {host::Point3D::create(point.x + perp.x / perp_len * offset_cm, point.y + perp.y / perp_len * offset_cm,
                                 point.z + perp.z / perp_len * offset_cm),
           index, true, at_end, (dot(perp, computed) < 0) != (offset_cm < 0) ? -1.0 : 1.0});
    } else {
      points.push_back({point, index, false, at_end, 0});  // the edge runs along the drill axis: no sideways direction
    }
  }
}

}  // namespace

host::Vector3D _default_offset_direction(const std::vector<host::Ptr<host::Base>>& entities,
                                         const host::Vector3D& drill_axis, const host::Point3D& mid,
                                         host::Vector3D perp) {
  try {
    std::vector<host::Ptr<host::BRepEdge>> edges;
    for (const auto& entity : entities) {
      auto edge = host::cast<host::BRepEdge>(entity);
      if (!edge) return perp;
      edges.push_back(edge);
    }
    if (edges.empty()) return perp;
    if (auto chain = closed_chain(edges)) {
      // The region lies left of the first edge's run when the chain turns anticlockwise about the axis.
      auto evaluator = edges.front()->evaluator();
      double start = 0, end = 0;
      host::Vector3D tangent;
      if (!evaluator || !evaluator->getParameterExtents(start, end) ||
          !evaluator->getTangent((start + end) / 2, tangent))
        return perp;
      const double area = signed_area_about(*chain, drill_axis);
      if (area == 0) return perp;
      host::Vector3D inward = cross(drill_axis, tangent);
      if (area < 0) inward.scaleBy(-1);
      if (side_sign(perp, inward) < 0) perp.scaleBy(-1);
      return perp;
    }
    for (const auto& face : edges.front()->faces()) {
      if (!face) continue;
      auto evaluator = face->evaluator();
      host::Vector3D normal;
      if (!evaluator || !evaluator->getNormalAtPoint(mid, normal)) continue;
      if (dot(normal, drill_axis) <= kFacesUp * normal.length() * drill_axis.length()) continue;
      host::Vector3D step = perp.copy();
      if (!step.normalize()) return perp;
      step.scaleBy(kFaceProbe);
      host::Point3D ahead = mid.copy(), behind = mid.copy();
      ahead.translateBy(step);
      step.scaleBy(-1);
      behind.translateBy(step);
      if (!face->isPointOnFace(ahead) && face->isPointOnFace(behind)) perp.scaleBy(-1);
      return perp;
    }
  } catch (...) {
    // Nothing decides: the arrow keeps its computed side.
  }
  return perp;
}

std::vector<host::Point3D> _generate_offset_points(const std::vector<host::Ptr<host::Base>>& edges, double offset_cm,
                                                   double pitch_cm, const host::Vector3D& drill_axis,
                                                   const std::optional<host::Vector3D>& user_direction) {
  const auto center = selection_center(edges);
  const SideChoice choice = choose_side(edges, center, user_direction);
  // The chain the arrow stands on has one side along all of it: the side the arrow points to at the first edge,
  // or without an arrow, for a closed chain, the region it encloses. The selection's centre would put the points
  // of a notch in the outline, or of an open chain that bends round, on the wrong side.
  std::map<size_t, double> inward;
  try {
    const Chain chain = chain_through_first(edges);
    if (!chain.links.empty()) {
      double side = 0;
      if (user_direction) {
        // The arrow stands on the first edge, which runs along the chain as it is.
        auto evaluator = host::cast<host::BRepEdge>(edges.front())->evaluator();
        double start = 0, end = 0;
        host::Vector3D tangent;
        if (evaluator && evaluator->getParameterExtents(start, end) &&
            evaluator->getTangent((start + end) / 2, tangent))
          side = side_sign(*user_direction, cross(drill_axis, tangent));
      }
      if (side == 0 && chain.closed) {
        const double area = signed_area_about(chain.links, drill_axis);
        side = area > 0 ? 1.0 : (area < 0 ? -1.0 : 0.0);
      }
      if (side != 0)
        for (size_t k = 0; k < chain.links.size(); ++k)
          inward[chain.indices[k]] = chain.links[k].reversed ? -side : side;
    }
  } catch (...) {
    // A chain whose edges cannot be evaluated (a HostError from the host) gives no side for any edge: the centre
    // decides each one instead.
    inward.clear();  // the centre decides, as for edges outside the chain
  }
  std::vector<DrillPoint> points;
  for (size_t i = 0; i < edges.size(); ++i) {
    try {
      const auto it = inward.find(i);
      append_edge_points(edges[i], i, offset_cm, pitch_cm, drill_axis, center, choice,
                         it == inward.end() ? std::nullopt : std::optional<double>(it->second), points);
    } catch (...) {
      // This edge ends here; its points so far and the other edges stay.
    }
  }
  return keep_clear_of_edges(edges, points, offset_cm, drill_axis);
}

}  // namespace kelvane::chain_drill
