// apocket_survey (package `pocketing`): finds the pockets whose walls or floors are not 2.5D (corner radii,
// chamfers, curved walls) among the floors it is handed, and records them in apocket_claims for the
// special-pocket builder. Load it as "pocketing.apocket_survey" and cast to ApocketSurvey.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/api/brep.h"
#include "host/api/cam.h"
#include "host/api/loader.h"
#include "special_pockets/apocket_claims.h"

namespace kelvane {

class ApocketSurvey : public host::Module {
 public:
  using host::Module::Module;

  // Keeps both transforms (model to setup vectors and points) in the module, empties the special-pocket
  // registry first, examines the floors in their order and registers every special pocket found (its face
  // tokens, then the record). Pockets on one floor height (within 0.05 cm) merge into one record. A floor
  // whose examination fails is skipped; any other failure reaches the caller. `existing_blacklist`: face
  // tokens left alone, absent counting as none.
  virtual std::vector<ApocketRecordPtr> survey_apockets(
      const host::Ptr<host::Setup>& setup, const std::vector<host::Ptr<host::BRepFace>>& floor_faces,
      const host::Matrix3D& vec_transform, const host::Matrix3D& pt_transform,
      const std::optional<std::set<std::string>>& existing_blacklist = std::nullopt) = 0;
};

}  // namespace kelvane
