// Fake 3D survey: knob "needs_3d" (default true) is its answer, knob "throw" makes it fail; its blacklist holds
// two tokens.
#include <stdexcept>

#include "surface3d/surface_survey.h"
#include "tests/unit/run/fakes/probe.h"

using namespace kelvane;

class FakeSurfaceSurvey : public SurfaceSurvey, public FakeProbe {
 public:
  using SurfaceSurvey::SurfaceSurvey;

  bool survey(const host::Ptr<host::Setup>&, const host::Matrix3D&, const host::Matrix3D&) override {
    calls.push_back("survey");
    if (knob("throw", false)) throw std::runtime_error("survey failed");
    return knob("needs_3d", true);
  }
  std::set<std::string> get_survey_blacklist() const override { return {"fillet-a", "chamfer-b"}; }
};

KELVANE_MODULE(FakeSurfaceSurvey)
