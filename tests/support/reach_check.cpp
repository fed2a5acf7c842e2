/*
 * Decides by ray casting whether a face is open along a setup's Z, and lists the selected faces
 * and edges that are not. Both public functions take the axis and the bodies from the setup and
 * pass them to reachable, which tries sample points until one has a clear ray.
 * unreachable_selections gathers each operation's selections first, then judges them, keeping one
 * verdict per face for the whole call.
 */
#include "tests/support/reach_check.h"

#include <map>

namespace support {

namespace {

// Off the face along its normal, then up: far enough to leave the face, close enough to stay inside a 1 mm slot.
constexpr double kOffCm = 0.005;
constexpr int kGrid = 12;

// The third column of the work coordinate matrix is its Z axis. It is brought to unit length
// because clear_above scales it by kOffCm as a distance and reachable compares a dot product with
// a fixed tolerance.
host::Vector3D setup_z(const host::Ptr<host::Setup>& setup) {
  const host::Matrix3D wcs = setup->workCoordinateSystem();
  host::Vector3D z = host::Vector3D::create(wcs.getCell(0, 2), wcs.getCell(1, 2), wcs.getCell(2, 2));
  z.normalize();
  return z;
}

std::vector<host::Ptr<host::BRepBody>> setup_bodies(const host::Ptr<host::Setup>& setup) {
  std::vector<host::Ptr<host::BRepBody>> bodies;
  const auto models = setup->models();
  for (const auto& item : models->items()) {
    if (auto body = host::cast<host::BRepBody>(item))
      bodies.push_back(body);
    else if (auto occ = host::cast<host::Occurrence>(item))
      for (const auto& b : occ->bRepBodies()) bodies.push_back(b);
  }
  return bodies;
}

// The two offsets add up: on a top face the ray starts 0.01 cm above the point, on a vertical wall
// 0.005 cm out and 0.005 cm up. Without them the ray could hit the very face it starts from. The
// face's own body is tested too, so an overhang of the same part blocks it.
bool clear_above(const host::Point3D& p, const host::Vector3D& normal, const host::Vector3D& z,
                 const std::vector<host::Ptr<host::BRepBody>>& bodies) {
  host::Point3D start = p;
  host::Vector3D off = normal;
  off.scaleBy(kOffCm);
  start.translateBy(off);
  host::Vector3D up = z;
  up.scaleBy(kOffCm);
  start.translateBy(up);
  for (const auto& body : bodies) {
    auto hits = body->findBRepUsingRay(start, z, host::BRepEntityTypes::BRepFaceEntityType);
    if (hits && hits->count() > 0) return false;
  }
  return true;
}

bool reachable(const host::Ptr<host::BRepFace>& face, const host::Vector3D& z,
               const std::vector<host::Ptr<host::BRepBody>>& bodies) {
  auto ev = face->evaluator();
  if (!ev) return true;  // nothing to sample: not counted against the program
  // A point without a normal counts as blocked, so the search moves on to the next sample. The
  // small negative tolerance keeps vertical walls, whose dot product is zero give or take
  // rounding.
  auto try_point = [&](const host::Point3D& p) {
    host::Vector3D n;
    if (!ev->getNormalAtPoint(p, n)) return false;
    // A face whose normal points down is only ever reached from below.
    return n.dotProduct(z) > -1e-6 && clear_above(p, n, z, bodies);
  };
  // One open point settles the face, so this single point is tried before the grid of up to 13 x
  // 13 samples.
  if (try_point(face->pointOnFace())) return true;
  const host::BoundingBox2D range = ev->parametricRange();
  const host::Point2D lo = range.minPoint(), hi = range.maxPoint();
  for (int i = 0; i <= kGrid; ++i)
    for (int j = 0; j <= kGrid; ++j) {
      // Inside the range: the boundary of a face lies on its neighbours.
      const host::Point2D uv{lo.x + (hi.x - lo.x) * (i + 0.5) / (kGrid + 1),
                             lo.y + (hi.y - lo.y) * (j + 0.5) / (kGrid + 1)};
      host::Point3D p;
      // The parameter range is a rectangle, while the face may be trimmed or have holes in it, so
      // samples that fall outside the material are skipped.
      if (!ev->isParameterOnFace(uv) || !ev->getPointAtParameter(uv, p)) continue;
      if (try_point(p)) return true;
    }
  return false;
}

// Every entity an operation selects, with the parameter that selects it.
void selected(const host::Ptr<host::Operation>& op, std::vector<std::pair<std::string, host::Ptr<host::Base>>>& out) {
  auto params = op->parameters();
  for (size_t i = 0; i < params->count(); ++i) {
    auto p = params->item(i);
    auto value = p->value();
    if (auto curves = host::cast<host::CadContours2dParameterValue>(value)) {
      auto sel = curves->getCurveSelections();
      for (size_t k = 0; sel && k < sel->count(); ++k)
        for (const auto& e : sel->item(k)->inputGeometry()) out.emplace_back(p->name(), e);
    } else if (auto objects = host::cast<host::CadObjectParameterValue>(value)) {
      for (const auto& e : objects->value()) out.emplace_back(p->name(), e);
    } else if (auto groups = host::cast<host::CadMachineAvoidGroupsParameterValue>(value)) {
      auto g = groups->getMachineAvoidGroups();
      for (size_t k = 0; g && k < g->count(); ++k) {
        auto group = g->item(k);
        if (group->machineMode() != host::MachiningMode::Machine_MachiningMode) continue;
        bool is_default = false;
        for (auto type : {host::DefaultGroupType::Model_GroupType, host::DefaultGroupType::Drive_GroupType,
                          host::DefaultGroupType::Fixture_GroupType})
          is_default = is_default || g->defaultGroup(type) == group;
        // Groups the operation has by default are left out, since only geometry given to it
        // explicitly is to be judged.
        if (is_default) continue;
        for (const auto& e : group->inputGeometry()) out.emplace_back(p->name(), e);
      }
    }
  }
}

}  // namespace

bool face_reachable(const host::Ptr<host::BRepFace>& face, const host::Ptr<host::Setup>& setup) {
  return reachable(face, setup_z(setup), setup_bodies(setup));
}

std::vector<std::string> unreachable_selections(const host::Ptr<host::Setup>& setup) {
  const host::Vector3D z = setup_z(setup);
  const auto bodies = setup_bodies(setup);
  std::map<std::string, bool> known;
  auto face_ok = [&](const host::Ptr<host::BRepFace>& face) {
    // The placeholder true is overwritten at once for a new token; a face met again, directly or
    // through an edge, reuses the stored verdict instead of casting rays again.
    auto [it, fresh] = known.try_emplace(face->entityToken(), true);
    if (fresh) it->second = reachable(face, z, bodies);
    return it->second;
  };
  std::vector<std::string> out;
  auto all = setup->allOperations();
  for (size_t i = 0; i < all->count(); ++i) {
    auto op = host::cast<host::Operation>(all->item(i));
    if (!op) continue;
    std::vector<std::pair<std::string, host::Ptr<host::Base>>> entities;
    selected(op, entities);
    for (const auto& [param, e] : entities) {
      // Stays true for an entity that is neither face nor edge, so such a selection is not
      // reported.
      bool ok = true;
      std::string token;
      if (auto face = host::cast<host::BRepFace>(e)) {
        ok = face_ok(face);
        token = face->entityToken();
      } else if (auto edge = host::cast<host::BRepEdge>(e)) {
        // Starts false so that one reachable neighbour is enough; an edge without faces is
        // therefore reported.
        ok = false;
        for (const auto& f : edge->faces()) ok = ok || face_ok(f);
        token = edge->entityToken();
      }
      if (!ok) out.push_back(op->name() + ": " + param + " " + token);
    }
  }
  return out;
}

}  // namespace support
