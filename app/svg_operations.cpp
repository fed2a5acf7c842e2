// Which faces a run's operations machine, by operation family, for the run's picture.
#include <algorithm>
#include <array>

#include "app/svg_picture.h"
#include "host/api/brep.h"
#include "host/sim/cam_product.h"

namespace driver {

namespace {

// Operation name prefixes and their families, the longer prefix first where two share a start.
constexpr std::array<std::pair<const char*, const char*>, 21> FAMILY_OF_NAME{{
    {"Closed Pocket", "Pocket"},       {"Open Pocket Rough", "Roughing"}, {"Profile Rough", "Roughing"},
    {"Island Rough", "Roughing"},      {"Over Island Rough", "Roughing"}, {"Over Island Floor", "Finishing"},
    {"Island Finish", "Finishing"},    {"Floor Finish", "Finishing"},     {"Profile Finish", "Finishing"},
    {"Through Pocket", "Through Pocket"}, {"A.Pocket", "A.Pocket"},       {"Bore", "Bore Milling"},
    {"Center Drill", "Drilling"},      {"Drill", "Drilling"},             {"Pre-Drill", "Pre-Drill"},
    {"PreDrill", "Pre-Drill"},         {"Tap", "Tapping"},                {"Thread Mill", "Thread Milling"},
    {"Chamfer", "Chamfer Hole"},       {"Rough 3D", "3D Rough"},          {"3D", "3D Finish"},
}};

std::string family_of(const std::string& name) {
  for (const auto& [prefix, family] : FAMILY_OF_NAME)
    if (name.rfind(prefix, 0) == 0) return family;
  return "3D Finish";  // blend, scallop, contour and parallel finishing
}

void add_faces(const host::Entities& entities, std::vector<std::string>& tokens) {
  for (const auto& e : entities)
    if (auto face = host::cast<host::BRepFace>(e)) tokens.push_back(face->entityToken());
}

std::vector<std::string> machined_faces(const host::Ptr<host::Operation>& op) {
  std::vector<std::string> tokens;
  auto params = op->parameters();
  for (size_t i = 0; params && i < params->count(); ++i) {
    auto value = params->item(i)->value();
    if (auto list = host::cast<host::CadObjectParameterValue>(value)) {
      add_faces(list->value(), tokens);
    } else if (auto curves = host::cast<host::CadContours2dParameterValue>(value)) {
      auto selections = curves->getCurveSelections();
      for (size_t k = 0; selections && k < selections->count(); ++k) add_faces(selections->item(k)->inputGeometry(), tokens);
    } else if (auto groups = host::cast<host::CadMachineAvoidGroupsParameterValue>(value)) {
      auto all = groups->getMachineAvoidGroups();
      for (size_t k = 0; all && k < all->count(); ++k)
        if (all->item(k)->machineMode() == host::MachiningMode::Machine_MachiningMode)
          add_faces(all->item(k)->inputGeometry(), tokens);
    }
  }
  return tokens;
}

}  // namespace

FaceFamilies operation_families(const host::Ptr<host::Setup>& setup) {
  FaceFamilies families;
  auto all = setup->allOperations();
  for (size_t i = 0; all && i < all->count(); ++i) {
    auto op = host::cast<host::Operation>(all->item(i));
    if (!op) continue;
    const auto tokens = machined_faces(op);
    if (tokens.empty()) continue;
    const std::string family = family_of(op->name());
    auto it = std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.first == family; });
    if (it == families.end()) it = families.insert(families.end(), {family, {}});
    it->second.insert(it->second.end(), tokens.begin(), tokens.end());
  }
  return families;
}

std::vector<ToolpathDrawing> operation_toolpaths(const host::Ptr<host::Setup>& setup) {
  std::vector<ToolpathDrawing> drawings;
  auto all = setup->allOperations();
  for (size_t i = 0; all && i < all->count(); ++i) {
    auto op = host::cast<sim::SimOperation>(all->item(i));
    if (!op || !op->toolpathResult()) continue;
    ToolpathDrawing drawing{op->name(), {}};
    for (const auto& cut : op->toolpathResult()->cuts) {
      std::vector<std::pair<double, double>> line;
      for (const auto& p : cut) line.emplace_back(p.x, p.y);
      if (line.size() > 1) drawing.cuts.push_back(std::move(line));
    }
    // A hole cycle is drawn as a cross at the hole's centre.
    for (const auto& h : op->toolpathResult()->holes) {
      drawing.cuts.push_back({{h.x - 1, h.y}, {h.x + 1, h.y}});
      drawing.cuts.push_back({{h.x, h.y - 1}, {h.x, h.y + 1}});
    }
    if (!drawing.cuts.empty()) drawings.push_back(std::move(drawing));
  }
  return drawings;
}

}  // namespace driver
