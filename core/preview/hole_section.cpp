// Bores and holes as the preview lists them: the bore groups bore milling machines, with its end mills; every
// hole diameter that occurs, and the thread designations of tapped holes.
#include <algorithm>
#include <cctype>
#include <set>

#include "common/rounding.h"
#include "common/strict_number.h"
#include "core/core_module.h"
#include "core/holes/holes.h"
#include "core/preview/preview.h"

namespace kelvane::core::preview {

namespace {

// The walls each hole family's operations select, as the hole agents pick them at the default ranges:
// drilling every segment of a plain hole, tapping and thread milling the tap wall of a thread they know, the
// pilot the bottom segment of a wide hole, the chamfer the mouth.
std::vector<HoleFamilyFaces> hole_family_faces(const std::vector<holes::HoleRecord>& all_holes) {
  std::vector<HoleFamilyFaces> families{
      {"drilling", {}}, {"predrill", {}}, {"tapping", {}}, {"threadmill", {}}, {"chamfer_hole", {}}};
  auto add = [&](size_t family, const host::Ptr<host::BRepFace>& face) {
    const std::string token = token_of(face);
    if (!token.empty()) families[family].entity_tokens.push_back(token);
  };
  for (const auto& hole : all_holes) {
    if (hole.all_faces.empty()) continue;
    if (!hole.is_tapped) {
      for (const auto& segment : hole.is_through_segments)
        for (const auto& face : holes::faces_of(segment)) add(0, face);
    } else if (hole.thread_data && hole.tap_face) {
      for (const auto& face : holes::tap_faces_of(hole)) {
        add(2, face);
        add(3, face);
      }
    }
    if (hole.actual_diameters_cm.size() >= hole.all_faces.size() &&
        hole.actual_diameters_cm[hole.all_faces.size() - 1] * 10 >= MachiningCore::PRE_DRILL_MIN_DIA_MM) {
      if (hole.is_through_segments.empty())
        add(1, hole.all_faces.back());
      else
        for (const auto& face : holes::faces_of(hole.is_through_segments.back())) add(1, face);
    }
    add(4, hole.all_faces.front());
  }
  std::erase_if(families, [](const HoleFamilyFaces& f) { return f.entity_tokens.empty(); });
  return families;
}

}  // namespace

void bore_section(ScanFrame& frame, PreviewData& result) {
  const auto bore_holes = holes::_bore_analyze_all_holes(frame.models, frame.zAxis, frame.pt_transform);
  if (!bore_holes || bore_holes->empty()) return;
  for (const auto& segment : *bore_holes)
    if (!segment.face) throw host::HostError("a bore segment has no face");

  // Bore milling's own groups: those a run with the dialog's range left open bores, with its tools. The family
  // is offered wherever a wall can be bored at all, so that a narrower range can still be asked for.
  frame.boreable = !holes::_bore_plan_groups(frame.toolLib, *bore_holes, 0.0, std::nullopt).empty();
  const holes::BoreRun asking{frame.core, frame.setup, false};
  const auto plans = holes::_bore_plan_groups(frame.toolLib, *bore_holes, MachiningCore::BORE_MIN_DIA_MM, std::nullopt,
                                              frame.setup ? &asking : nullptr);
  for (auto plan = plans.rbegin(); plan != plans.rend(); ++plan) {
    BoreGroup group;
    group.dia_mm = plan->dia_mm;
    group.rough_tool = name_or_na(plan->rough.tool, plan->rough.diameter_cm);
    group.finish_tool = name_or_na(plan->finish.tool, plan->finish.diameter_cm);
    for (const auto& face : plan->faces) {
      const std::string token = token_of(face);
      if (!token.empty()) group.entity_tokens.push_back(token);
    }
    group.count = plan->walls;
    result.bore_groups.push_back(std::move(group));
  }
}

HoleSummary hole_section(ScanFrame& frame, PreviewData& result) {
  HoleSummary summary;
  const auto all_holes = holes::_drill_analyze_all_holes(frame.models, frame.zAxis, frame.pt_transform);
  if (!all_holes || all_holes->empty()) return summary;
  std::set<double> diameters;
  for (const auto& hole : *all_holes)
    for (double cm : hole.actual_diameters_cm) diameters.insert(mm_1(cm));
  auto faces = hole_family_faces(*all_holes);
  result.hole_diameters_mm = std::vector<double>(diameters.begin(), diameters.end());
  result.hole_faces = std::move(faces);
  result.has_holes = true;

  for (const auto& hole : *all_holes) {
    if (!hole.is_tapped) continue;
    summary.tapped_found = true;
    if (!hole.thread_designation.empty() && std::find(summary.designations.begin(), summary.designations.end(),
                                                      hole.thread_designation) == summary.designations.end())
      summary.designations.push_back(hole.thread_designation);
  }
  return summary;
}

namespace {

// The nominal size: the text between the leading letter and the first "x" in either case, else the rest of
// an "M" name; 0 when that does not read as a number, so no name can stop the scan.
double thread_sort_key(const std::string& designation) {
  if (designation.empty()) return 0.0;
  std::string_view rest = std::string_view(designation).substr(1);
  const auto x = std::find_if(rest.begin(), rest.end(), [](char c) { return c == 'x' || c == 'X'; });
  if (x != rest.end())
    rest = rest.substr(0, static_cast<size_t>(x - rest.begin()));
  else if (designation[0] != 'M')
    return 0.0;
  auto value = kelvane::parse_decimal(kelvane::strip_ascii_space(rest)).value;
  return value ? *value : 0.0;
}

}  // namespace

std::vector<std::string> sort_thread_designations(const std::vector<std::string>& designations) {
  std::vector<std::string> sorted(designations);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // Equal sizes (M12x1.75, M12x2.0) keep text order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return thread_sort_key(a) < thread_sort_key(b); });
  return sorted;
}

}  // namespace kelvane::core::preview
