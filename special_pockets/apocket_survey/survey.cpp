/*
 * Turns candidate floors into special pockets and records them in the shared registry. A survey
 * stores its transforms, empties the registry, analyses each floor, groups the resulting records
 * by height and merges each group of several. Only then are a pocket's face tokens and record
 * registered, and the queries at the end read that same registry.
 */
#include <cmath>

#include "special_pockets/apocket_survey/survey_module.h"

namespace kelvane::apocket {

ApocketSurveyModule::ApocketSurveyModule(host::ModuleInfo info) : ApocketSurvey(std::move(info)) {
  CURRENT_DIR = moduleInfo().dir;
  auto& loader = host::loader();
  if (!CURRENT_DIR.empty() && !loader.hasPath(CURRENT_DIR)) loader.insertPath(0, CURRENT_DIR);
  // No guard: without the registry there is nowhere to record a pocket, so this module fails to load too.
  registry = loader.loadAs<ApocketClaims>("pocketing.apocket_claims");
}

std::vector<ApocketRecordPtr> ApocketSurveyModule::survey_apockets(
    const host::Ptr<host::Setup>& /*setup*/, const std::vector<host::Ptr<host::BRepFace>>& floor_faces,
    const host::Matrix3D& vec_transform, const host::Matrix3D& pt_transform,
    const std::optional<std::set<std::string>>& existing_blacklist) {
  // Stored before any floor is analysed, because the analysis step receives no transform as an
  // argument.
  VEC_TRANSFORM = vec_transform;
  PT_TRANSFORM = pt_transform;
  if (!registry) throw host::HostError("special-pocket registry not loaded");
  // Cleared ahead of the analysis, so a survey that finds nothing does not leave the previous
  // survey's claims standing.
  registry->clear_registry();

  static const std::set<std::string> no_blacklist;
  // Both branches are const lvalues of one type, so the reference binds without copying the set;
  // the static empty set outlives the call.
  const std::set<std::string>& blacklist =
      existing_blacklist && !existing_blacklist->empty() ? *existing_blacklist : no_blacklist;
  const auto z_axis = host::Vector3D::create(0, 0, 1);

  std::vector<ApocketRecordPtr> individual_results;
  for (const auto& floor_face : floor_faces) {
    try {
      auto record = _analyze_pocket_for_apocket(floor_face, z_axis, blacklist);
      if (record) individual_results.push_back(std::move(record));
    } catch (const std::exception&) {
      // A floor the host cannot describe is no special pocket; the others still count.
    }
  }
  if (individual_results.empty()) return {};

  // Each floor is compared with the first floor of each group, in the order the groups were made.
  std::vector<std::pair<double, std::vector<ApocketRecordPtr>>> grouped;
  // Input order can change the grouping. Heights 1.00, 1.04, 1.08 give two groups, since 1.08 is
  // 0.08 from the first group's key; with 1.04 first, all three lie within 0.05 of it and form
  // one.
  for (const auto& record : individual_results) {
    if (!record->floor_z) throw std::invalid_argument("record without floor_z");
    const double floor_z = *record->floor_z;
    auto group = grouped.begin();
    while (group != grouped.end() && !(std::abs(group->first - floor_z) < Z_TOLERANCE)) ++group;
    if (group != grouped.end())
      group->second.push_back(record);
    else
      grouped.push_back({floor_z, {record}});
  }

  std::vector<ApocketRecordPtr> apockets;
  for (const auto& [key, group] : grouped) {
    // A lone record skips the merge and goes on as the same object.
    auto pocket = group.size() == 1 ? group.front() : _merge_apockets(group);
    // All tokens are collected before anything is registered, so a null face throws before this
    // pocket is half recorded.
    std::vector<std::string> face_tokens;
    for (const auto& face : pocket->all_faces) {
      if (!face) throw host::HostError("record holds no face");
      face_tokens.push_back(face->entityToken());
    }
    registry->register_faces(face_tokens);
    registry->register_apocket_data(pocket);
    apockets.push_back(pocket);
  }
  return apockets;
}

std::set<std::string> ApocketSurveyModule::get_apocket_registry() const { return registry->get_all_registered(); }

bool ApocketSurveyModule::is_registered(const std::string& face_token) const {
  return registry->is_registered(face_token);
}

}  // namespace kelvane::apocket

KELVANE_MODULE(kelvane::apocket::ApocketSurveyModule)
