// Heights of faces and bodies in setup coordinates, and the floor test the floor scans start from.
#pragma once

#include <utility>
#include <vector>

#include "host/api/brep.h"

namespace kelvane::core {

// (lowest, highest) setup Z of the face's vertices; (99999.0, -99999.0) without vertices.
std::pair<double, double> face_z_range_wcs(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform);

// Highest point of a face in setup coordinates, from its box and its edges' end points; -99999.0 when nothing
// could be measured.
double face_max_z(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform);

// A planar face whose normal at its pointOnFace (model space) lies within about 0.81 degrees of the setup Z.
bool is_up_facing_plane(const host::Ptr<host::BRepFace>& face, const host::Vector3D& setup_z_axis);

// The highest setup Z of the eight corners of every body's box (a tilted setup can have any corner on top);
// -99999.0 without bodies. A body without a box is a failure of the scan.
double models_top(const std::vector<host::Ptr<host::BRepBody>>& bodies, const host::Matrix3D& pt_transform);
// The lowest setup Z of the same corners; 99999.0 without bodies. A body without a box is a failure.
double models_bottom(const std::vector<host::Ptr<host::BRepBody>>& bodies, const host::Matrix3D& pt_transform);

}  // namespace kelvane::core
