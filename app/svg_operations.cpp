// Which faces a run's operations machine, by operation family, for the run's picture.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/svg_picture.h"
#include "host/api/brep.h"
#include "host/sim/cam/cam_product.h"

namespace driver {

namespace {

// Operation name prefixes and their families, the longer prefix first where two share a start.
constexpr std::pair<const char*, const char*> FAMILY_OF_NAME[] = {
    {"Closed Pocket", "Pocket"},
    {"Open Pocket Rough", "Roughing"},
    {"Open Pocket", "Pocket"},
    {"Profile Rough", "Roughing"},
    {"Island Rough", "Roughing"},
    {"Over Island Rough", "Roughing"},
    {"Over Island Floor", "Finishing"},
    {"Island Finish", "Finishing"},
    {"Floor Finish", "Finishing"},
    {"Profile Finish", "Finishing"},
    {"Through Pocket", "Through Pocket"},
    {"A.Pocket", "A.Pocket"},
    {"Bore", "Bore Milling"},
    {"Pre-Drill", "Pre-Drill"},
    {"Center Drill", "Drilling"},
    {"Drill", "Drilling"},
    {"Tap", "Tapping"},
    {"Thread Mill", "Thread Milling"},
    {"Chamfer", "Chamfer Hole"},
    {"Rough 3D", "3D Rough"},
};

// The 3D finishing strategies, whatever their operations are named.
constexpr const char* FINISH_3D_STRATEGIES[] = {"blend", "scallop", "contour3d", "parallel"};

// What an operation's selections hold, by entity token.
struct Selected {
  // Tokens in the order met, repeats included; operation_families drops repeated edges, while
  // repeated faces stay.
  std::vector<std::string> faces, edges;
  void add(const host::Entities& entities) {
    for (const auto& e : entities)
      if (auto face = host::cast<host::BRepFace>(e))
        faces.push_back(face->entityToken());
      else if (auto edge = host::cast<host::BRepEdge>(e))
        edges.push_back(edge->entityToken());
  }
};

// Goes through the operation's parameters and lets the type of each value decide how its entities
// are reached: a plain object list, curve selections or machine/avoid groups. Values of other
// types add nothing, and an operation without parameters gives an empty result.
Selected machined(const host::Ptr<host::Operation>& op) {
  Selected tokens;
  auto params = op->parameters();
  for (size_t i = 0; params && i < params->count(); ++i) {
    auto value = params->item(i)->value();
    if (auto list = host::cast<host::CadObjectParameterValue>(value)) {
      tokens.add(list->value());
    } else if (auto curves = host::cast<host::CadContours2dParameterValue>(value)) {
      auto selections = curves->getCurveSelections();
      for (size_t k = 0; selections && k < selections->count(); ++k) tokens.add(selections->item(k)->inputGeometry());
    } else if (auto groups = host::cast<host::CadMachineAvoidGroupsParameterValue>(value)) {
      // A group marked as avoided names faces the tool keeps off, so only groups in machining mode
      // count.
      auto all = groups->getMachineAvoidGroups();
      for (size_t k = 0; all && k < all->count(); ++k)
        if (all->item(k)->machineMode() == host::MachiningMode::Machine_MachiningMode)
          tokens.add(all->item(k)->inputGeometry());
    }
  }
  return tokens;
}

// Gives ten times the stored diameter, rounded to one decimal: 1 becomes "⌀10" and 0.3175 becomes
// 31.75, then 32, then "⌀3.2". Without a tool, the parameter or a float value the text is empty,
// and the legend then leaves it out.
std::string tool_text(const host::Ptr<host::Tool>& tool) {
  auto p = tool ? tool->parameters()->itemByName("tool_diameter") : nullptr;
  auto value = p ? host::cast<host::FloatParameterValue>(p->value()) : nullptr;
  if (!value) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::round(value->value() * 100.0) / 10.0);
  return std::string("⌀") + text;
}

}  // namespace

// The strategy is asked before the name, so an operation called "Floor Finish" with strategy
// "scallop" belongs to "3D Finish", not "Finishing".
std::string operation_family(const std::string& name, const std::string& strategy) {
  for (const auto* finish : FINISH_3D_STRATEGIES)
    if (strategy == finish) return "3D Finish";
  // The search is pinned to position 0, so a prefix found later in the name does not match. The
  // first row that fits wins: "Open Pocket Rough 2" stops at "Roughing" before the shorter "Open
  // Pocket" is tried.
  for (const auto& [prefix, family] : FAMILY_OF_NAME)
    if (name.rfind(prefix, 0) == 0) return family;
  return "Other";
}

FaceFamilies operation_families(const host::Ptr<host::Setup>& setup) {
  FaceFamilies families;
  auto all = setup->allOperations();
  for (size_t i = 0; all && i < all->count(); ++i) {
    auto op = host::cast<host::Operation>(all->item(i));
    if (!op) continue;
    const std::string family = operation_family(op->name(), op->strategy());
    auto tokens = machined(op);
    // A through pocket is selected by its outline: the opening it bounds is what it machines. Other outlines
    // (a profile's, an island's) bound material that stays.
    if (family != "Through Pocket") tokens.edges.clear();
    // Leaving here keeps a family with nothing to show out of the result, and so out of the
    // legend.
    if (tokens.faces.empty() && tokens.edges.empty()) continue;
    auto it = std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.name == family; });
    if (it == families.end()) it = families.insert(families.end(), PictureFamily{family, {}});
    // Faces are appended with repeats, since two operations often take the same face; write_svg
    // counts the distinct ones for the legend.
    it->faces.insert(it->faces.end(), tokens.faces.begin(), tokens.faces.end());
    for (const auto& edge : tokens.edges)
      if (std::find(it->edges.begin(), it->edges.end(), edge) == it->edges.end()) it->edges.push_back(edge);
  }
  // Sorted last, because a family's index in this list is what the picture uses for its fill, its
  // band in the stripes and its legend row.
  std::stable_sort(families.begin(), families.end(),
                   [](const auto& a, const auto& b) { return family_rank(a.name) < family_rank(b.name); });
  return families;
}

// Collects cuts and hole centres per operation, dropping the Z of each point as the picture looks
// straight down.
std::vector<ToolpathDrawing> operation_toolpaths(const host::Ptr<host::Setup>& setup) {
  std::vector<ToolpathDrawing> drawings;
  auto all = setup->allOperations();
  for (size_t i = 0; all && i < all->count(); ++i) {
    // Computed paths are read through the simulator's own operation type, so an entry that is not
    // one is skipped like an operation without a result.
    auto op = host::cast<sim::SimOperation>(all->item(i));
    if (!op || !op->toolpathResult()) continue;
    ToolpathDrawing drawing{op->name(), tool_text(op->tool()), {}, {}};
    for (const auto& cut : op->toolpathResult()->cuts) {
      std::vector<std::pair<double, double>> line;
      for (const auto& p : cut) line.emplace_back(p.x, p.y);
      // A single point draws no line. Dropping it also means each cut kept has a first point,
      // which write_svg reads to place the operation's number.
      if (line.size() > 1) drawing.cuts.push_back(std::move(line));
    }
    for (const auto& h : op->toolpathResult()->holes) drawing.holes.emplace_back(h.x, h.y);
    // A drawing needs at least one cut or hole: write_svg takes its starting point from the first
    // cut, or else from the first hole.
    if (!drawing.cuts.empty() || !drawing.holes.empty()) drawings.push_back(std::move(drawing));
  }
  return drawings;
}

}  // namespace driver
