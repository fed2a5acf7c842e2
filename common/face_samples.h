// Points spread over a face, with the outward normal and the tightest hollow curvature at each: what a face's
// slope and the largest ball that fits it are read from, where one point of the face says too little (a
// free-form flank that runs from 26 to 61 degrees, a spline corner far tighter than its middle).
#pragma once

#include <optional>
#include <vector>

#include "host/api/brep.h"
#include "host/api/core.h"

namespace kelvane {

struct FaceSample {
  host::Point3D point;    // model coordinates, cm
  host::Vector3D normal;  // outward, unit, model coordinates
  // The smallest radius, cm, of the surface's hollow bending there (the side the normal points to): a ball of a
  // larger radius cannot touch the surface at that point. Absent where the surface is flat or bends away only.
  std::optional<double> hollow_radius;
};

// A grid of `per_side` × `per_side` parameters over the face's parameter box, kept where they lie on the face,
// and the face's own point: at least one sample for every face the host can evaluate. A point whose normal
// cannot be had is left out. Never throws: a face that cannot be read gives no samples.
std::vector<FaceSample> sample_face(const host::Ptr<host::BRepFace>& face, int per_side = 9);

// Degrees between a normal, turned into setup coordinates by `to_setup` when given, and the setup's +Z.
double slope_degrees(host::Vector3D normal, const std::optional<host::Matrix3D>& to_setup);

struct SlopeRange {
  double min = 0, max = 0;  // degrees
};
// The slopes of the samples; absent without samples.
std::optional<SlopeRange> slope_range(const std::vector<FaceSample>& samples,
                                      const std::optional<host::Matrix3D>& to_setup);

// The smallest hollow radius of the samples, cm; absent when the face bends away or is flat everywhere.
std::optional<double> smallest_hollow_radius(const std::vector<FaceSample>& samples);

}  // namespace kelvane
