// A straight edge with a parametrisation of our choosing and evaluator calls that can be made to fail, for the
// cases a real B-rep edge cannot show: exact lengths, a parameter range of 0 to 4, failing evaluations.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/api/brep.h"

namespace chain_drill_test {

// Plain data for one fake edge. FakeEdge and its evaluator take it by value, so set the range and
// the switches before building the edge; later changes to the struct do not reach it. Keep start
// and end as the first two members, because FakeEdge::line fills them by position.
struct FakeLine {
  host::Point3D start, end;
  // The two ends must differ, since the evaluator divides by p1 - p0.
  double p0 = 0, p1 = 1;                     // parameter range, mapped linearly onto the segment
  // Applied per axis after normalising: equal factors only change the length, unequal ones also
  // turn the tangent of a slanted segment.
  host::Vector3D tangent_scale = {1, 1, 1};  // the tangent's length is not to be relied on
  // Failure switches, by the parameter asked for; a throw is a host failure, false a refused evaluation.
  std::function<bool(double)> refuse_tangent = [](double) { return false; };
  // This switch and the next receive the arc length passed to getParameterAtLength, not a
  // parameter.
  std::function<bool(double)> refuse_parameter_at_length = [](double) { return false; };
  std::function<bool(double)> throw_at_length = [](double) { return false; };
};

class FakeEvaluator : public host::CurveEvaluator3D {
 public:
  explicit FakeEvaluator(FakeLine line) : l_(std::move(line)) {}
  bool getParameterExtents(double& s, double& e) const override {
    s = l_.p0;
    e = l_.p1;
    return true;
  }
  bool getEndPoints(host::Point3D& s, host::Point3D& e) const override {
    s = l_.start;
    e = l_.end;
    return true;
  }
  // With a range of 0 to 4 on a segment from x = 0 to x = 2, parameter 1 gives f = 0.25 and x =
  // 0.5. Nothing is clamped, so a parameter outside the range lands beyond the segment's ends.
  bool getPointAtParameter(double p, host::Point3D& out) const override {
    const double f = (p - l_.p0) / (l_.p1 - l_.p0);
    out = host::Point3D::create(l_.start.x + (l_.end.x - l_.start.x) * f, l_.start.y + (l_.end.y - l_.start.y) * f,
                                l_.start.z + (l_.end.z - l_.start.z) * f);
    return true;
  }
  bool getParameterAtPoint(const host::Point3D&, double&) const override { return false; }
  bool getFirstDerivative(double, host::Vector3D&) const override { return false; }
  bool getSecondDerivative(double, host::Vector3D&) const override { return false; }
  bool getTangent(double p, host::Vector3D& t) const override {
    if (l_.refuse_tangent(p)) return false;
    auto d = l_.start.vectorTo(l_.end);
    d.normalize();
    t = host::Vector3D::create(d.x * l_.tangent_scale.x, d.y * l_.tangent_scale.y, d.z * l_.tangent_scale.z);
    return true;
  }
  // Signed: the length comes out negative when to lies below from.
  bool getLengthAtParameter(double from, double to, double& length) const override {
    length = l_.start.distanceTo(l_.end) * (to - from) / (l_.p1 - l_.p0);
    return true;
  }
  bool getParameterAtLength(double from, double length, double& p) const override {
    // The throw is tested first, so it wins when both switches match the same length.
    if (l_.throw_at_length(length)) throw host::HostError("evaluator failed");
    if (l_.refuse_parameter_at_length(length)) return false;
    // Inverse of getLengthAtParameter, so the segment needs a length above zero. On 2 cm with a
    // range of 0 to 1, a length of 0.5 from 0 gives parameter 0.25.
    p = from + length / l_.start.distanceTo(l_.end) * (l_.p1 - l_.p0);
    return true;
  }
  bool getStrokes(double, double, double, std::vector<host::Point3D>&) const override { return false; }

 private:
  FakeLine l_;
};

// Only the evaluator carries real geometry. The other members return null, empty or fixed values,
// so code under test has to measure and locate the edge through evaluator().
class FakeEdge : public host::BRepEdge {
 public:
  explicit FakeEdge(FakeLine line) : evaluator_(std::make_shared<FakeEvaluator>(std::move(line))) {}
  static host::Ptr<FakeEdge> line(host::Point3D a, host::Point3D b) {
    return std::make_shared<FakeEdge>(FakeLine{a, b});
  }
  static host::Ptr<FakeEdge> of(FakeLine l) { return std::make_shared<FakeEdge>(std::move(l)); }

  host::Ptr<host::Curve3D> geometry() const override { return nullptr; }
  host::Ptr<host::CurveEvaluator3D> evaluator() const override { return evaluator_; }
  host::Ptr<host::BRepVertex> startVertex() const override { return nullptr; }
  host::Ptr<host::BRepVertex> endVertex() const override { return nullptr; }
  const std::vector<host::Ptr<host::BRepFace>>& faces() const override { return faces_; }
  const std::vector<host::Ptr<host::BRepCoEdge>>& coEdges() const override { return coedges_; }
  // Stays 0 whatever the segment's length; a caller relying on it would take each fake edge for an
  // empty one.
  double length() const override { return 0; }
  host::Point3D pointOnEdge() const override { return {}; }
  bool isDegenerate() const override { return false; }
  host::Ptr<host::BoundingBox3D> boundingBox() const override { return nullptr; }
  host::Ptr<host::BRepBody> body() const override { return nullptr; }
  // Shared by all fake edges, so tokens cannot tell two of them apart.
  std::string entityToken() const override { return "fake-edge"; }
  host::Ptr<host::BRepEdge> nativeObject() const override { return nullptr; }
  host::Ptr<host::Occurrence> assemblyContext() const override { return nullptr; }

 private:
  host::Ptr<FakeEvaluator> evaluator_;
  std::vector<host::Ptr<host::BRepFace>> faces_;
  std::vector<host::Ptr<host::BRepCoEdge>> coedges_;
};

}  // namespace chain_drill_test
