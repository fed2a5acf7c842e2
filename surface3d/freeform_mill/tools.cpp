#include <algorithm>
#include <cmath>
#include <limits>

#include "common/face_samples.h"
#include "common/number_text.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

// A numeric tool parameter as a double; null when it is missing or not a number.
std::optional<double> number_param(const ToolPtr& tool, const char* name) {
  if (!tool) return std::nullopt;
  auto params = tool->parameters();
  if (!params) return std::nullopt;
  auto param = params->itemByName(name);
  if (!param) return std::nullopt;
  auto value = param->value();
  if (auto real = host::cast<host::FloatParameterValue>(value)) return real->value();
  if (auto integer = host::cast<host::IntegerParameterValue>(value)) return static_cast<double>(integer->value());
  return std::nullopt;
}

}  // namespace

Tools FreeformMillModule::tools_of_type(const std::string& tool_type) const {
  Tools tools;
  try {
    std::string url_text;
    if (CALL_LIB_PATH && !CALL_LIB_PATH->empty())
      url_text = *CALL_LIB_PATH;
    else if (ACTIVE_LIB_PATH && !ACTIVE_LIB_PATH->empty())
      url_text = *ACTIVE_LIB_PATH;
    else
      url_text = MILLING_LIB_PATH_DEFAULT;
    auto url = host::URL::create(url_text);
    auto manager = host::CAMManager::get();
    if (!manager) throw host::HostError("no CAM manager");
    auto libraries = manager->libraryManager()->toolLibraries();
    auto library = libraries->toolLibraryAtURL(url);
    if (library) {
      auto query = library->createQuery();
      query->criteria()->add("tool_type", host::ValueInput::createByString(tool_type));
      for (const auto& result : query->execute())
        if (result && result->tool()) tools.push_back(result->tool());
    }
  } catch (...) {
    // A library that cannot be read offers no tools; the callers report an empty list themselves.
  }
  std::vector<std::pair<double, ToolPtr>> keyed;
  keyed.reserve(tools.size());
  for (const auto& tool : tools) keyed.emplace_back(_get_tool_diameter(tool), tool);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Tools sorted;
  sorted.reserve(keyed.size());
  for (auto& [dia, tool] : keyed) sorted.push_back(std::move(tool));
  return sorted;
}

Tools FreeformMillModule::_get_ball_end_mills(const host::Ptr<host::CAM>& /*cam*/) const {
  return tools_of_type("ball end mill");
}

Tools FreeformMillModule::_get_flat_end_mills(const host::Ptr<host::CAM>& /*cam*/) const {
  return tools_of_type("flat end mill");
}

double FreeformMillModule::_get_tool_diameter(const ToolPtr& tool) {
  try {
    auto cm = number_param(tool, "tool_diameter");
    return cm && std::isfinite(*cm) ? *cm * 10.0 : 0.0;
  } catch (...) {
    // A tool whose parameter the host cannot read (a HostError, a gone tool) reads as 0, as a tool without a
    // diameter.
    return 0.0;
  }
}

std::string FreeformMillModule::tool_display_name(const ToolPtr& tool) {
  return "D" + kelvane::fixed_text(_get_tool_diameter(tool), 1) + "mm";
}

std::optional<double> FreeformMillModule::_find_min_fillet_radius(const Faces& surfaces) {
  constexpr double MIN_FILLET_THRESHOLD = 1.0;
  double min_r = 99999.0;
  for (const auto& face : surfaces) {
    try {
      auto geom = face->geometry();
      if (!geom) continue;
      // A rounded edge along a straight wall is a cylinder: a ball wider than its diameter cannot finish it
      // any more than a corner blend's.
      double r = 0;
      if (auto torus = host::cast<host::Torus>(geom))
        r = torus->minorRadius() * 10.0;
      else if (auto cylinder = host::cast<host::Cylinder>(geom))
        r = cylinder->radius() * 10.0;
      else
        continue;
      if (r >= MIN_FILLET_THRESHOLD - LENGTH_EPS_MM && r < min_r) min_r = r;
    } catch (...) {
      // A face whose surface or radius cannot be read is left out: the other fillets still bound the ball.
    }
  }
  if (min_r < 99999.0) return min_r;
  return std::nullopt;
}

double FreeformMillModule::fit_radius_mm(const Faces& faces) {
  double fit = std::numeric_limits<double>::infinity();
  for (const auto& face : faces)
    if (auto hollow = kelvane::smallest_hollow_radius(kelvane::sample_face(face, FIT_SAMPLES_PER_SIDE)))
      fit = std::min(fit, *hollow * 10.0);
  return fit;
}

bool FreeformMillModule::ball_fits(const ToolPtr& tool, double fit_mm) {
  return _get_tool_diameter(tool) / 2.0 <= fit_mm + SPLINE_RADIUS_TOL_MM;
}

bool FreeformMillModule::tool_reaches(const ToolPtr& tool, double depth_mm) {
  const auto below_holder = number_param(tool, "tool_bodyLength");
  return !below_holder || *below_holder * 10.0 + LENGTH_EPS_MM >= depth_mm;
}

ToolPtr FreeformMillModule::preferred_finish_tool(const Faces& surfaces, const Tools& tools, double multiplier) {
  if (tools.empty()) return nullptr;
  double max_dia = 8.0;
  if (auto min_r = _find_min_fillet_radius(surfaces)) {
    max_dia = std::min(2.0 * *min_r, TOOL_MAX_DIA);
  } else {
    try {
      double total_area = 0;
      for (const auto& face : surfaces) {
        if (!face) throw host::HostError("no face");
        total_area += face->area();
      }
      const double area_dia = std::sqrt(total_area * 100.0) * multiplier;
      if (!std::isfinite(area_dia)) throw host::HostError("area cannot be measured");
      max_dia = std::max(TOOL_MIN_DIA, std::min(area_dia, TOOL_MAX_DIA));
    } catch (...) {
      // Faces whose area cannot be measured (a HostError, a missing face) leave the ball its fallback bound of 8 mm.
      max_dia = 8.0;
    }
  }
  ToolPtr best;
  for (const auto& tool : tools)
    if (_get_tool_diameter(tool) <= max_dia + LENGTH_EPS_MM) best = tool;
  return best ? best : tools.front();
}

ToolPtr FreeformMillModule::_select_finish_tool(const Faces& surfaces, const Tools& tools, double multiplier) {
  // Only a ball that can form every face is a candidate: one wider than the tightest hollow would gouge it.
  const double fit = fit_radius_mm(surfaces);
  Tools fitting;
  for (const auto& tool : tools)
    if (ball_fits(tool, fit)) fitting.push_back(tool);
  return preferred_finish_tool(surfaces, fitting, multiplier);
}

}  // namespace kelvane::freeform
