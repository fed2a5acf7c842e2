/*
 * Holds the steps shared by the hole builders: querying tools, setting parameters, adding
 * operations and testing whether a tool is long enough. For the length test, faces are merged into
 * sites in setup coordinates, each site becomes a cut demand, and a tool passes when it meets the
 * demand of every site. Null host objects mostly end in an exception, which the builders catch.
 */
#include "core/holes/hole_ops.h"

#include <algorithm>
#include <cmath>

#include "core/shared/feeds_speeds.h"
#include "core/shared/op_build.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_fit.h"
#include "core/shared/tool_library.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"

namespace kelvane::core::holes::detail {

Ptr<host::ToolLibrary> open_run_library(MachiningCore& core) { return open_tool_library(core._get_tool_library_url()); }

std::vector<Ptr<host::Tool>> query_tools(const Ptr<host::ToolLibrary>& lib, const std::vector<Criterion>& criteria) {
  if (!lib) throw host::HostError("tool library is not open");
  const auto query = require(lib->createQuery(), "tool query");
  const auto crit = require(query->criteria(), "query criteria");
  for (const auto& c : criteria) crit->add(c.name, c.value);
  std::vector<Ptr<host::Tool>> tools;
  for (const auto& result : query->execute()) {
    // Results that are null or carry no tool are skipped, so callers may use the returned tools
    // without a null check.
    if (!result) continue;
    if (auto tool = result->tool()) tools.push_back(tool);
  }
  return tools;
}

std::optional<double> tool_real(const Ptr<host::Tool>& tool, const std::string& name) {
  return tool_parameter_number(require(tool, "tool"), name);
}

namespace {

// Null parameters throw, while a name the strategy lacks comes back as null, so each caller
// decides whether that is a failure.
Ptr<host::CAMParameter> offered(const Ptr<host::CAMParameters>& params, const std::string& name) {
  if (!params) throw host::HostError("no parameters");
  return params->itemByName(name);
}

}  // namespace

bool set_expr_if_offered(const Ptr<host::CAMParameters>& params, const std::string& name,
                         const std::string& expression) {
  auto p = offered(params, name);
  if (!p) return false;
  p->setExpression(expression);
  return true;
}

void set_faces(const Ptr<host::CAMParameters>& params, const std::string& name,
               const std::vector<Ptr<host::BRepFace>>& faces) {
  auto p = offered(params, name);
  if (!p) throw host::HostError("the strategy has no parameter '" + name + "'");
  auto value = host::cast<host::CadObjectParameterValue>(p->value());
  if (!value) throw host::HostError("parameter '" + name + "' takes no geometry");
  value->setValue(host::Entities(faces.begin(), faces.end()));
}

void apply_feeds(MachiningCore& core, const Ptr<host::OperationInput>& input, const Ptr<host::Tool>& tool,
                 const std::string& operation_type) {
  _apply_feeds_and_speeds(core, input, tool, operation_type);
}

bool add_to_folder(MachiningCore& core, const Ptr<host::Operations>& folder_ops, const Ptr<host::OperationInput>& input,
                   const Ptr<host::ObjectCollection>& created_ops, bool with_heights, Ptr<host::OperationBase>* added) {
  auto op = require(folder_ops, "folder operations")->add(input);
  // Written before the null check, so the caller's pointer also shows a refused add.
  if (added) *added = op;
  if (!op) return false;
  // Heights go on the operation the host returned, not on the input. If setting them throws, the
  // operation is already in the folder but does not join created_ops.
  if (with_heights) _apply_heights(core, op->parameters());
  if (created_ops) created_ops->add(op);
  return true;
}

bool create_drill_op(MachiningCore& core, const Ptr<host::Setup>& setup, const Ptr<host::Operations>& folder_ops,
                     const Ptr<host::Tool>& tool, const std::string& name, const DrillRecipe& recipe,
                     const std::vector<Ptr<host::BRepFace>>& faces, const Ptr<host::ObjectCollection>& created_ops) {
  auto input = new_input(setup, "drill", tool, name);
  const auto params = input->parameters();
  set_expression(params, "cycleType", recipe.cycle_type);
  set_expression(params, "holeMode", "'selection-faces'");
  set_expression(params, "autoMergeHoleSegments", "true");
  set_expression(params, "bottomHeight_mode", recipe.bottom_mode);
  if (recipe.bottom_offset) set_expression(params, "bottomHeight_offset", *recipe.bottom_offset);
  // Three cases: true and false are both written out, while an empty value leaves the host's own
  // setting alone, as center drilling does.
  if (recipe.drill_tip_through_bottom)
    set_expression(params, "drillTipThroughBottom", *recipe.drill_tip_through_bottom ? "true" : "false");
  set_faces(params, "holeFaces", faces);
  apply_feeds(core, input, tool, "Drilling");
  return add_to_folder(core, folder_ops, input, created_ops);
}

namespace {

// One hole as the host sees the faces of an operation: coaxial faces together.
struct Site {
  double x = 0, y = 0;  // setup, cm
  // Starting values beyond any real height, so the first face merged in replaces both.
  double top = -1e9, bottom = 1e9;
  double diameter = 0;  // the widest cylinder
};

// Merges faces by the x and y of their axis origin in setup coordinates; z is ignored because
// origins may sit anywhere along one axis. Null faces and faces that are neither cylinder nor cone
// are skipped.
std::vector<Site> sites_of(const std::vector<Ptr<host::BRepFace>>& faces, const host::Matrix3D& to_wcs) {
  // The host's own measure: axes closer than twice its chord tolerance are one hole.
  constexpr double kSameAxis = 0.002;
  std::vector<Site> sites;
  for (const auto& face : faces) {
    if (!face) continue;
    auto geometry = face->geometry();
    host::Point3D origin;
    double diameter = 0;
    if (auto cyl = host::cast<host::Cylinder>(geometry)) {
      origin = cyl->origin();
      diameter = 2 * cyl->radius();
    } else if (auto cone = host::cast<host::Cone>(geometry)) {
      // A cone keeps diameter 0: it can deepen its site but never widen it.
      origin = cone->origin();
    } else {
      continue;
    }
    origin.transformBy(to_wcs);
    auto box = require(face->boundingBox(), "bounding box");
    const double top = box_max_z(box, to_wcs);
    double bottom = 1e9;
    const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
    // The bits of i pick each corner of the box; i = 5 gives high x, low y, high z. All eight are
    // transformed because a turned model can have any of them lowest.
    for (int i = 0; i < 8; ++i) {
      host::Point3D p{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
      p.transformBy(to_wcs);
      bottom = std::min(bottom, p.z);
    }
    auto same = std::find_if(sites.begin(), sites.end(),
                             [&](const Site& s) { return std::hypot(s.x - origin.x, s.y - origin.y) <= kSameAxis; });
    // A new site takes its axis from its first face, and later faces are compared with that axis.
    if (same == sites.end()) same = sites.insert(sites.end(), Site{origin.x, origin.y});
    same->top = std::max(same->top, top);
    same->bottom = std::min(same->bottom, bottom);
    same->diameter = std::max(same->diameter, diameter);
  }
  return sites;
}

// Translates one site into the demand a tool must meet. With the top at 0, the bottom at -2 cm and
// the tip running through, a 0.8 cm drill must get to -2 - 0.24 = -2.24. With below_top = 0.1 and
// no tip run-through, the lowest point is -0.1, however deep the hole is.
CutDemand site_cut(const Site& site, double stock_top, const HoleReach& how, double diameter_cm) {
  CutDemand cut{stock_top, site.top,     how.below_top ? site.top - *how.below_top : site.bottom,
                0.0,       std::nullopt, std::nullopt};
  if (how.tip_through) cut.lowest -= 0.3 * diameter_cm;
  // Milling passes on the stock it leaves and drilling passes on the hole's width; just one of the
  // two is set.
  if (how.radial_stock)
    cut.radial_stock = *how.radial_stock;
  else
    cut.hole = site.diameter;
  return cut;
}

}  // namespace

// The transform, stock top and sites are worked out once, and the returned test owns its copies,
// so it can be run on many tools and outlive the arguments. If the faces give no site, every tool
// passes.
std::function<bool(const Ptr<host::Tool>&)> reaches_holes(const Ptr<host::Setup>& setup,
                                                          const std::vector<Ptr<host::BRepFace>>& faces,
                                                          const HoleReach& how) {
  const host::Matrix3D to_wcs = model_to_setup_transform(setup);
  const double stock_top = stock_top_of(setup, to_wcs);
  auto sites = sites_of(faces, to_wcs);
  return [sites = std::move(sites), stock_top, how](const Ptr<host::Tool>& tool) {
    const ToolLengths lengths = tool_lengths(tool);
    return std::all_of(sites.begin(), sites.end(), [&](const Site& site) {
      // The tool's own diameter goes in because the depth of a run-through tip depends on it.
      return tool_reaches(lengths, site_cut(site, stock_top, how, lengths.diameter));
    });
  };
}

double deepest_below_stock_top(const Ptr<host::Setup>& setup, const std::vector<Ptr<host::BRepFace>>& faces,
                               const HoleReach& how, double diameter_cm) {
  const host::Matrix3D to_wcs = model_to_setup_transform(setup);
  const double stock_top = stock_top_of(setup, to_wcs);
  // Starting at 0 keeps the result from going negative when no site lies below the stock top.
  double deepest = 0;
  for (const auto& site : sites_of(faces, to_wcs))
    deepest = std::max(deepest, stock_top - site_cut(site, stock_top, how, diameter_cm).lowest);
  return deepest;
}

// Names at most four faces and counts the rest, so five give "holes a, b, c, d and 1 more". It
// counts faces, not merged sites, and the named ones must not be null.
std::string holes_text(const std::vector<Ptr<host::BRepFace>>& faces) {
  std::string text = faces.size() == 1 ? "hole " : "holes ";
  constexpr size_t kNamed = 4;
  for (size_t i = 0; i < faces.size() && i < kNamed; ++i) text += (i ? ", " : "") + faces[i]->entityToken();
  if (faces.size() > kNamed) text += " and " + std::to_string(faces.size() - kNamed) + " more";
  return text;
}

ToolChoice choose_reaching(MachiningCore& core, const Ptr<host::Setup>& setup,
                           const std::vector<Ptr<host::BRepFace>>& faces, const HoleReach& how,
                           const std::string& operation, const std::string& kind,
                           const std::function<ToolChoice(const ToolTest&)>& find) {
  // The given function runs once with the reach test and, if that finds nothing, again with an
  // empty one. It must accept both and have no side effects that matter when repeated.
  ToolChoice choice = find(reaches_holes(setup, faces, how));
  if (choice.tool) return choice;
  const ToolChoice any = find({});
  if (any.tool) {
    // The depth is computed for the tool that would have been taken, since a run-through tip adds
    // to it by diameter.
    const double depth = deepest_below_stock_top(setup, faces, how, tool_lengths(any.tool).diameter);
    note_unmachined(core, {operation, holes_text(faces), too_short_reason(kind, depth)});
  }
  // The tool found without the reach test serves the note only and is not returned, so callers
  // skip the operation.
  return {};
}

DiameterLimits family_limits(const MachiningCore& core, const std::string& family) {
  // Looked up with find because the core is const here and a missing family must not be an error.
  auto it = core.ACTIVE_DIAMETER_LIMITS.find(family);
  return it == core.ACTIVE_DIAMETER_LIMITS.end() ? DiameterLimits{} : it->second;
}

}  // namespace kelvane::core::holes::detail
