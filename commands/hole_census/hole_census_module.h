// The hole_census module class and the report's three steps: the setup context, the hole analysis and the
// report text. Sources of the module share it; the unit tests build it in-process.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/hole_census.h"
#include "host/api/brep.h"
#include "host/api/cam.h"
#include "host/api/core.h"
#include "host/api/ui.h"

namespace kelvane::hole_census {

// ---- the report's metric thread table
// One row, millimetres: the smallest and largest modelled hole diameter that count as the thread, then the tap
// drill, the nominal diameter and the pitch.
using ThreadRow = std::array<double, 5>;
// Designation ("M6x1.0") and row, by ascending size. Only the report reads it: the hole agents keep a table of
// their own, whose bounds differ (M12x1.75, M12x2.0).
using ThreadTable = std::vector<std::pair<std::string, ThreadRow>>;
ThreadTable thread_ranges();

// ---- the active setup
struct CamContext {
  host::Ptr<host::Application> app;
  host::Ptr<host::UserInterface> ui;
  host::Ptr<host::Document> doc;
  host::Ptr<host::CAM> cam;
  host::Ptr<host::Setup> setup;
  host::Vector3D setup_z_axis;         // the work coordinate system's Z axis, in model coordinates
  host::Matrix3D modelToWcsTransform;  // model coordinates into the setup's, centimetres
};
// Either the context, or the one sentence that tells the user what to do first.
struct CamContextResult {
  std::optional<CamContext> context;
  std::optional<std::string> message;
};
// Host failures reach the caller.
CamContextResult get_cam_context(const host::Ptr<host::Application>& app);

// ---- the hole analysis
struct HoleReportRecord {
  std::vector<host::Ptr<host::BRepFace>> all_faces;  // accepted segments, top first
  std::vector<double> actual_diameters_cm;           // parallel to all_faces, strictly decreasing
  bool is_tapped = false;
  std::optional<ThreadRow> thread_data;
  std::string thread_designation;        // empty when not tapped
  std::string report_type_str;           // "Simple Hole" / "Counterbore", with " (Thread Match: M6x1.0)" when tapped
  std::vector<double> report_diameters;  // the same diameters, largest first
};
// One record per accessible hole of the models, in the order their axes were first met; nothing when no hole
// qualifies, or after a failure, which is shown in a message box of `ui` when there is one. Never throws,
// except while showing that message.
std::optional<std::vector<HoleReportRecord>> analyze_all_holes(const host::Ptr<host::Setup>& setup,
                                                               const host::Ptr<host::ObjectCollection>& models,
                                                               const host::Vector3D& setup_z_axis,
                                                               const host::Matrix3D& modelToWcsTransform,
                                                               const host::Ptr<host::UserInterface>& ui,
                                                               const ThreadTable& thread_table);

// ---- the report text
// Header, summary by type and size (ordered as text), and every distinct diameter in mm. Never throws: a
// failure gives "Report Generation Failed:\n" and its trace.
std::string get_hole_report_string(const std::vector<HoleReportRecord>& all_hole_objects,
                                   const std::string& setup_name);

class HoleCensusModule : public HoleCensus {
 public:
  explicit HoleCensusModule(host::ModuleInfo info);

  std::string create_ui(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::Application>& app) override;

  // ---- module state: the thread table, built afresh at every load
  const ThreadTable THREAD_RANGES;
};

}  // namespace kelvane::hole_census
