#include "common/face_samples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvane {

namespace {

// Curvatures below this (1/cm) bend the surface by less than a micrometre over a metre: flat for any ball.
constexpr double kFlatCurvature = 1e-4;

// The largest curvature toward the normal's side, 1/cm, from the first and second fundamental forms; 0 where
// the surface bends away in every direction or the parameters are degenerate (a pole).
double hollow_curvature(const host::SurfaceEvaluator& evaluator, const host::Point2D& uv, const host::Vector3D& n) {
  host::Vector3D su, sv, suu, suv, svv;
  if (!evaluator.getFirstDerivative(uv, su, sv)) return 0;
  if (!evaluator.getSecondDerivative(uv, suu, suv, svv)) return 0;
  const double e = su.dotProduct(su), f = su.dotProduct(sv), g = sv.dotProduct(sv);
  const double l = suu.dotProduct(n), m = suv.dotProduct(n), nn = svv.dotProduct(n);
  const double det = e * g - f * f;
  if (!(det > 1e-18 * std::max(1.0, e * g))) return 0;
  const double gauss = (l * nn - m * m) / det;
  const double mean = (e * nn - 2 * f * m + g * l) / (2 * det);
  const double k = mean + std::sqrt(std::max(0.0, mean * mean - gauss));
  return std::isfinite(k) ? k : 0;
}

std::optional<FaceSample> sample_at(const host::SurfaceEvaluator& evaluator, const host::Point2D& uv) {
  FaceSample s;
  if (!evaluator.getPointAtParameter(uv, s.point)) return std::nullopt;
  if (!evaluator.getNormalAtParameter(uv, s.normal) || !s.normal.normalize()) return std::nullopt;
  const double k = hollow_curvature(evaluator, uv, s.normal);
  if (k > kFlatCurvature) s.hollow_radius = 1.0 / k;
  return s;
}

}  // namespace

std::vector<FaceSample> sample_face(const host::Ptr<host::BRepFace>& face, int per_side) {
  std::vector<FaceSample> out;
  try {
    if (!face) return out;
    auto evaluator = face->evaluator();
    if (!evaluator) return out;
    host::Point2D own;
    if (evaluator->getParameterAtPoint(face->pointOnFace(), own))
      if (auto s = sample_at(*evaluator, own)) out.push_back(*s);
    const host::BoundingBox2D range = evaluator->parametricRange();
    const host::Point2D lo = range.minPoint(), hi = range.maxPoint();
    const int n = std::max(per_side, 2);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        // Just inside the box's sides: a face's boundary often is where its surface degenerates.
        const double a = (i + 0.01) / (n - 1 + 0.02), b = (j + 0.01) / (n - 1 + 0.02);
        const host::Point2D uv{lo.x + a * (hi.x - lo.x), lo.y + b * (hi.y - lo.y)};
        if (!evaluator->isParameterOnFace(uv)) continue;
        if (auto s = sample_at(*evaluator, uv)) out.push_back(*s);
      }
    }
  } catch (const host::HostError&) {
    // A face the host cannot evaluate keeps the samples taken so far.
  }
  return out;
}

double slope_degrees(host::Vector3D normal, const std::optional<host::Matrix3D>& to_setup) {
  if (to_setup) normal.transformBy(*to_setup);
  return normal.angleTo(host::Vector3D::create(0, 0, 1)) * 180.0 / std::numbers::pi;
}

std::optional<SlopeRange> slope_range(const std::vector<FaceSample>& samples,
                                      const std::optional<host::Matrix3D>& to_setup) {
  std::optional<SlopeRange> range;
  for (const auto& s : samples) {
    const double slope = slope_degrees(s.normal, to_setup);
    if (!std::isfinite(slope)) continue;
    if (!range)
      range = SlopeRange{slope, slope};
    else
      range = SlopeRange{std::min(range->min, slope), std::max(range->max, slope)};
  }
  return range;
}

std::optional<double> smallest_hollow_radius(const std::vector<FaceSample>& samples) {
  std::optional<double> out;
  for (const auto& s : samples)
    if (s.hollow_radius && (!out || *s.hollow_radius < *out)) out = s.hollow_radius;
  return out;
}

}  // namespace kelvane
