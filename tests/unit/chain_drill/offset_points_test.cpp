// Drill points along edges of built parts and of exact straight edges: spacing, side, the degenerate side
// tests and the failures that end one edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "commands/chain_drill/offset_points.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"
#include "tests/unit/chain_drill/fake_edge.h"
#include "tests/unit/chain_drill/remover_fixture.h"

using namespace kelvane;

namespace chain_drill_test {
namespace {

using chain_drill::_generate_offset_points;
using host::Point3D;
using host::Vector3D;

const Vector3D kUp = Vector3D::create(0, 0, 1);

std::vector<host::Ptr<host::Base>> as_bases(const std::vector<host::Ptr<host::BRepEdge>>& edges) {
  return std::vector<host::Ptr<host::Base>>(edges.begin(), edges.end());
}

// Signed distance (cm) from a rounded rectangle [0, sx] x [0, sy] with corner radius r (cm), in the XY plane:
// negative inside.
double rounded_rect_distance(const Point3D& p, double sx, double sy, double r) {
  const double qx = std::fabs(p.x - sx / 2) - (sx / 2 - r);
  const double qy = std::fabs(p.y - sy / 2) - (sy / 2 - r);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// The points are computed on the parts' own edges: a host that holds nothing else.
class OffsetPointsOnParts : public ::testing::Test, public support::SetupHost {
 protected:
  OffsetPointsOnParts() : SetupHost(support::bare_host_options()) {}
};

// The top outline of a plate (lines and quarter arcs), inward and outward: every point lies at the offset from
// the outline, on the chosen side, and each line and arc gets its own points.
TEST_F(OffsetPointsOnParts, TopOutlineOfARoundedPlateInsideAndOutside) {
  auto part = support::PartBuilder().roundedPlate(40, 20, 5, 5).build();
  auto top = as_bases(edges_where(part, [](const Point3D& p) { return std::fabs(p.z - 5) < 1e-6; }));
  ASSERT_EQ(top.size(), 8u);  // four lines, four arcs

  // The arrow as the dialog places it: square to the first edge, then pointed at or away from the centre.
  auto first = host::cast<host::BRepEdge>(top[0])->evaluator();
  double s = 0, e = 0;
  ASSERT_TRUE(first->getParameterExtents(s, e));
  Point3D mid;
  ASSERT_TRUE(first->getPointAtParameter((s + e) / 2, mid));
  const Vector3D to_center = mid.vectorTo(Point3D::create(2.0, 1.0, 0.5));

  struct Case {
    const char* name;
    std::optional<Vector3D> direction;
    double offset_cm;
    double expected_distance;  // signed: negative inside
  };
  Vector3D away = to_center;
  away.scaleBy(-1);
  const Case cases[] = {
      {"no arrow goes inside", std::nullopt, 0.1, -0.1},
      {"arrow toward the centre", to_center, 0.1, -0.1},
      {"arrow away from the centre", away, 0.1, 0.1},
      {"negative offset turns inside out", std::nullopt, -0.1, 0.1},
      {"zero offset stays on the outline", std::nullopt, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto points = _generate_offset_points(top, c.offset_cm, 0.5, kUp, c.direction);
    ASSERT_EQ(points.size(), 28u);  // 7 + 3 + 7 + 3 on the lines, 2 on each arc
    for (const auto& p : points) {
      EXPECT_NEAR(rounded_rect_distance(p, 4.0, 2.0, 0.5), c.expected_distance, 1e-6);
      EXPECT_NEAR(p.z, 0.5, 1e-9);
    }
  }
}

// The distance (cm) from p to the nearest of the edges, square to Z, on strokes finer than any test's margin.
double distance_to_edges(const Point3D& p, const std::vector<host::Ptr<host::Base>>& edges) {
  double best = 1e300;
  for (const auto& entity : edges) {
    std::vector<Point3D> strokes;
    EXPECT_TRUE(host::cast<host::BRepEdge>(entity)->evaluator()->getStrokes(1e-6, strokes));
    for (size_t i = 1; i < strokes.size(); ++i) {
      const Point3D& a = strokes[i - 1];
      const Point3D& b = strokes[i];
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
      best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
  }
  return best;
}

// The top rim of a pocket drilled from inside with an 8 mm drill (offset 4.5 mm) at a 5 mm pitch: no hole comes
// closer than the offset to any wall. Where a corner turns toward the holes its edges' end points (and the
// points near it of an acute corner, or along a rounding tighter than the offset) give way to one point at the
// offset from both walls; the other points keep their places along each edge. Drilled from outside, a corner
// turns away from the holes and both end points stay.
TEST_F(OffsetPointsOnParts, CornersThatTurnTowardTheHolesGetOnePointAtTheOffsetFromBothWalls) {
  const double d = 0.45;
  // A triangular pocket, its sides 60 mm, corners of 60 degrees at (20, 20), (80, 20) and (50, 20 + 30 * sqrt 3).
  const double h = 30 * std::sqrt(3.0);
  BRepBuilderAPI_MakePolygon triangle(gp_Pnt(2, 2, 1.5), gp_Pnt(8, 2, 1.5), gp_Pnt(5, 2 + h / 10, 1.5), true);
  const auto prism = BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(triangle.Wire()).Face(), gp_Vec(0, 0, 1)).Shape();
  struct Case {
    const char* name;
    support::PartBuilder part;
    bool inside;
    size_t count;
    std::vector<Point3D> corners;  // cm
  };
  const std::vector<Case> cases = {
      {"sharp square pocket",
       support::PartBuilder().box(100, 100, 20).pocket({.x = 50, .y = 50, .width = 45, .length = 45, .depth = 5}),
       true,
       4 * 8 + 4,  // 10 points on each edge, less its two ends
       {Point3D::create(2.75 + d, 2.75 + d, 2), Point3D::create(7.25 - d, 2.75 + d, 2),
        Point3D::create(7.25 - d, 7.25 - d, 2), Point3D::create(2.75 + d, 7.25 - d, 2)}},
      {"square pocket rounded tighter than the offset",
       support::PartBuilder()
           .box(100, 100, 20)
           .pocket({.x = 50, .y = 50, .width = 45, .length = 45, .depth = 5, .cornerRadius = 2}),
       true,
       4 * 7 + 4,  // 9 points on each line, less its ends; the roundings' points all give way
       {Point3D::create(2.75 + d, 2.75 + d, 2), Point3D::create(7.25 - d, 7.25 - d, 2)}},
      {"triangular pocket: within 7.8 mm of a corner the points give way",
       support::PartBuilder().box(100, 100, 20).cut(prism),
       true,
       3 * 9 + 3,
       {Point3D::create(2 + d * std::sqrt(3.0), 2 + d, 2), Point3D::create(5, 2 + h / 10 - 2 * d, 2)}},
      {"square pocket rounded wider than the offset: nothing to replace",
       support::PartBuilder()
           .box(100, 100, 20)
           .pocket({.x = 50, .y = 50, .width = 45, .length = 45, .depth = 5, .cornerRadius = 6}),
       true,
       4 * 7 + 4 * 2,
       {}},  // 7 points on each line, 2 on each rounding, as spaced along them
      {"sharp square pocket drilled from outside",
       support::PartBuilder().box(100, 100, 20).pocket({.x = 50, .y = 50, .width = 45, .length = 45, .depth = 5}),
       false,
       4 * 10,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto part = c.part.build();
    auto rim = as_bases(edges_where(part, [](const Point3D& p) {
      return std::fabs(p.z - 20) < 1e-6 && p.x > 15 && p.x < 85 && p.y > 15 && p.y < 85;
    }));
    ASSERT_FALSE(rim.empty());
    // The arrow as the user leaves it, at the first edge's middle: into the pocket, or out of it.
    auto first = host::cast<host::BRepEdge>(rim[0])->evaluator();
    double s = 0, e = 0;
    ASSERT_TRUE(first->getParameterExtents(s, e));
    Point3D mid;
    ASSERT_TRUE(first->getPointAtParameter((s + e) / 2, mid));
    Vector3D arrow = mid.vectorTo(Point3D::create(5, 4, 2));
    arrow.z = 0;
    if (!c.inside) arrow.scaleBy(-1);
    const auto points = _generate_offset_points(rim, d, 0.5, kUp, arrow);
    EXPECT_EQ(points.size(), c.count);
    for (const auto& p : points) EXPECT_GE(distance_to_edges(p, rim), d - 1e-4) << p.x << ", " << p.y;
    for (const auto& corner : c.corners)
      EXPECT_EQ(
          std::count_if(points.begin(), points.end(), [&](const Point3D& p) { return p.distanceTo(corner) < 1e-4; }), 1)
          << corner.x << ", " << corner.y;
  }
}

// A full circle (a boss's top rim) is closed: its start point comes twice, and every point lies on the circle
// of the offset radius.
TEST_F(OffsetPointsOnParts, ClosedCircleInsideAndOutside) {
  auto part = support::PartBuilder().box(40, 40, 5).boss({.x = 20, .y = 20, .diameter = 10, .height = 5}).build();
  auto rim = as_bases(edges_where(part, [](const Point3D& p) { return std::fabs(p.z - 10) < 1e-6; }));
  ASSERT_EQ(rim.size(), 1u);
  const Point3D axis = Point3D::create(2.0, 2.0, 1.0);
  auto inside = _generate_offset_points(rim, 0.1, 0.5, kUp);
  ASSERT_GE(inside.size(), 7u);
  EXPECT_TRUE(inside.front().isEqualTo(inside.back(), 1e-9));
  for (const auto& p : inside) EXPECT_NEAR(std::hypot(p.x - axis.x, p.y - axis.y), 0.4, 1e-6);

  // The arrow at the rim's middle, pointed away from the axis, puts every point outside.
  auto evaluator = host::cast<host::BRepEdge>(rim[0])->evaluator();
  double s = 0, e = 0;
  ASSERT_TRUE(evaluator->getParameterExtents(s, e));
  Point3D mid;
  ASSERT_TRUE(evaluator->getPointAtParameter((s + e) / 2, mid));
  Vector3D away = axis.vectorTo(mid);
  away.z = 0;
  auto outside = _generate_offset_points(rim, 0.1, 0.5, kUp, away);
  ASSERT_EQ(outside.size(), inside.size());
  for (const auto& p : outside) EXPECT_NEAR(std::hypot(p.x - axis.x, p.y - axis.y), 0.6, 1e-6);
}

// A vertical edge runs along the drill axis: its points have no sideways direction and stay on it.
TEST_F(OffsetPointsOnParts, EdgeAlongTheDrillAxisIsNotOffset) {
  auto part = support::PartBuilder().box(20, 10, 5).build();
  auto vertical = as_bases(edges_where(part, [](const Point3D& p) {
    return std::fabs(p.x) < 1e-6 && std::fabs(p.y) < 1e-6 && std::fabs(p.z - 2.5) < 1e-6;
  }));
  ASSERT_EQ(vertical.size(), 1u);
  auto points = _generate_offset_points(vertical, 0.3, 0.2, kUp);
  ASSERT_EQ(points.size(), 3u);
  for (const auto& p : points) {
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
  }
}

// Point counts and spacing by edge length and pitch, on exact straight edges (cm).
TEST(OffsetPointCounts, ByLengthAndPitch) {
  struct Case {
    double length, pitch;
    size_t count;
  };
  const Case cases[] = {
      {2.0, 0.5, 5},     // 0, 0.5 … 2.0
      {2.2, 0.5, 5},     // 0.55 apart
      {0.3, 0.5, 2},     // shorter than the pitch: its two ends
      {0.3, 0.1, 3},     // 0.3 / 0.1 lies just below 3 in double precision
      {0.0009, 0.5, 0},  // too short to drill along
      {0.001, 0.5, 2},
      {2.0, 0.0, 0},                 // a pitch of zero ends the edge
      {2.0, -0.5, 2},                // a negative pitch gives the two ends
      {1.0, 1.0 / 99999.5, 100000},  // the most points one edge may get
      {1.0, 1.0 / 100000.5, 0},      // one more, 100 001, fails the edge
      {1.0, 1e-300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " pitch " << c.pitch);
    auto edge = FakeEdge::line(Point3D::create(0, 0, 0), Point3D::create(c.length, 0, 0));
    auto points = _generate_offset_points({edge}, 0.0, c.pitch, kUp);
    ASSERT_EQ(points.size(), c.count);
    if (c.count < 2) continue;
    const double spacing = c.length / static_cast<double>(c.count - 1);
    for (size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(points[i].x, spacing * static_cast<double>(i), 1e-9);
  }
}

// The side of straight, degenerate selections: the selection's centre lies on the edges' own line, so only
// the user's arrow can choose, and without it the side is the fixed tangent x axis (-Y for an edge along +X).
TEST(OffsetPointSides, StraightAndCollinearEdgesFollowTheArrow) {
  const auto single = [] {
    return std::vector<host::Ptr<host::Base>>{FakeEdge::line(Point3D::create(0, 0, 0), Point3D::create(2, 0, 0))};
  };
  const auto collinear = [] {
    return std::vector<host::Ptr<host::Base>>{FakeEdge::line(Point3D::create(0, 0, 0), Point3D::create(2, 0, 0)),
                                              FakeEdge::line(Point3D::create(2, 0, 0), Point3D::create(3, 0, 0)),
                                              FakeEdge::line(Point3D::create(5, 0, 0), Point3D::create(7, 0, 0))};
  };
  struct Case {
    const char* name;
    std::vector<host::Ptr<host::Base>> edges;
    std::optional<Vector3D> arrow;
    double y;
  };
  const Case cases[] = {
      {"single, no arrow", single(), std::nullopt, -0.2},
      {"single, arrow +Y", single(), Vector3D::create(0, 1, 0), 0.2},
      {"single, arrow flipped", single(), Vector3D::create(0, -1, 0), -0.2},
      {"single, slanted arrow", single(), Vector3D::create(3, 1, 0), 0.2},
      {"collinear, no arrow", collinear(), std::nullopt, -0.2},
      {"collinear, arrow +Y", collinear(), Vector3D::create(0, 1, 0), 0.2},
      {"collinear, arrow flipped", collinear(), Vector3D::create(0, -1, 0), -0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto points = _generate_offset_points(c.edges, 0.2, 0.5, kUp, c.arrow);
    ASSERT_FALSE(points.empty());
    for (const auto& p : points) EXPECT_NEAR(p.y, c.y, 1e-12);
  }
}

// A square loop: the arrow at the first edge pointing inward keeps the points inside; flipped, outside.
TEST(OffsetPointSides, FlippingTheArrowFlipsASquareLoop) {
  const std::vector<host::Ptr<host::Base>> square = {
      FakeEdge::line(Point3D::create(0, 0, 0), Point3D::create(2, 0, 0)),
      FakeEdge::line(Point3D::create(2, 0, 0), Point3D::create(2, 2, 0)),
      FakeEdge::line(Point3D::create(2, 2, 0), Point3D::create(0, 2, 0)),
      FakeEdge::line(Point3D::create(0, 2, 0), Point3D::create(0, 0, 0))};
  const auto inside = [](const Point3D& p) { return p.x > -1e-9 && p.x < 2 + 1e-9 && p.y > -1e-9 && p.y < 2 + 1e-9; };
  auto in = _generate_offset_points(square, 0.1, 0.5, kUp, Vector3D::create(0, 1, 0));
  auto out = _generate_offset_points(square, 0.1, 0.5, kUp, Vector3D::create(0, -1, 0));
  ASSERT_EQ(in.size(), 16u);  // inside, each corner's two end points are one point at the offset from both edges
  ASSERT_EQ(out.size(), 20u);
  EXPECT_TRUE(std::all_of(in.begin(), in.end(), inside));
  EXPECT_TRUE(std::none_of(out.begin(), out.end(), inside));
  // A flipped drill axis (setup machined from below) turns tangent x axis around, but inside stays inside.
  Vector3D down = Vector3D::create(0, 0, -1);
  auto below = _generate_offset_points(square, 0.1, 0.5, down, std::nullopt);
  EXPECT_TRUE(std::all_of(below.begin(), below.end(), inside));
}

// What one edge's evaluator refuses or fails ends only that point or that edge.
TEST(OffsetPointFailures, RefusalsAndFailuresStayWithTheirEdge) {
  FakeLine refused_tangent{Point3D::create(0, 0, 0), Point3D::create(2, 0, 0)};
  refused_tangent.refuse_tangent = [](double p) { return std::fabs(p - 0.5) < 1e-9; };  // the middle point
  auto points = _generate_offset_points({FakeEdge::of(refused_tangent)}, 0.2, 0.5, kUp);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_NEAR(points[2].y, 0.0, 1e-12);  // stays on the edge
  EXPECT_NEAR(points[1].y, -0.2, 1e-12);

  FakeLine refused_parameter{Point3D::create(0, 0, 0), Point3D::create(2, 0, 0)};
  refused_parameter.refuse_parameter_at_length = [](double length) { return std::fabs(length - 1.0) < 1e-9; };
  EXPECT_EQ(_generate_offset_points({FakeEdge::of(refused_parameter)}, 0.2, 0.5, kUp).size(), 4u);

  FakeLine failing{Point3D::create(0, 5, 0), Point3D::create(2, 5, 0)};
  failing.throw_at_length = [](double length) { return length > 1.2; };
  auto next = FakeEdge::line(Point3D::create(0, 8, 0), Point3D::create(1, 8, 0));
  auto mixed = _generate_offset_points({FakeEdge::of(failing), next}, 0.0, 0.5, kUp);
  ASSERT_EQ(mixed.size(), 3u + 3u);  // 0, 0.5, 1.0 of the failing edge, then the whole next edge
  EXPECT_NEAR(mixed[3].y, 8.0, 1e-12);

  EXPECT_TRUE(_generate_offset_points({}, 0.2, 0.5, kUp).empty());
}

}  // namespace
}  // namespace chain_drill_test
