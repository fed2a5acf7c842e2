// The shared setup host with a built part in an active setup, the transforms a run hands the survey, and a survey
// module built in-process.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeHalfSpace.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include "host/sim/cam/cam_product.h"
#include "host/sim/sim_host.h"
#include "surface3d/surface_survey/survey_module.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace survey_test {

using Tokens = std::set<std::string>;

inline Tokens tokens_of(const std::vector<host::Ptr<host::BRepFace>>& faces) {
  Tokens out;
  for (const auto& f : faces) out.insert(f->entityToken());
  return out;
}

// The solid on the far side of a plane through `point` (mm) with the normal (0, sin a, cos a), a the slope in
// degrees: cutting it away leaves a face of that slope looking up and toward +Y.
inline TopoDS_Shape above_tilted_plane(double y_mm, double z_mm, double slope_deg) {
  const double a = slope_deg * M_PI / 180.0;
  const gp_Dir n(0, std::sin(a), std::cos(a));
  const gp_Pnt p(0, y_mm / 10.0, z_mm / 10.0);
  TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(p, n)).Face();
  return BRepPrimAPI_MakeHalfSpace(face, p.Translated(gp_Vec(n) * 1.0)).Solid();
}

// A setup frame turned about the model's X axis by `degrees`, origin at the model's origin.
inline host::Matrix3D turned_about_x(double degrees) {
  const double a = degrees * M_PI / 180.0;
  host::Matrix3D wcs;
  wcs.setWithCoordinateSystem({0, 0, 0}, {1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)});
  return wcs;
}

// The survey reads nothing from the add-in folder and no tool library: a host holding only the part.
class Rig : public support::SetupHost {
 public:
  explicit Rig(const support::Part& part, sim::SetupOptions options = {}) : SetupHost(support::bare_host_options()) {
    open(part, options);
    pt_ = setup_->workCoordinateSystem();
    pt_.invert();
    vec_ = pt_;
    vec_.setTranslation(host::Vector3D::create(0, 0, 0));
  }

  bool survey() { return module.survey(setup_, vec_, pt_); }
  Tokens blacklist() const { return module.get_survey_blacklist(); }
  // The slope of a face as the survey sees it in this setup.
  double slope(const host::Ptr<host::BRepFace>& face) {
    module.VEC_TRANSFORM = vec_;
    return module._calculate_slope(face, host::Vector3D::create(0, 0, 1));
  }
  const host::Matrix3D& vec() const { return vec_; }
  const host::Matrix3D& pt() const { return pt_; }

  kelvane::surface3d::SurfaceSurveyModule module{host::ModuleInfo{"surfacing.surface_survey", "", ""}};

 private:
  host::Matrix3D pt_, vec_;
};

}  // namespace survey_test
