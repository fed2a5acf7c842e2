/*
 * Folds the records of floors at about one height into one new record, leaving the inputs
 * unchanged. A first pass settles the heights, the openness and the list of floors; a second joins
 * the face lists without repeats. A null record or a missing floor height raises an exception, so
 * the caller gets a finished record or none.
 */
#include <algorithm>

#include "special_pockets/apocket_survey/survey_module.h"

namespace kelvane::apocket {

namespace {

using Faces = std::vector<host::Ptr<host::BRepFace>>;

// Appends the faces whose token is new to `seen`; a face keeps the place of its first appearance.
void join_faces(Faces& into, std::set<std::string>& seen, const Faces& faces) {
  for (const auto& face : faces) {
    if (!face) throw host::HostError("record holds no face");
    if (seen.insert(face->entityToken()).second) into.push_back(face);
  }
}

double required_floor_z(const ApocketRecord& record) {
  if (!record.floor_z) throw std::invalid_argument("record without floor_z");
  return *record.floor_z;
}

}  // namespace

ApocketRecordPtr ApocketSurveyModule::_merge_apockets(const std::vector<ApocketRecordPtr>& results) {
  if (results.empty() || !results.front()) throw std::invalid_argument("nothing to merge");
  for (const auto& r : results)
    if (!r) throw std::invalid_argument("no record");
  if (!results.front()->floor_face) throw std::invalid_argument("record without floor_face");

  auto merged = std::make_shared<ApocketRecord>();
  merged->floor_face = results.front()->floor_face;
  double floor_z = required_floor_z(*results.front());
  // A missing top counts as the floor's own height, so the merged tops are set even when no record
  // had one: floors at 1.00 and 1.03 without tops give floor_z 1.00 and pocket_top_z 1.03.
  double pocket_top_z = results.front()->pocket_top_z.value_or(floor_z);
  double cr_top_z = results.front()->cr_top_z.value_or(floor_z);
  merged->floor_faces.emplace();
  for (const auto& r : results) {
    const double own_z = required_floor_z(*r);
    floor_z = std::min(floor_z, own_z);
    pocket_top_z = std::max(pocket_top_z, r->pocket_top_z.value_or(own_z));
    cr_top_z = std::max(cr_top_z, r->cr_top_z.value_or(own_z));
    merged->floor_faces->push_back(r->floor_face);
    merged->is_open = merged->is_open || r->is_open;
  }
  merged->floor_z = floor_z;
  merged->pocket_top_z = pocket_top_z;
  merged->cr_top_z = cr_top_z;

  // Separate sets: a face in one record's all_faces and its walls stands in both merged lists.
  std::set<std::string> seen_all, seen_walls, seen_cr;
  // The sets outlive each round, so a wall shared by two floors is added once.
  for (const auto& r : results) {
    join_faces(merged->all_faces, seen_all, r->all_faces);
    join_faces(merged->walls, seen_walls, r->walls);
    join_faces(merged->cr_faces, seen_cr, r->cr_faces);
  }
  return merged;
}

}  // namespace kelvane::apocket
