// A simulated host with a built part in an active setup, for both special-pocket modules: the setup's
// transforms, the up-facing floors a caller would hand the survey, flat end mill libraries and machine
// settings written where the host and machine_profile look for them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "special_pockets/apocket_claims.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"
#include "tests/support/tool_library.h"

namespace apocket_test {

using FacePtr = host::Ptr<host::BRepFace>;
using Faces = std::vector<FacePtr>;
using Names = std::vector<std::string>;

inline std::vector<std::string> tokens_of(const Faces& faces) {
  std::vector<std::string> out;
  for (const auto& f : faces) out.push_back(f->entityToken());
  return out;
}

class Bench : public support::SetupHost {
 public:
  explicit Bench(const support::Part& part, sim::SetupOptions options = {})
      : Bench(part.document, {part.body}, options) {
    part_ = part;
  }
  Bench(const host::Ptr<sim::SimDocument>& document, const host::Entities& models, sim::SetupOptions options = {})
      : SetupHost(document, models, options) {
    pt_ = setup_->workCoordinateSystem();
    pt_.invert();
    vec_ = pt_;
    vec_.setTranslation(host::Vector3D::create(0, 0, 0));
    for (const auto& m : models)
      if (auto body = host::cast<host::BRepBody>(m)) bodies_.push_back(body);
  }
  const host::Matrix3D& pt() const { return pt_; }
  const host::Matrix3D& vec() const { return vec_; }
  std::string pocketing() const { return host_->addinDir() + "/pocketing"; }
  host::Ptr<kelvane::ApocketClaims> claims() {
    return host_->loader().loadAs<kelvane::ApocketClaims>("pocketing.apocket_claims");
  }

  // Planes facing up the setup's Z that lie below the models' top: the candidate floors, in body order.
  Faces floors() const {
    Faces out;
    double top = -1e9;
    for (const auto& b : bodies_) top = std::max(top, setup_z_max(b->boundingBox()));
    for (const auto& b : bodies_)
      for (const auto& f : b->faces()) {
        if (!f->geometry() || f->geometry()->surfaceType() != host::SurfaceTypes::PlaneSurfaceType) continue;
        host::Vector3D n;
        if (!f->evaluator()->getNormalAtPoint(f->pointOnFace(), n)) continue;
        n.transformBy(vec_);
        if (n.z < 0.999) continue;
        if (setup_z_max(f->boundingBox()) < top - 1e-4) out.push_back(f);
      }
    return out;
  }
  // The face of the part through a point in mm, in model coordinates.
  FacePtr face(double x, double y, double z) const { return part_.faceAt(x, y, z); }

  // Writes a library of flat end mills (mm, flutes) into the local library folder; returns its path there.
  static std::string library(const std::vector<std::pair<double, int>>& mills, const std::string& name = "ap.json") {
    std::vector<support::ToolEntry> tools;
    for (auto [d, flutes] : mills) {
      const std::string n = std::to_string(tools.size() + 1);
      support::ToolEntry mill;
      mill.diameter_mm = d;
      mill.flutes = flutes;
      mill.description = "mill " + n;
      mill.product_id = "A" + n;
      tools.push_back(mill);
    }
    return support::writeLocalToolLibrary(name, tools);
  }

 private:
  double setup_z_max(const host::Ptr<host::BoundingBox3D>& box) const {
    double z = -1e9;
    for (int i = 0; i < 8; ++i) {
      auto lo = box->minPoint(), hi = box->maxPoint();
      auto c = host::Point3D::create(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      c.transformBy(pt_);
      z = std::max(z, c.z);
    }
    return z;
  }

  host::Matrix3D pt_, vec_;
  std::vector<host::Ptr<host::BRepBody>> bodies_;
};

// Block 100 x 80 x 30 mm with a 40 x 30 pocket `depth` deep, vertical corners of radius 5, its floor edges
// rounded (radius `fillet`) or bevelled (`chamfer`).
inline support::PartBuilder pocket_part(double depth = 10, double fillet = 0, double chamfer = 0, double corner = 5) {
  support::PartBuilder b;
  b.box(100, 80, 30).pocket({.x = 50, .y = 40, .width = 40, .length = 30, .depth = depth, .cornerRadius = corner});
  if (fillet > 0) b.fillet(fillet, support::edges::atHeight(30 - depth));
  if (chamfer > 0) b.chamfer(chamfer, support::edges::atHeight(30 - depth));
  return b;
}

}  // namespace apocket_test
