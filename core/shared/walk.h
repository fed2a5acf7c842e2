// Small helpers over host collections and B-rep geometry that every agent's recognisers use.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/require.h"
#include "host/api/brep.h"

namespace kelvane::core {

using kelvane::require;

inline host::SurfaceTypes surface_type(const host::Ptr<host::BRepFace>& face) {
  return require(face->geometry(), "surface")->surfaceType();
}
inline host::Ptr<host::BRepEdge> edge_of(const host::Ptr<host::BRepCoEdge>& co) { return require(co->edge(), "edge"); }
inline host::Ptr<host::CurveEvaluator3D> evaluator_of(const host::Ptr<host::BRepEdge>& edge) {
  return require(edge->evaluator(), "curve evaluator");
}
// The face on the other side of a co-edge's edge; null at an open edge.
inline host::Ptr<host::BRepFace> face_across(const host::Ptr<host::BRepCoEdge>& co) {
  auto partner = co->partner();
  return partner ? require(partner->loop(), "loop")->face() : nullptr;
}

// The items of an object collection in host order; an absent collection has none.
inline std::vector<host::Ptr<host::Base>> items_of(const host::Ptr<host::ObjectCollection>& c) {
  return c ? c->items() : std::vector<host::Ptr<host::Base>>{};
}

// Normal of the face at its pointOnFace, in model space.
host::Vector3D normal_at_point_on_face(const host::Ptr<host::BRepFace>& face);

// A copy of a model-space vector in setup coordinates with its Z dropped, normalised (zero stays zero).
host::Vector3D horizontal_in_setup(host::Vector3D v, const host::Matrix3D& vec_transform);

// Start of every "highest Z" search: below anything a part can hold.
constexpr double kNoHeight = -99999.0;

// Highest of the eight corners of a model-space box in setup coordinates; kNoHeight without a box.
double box_max_z(const host::Ptr<host::BoundingBox3D>& box, const host::Matrix3D& pt_transform);

// Radius of an arc or circle; absent for any other curve.
std::optional<double> curve_radius(const host::Ptr<host::Curve3D>& curve);

// An evaluation the host could not make is a failure of that host call (HostError naming `what`), so that no
// zeros flow on as geometry.
inline void evaluated(bool ok, const char* what) {
  if (!ok) throw host::HostError(std::string("the host could not evaluate ") + what);
}

// Model-space direction, perpendicular to the edge at its parameter midpoint and to `face_normal`, that points
// into `face`: a probe `probe_cm` from the midpoint along it lies on the face (else the other way is taken).
host::Vector3D inward_from_edge(const host::Ptr<host::BRepFace>& face, const host::Ptr<host::BRepEdge>& edge,
                                const host::Vector3D& face_normal, double probe_cm = 0.001);

// The bodies of a setup's models in model order: bodies themselves, and the bodies of each occurrence, with
// those of its child occurrences when `nested`.
std::vector<host::Ptr<host::BRepBody>> bodies_of(const host::Ptr<host::ObjectCollection>& models, bool nested);
void collect_occurrence_bodies(const host::Ptr<host::Occurrence>& occ, std::vector<host::Ptr<host::BRepBody>>& bodies,
                               bool nested);

}  // namespace kelvane::core
