// Face tests the rough agent's recognisers share.
#pragma once

#include <vector>

#include "core/rough/rough.h"

namespace core::rough::detail {

// A planar face whose normal at its pointOnFace (model space) lies within about 0.81 degrees of the setup Z.
bool is_up_facing_plane(const host::Ptr<host::BRepFace>& face, const host::Vector3D& setup_z_axis);

// The highest setup Z of the eight corners of every body's box (a tilted setup can have any corner on top);
// -99999.0 without bodies. A body without a box is a failure of the scan.
double models_top(const std::vector<host::Ptr<host::BRepBody>>& bodies, const host::Matrix3D& pt_transform);

}  // namespace core::rough::detail
