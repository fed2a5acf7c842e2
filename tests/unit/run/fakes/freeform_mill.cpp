// Fake 3D strategies: each call recorded with what it was handed; knob "interrupt" makes the full run raise an
// interrupt, which no guard of the run stops; knob "preview_3d" is the 3D preview it returns and
// "preview_3d_throws" makes that preview fail (the record as the preview data's "3d" map writes it; without the
// knob, a record of empty lists); knob "left_3d" (a list of [operation, feature, reason]) is what
// it reports left unmachined.
#include <set>
#include <stdexcept>

#include "core/run_inputs_json.h"
#include "host/api/loader.h"
#include "surface3d/freeform_mill.h"
#include "tests/unit/run/fakes/probe.h"

using namespace kelvane;

class FakeFreeformMill : public FreeformMill, public FakeProbe {
  using Tools = std::vector<core::IndexedToolChoice>;

 public:
  using FreeformMill::FreeformMill;

  void run(const std::optional<nlohmann::ordered_json>&, const FreeformRunOptions& options) override {
    calls.push_back("run lib=" + options.tool_library_path.value_or("-") + " blacklist=" +
                    (options.external_blacklist ? std::to_string(options.external_blacklist->size()) : "-") +
                    " material=" + (options.material_data ? options.material_data->dump() : "-"));
    if (knob("interrupt", false)) throw host::Interrupt();
  }
  std::vector<Unmachined3d> left_unmachined() const override {
    std::vector<Unmachined3d> out;
    auto it = knobs.find("left_3d");
    if (it != knobs.end())
      for (const auto& e : *it)
        out.push_back({e.at(0).get<std::string>(), e.at(1).get<std::string>(), e.at(2).get<std::string>()});
    return out;
  }
  Preview3d scan_for_preview_3d(const std::optional<std::string>& library,
                                const std::optional<std::set<std::string>>& survey_blacklist) override {
    calls.push_back("scan_for_preview_3d lib=" + library.value_or("-") + blacklist(survey_blacklist));
    if (knob("preview_3d_throws", false)) throw std::runtime_error("3D preview broke");
    auto it = knobs.find("preview_3d");
    if (it == knobs.end()) return {};
    return core::json_io::preview_from_json({{"3d", *it}}).surface_3d.value_or(Preview3d{});
  }
  int run_rough_only(const std::optional<std::string>& rough_tool, const std::optional<nlohmann::ordered_json>&,
                     const std::optional<std::string>& library,
                     const std::optional<std::set<std::string>>& survey_blacklist) override {
    calls.push_back("run_rough_only " + rough_tool.value_or("-") + " lib=" + library.value_or("-") +
                    blacklist(survey_blacklist));
    return 0;
  }
  int run_finish_only(const Tools& blend, const Tools& scallop, const Tools& contour, const Tools& parallel,
                      const std::optional<nlohmann::ordered_json>&, const std::optional<std::string>& library,
                      const std::optional<std::set<std::string>>& survey_blacklist) override {
    calls.push_back("run_finish_only " + dump(blend) + " " + dump(scallop) + " " + dump(contour) + " " +
                    dump(parallel) + " lib=" + library.value_or("-") + blacklist(survey_blacklist));
    return 0;
  }

 private:
  static std::string dump(const Tools& tools) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& t : tools) {
      list.push_back({{"index", t.index}, {"tool", t.tool}});
      if (!t.entity_tokens.empty()) list.back()["entity_tokens"] = t.entity_tokens;
    }
    return list.dump();
  }
  static std::string blacklist(const std::optional<std::set<std::string>>& tokens) {
    std::string text = " blacklist=";
    if (!tokens) return text + "-";
    for (const auto& t : *tokens) text += (text.back() == '=' ? "" : ",") + t;
    return text;
  }
};

KELVANE_MODULE(FakeFreeformMill)
