#include <algorithm>
#include <cmath>

#include "special_pockets/apocket_builder/builder_module.h"

namespace kelvane::apocket {

std::vector<ToolPtr> ApocketBuilderModule::_get_all_flat_endmills() const {
  std::vector<ToolPtr> tools;
  try {
    const std::string lib_path = ACTIVE_LIB_PATH && !ACTIVE_LIB_PATH->empty() ? *ACTIVE_LIB_PATH : DEFAULT_LIB_PATH;
    auto lib_url = host::URL::create(lib_path);
    auto manager = host::CAMManager::get();
    if (!manager) return tools;
    auto library_manager = manager->libraryManager();
    if (!library_manager) return tools;
    auto libraries = library_manager->toolLibraries();
    if (!libraries) return tools;
    auto library = libraries->toolLibraryAtURL(lib_url);
    if (!library) return tools;
    auto query = library->createQuery();
    query->criteria()->add("tool_type", host::ValueInput::createByString("flat end mill"));
    for (const auto& result : query->execute())
      if (auto tool = result ? result->tool() : nullptr) tools.push_back(tool);
  } catch (...) {
    // A library that cannot be opened or queried offers the mills listed so far: with none, no A.Pocket operation.
  }
  return tools;
}

double ApocketBuilderModule::_get_tool_diameter(const ToolPtr& tool) {
  try {
    if (!tool) return 0.0;
    auto params = tool->parameters();
    if (!params) return 0.0;
    auto param = params->itemByName("tool_diameter");
    if (!param) return 0.0;
    auto value = param->value();
    double diameter = 0.0;
    if (auto real = host::cast<host::FloatParameterValue>(value))
      diameter = real->value();
    else if (auto integer = host::cast<host::IntegerParameterValue>(value))
      diameter = static_cast<double>(integer->value());
    return std::isfinite(diameter) ? diameter : 0.0;
  } catch (...) {
    // A tool whose parameter the host cannot read (a HostError, a gone tool) reads as 0, as a tool without a
    // diameter.
    return 0.0;
  }
}

double ApocketBuilderModule::_analyze_face_min_r(const FacePtr& face) {
  double min_r = 99999.0;
  bool has_arc = false;
  try {
    if (!face) return 0.0;
    for (const auto& loop : face->loops()) {
      if (!loop || !loop->isOuter()) continue;
      for (const auto& co_edge : loop->coEdges()) {
        auto edge = co_edge ? co_edge->edge() : nullptr;
        if (!edge) throw host::HostError("co-edge without edge");
        auto geometry = edge->geometry();
        double r = 0;
        if (auto arc = host::cast<host::Arc3D>(geometry))
          r = arc->radius();
        else if (auto circle = host::cast<host::Circle3D>(geometry))
          r = circle->radius();
        else
          continue;
        if (r < min_r) min_r = r;
        has_arc = true;
      }
    }
  } catch (...) {
    // An edge that cannot be read ends the scan: the smallest radius found so far stands, 0.0 (sharp) when none was.
  }
  return has_arc ? min_r : 0.0;
}

double ApocketBuilderModule::_analyze_face_min_width(const FacePtr& face) {
  try {
    if (!face) return 10.0;
    double outer_area = 0.0, perimeter = 0.0;
    for (const auto& loop : face->loops()) {
      if (!loop || !loop->isOuter()) continue;
      outer_area = face->area();
      for (const auto& co_edge : loop->coEdges()) {
        auto edge = co_edge ? co_edge->edge() : nullptr;
        if (!edge) throw host::HostError("co-edge without edge");
        perimeter += edge->length();
      }
    }
    if (perimeter > 0.001) return 2.0 * outer_area / perimeter;
    // Widths are taken in the model's X and Y.
    auto box = face->boundingBox();
    if (!box) return 10.0;
    const double width_x = std::abs(box->maxPoint().x - box->minPoint().x);
    const double width_y = std::abs(box->maxPoint().y - box->minPoint().y);
    return std::min(width_x, width_y);
  } catch (...) {
    // A face whose loops or box the host cannot read (a HostError) is taken 10 wide, as a face without a box.
    return 10.0;
  }
}

namespace {

bool valid_for(const std::string& op_type, double t_dia, double min_r, double min_width) {
  const double t_r = t_dia / 2.0;
  if (op_type == "roughing") return t_dia < 0.5 * min_width;
  if (op_type == "finish_floor") {
    if (min_r < 0.001) return t_dia < min_width;
    return t_r >= min_r * 0.99 && t_r <= min_r * 1.2;
  }
  if (op_type == "finish_wall") return min_r < 0.001 || t_r <= min_r * 1.01;
  return false;
}

}  // namespace

ToolPtr ApocketBuilderModule::_select_best_tool(const std::vector<ToolPtr>& available_tools, double min_r,
                                                double min_width, const std::string& op_type) {
  std::vector<ToolPtr> candidates;
  for (const auto& tool : available_tools) {
    const double t_dia = _get_tool_diameter(tool);
    if (t_dia <= 0) continue;
    if (valid_for(op_type, t_dia, min_r, min_width)) candidates.push_back(tool);
  }
  // The first of equal diameters wins: only a strictly better diameter replaces the pick.
  auto pick = [](const std::vector<ToolPtr>& tools, bool largest) -> ToolPtr {
    ToolPtr best;
    double best_dia = 0;
    for (const auto& tool : tools) {
      const double d = _get_tool_diameter(tool);
      if (!best || (largest ? d > best_dia : d < best_dia)) {
        best = tool;
        best_dia = d;
      }
    }
    return best;
  };
  if (!candidates.empty()) return pick(candidates, !(op_type == "finish_wall" && min_r < 0.001));
  if (op_type == "finish_floor" && min_r >= 0.001) {
    // Arcs wider than every mill (a round floor, a slot's round end): any mill no wider than the arc still
    // follows it, so the largest of them that passes over the floor wins, not the smallest of the library.
    std::vector<ToolPtr> following;
    for (const auto& tool : available_tools) {
      const double t_dia = _get_tool_diameter(tool);
      if (t_dia > 0 && t_dia / 2.0 <= min_r * 1.2 && t_dia < min_width) following.push_back(tool);
    }
    if (!following.empty()) return pick(following, true);
  }
  return pick(available_tools, false);
}

bool ApocketBuilderModule::_is_vertical_face_wcs(const FacePtr& face) const {
  try {
    if (!face || !face->geometry()) return false;
    auto evaluator = face->evaluator();
    if (!evaluator) return false;
    host::Vector3D normal;
    if (!evaluator->getNormalAtPoint(face->pointOnFace(), normal)) return false;
    if (VEC_TRANSFORM) normal.transformBy(*VEC_TRANSFORM);
    return std::abs(normal.dotProduct(host::Vector3D::create(0, 0, 1))) < 0.1;
  } catch (...) {
    // A face whose surface or normal the host cannot read (a HostError) is not taken for a wall.
    return false;
  }
}

namespace {

// Z range of a box's eight corners in setup coordinates.
std::pair<double, double> z_range_of(const host::BoundingBox3D& box, const std::optional<host::Matrix3D>& pt) {
  const host::Point3D lo = box.minPoint(), hi = box.maxPoint();
  double min_z = 0, max_z = 0;
  for (int i = 0; i < 8; ++i) {
    auto corner = host::Point3D::create(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    if (pt) corner.transformBy(*pt);
    min_z = i == 0 ? corner.z : std::min(min_z, corner.z);
    max_z = i == 0 ? corner.z : std::max(max_z, corner.z);
  }
  return {min_z, max_z};
}

}  // namespace

double ApocketBuilderModule::_get_face_z_wcs(const FacePtr& face, const std::string& mode) const {
  try {
    auto box = face ? face->boundingBox() : nullptr;
    if (!box) return 0;
    const auto [min_z, max_z] = z_range_of(*box, PT_TRANSFORM);
    if (mode == "min") return min_z;
    if (mode == "max") return max_z;
    return (min_z + max_z) / 2;
  } catch (...) {
    // A face whose box the host cannot give (a HostError) stands at Z 0, as a face without a box.
    return 0;
  }
}

std::optional<double> ApocketBuilderModule::model_top_z(const host::Ptr<host::Setup>& setup) const {
  std::vector<host::Ptr<host::BRepBody>> bodies;
  try {
    auto models = setup->models();
    for (size_t i = 0; models && i < models->count(); ++i) {
      auto model = models->item(i);
      if (auto body = host::cast<host::BRepBody>(model)) {
        bodies.push_back(body);
      } else if (auto occurrence = host::cast<host::Occurrence>(model)) {
        for (const auto& b : occurrence->bRepBodies()) bodies.push_back(b);
      } else if (auto component = host::cast<host::Component>(model)) {
        for (const auto& b : component->bRepBodies()) bodies.push_back(b);
      }
    }
  } catch (...) {
    // Models that cannot be listed end the collection: the bodies gathered so far give the top.
  }
  std::optional<double> top;
  for (const auto& body : bodies) {
    try {
      auto box = body ? body->boundingBox() : nullptr;
      if (!box) continue;
      const double z = z_range_of(*box, PT_TRANSFORM).second;
      if (std::isfinite(z) && (!top || z > *top)) top = z;
    } catch (...) {
      // A body whose box cannot be read adds no height: the other bodies still give the top.
    }
  }
  return top;
}

}  // namespace kelvane::apocket
