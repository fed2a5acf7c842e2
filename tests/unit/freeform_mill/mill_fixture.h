// A simulated host with a built part in an active setup, ball and flat end mill libraries written where the
// host looks for them, and a freeform_mill module built in-process with the setup's transforms in force.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include <nlohmann/json.hpp>

#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "surface3d/freeform_mill/mill_module.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"
#include "tests/support/tool_library.h"

namespace freeform_test {

using kelvane::freeform::FacePtr;
using kelvane::freeform::Faces;
using json = nlohmann::ordered_json;
using Tokens = std::set<std::string>;

// The set drops order and duplicates, so the result compares directly with what Rig::machined
// returns.
inline Tokens token_set(const Faces& faces) {
  Tokens out;
  for (const auto& f : faces) out.insert(f->entityToken());
  return out;
}

// The solid above a plane through (y, z) mm whose normal is (0, sin a, cos a): cutting it away leaves a face of
// slope a looking up and toward +Y.
inline TopoDS_Shape above_tilted_plane(double y_mm, double z_mm, double slope_deg) {
  // Lengths come in as mm and are divided by 10 because the model is built in cm. For (20, 18,
  // 10.0) the normal is about (0, 0.17, 0.98) and the point (0, 2, 1.8): on a box 20 mm high the
  // plane leaves the top at y = 8.66 mm and has fallen to z = 14.47 mm at y = 40 mm. A negative
  // slope leans the face toward -Y instead.
  const double a = slope_deg * M_PI / 180.0;
  const gp_Dir n(0, std::sin(a), std::cos(a));
  const gp_Pnt p(0, y_mm / 10.0, z_mm / 10.0);
  TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(p, n)).Face();
  // The half-space fills the side its reference point lies on, so the point is moved off the plane
  // along the upward normal. Moving it the other way would cut away the part below the plane.
  return BRepPrimAPI_MakeHalfSpace(face, p.Translated(gp_Vec(n) * 1.0)).Solid();
}

// Takes the flag so that a loop over both sides can pass its variable; with false the setup is not
// flipped.
inline sim::SetupOptions from_below(bool flipped) {
  sim::SetupOptions options;
  options.flipped = flipped;
  return options;
}
// For tests of what the module does when no setup is active.
inline sim::SetupOptions inactive() {
  sim::SetupOptions options;
  options.activate = false;
  return options;
}

// The full run's options as the run hands them.
inline kelvane::FreeformRunOptions run_options(const std::string& library,
                                               std::optional<std::set<std::string>> blacklist = std::nullopt,
                                               std::optional<json> material = std::nullopt) {
  // A blacklist left out stays nullopt, which is distinct from an empty set.
  kelvane::FreeformRunOptions options;
  options.tool_library_path = library;
  options.external_blacklist = std::move(blacklist);
  options.material_data = std::move(material);
  return options;
}

// Plain aggregate, so {"ball end mill", 10} is enough and the rest takes the defaults. Test files
// that alias Mill to the module class hide this name, but braced lists passed to Rig::library
// still build this struct.
struct Mill {
  const char* type;  // "ball end mill", "flat end mill"
  double diameter;   // mm
  int flutes = 2;
  double below_holder = 40;  // mm, LB
};

// The base class sets up the host and the setup first; the module is then built on them and given
// the context. Tests drive the module through `mill` and read the outcome back from the setup's
// operations.
class Rig : public support::SetupHost {
 public:
  // The delegated constructor does all the work before part_ is assigned, so nothing in it may
  // rely on part_.
  explicit Rig(const support::Part& part, sim::SetupOptions options = {}) : Rig(part.document, {part.body}, options) {
    part_ = part;
  }
  Rig(const host::Ptr<sim::SimDocument>& document, const host::Entities& models, sim::SetupOptions options = {})
      : SetupHost(document, models, options) {
    mill = std::make_unique<kelvane::freeform::FreeformMillModule>(
        host::ModuleInfo{"surfacing.freeform_mill", "", host_->addinDir() + "/surfacing"});
    // Having no context is not an error here: the rig is still built, which lets tests call the
    // runs without an active setup. With one, helpers can be called directly without a run before
    // them.
    auto ctx = mill->_get_cam_context(host_->application());
    if (ctx) mill->use_context(*ctx);
  }
  // Destroys the module while the host held by the base class is still alive.
  ~Rig() override { mill.reset(); }

  // Writes a library into the local library folder; returns its path there.
  static std::string library(const std::vector<Mill>& mills, const std::string& name = "3d.json") {
    std::vector<support::ToolEntry> tools;
    for (const auto& m : mills) {
      // Numbers start at 1 and follow list order, so the third mill is "tool 3" with product id
      // "T3".
      const std::string n = std::to_string(tools.size() + 1);
      support::ToolEntry tool;
      tool.type = m.type;
      tool.diameter_mm = m.diameter;
      tool.flutes = m.flutes;
      tool.description = "tool " + n;
      tool.product_id = "T" + n;
      // A ball's corner radius is half its diameter, 3 mm for a 6 mm ball; other types keep the
      // entry's default.
      if (tool.type == "ball end mill") tool.corner_radius_mm = m.diameter / 2;
      tool.flute_length_mm = 30;
      tool.body_length_mm = m.below_holder;
      tool.overall_length_mm = 80;
      tools.push_back(tool);
    }
    return support::writeLocalToolLibrary(name, tools);
  }
  // Order matters: the balls become T1 to T5 and the flat mills T6 to T8, and the preview test
  // expects T6 to be the 6 mm flat mill. Inserting a tool shifts the ids after it.
  static std::string standard_library() {
    return library({{"ball end mill", 2},
                    {"ball end mill", 4},
                    {"ball end mill", 6},
                    {"ball end mill", 10},
                    {"ball end mill", 16},
                    {"flat end mill", 6},
                    {"flat end mill", 10},
                    {"flat end mill", 16}});
  }

  // The library's tools of one type, as the module reads them.
  kelvane::freeform::Tools tools(const std::string& library_path, const char* type = "ball end mill") {
    // The module keeps this path after the call, so a test that checks ACTIVE_LIB_PATH must not
    // come through here first.
    mill->ACTIVE_LIB_PATH = "toollibraryroot://Local/" + library_path;
    return mill->tools_of_type(type);
  }

  // Every operation of the setup, in order.
  std::vector<host::Ptr<host::Operation>> operations() const {
    std::vector<host::Ptr<host::Operation>> out;
    const auto all = setup_->allOperations();
    // Items that are not operations fail the cast and are left out.
    for (const auto& item : all->items())
      if (auto op = host::cast<host::Operation>(item)) out.push_back(op);
    return out;
  }
  std::vector<std::string> operation_names() const {
    std::vector<std::string> out;
    for (const auto& op : operations()) out.push_back(op->name());
    return out;
  }
  static std::string expression(const host::Ptr<host::OperationBase>& op, const char* name) {
    auto p = op->parameters()->itemByName(name);
    return p ? p->expression() : "<none>";
  }
  static std::string tool_type(const kelvane::freeform::ToolPtr& tool) {
    // The tool must have a tool_type parameter; "?" only covers a value that is not a string.
    auto value = host::cast<host::StringParameterValue>(tool->parameters()->itemByName("tool_type")->value());
    return value ? value->value() : "?";
  }
  // The faces an operation machines: its machine group (or drive surfaces) as tokens.
  static Tokens machined(const host::Ptr<host::OperationBase>& op);

  const host::Vector3D z{0, 0, 1};
  // Public so that tests can set the module's fields and swap its claims for FailingClaims.
  std::unique_ptr<kelvane::freeform::FreeformMillModule> mill;

  host::Ptr<host::ObjectCollection> models() const { return setup_->models(); }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : host_->ui()->messages()) out.push_back(m.text);
    return out;
  }
};

// Joins the faces of both kinds of selection; an operation with neither parameter gives an empty
// set.
inline Tokens Rig::machined(const host::Ptr<host::OperationBase>& op) {
  Tokens out;
  auto take = [&](const host::Entities& entities) {
    // Selected entities that are not faces are skipped.
    for (const auto& e : entities)
      if (auto f = host::cast<host::BRepFace>(e)) out.insert(f->entityToken());
  };
  auto params = op->parameters();
  if (auto groups_param = params->itemByName("checkSurfaceSelectionSets")) {
    if (auto value = host::cast<host::CadMachineAvoidGroupsParameterValue>(groups_param->value())) {
      auto groups = value->getMachineAvoidGroups();
      // Groups in another mode, such as avoid, do not count: adding an avoid group leaves the
      // result unchanged.
      for (size_t i = 0; i < groups->count(); ++i)
        if (groups->item(i)->machineMode() == host::MachiningMode::Machine_MachiningMode)
          take(groups->item(i)->inputGeometry());
    }
  }
  if (auto drive = params->itemByName("driveSurfaces"))
    if (auto value = host::cast<host::CadObjectParameterValue>(drive->value())) take(value->value());
  return out;
}

// The module's claims with a clearing that fails: the full run and the finish-only run clear them right after
// their scans, outside any strategy's own guard, so whatever is thrown there meets the run's one guard.
class FailingClaims : public kelvane::Finish3dClaims {
 public:
  // The base is initialised before the members, so moduleInfo() is read while `real` still holds
  // its pointer. Keeping that pointer in real_ lets the wrapper replace the module's claims and
  // still forward to them.
  FailingClaims(host::Ptr<kelvane::Finish3dClaims> real, std::function<void()> fail)
      : Finish3dClaims(real->moduleInfo()), real_(std::move(real)), fail_(std::move(fail)) {}
  // Everything except the clearing goes to the real claims. Reads and writes must reach the same
  // object, or faces registered through one call would be unknown to the next filter.
  kelvane::FaceRegistry& get_global_registry() override { return real_->get_global_registry(); }
  // Only calls fail_, so the real registry is not cleared. The callable decides what is thrown,
  // which need not be a std::exception.
  void clear_global_registry() override { fail_(); }
  std::size_t get_registered_count() const override { return real_->get_registered_count(); }
  void register_faces(const std::vector<kelvane::FaceOrToken>& faces) override { real_->register_faces(faces); }
  std::vector<kelvane::FaceOrToken> filter(const std::vector<kelvane::FaceOrToken>& faces) const override {
    return real_->filter(faces);
  }
  bool is_used(const kelvane::FaceOrToken& face) const override { return real_->is_used(face); }
  void register_blend_faces(const std::vector<kelvane::FaceOrToken>& faces) override {
    real_->register_blend_faces(faces);
  }
  std::vector<kelvane::FaceOrToken> filter_blend_faces(const std::vector<kelvane::FaceOrToken>& faces) const override {
    return real_->filter_blend_faces(faces);
  }
  bool is_blend_done(const kelvane::FaceOrToken& face) const override { return real_->is_blend_done(face); }
  std::vector<kelvane::FaceOrToken> filter_scallop_faces(
      const std::vector<kelvane::FaceOrToken>& faces) const override {
    return real_->filter_scallop_faces(faces);
  }
  void register_scallop_faces(const std::vector<kelvane::FaceOrToken>& faces) override {
    real_->register_scallop_faces(faces);
  }
  std::vector<kelvane::FaceOrToken> filter_contour_faces(
      const std::vector<kelvane::FaceOrToken>& faces) const override {
    return real_->filter_contour_faces(faces);
  }
  void register_contour_faces(const std::vector<kelvane::FaceOrToken>& faces) override {
    real_->register_contour_faces(faces);
  }
  std::vector<kelvane::FaceOrToken> filter_parallel_faces(
      const std::vector<kelvane::FaceOrToken>& faces) const override {
    return real_->filter_parallel_faces(faces);
  }
  void register_parallel_faces(const std::vector<kelvane::FaceOrToken>& faces) override {
    real_->register_parallel_faces(faces);
  }

 private:
  host::Ptr<kelvane::Finish3dClaims> real_;
  std::function<void()> fail_;
};

}  // namespace freeform_test
