// apocket_builder (package `pocketing`): the adaptive rough, wall contour and floor pocket operations of every
// special pocket recorded by the last survey. Load it as "pocketing.apocket_builder" and cast to ApocketBuilder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/run_inputs.h"
#include "host/api/brep.h"
#include "host/api/cam.h"
#include "host/api/loader.h"

namespace kelvane {

// What a caller knows of the tools a build may use (the run: whether a tool reaches a depth and fits a floor as the
// host will check it). An absent function allows every tool and records nothing.
struct ApocketToolCheck {
  // Whether the tool reaches from `top_z` (the stock top at most) down to `lowest_z` (setup Z, cm) under the stock
  // top, leaving `radial_stock_cm` on the walls it runs along.
  std::function<bool(const host::Ptr<host::Tool>&, double top_z, double lowest_z, double radial_stock_cm)> reaches;
  // Whether the tool fits each face's region seen along the setup's Z, leaving `radial_stock_cm` on both sides.
  std::function<bool(const host::Ptr<host::Tool>&, const std::vector<host::Ptr<host::BRepFace>>&,
                     double radial_stock_cm)>
      fits;
  // An operation a pocket does not get for want of a tool, and why.
  std::function<void(const std::string& operation, const std::string& feature, const std::string& reason)>
      left_unmachined;
};

// What a caller may add to a build; every field absent by default.
struct ApocketBuildOptions {
  // Relative to the local tool library folder ("toollibraryroot://Local/" + path); absent: the module's own
  // default library.
  std::optional<std::string> tool_library_path;
  std::optional<nlohmann::ordered_json> material_data;
  // The user's tools per pocket, matched by floor height; empty: the module's own choices.
  std::vector<core::ApocketToolChoice> tool_overrides;
  // The machine settings the caller's run read at its start; absent: the builder reads them itself, once per
  // call.
  std::optional<nlohmann::ordered_json> machine_settings;
  // Tools too short for an operation are passed over; one that does not fit gives way to the largest that does.
  ApocketToolCheck tool_check;
};

// The tools a build takes for one special pocket when the user names none, as display names ("D6.0mm"); absent
// where it makes no such operation.
struct ApocketTools {
  std::optional<std::string> rough, wall, floor;
  bool operator==(const ApocketTools&) const = default;
};

class ApocketBuilder : public host::Module {
 public:
  using host::Module::Module;

  // For each record of apocket_claims, in record order, the tools run_apocket_operations would take for it
  // with no override, from the library at `tool_library_path` (absent: the module's default). Creates nothing
  // and leaves the module's state as it was; with `tool_check`, as the run's own check would (nothing noted as
  // left unmachined but through it). Failures reach the caller.
  virtual std::vector<ApocketTools> choose_tools(const host::Matrix3D& vec_transform,
                                                 const host::Matrix3D& pt_transform,
                                                 const std::optional<std::string>& tool_library_path,
                                                 const ApocketToolCheck& tool_check = {}) = 0;

  // Keeps the transforms, the library location and the material preset in the module, reads the records of
  // apocket_claims and creates each pocket's operations in the setup, with the tools of the override item
  // whose z_mm lies within 0.5 mm of the pocket's floor, or tools of its own choice. Returns the number of
  // operations created: 0 without records or without a flat end mill. A pocket whose operations fail is
  // skipped; a failure before the pockets reaches the caller. Operations of earlier calls are not looked for.
  virtual int run_apocket_operations(const host::Ptr<host::Setup>& setup, const host::Ptr<host::CAM>& cam,
                                     const host::Matrix3D& vec_transform, const host::Matrix3D& pt_transform,
                                     const ApocketBuildOptions& options = {}) = 0;
};

}  // namespace kelvane
