// The shared setup host, headless, with machining_core built in-process, a tool library written for the test,
// and parts from the part builder set up for machining: what every hole builder test starts from.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/core_module.h"
#include "core/holes/holes.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_library.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"
#include "tests/support/tool_library.h"

namespace holes_test {

using host::Ptr;

// One library entry, in millimetres.
struct ToolSpec {
  std::string type;  // "drill", "spot drill", "flat end mill", "tap right hand", "thread mill"
  double dc_mm = 0;
  std::optional<double> pitch_mm = std::nullopt;  // taps: their pitch; thread mills: the largest they cut
  int flutes = 2;
  std::string description = "";                          // default: the type and diameter
  std::optional<double> below_holder_mm = std::nullopt;  // LB; default: none, no depth is too deep
};

// The hole builders run headless, and only on the libraries a test writes (no sample library in the folder).
inline support::HostOptions hole_host_options(bool sample_libraries = false) {
  support::HostOptions o;
  o.host.userInterface = false;
  o.sample_libraries = sample_libraries;
  return o;
}

class HoleHost : public support::SetupHost {
 public:
  // `sample_libraries`: the sample libraries installed too, the run's default among them.
  explicit HoleHost(bool sample_libraries = false) : SetupHost(hole_host_options(sample_libraries)) {
    const std::string dir = host().addinDir();
    core = std::make_unique<kelvane::core::MachiningCore>(
        host::ModuleInfo{"machining_core", dir + "/machining_core.so", dir});
  }
  ~HoleHost() override { core.reset(); }

  // Writes the tools as the run's library and makes it the active one.
  void useTools(const std::vector<ToolSpec>& tools, const std::string& file = "holes_test.json") {
    std::vector<support::ToolEntry> entries;
    for (const auto& t : tools) {
      support::ToolEntry entry;
      entry.type = t.type;
      entry.diameter_mm = t.dc_mm;
      entry.flutes = t.flutes;
      entry.description = t.description.empty() ? t.type + " " + std::to_string(t.dc_mm) : t.description;
      entry.thread_pitch_mm = t.pitch_mm;
      entry.body_length_mm = t.below_holder_mm;
      entries.push_back(entry);
    }
    core->ACTIVE_TOOL_LIB_PATH = support::writeLocalToolLibrary(file, entries);
  }

  // Makes the part the active document with one active setup over its body.
  Ptr<host::Setup> setUp(const support::Part& part, bool flipped = false) {
    sim::SetupOptions options;
    options.flipped = flipped;
    open(part, options);
    return setup();
  }

  // A document of the test's own (a STEP part) with one active setup over all its root bodies.
  Ptr<host::Setup> setUp(const std::shared_ptr<sim::SimDocument>& doc, const host::Entities& models,
                         bool flipped = false) {
    sim::SetupOptions options;
    options.flipped = flipped;
    open(doc, models, options);
    return setup();
  }

  std::vector<kelvane::core::holes::HoleRecord> holes() const {
    auto ctx = kelvane::core::_get_cam_context();
    if (!ctx) return {};
    auto records =
        kelvane::core::holes::_drill_analyze_all_holes(setup()->models(), ctx->setup_z_axis, ctx->modelToWcsTransform);
    return records ? *records : std::vector<kelvane::core::holes::HoleRecord>{};
  }
  std::vector<kelvane::core::holes::BoreSegment> boreSegments() const {
    auto ctx = kelvane::core::_get_cam_context();
    auto segs =
        kelvane::core::holes::_bore_analyze_all_holes(setup()->models(), ctx->setup_z_axis, ctx->modelToWcsTransform);
    return segs ? *segs : std::vector<kelvane::core::holes::BoreSegment>{};
  }

  Ptr<host::Operations> folder(const std::string& name) const {
    return kelvane::core::holes::_hole_get_folder(setup(), name);
  }

  std::unique_ptr<kelvane::core::MachiningCore> core;
  Ptr<host::ObjectCollection> created = host::ObjectCollection::create();
};

// ---- The run's hole step ------------------------------------------------------------------------------------

// Every hole family in the run's order over the active setup: bore milling from its own segments, then
// pre-drilling and chamfers for all holes, centre drilling and drilling for the plain ones, centre drilling,
// tap drilling, tapping and thread milling for the threaded ones. Returns the operations the host accepted.
inline Ptr<host::ObjectCollection> programHoles(HoleHost& h) {
  using namespace kelvane::core::holes;
  auto created = host::ObjectCollection::create();
  auto ctx = kelvane::core::_get_cam_context();
  if (!ctx) return created;
  auto& core = *h.core;
  const auto& setup = ctx->setup;
  if (auto segs = _bore_analyze_all_holes(setup->models(), ctx->setup_z_axis, ctx->modelToWcsTransform))
    _bore_create_milling_ops(core, *segs, setup, _hole_get_folder(setup, "Bore Milling"), created);
  auto all = _drill_analyze_all_holes(setup->models(), ctx->setup_z_axis, ctx->modelToWcsTransform);
  if (!all) return created;
  std::vector<HoleRecord> normal, tapped;
  for (const auto& r : *all) (r.is_tapped ? tapped : normal).push_back(r);
  _drill_create_pre_drill_ops(core, *all, setup, ctx->cam_product, created);
  if (!normal.empty()) {
    auto ops = _hole_get_folder(setup, "Drilling - Normal Holes");
    _drill_create_center_drill_ops(core, normal, ops, "Normal Holes", created);
    _drill_create_drilling_ops(core, normal, setup, ctx->cam_product, ops, created);
  }
  if (!tapped.empty()) {
    auto ops = _hole_get_folder(setup, "Drilling - For Tapping");
    _drill_create_center_drill_ops(core, tapped, ops, "Tapped Holes", created);
    _drill_create_tap_drills(core, tapped, setup, ctx->cam_product, ops, created);
    _drill_create_tapping_ops(core, tapped, setup, ctx->cam_product, _hole_get_folder(setup, "Tapping"), created);
    _drill_create_thread_milling_ops(core, tapped, setup, ctx->cam_product, _hole_get_folder(setup, "Thread Milling"),
                                     created);
  }
  _drill_create_chamfer_ops(core, *all, setup, _hole_get_folder(setup, "Chamfer"), created);
  return created;
}

// ---- Reading operations back ---------------------------------------------------------------------------------

inline std::vector<Ptr<host::Operation>> operationsIn(const Ptr<host::Operations>& ops) {
  std::vector<Ptr<host::Operation>> out;
  for (size_t i = 0; i < ops->count(); ++i)
    if (auto op = host::cast<host::Operation>(ops->item(i))) out.push_back(op);
  return out;
}

inline std::vector<std::string> namesIn(const Ptr<host::Operations>& ops) {
  std::vector<std::string> names;
  for (const auto& op : operationsIn(ops)) names.push_back(op->name());
  return names;
}

// The expression of a parameter; "<none>" when the operation does not offer it.
inline std::string expr(const Ptr<host::OperationBase>& op, const std::string& name) {
  auto p = op->parameters()->itemByName(name);
  return p ? p->expression() : "<none>";
}

inline host::Entities facesOf(const Ptr<host::OperationBase>& op, const std::string& name) {
  auto p = op->parameters()->itemByName(name);
  if (!p) return {};
  auto v = host::cast<host::CadObjectParameterValue>(p->value());
  return v ? v->value() : host::Entities{};
}

inline double toolDiameterMm(const Ptr<host::Operation>& op) {
  auto v = host::cast<host::FloatParameterValue>(op->tool()->parameters()->itemByName("tool_diameter")->value());
  return v->value() * 10.0;
}

}  // namespace holes_test
