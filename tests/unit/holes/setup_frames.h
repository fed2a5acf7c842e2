// Setup orientations for recognising parts built in code: the setup's Z axis in model coordinates and the
// model-to-setup point transform, as the run derives them from a work coordinate system.
#pragma once

#include "host/api/brep.h"
#include "host/api/core.h"

namespace holes_test {

struct SetupFrame {
  host::Vector3D z;
  host::Matrix3D toWcs;
};

inline SetupFrame frameWith(const host::Point3D& origin, const host::Vector3D& x, const host::Vector3D& y,
                            const host::Vector3D& z) {
  host::Matrix3D wcs;
  wcs.setWithCoordinateSystem(origin, x, y, z);
  wcs.invert();
  return {z, wcs};
}

// The model's own axes.
inline SetupFrame zUp() { return frameWith({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}); }
// Turned over about X: the setup looks at the model's underside.
inline SetupFrame flipped() { return frameWith({0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}); }
// The setup's Z along the model's +X (a side face machined from the side), origin moved off the model's.
inline SetupFrame sideX() { return frameWith({3, 1, 2}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}); }

inline host::Ptr<host::ObjectCollection> modelsOf(const host::Ptr<host::BRepBody>& body) {
  auto models = host::ObjectCollection::create();
  models->add(body);
  return models;
}

}  // namespace holes_test
