// Running the pocket recognisers on a built part, seen from a setup whose axes are given in model space.
#pragma once

#include <vector>

#include "core/pockets/pockets.h"
#include "tests/support/part_builder.h"

namespace pockets_test {

struct View {
  host::Vector3D x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  host::Point3D origin{0, 0, 0};
};

// Looking down the model's -Z at a part turned upside down about X.
inline View flipped() { return {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}}; }

struct Scan {
  host::Matrix3D to_setup, vec_to_setup;
  host::Vector3D z;
};

inline Scan scan_of(const View& v) {
  host::Matrix3D wcs;
  wcs.setWithCoordinateSystem(v.origin, v.x, v.y, v.z);
  Scan s;
  s.to_setup = wcs.copy();
  s.to_setup.invert();
  s.vec_to_setup = s.to_setup.copy();
  s.vec_to_setup.setTranslation({0, 0, 0});
  s.z = v.z;
  return s;
}

inline host::Ptr<host::ObjectCollection> models_of(const support::Part& part) {
  auto models = host::ObjectCollection::create();
  models->add(part.body);
  return models;
}

inline std::vector<kelvane::core::pockets::PocketCandidate> blind_pockets(const support::Part& part,
                                                                          const View& v = {}) {
  const Scan s = scan_of(v);
  return kelvane::core::pockets::_pocket_scan_blind_pockets(models_of(part), s.z, s.to_setup, s.vec_to_setup);
}

inline kelvane::core::pockets::ScanResults through_pockets(const support::Part& part, const View& v = {}) {
  const Scan s = scan_of(v);
  return kelvane::core::pockets::_through_scan_pockets(models_of(part), s.vec_to_setup, s.to_setup);
}

}  // namespace pockets_test
