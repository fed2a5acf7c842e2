// Fake special-pocket survey: every floor it is handed up to knob "pockets" (default 1) is one special pocket,
// registered as the real survey does; with knob "merged" true they are one pocket of several floors, the first
// its floor.
#include "special_pockets/apocket_survey.h"
#include "tests/unit/run/fakes/probe.h"

using namespace kelvane;

class FakeApocketSurvey : public ApocketSurvey, public FakeProbe {
 public:
  using ApocketSurvey::ApocketSurvey;

  std::vector<ApocketRecordPtr> survey_apockets(const host::Ptr<host::Setup>&,
                                                const std::vector<host::Ptr<host::BRepFace>>& floor_faces,
                                                const host::Matrix3D&, const host::Matrix3D&,
                                                const std::optional<std::set<std::string>>&) override {
    calls.push_back("survey_apockets " + std::to_string(floor_faces.size()));
    auto claims = host::loader().loadAs<ApocketClaims>("pocketing.apocket_claims");
    claims->clear_registry();
    const std::size_t wanted = knobs.value("pockets", 1);
    std::vector<ApocketRecordPtr> records;
    if (knobs.value("merged", false) && !floor_faces.empty()) {
      auto record = std::make_shared<ApocketRecord>();
      record->floor_face = floor_faces.front();
      record->floor_faces.emplace();
      for (std::size_t i = 0; i < floor_faces.size() && i < wanted; ++i) {
        record->floor_faces->push_back(floor_faces[i]);
        record->all_faces.push_back(floor_faces[i]);
        claims->register_faces({floor_faces[i]->entityToken()});
      }
      claims->register_apocket_data(record);
      return {record};
    }
    for (std::size_t i = 0; i < floor_faces.size() && i < wanted; ++i) {
      auto record = std::make_shared<ApocketRecord>();
      record->floor_face = floor_faces[i];
      record->all_faces = {floor_faces[i]};
      claims->register_faces({floor_faces[i]->entityToken()});
      claims->register_apocket_data(record);
      records.push_back(record);
    }
    return records;
  }
};

KELVANE_MODULE(FakeApocketSurvey)
