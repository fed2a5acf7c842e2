// A simulated host with a built part in an active setup, the sample tool libraries and machining_core built
// in-process: what the pocket agents need to create operations.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/shared/tool_library.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace pockets_test {

struct OpView {
  std::string name;
  std::string strategy;
  std::string tool;  // display name
  host::Ptr<host::OperationBase> op;

  std::string expr(const std::string& param) const {
    auto p = op->parameters()->itemByName(param);
    return p ? p->expression() : "<none>";
  }
  // The geometry of each curve selection of a selection parameter.
  std::vector<host::Entities> selections(const std::string& param) const {
    std::vector<host::Entities> out;
    auto p = op->parameters()->itemByName(param);
    if (!p) return out;
    auto sels = host::cast<host::CadContours2dParameterValue>(p->value())->getCurveSelections();
    for (size_t i = 0; i < sels->count(); ++i) out.push_back(sels->item(i)->inputGeometry());
    return out;
  }
};

class Shop : public support::SetupHost {
 public:
  explicit Shop(const support::Part& part, sim::SetupOptions options = {}) : SetupHost(part, options) { start(); }
  // A document read from a file, every body of its design in the setup.
  Shop(const host::Ptr<sim::SimDocument>& document, const host::Entities& models, sim::SetupOptions options = {})
      : SetupHost(document, models, options) {
    start();
  }
  ~Shop() override { core_.reset(); }

  kelvane::core::MachiningCore& core() { return *core_; }
  sim::SimUserInterface& ui() const { return *host_->ui(); }
  host::Ptr<host::UserInterface> user_interface() const { return host_->ui(); }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : ui().messages()) out.push_back(m.text);
    return out;
  }
  std::vector<OpView> ops() const {
    std::vector<OpView> out;
    auto all = setup_->allOperations();
    for (size_t i = 0; i < all->count(); ++i) {
      auto op = host::cast<host::Operation>(all->item(i));
      if (!op) continue;
      out.push_back({op->name(), op->strategy(), kelvane::core::tool_display_name(op->tool()).value_or("?"), op});
    }
    return out;
  }
  std::vector<std::string> op_names() const {
    std::vector<std::string> out;
    for (const auto& o : ops()) out.push_back(o.name);
    return out;
  }
  // Generates every toolpath and names the operations the host found invalid, with its reason.
  std::vector<std::string> invalid_after_generation() const {
    auto future = cam_->generateAllToolpaths(false);
    while (!future->isGenerationCompleted()) host::doEvents();
    std::vector<std::string> bad;
    for (const auto& o : ops()) {
      auto op = host::cast<host::Operation>(o.op);
      if (!op->isToolpathValid()) bad.push_back(o.name + ": " + op->generationMessage());
    }
    return bad;
  }

 private:
  void start() {
    core_ = std::make_unique<kelvane::core::MachiningCore>(
        host::ModuleInfo{"machining_core", host_->addinDir() + "/machining_core.so", host_->addinDir()});
  }

  std::unique_ptr<kelvane::core::MachiningCore> core_;
};

}  // namespace pockets_test
