/*
 * Decides whether a face is the bottom of a hole by looking across the edges of its outer loop:
 * more than half of the adjoining faces must be upright cylinders. Inner loops play no part.
 */
#include "core/shared/hole_floor.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

constexpr double VERTICAL_CYLINDER_MAX_Z = 0.3;

}  // namespace

bool is_hole_bottom(const host::Ptr<host::BRepFace>& face, const std::optional<host::Matrix3D>& vec_transform) {
  const std::string own = face->entityToken();
  int neighbours = 0;
  int vertical_cylinders = 0;
  std::vector<host::Ptr<host::BRepEdge>> outer;
  for (const auto& loop : face->loops())
    if (loop && loop->isOuter())
      for (const auto& edge : loop->edges()) outer.push_back(edge);
  for (const auto& edge : outer) {
    if (!edge) continue;
    for (const auto& other : edge->faces()) {
      // Counting is per edge, so a neighbour sharing two edges counts twice.
      if (!other || other->entityToken() == own) continue;
      ++neighbours;
      const auto geometry = other->geometry();
      if (!geometry || geometry->surfaceType() != host::SurfaceTypes::CylinderSurfaceType) continue;
      try {
        host::Vector3D normal;
        evaluated(require(other->evaluator(), "surface evaluator")->getNormalAtPoint(other->pointOnFace(), normal),
                  "the face's normal");
        if (vec_transform) normal.transformBy(*vec_transform);
        // An upright cylinder's normal is horizontal, with z near 0; 0.3 allows about 17 degrees
        // of tilt.
        if (std::abs(normal.z) < VERTICAL_CYLINDER_MAX_Z) ++vertical_cylinders;
      } catch (const std::exception&) {
        // A cylinder whose normal cannot be obtained counts as vertical.
        ++vertical_cylinders;
      }
    }
  }
  // Exactly half is not enough: 1 of 2 fails, 2 of 3 passes.
  return neighbours > 0 && static_cast<double>(vertical_cylinders) / neighbours > 0.5;
}

}  // namespace kelvane::core
