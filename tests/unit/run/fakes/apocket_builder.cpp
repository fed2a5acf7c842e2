// Fake special-pocket builder: records each call with the library and the user's tools it was handed; knob
// "throw" makes it fail.
#include <stdexcept>

#include "special_pockets/apocket_builder.h"
#include "tests/unit/run/fakes/probe.h"

using namespace kelvane;

class FakeApocketBuilder : public ApocketBuilder, public FakeProbe {
 public:
  using ApocketBuilder::ApocketBuilder;

  // "-" for none, else each choice's height and names.
  static std::string dump(const std::vector<core::ApocketToolChoice>& tools) {
    if (tools.empty()) return "-";
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& t : tools)
      list.push_back({{"z_mm", t.z_mm},
                      {"rough", t.rough.value_or("")},
                      {"wall", t.wall.value_or("")},
                      {"floor", t.floor.value_or("")}});
    return list.dump();
  }

  int run_apocket_operations(const host::Ptr<host::Setup>&, const host::Ptr<host::CAM>&, const host::Matrix3D&,
                             const host::Matrix3D&, const ApocketBuildOptions& options) override {
    calls.push_back("run_apocket_operations lib=" + options.tool_library_path.value_or("-") +
                    " tools=" + dump(options.tool_overrides));
    if (knob("throw", false)) throw std::runtime_error("builder failed");
    return 0;
  }
  // Knob "choose_tools": the rough tool named for every pocket; without it no pocket is answered.
  std::vector<ApocketTools> choose_tools(const host::Matrix3D&, const host::Matrix3D&,
                                         const std::optional<std::string>&, const ApocketToolCheck&) override {
    auto it = knobs.find("choose_tools");
    if (it == knobs.end()) return {};
    return std::vector<ApocketTools>(8, ApocketTools{it->get<std::string>(), std::nullopt, std::nullopt});
  }
};

KELVANE_MODULE(FakeApocketBuilder)
