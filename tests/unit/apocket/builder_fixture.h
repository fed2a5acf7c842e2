// The builder built in this process next to the survey loaded from the add-in folder, on a bench part.
#pragma once

#include "special_pockets/apocket_builder/builder_module.h"
#include "special_pockets/apocket_survey.h"
#include "tests/unit/apocket/apocket_fixture.h"

namespace apocket_test {

using kelvane::apocket::ApocketBuilderModule;
using kelvane::apocket::ToolPtr;

// Built after the registry is loaded as a member of `pocketing`, as it is when the survey loads first.
inline std::unique_ptr<ApocketBuilderModule> builder_of(Bench& bench) {
  bench.claims();
  const std::string dir = bench.pocketing();
  return std::make_unique<ApocketBuilderModule>(
      host::ModuleInfo{"pocketing.apocket_builder", dir + "/apocket_builder.so", dir});
}

// Surveys the bench's floors with the survey module the host loads.
inline std::vector<kelvane::ApocketRecordPtr> survey(Bench& bench) {
  auto module = bench.host().loader().loadAs<kelvane::ApocketSurvey>("pocketing.apocket_survey");
  return module->survey_apockets(bench.setup(), bench.floors(), bench.vec(), bench.pt());
}

struct Op {
  std::string name, strategy;
  double tool_mm = 0;
  host::Ptr<host::OperationBase> op;
  std::string expr(const std::string& param) const {
    auto p = op->parameters()->itemByName(param);
    return p ? p->expression() : "<none>";
  }
};

inline std::vector<Op> ops_of(const host::Ptr<host::Setup>& setup) {
  std::vector<Op> out;
  auto all = setup->allOperations();
  for (size_t i = 0; i < all->count(); ++i) {
    auto op = host::cast<host::Operation>(all->item(i));
    if (!op) continue;
    out.push_back({op->name(), op->strategy(), ApocketBuilderModule::_get_tool_diameter(op->tool()) * 10, op});
  }
  return out;
}

inline Names names_of(const std::vector<Op>& ops) {
  Names out;
  for (const auto& o : ops) out.push_back(o.name);
  return out;
}

// Generates every toolpath; the operations the host found invalid, with its reason.
inline Names invalid_after_generation(Bench& bench) {
  auto future = bench.cam()->generateAllToolpaths(false);
  while (!future->isGenerationCompleted()) host::doEvents();
  Names bad;
  for (const auto& o : ops_of(bench.setup())) {
    auto op = host::cast<host::Operation>(o.op);
    if (!op->isToolpathValid()) bad.push_back(o.name + ": " + op->generationMessage());
  }
  return bad;
}

inline nlohmann::ordered_json steel() { return nlohmann::ordered_json{{"Milling", {{"Vc", 150}, {"fz", 0.08}}}}; }

}  // namespace apocket_test
