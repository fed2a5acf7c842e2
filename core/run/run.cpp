// The run: the dialog's choices become the run-wide state, then every chosen agent runs in its fixed order
// behind the progress dialog. Each agent call sits in a guard of its own, so one agent's failure costs only
// its own operations; the agents show their own messages.
#include "core/run/run.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/preset_values.h"
#include "core/core_module.h"
#include "core/finish/finish.h"
#include "core/holes/holes.h"
#include "core/pockets/pockets.h"
#include "core/rough/rough.h"
#include "core/run/progress_helper.h"
#include "core/shared/setup_context.h"
#include "core/shared/unmachined.h"
#include "surface3d/freeform_mill.h"
#include "surface3d/surface_survey.h"

namespace kelvane::core {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* COMPLETION_MESSAGE =
    "\u2705 Kelvane Completed!\n\n\u26a0\ufe0f Please review your Toolpaths before use.";

using Family = OperationFamily;

std::vector<ApocketToolChoice> apocket_overrides(const std::optional<ToolOverrides>& overrides) {
  return overrides ? overrides->apocket : std::vector<ApocketToolChoice>{};
}

// Whether a family is chosen: every family in automatic mode, in custom mode those the dialog ticked.
bool chosen(const std::optional<OperationFamilies>& config, Family family) {
  return !config || config->count(family) != 0;
}

template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    // Dropped: the agents tell the user of their own failures, and the next step still runs.
  }
}

// Closes the progress dialog however the run ends, a failure escaping to the caller included.
class DialogCloser {
 public:
  explicit DialogCloser(ProgressHelper& progress) : progress_(progress) {}
  ~DialogCloser() { progress_.finish(); }
  DialogCloser(const DialogCloser&) = delete;
  DialogCloser& operator=(const DialogCloser&) = delete;

 private:
  ProgressHelper& progress_;
};

void store_request(MachiningCore& core, const RunRequest& request) {
  core.ACTIVE_MATERIAL_DATA = request.material_data;
  core.ACTIVE_MATERIAL_NAME = request.material_name;
  core.CUTTING_SECTIONS_READ.clear();
  core.ACTIVE_TOOL_LIB_PATH = request.tool_library_path;
  core.ACTIVE_DIAMETER_LIMITS = request.diameter_limits;
  core.ACTIVE_TOOL_OVERRIDES = request.preview_tool_overrides;
  const bool known_mode = request.cutting_mode && MachiningCore::CUTTING_MODE_PRESETS.count(*request.cutting_mode) != 0;
  core.ACTIVE_CUTTING_MODE = known_mode ? *request.cutting_mode : "hem";
}

class Run {
 public:
  Run(MachiningCore& core, const RunRequest& request)
      : core_(core), request_(request), config_(request.operations_config) {}

  void operator()() {
    store_request(core_, request_);
    try {
      core_.ACTIVE_SETTINGS = core_.load_machine_profile()->get_current_settings();
    } catch (const std::exception&) {
      core_.ACTIVE_SETTINGS.reset();  // the helpers then write no heights and apply no caps
    }
    core_.island_claims().clear_global_registry();
    core_.APOCKET_ALREADY_RAN = false;
    core_.APOCKET_BUILT_THIS_RUN = false;
    core_.UNMACHINED.clear();
    survey_3d();

    try {
      app_ = host::Application::get();
      if (!app_) return;
      ui_ = app_->userInterface();
    } catch (const std::exception&) {
      return;
    }
    if (!has_active_setup()) {
      show("Please activate a CAM Setup.", "KELVANE");
      return;
    }

    ProgressHelper progress(ui_, "Kelvane", 100);
    progress_ = &progress;
    const DialogCloser closer(progress);
    progress.start("Initializing computational engine...");
    steps();
  }

 private:
  // Moves the bar; true when the user cancelled (the run then ends at once).
  bool cancelled_at(double value, const char* text) {
    progress_->update(value, text);
    return progress_->is_cancelled();
  }
  void show(const std::string& text, const std::string& title) {
    if (ui_) ui_->messageBox(text, title);
  }
  rough::SpecialPocketHook hook() {
    return [this](const host::Ptr<host::Setup>& setup, const host::Ptr<host::CAM>& cam, const host::Matrix3D& vec,
                  const host::Matrix3D& pt, bool force, const std::vector<ApocketToolChoice>& overrides) {
      return _run_apocket_agent(core_, setup, cam, vec, pt, force, overrides);
    };
  }
  std::optional<FinishToolOverrides> finish_overrides() const {
    if (!core_.ACTIVE_TOOL_OVERRIDES) return std::nullopt;
    return core_.ACTIVE_TOOL_OVERRIDES->finish;
  }
  ToolOverrides3d section_3d() const {
    if (!core_.ACTIVE_TOOL_OVERRIDES || !core_.ACTIVE_TOOL_OVERRIDES->surface_3d) return {};
    return *core_.ACTIVE_TOOL_OVERRIDES->surface_3d;
  }
  host::Ptr<FreeformMill> freeform_mill() const {
    return std::dynamic_pointer_cast<FreeformMill>(core_.freeform_mill_module);
  }

  void survey_3d() {
    const auto survey = std::dynamic_pointer_cast<SurfaceSurvey>(core_.surface_survey);
    if (!core_.AVAILABLE_3D || !survey) return;
    try {
      const auto ctx = rough::_rough_get_cam_context(host::Application::get());
      if (!ctx) return;
      needs_3d_ = survey->survey(ctx->setup, ctx->vectorTransform, ctx->modelToWcsTransform);
      // The custom 3D runs filter with it too, whatever the survey concluded: it is this setup's.
      survey_blacklist_ = survey->get_survey_blacklist();
    } catch (const std::exception&) {
      needs_3d_ = false;
    }
  }

  bool has_active_setup() {
    try {
      const auto ctx = rough::_rough_get_cam_context(app_);
      return ctx && ctx->setup;
    } catch (const std::exception&) {
      return false;
    }
  }

  void steps() {
    const bool automatic = !config_;
    const auto& context = request_.context;

    if (chosen(config_, Family::Roughing)) {
      if (cancelled_at(10, "Analyzing surface topology...")) return;
      // A part with neither open pockets nor island floors gets no profile roughing in custom mode either:
      // ticking the families the scan offers and changing nothing must give the automatic program.
      guarded([&] { rough::_run_rough_agent_logic(core_, context, ui_, true, config_, false, hook()); });
    }
    if (chosen(config_, Family::Apocket)) {
      if (cancelled_at(18, "Scanning special pocket geometries...")) return;
      guarded([&] { special_pockets(); });
    }
    if (chosen(config_, Family::Pocket)) {
      if (cancelled_at(20, "Evaluating cavity geometries...")) return;
      if (!chosen(config_, Family::Roughing)) {
        const OperationFamilies open_pockets_only{Family::Pocket};
        guarded([&] { rough::_run_rough_agent_logic(core_, context, ui_, false, open_pockets_only, true, hook()); });
      }
      guarded([&] { pockets::run_pocket_agent(core_, "rough"); });
    }
    if (chosen(config_, Family::ThroughPocket)) {
      if (cancelled_at(30, "Processing penetrative features...")) return;
      guarded([&] { pockets::run_through_pocket_agent(core_); });
    }
    if (!holes()) return;

    const auto mill = freeform_mill();
    if (needs_3d_ && core_.AVAILABLE_3D && mill && automatic) {
      if (cancelled_at(68, "Processing 3D milling surfaces...")) return;
      milled_3d_ = true;
      guarded([&] {
        mill->run(context,
                  {core_.ACTIVE_TOOL_LIB_PATH, survey_blacklist_, core_.ACTIVE_MATERIAL_DATA, core_.ACTIVE_SETTINGS});
        for (const auto& left : mill->left_unmachined())
          note_unmachined(core_, {left.operation, left.feature, left.reason});
      });
    }
    if (chosen(config_, Family::Pocket)) {
      if (cancelled_at(65, "Refining enclosed surface boundaries...")) return;
      guarded([&] { pockets::run_pocket_agent(core_, "finish"); });
    }
    if (chosen(config_, Family::Finishing)) {
      if (cancelled_at(75, "Computing elevated feature contours...")) return;
      guarded([&] { finish::run_island_agent(core_, context, finish_overrides()); });
    }
    if (chosen(config_, Family::Finishing)) {
      progress_->update(78, "Clearing overhead material on islands...");
      guarded([&] { over_island_finish(); });
    }
    if (chosen(config_, Family::Finishing)) {
      if (cancelled_at(85, "Executing planar and peripheral refinement...")) return;
      guarded([&] { finish::run_finish_agent(core_, context, automatic, std::nullopt, finish_overrides()); });
    }
    if (!automatic && chosen(config_, Family::Rough3d)) {
      if (cancelled_at(87, "Executing 3D Adaptive Clearing...")) return;
      milled_3d_ = milled_3d_ || mill != nullptr;
      guarded([&] {
        if (mill)
          mill->run_rough_only(section_3d().rough_tool, core_.ACTIVE_MATERIAL_DATA, core_.ACTIVE_TOOL_LIB_PATH,
                               survey_blacklist_);
      });
    }
    if (!automatic && chosen(config_, Family::Finish3d)) {
      if (cancelled_at(90, "Executing 3D Finish operations...")) return;
      milled_3d_ = milled_3d_ || mill != nullptr;
      guarded([&] {
        if (!mill) return;
        const ToolOverrides3d sec = section_3d();
        mill->run_finish_only(sec.blend_tools, sec.scallop_tools, sec.contour_tools, sec.parallel_tools,
                              core_.ACTIVE_MATERIAL_DATA, core_.ACTIVE_TOOL_LIB_PATH, survey_blacklist_);
        for (const auto& left : mill->left_unmachined())
          note_unmachined(core_, {left.operation, left.feature, left.reason});
      });
    }
    if (cancelled_at(95, "Compiling kinematic trajectories...")) return;
    guarded([&] { generate_all(); });

    progress_->update(100, "Process execution finalized.");
    progress_->finish();
    show(COMPLETION_MESSAGE, "Done");
    // The speeds the preset could not give: the operations are made, but the user must set them.
    if (const std::string unusable = unusable_preset_message(); !unusable.empty()) show(unusable, "KELVANE");
    // After the completion, so that a user reads what is missing last; a failure for the driver's count.
    if (const std::string left = unmachined_message(core_.UNMACHINED); !left.empty()) show(left, "KELVANE");
  }

  // The values of the sections this run's operations read that cannot be used, in one message; empty when
  // there are none.
  std::string unusable_preset_message() const {
    const auto& preset = core_.ACTIVE_MATERIAL_DATA;
    if (!preset) return "";
    std::set<std::string> read = core_.CUTTING_SECTIONS_READ;
    // The special-pocket builder and the 3D strategies take their own milling speeds from the preset.
    if (milled_3d_ || core_.APOCKET_BUILT_THIS_RUN) read.insert("Milling");
    std::vector<std::string> sections;
    for (const char* section : {"Milling", "Drilling", "Tapping"})
      if (read.count(section)) sections.push_back(section);
    const auto values = kelvane::unusable_cutting_values(*preset, sections);
    if (values.empty()) return "";
    return kelvane::unusable_cutting_values_message(core_.ACTIVE_MATERIAL_NAME.value_or(""), values);
  }

  void special_pockets() {
    const auto ctx = rough::_rough_get_cam_context(app_);
    if (!ctx) return;
    _run_apocket_agent(core_, ctx->setup, ctx->cam_product, ctx->vectorTransform, ctx->modelToWcsTransform, true,
                       apocket_overrides(request_.preview_tool_overrides));
  }

  // The hole step; false when the user cancelled.
  bool holes() {
    const auto all_hole_ops = host::ObjectCollection::create();
    const auto ctx = _get_cam_context();
    if (!ctx) return true;
    const auto models = ctx->setup->models();
    // Bore milling and the hole families read the same walls: the models' faces are walked once for both.
    std::optional<std::shared_ptr<const holes::HoleWalls>> walls;
    const auto hole_walls = [&]() -> const holes::HoleWalls* {
      if (!walls) walls = holes::_hole_find_walls(models, ctx->setup_z_axis, ctx->modelToWcsTransform);
      return walls->get();
    };

    if (chosen(config_, Family::Bore)) {
      if (cancelled_at(40, "Calibrating cylindrical interpolation module...")) return false;
      guarded([&] {
        progress_->update(42, "Identifying large-diameter cavities...");
        const auto* found = hole_walls();
        const auto bore_holes = found ? holes::_bore_analyze_all_holes(*found) : std::nullopt;
        if (!bore_holes || bore_holes->empty()) return;
        progress_->update(45, "Configuring helical interpolation cycles...");
        const auto bore_folder = holes::_hole_get_folder(ctx->setup, "Bore Milling");
        progress_->update(48, "Computing stepover trajectories...");
        holes::_bore_create_milling_ops(core_, *bore_holes, ctx->setup, bore_folder, all_hole_ops);
      });
    }
    if (cancelled_at(50, "Initiating axial machining subsystem...")) return false;
    // One guard for every family: a failure in one skips those after it.
    guarded([&] { hole_families(*ctx, hole_walls, all_hole_ops); });

    if (all_hole_ops->count() > 0) {
      progress_->update(66, "Compiling toolpath trajectories...");
      guarded([&] {
        const auto future = ctx->cam_product->generateToolpath(all_hole_ops);
        if (!future) return;
        while (!future->isGenerationCompleted()) host::doEvents();
      });
    }
    return true;
  }

  void hole_families(const HoleCamContext& ctx, const std::function<const holes::HoleWalls*()>& hole_walls,
                     const host::Ptr<host::ObjectCollection>& all_hole_ops) {
    using namespace holes;
    const auto& setup = ctx.setup;
    const auto& cam = ctx.cam_product;
    progress_->update(51, "Scanning cylindrical feature database...");
    const auto* walls = hole_walls();
    const auto found =
        walls ? _drill_analyze_all_holes(*walls, ctx.setup_z_axis, ctx.modelToWcsTransform) : std::nullopt;
    if (!found || found->empty()) return;
    const auto& all_holes = *found;
    progress_->update(52, "Classifying geometric primitives...");
    std::vector<HoleRecord> normal_holes, tapped_holes;
    for (const auto& hole : all_holes) (hole.is_tapped ? tapped_holes : normal_holes).push_back(hole);

    if (chosen(config_, Family::Predrill)) {
      progress_->update(53, "Calculating pilot bore parameters...");
      _drill_create_pre_drill_ops(core_, all_holes, setup, cam, all_hole_ops);
    }
    if (!normal_holes.empty() && chosen(config_, Family::Drilling)) {
      progress_->update(55, "Configuring center reference operations...");
      const auto drill_folder = _hole_get_folder(setup, "Drilling - Normal Holes");
      _drill_create_center_drill_ops(core_, normal_holes, drill_folder, "Normal Holes", all_hole_ops);
      progress_->update(56, "Optimizing axial penetration cycles...");
      _drill_create_drilling_ops(core_, normal_holes, setup, cam, drill_folder, all_hole_ops);
    }
    // A thread is milled into a tap-drilled hole as much as it is tapped into one.
    if (!tapped_holes.empty() && (chosen(config_, Family::Tapping) || chosen(config_, Family::ThreadMill))) {
      progress_->update(58, "Processing threaded cavity preparation...");
      const auto tap_drill_folder = _hole_get_folder(setup, "Drilling - For Tapping");
      _drill_create_center_drill_ops(core_, tapped_holes, tap_drill_folder, "Tapped Holes", all_hole_ops);
      _drill_create_tap_drills(core_, tapped_holes, setup, cam, tap_drill_folder, all_hole_ops);
    }
    if (!tapped_holes.empty() && chosen(config_, Family::Tapping)) {
      progress_->update(60, "Generating helical thread engagement...");
      _drill_create_tapping_ops(core_, tapped_holes, setup, cam, _hole_get_folder(setup, "Tapping"), all_hole_ops);
    }
    if (!tapped_holes.empty() && chosen(config_, Family::ThreadMill)) {
      progress_->update(62, "Calculating interpolated thread paths...");
      _drill_create_thread_milling_ops(core_, tapped_holes, setup, cam, _hole_get_folder(setup, "Thread Milling"),
                                       all_hole_ops);
    }
    if (chosen(config_, Family::ChamferHole)) {
      progress_->update(64, "Defining edge break specifications...");
      _drill_create_chamfer_ops(core_, all_holes, setup, _hole_get_folder(setup, "Chamfer"), all_hole_ops);
    }
  }

  void over_island_finish() {
    const auto ctx = rough::_rough_get_cam_context(host::Application::get());
    if (!ctx) return;
    const auto over_islands = rough::_over_island_scan(ctx->setup->models(), ctx->setup_z_axis,
                                                       ctx->modelToWcsTransform, ctx->vectorTransform);
    if (over_islands.empty()) return;
    const auto finish = finish_overrides();
    const std::vector<ZToolChoice> tools = finish ? finish->over_island_tools : std::vector<ZToolChoice>{};
    // The fallback would be the rough section's single `island_tool`, which the dialog never writes (it sends
    // only the list `island_tools`): the fallback is always absent.
    rough::_over_island_build_finish(core_, ctx->setup, over_islands, ctx->cam_product, ui_, tools, std::nullopt);
  }

  void generate_all() {
    const auto doc = app_->activeDocument();
    if (!doc) return;
    const auto cam = host::cast<host::CAM>(doc->products()->itemByProductType("CAMProductType"));
    if (!cam) return;
    const auto setups = cam->setups();
    for (size_t i = 0; i < setups->count(); ++i) {
      const auto setup = setups->item(i);
      if (setup && setup->isActive() && setup->operations()->count() > 0) cam->generateToolpath(setup->operations());
    }
  }

  MachiningCore& core_;
  const RunRequest& request_;
  const std::optional<OperationFamilies>& config_;
  bool needs_3d_ = false;
  bool milled_3d_ = false;  // the 3D strategies ran: they mill with the preset's milling values
  std::optional<std::set<std::string>> survey_blacklist_;
  host::Ptr<host::Application> app_;
  host::Ptr<host::UserInterface> ui_;
  ProgressHelper* progress_ = nullptr;
};

}  // namespace

void run(MachiningCore& core, const RunRequest& request) { Run(core, request)(); }

void MachiningCore::run(const RunRequest& request) { core::run(*this, request); }

}  // namespace kelvane::core
