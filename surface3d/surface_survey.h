// surface_survey (package `surfacing`): decides whether the setup needs 3D milling and lists the small fillets
// and chamfers that 3D machining ignores. Load it as "surfacing.surface_survey" and cast to SurfaceSurvey.
#pragma once

#include <set>
#include <string>

#include "host/api/brep.h"
#include "host/api/cam.h"
#include "host/api/loader.h"

namespace kelvane {

class SurfaceSurvey : public host::Module {
 public:
  using host::Module::Module;

  // Keeps both transforms (model to setup vectors and points) in the module, empties and rebuilds the survey
  // blacklist. True when the setup's models hold surfaces that need 3D milling; false without models, without
  // such surfaces, or on a failure it catches.
  virtual bool survey(const host::Ptr<host::Setup>& setup, const host::Matrix3D& vec_transform,
                      const host::Matrix3D& pt_transform) = 0;
  // A copy of the face entity tokens the last survey put on its blacklist.
  virtual std::set<std::string> get_survey_blacklist() const = 0;
};

}  // namespace kelvane
