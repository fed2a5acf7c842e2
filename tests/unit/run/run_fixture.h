// The shared setup host for whole runs: an add-in folder of its own holding the built neighbours of
// machining_core (and, on request, the fake special-pocket and 3D modules), the sample tool libraries,
// machining_core built in-process, and a part with pockets, an island, an open pocket, plain, tapped and bored
// holes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/core_module.h"
#include "core/rough/rough.h"
#include "core/run/run.h"
#include "core/run_inputs_json.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"
#include "tests/unit/run/fakes/probe.h"

namespace run_test {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Which optional neighbours the add-in folder holds (as fakes).
struct Neighbours {
  bool special_pockets = false;  // pocketing/apocket_survey, pocketing/apocket_builder
  bool surfacing = false;        // surfacing/surface_survey, surfacing/freeform_mill
};

// 170 x 100 x 25 mm (the sample library's mills, taps and thread mills reach through it): a closed 50 x 60
// pocket 10 deep with a 16 mm island standing 5 mm on its floor, a plain closed pocket 6 deep, an open pocket
// through the X max side, a plain 8.5 mm hole, M6 and M14 modelled threads and a 20 mm bore.
inline support::Part workshop_part() {
  return support::PartBuilder()
      .box(170, 100, 25)
      .pocket({.x = 35, .y = 50, .width = 50, .length = 60, .depth = 10, .cornerRadius = 5})
      .block(35, 50, 16, 16, 15, 20)
      .pocket({.x = 80, .y = 50, .width = 20, .length = 40, .depth = 6, .cornerRadius = 4})
      .pocket({.x = 160, .y = 50, .width = 20, .length = 40, .depth = 8, .openSide = support::Side::XMax})
      .hole({.x = 115, .y = 15, .diameter = 8.5})
      .hole({.x = 115, .y = 40, .diameter = 5.035})
      .hole({.x = 115, .y = 62, .diameter = 12.023})
      .hole({.x = 115, .y = 86, .diameter = 20})
      .build();
}

// An add-in folder of its own for one host: the built neighbours of machining_core and the fakes asked for.
// Made before the host that has it on its path, removed after the host is gone.
class AddinFolder {
 protected:
  explicit AddinFolder(Neighbours neighbours) {
    static std::atomic<int> serial{0};
    dir_ = fs::temp_directory_path() / ("kelvane_run_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    for (const char* built : {"island_claims", "machine_profile", "cutting_data", "pocketing/apocket_claims"})
      copy(fs::path(KELVANE_ADDIN_DIR) / (std::string(built) + ".so"), built);
    if (neighbours.special_pockets)
      for (const char* fake : {"apocket_survey", "apocket_builder"})
        copy(fs::path(RUN_FAKE_DIR) / (std::string(fake) + ".so"), std::string("pocketing/") + fake);
    if (neighbours.surfacing)
      for (const char* fake : {"surface_survey", "freeform_mill"})
        copy(fs::path(RUN_FAKE_DIR) / (std::string(fake) + ".so"), std::string("surfacing/") + fake);
  }
  ~AddinFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  AddinFolder(const AddinFolder&) = delete;
  AddinFolder& operator=(const AddinFolder&) = delete;

  // The shared setup host with this folder as its add-in folder, on the module path.
  support::HostOptions host_options(bool with_ui) const {
    support::HostOptions o;
    o.host.userInterface = with_ui;
    o.host.addinDir = dir_.string();
    return o;
  }

  fs::path dir_;

 private:
  void copy(const fs::path& from, const std::string& rel) {
    auto to = dir_ / (rel + ".so");
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
};

class RunHost : private AddinFolder, public support::SetupHost {
 public:
  explicit RunHost(Neighbours neighbours = {}, bool with_ui = true)
      : AddinFolder(neighbours), SetupHost(host_options(with_ui)) {
    core_ = std::make_unique<kelvane::core::MachiningCore>(
        host::ModuleInfo{"machining_core", (dir_ / "machining_core.so").string(), dir_.string()});
  }
  ~RunHost() override { core_.reset(); }

  // Makes the part the active document with one active setup over its body.
  const host::Ptr<host::Setup>& set_up(const support::Part& part, sim::SetupOptions options = {}) {
    open(part, options);
    return setup();
  }
  const host::Ptr<host::Setup>& set_up(const host::Ptr<sim::SimDocument>& doc, const host::Entities& models) {
    open(doc, models);
    return setup();
  }

  void run(const kelvane::core::RunRequest& request = {}) { core_->run(request); }
  void run_custom(const char* operations_config, const char* overrides = nullptr) {
    kelvane::core::RunRequest request;
    request.operations_config = kelvane::core::json_io::operation_families_from_json(json::parse(operations_config));
    if (overrides)
      request.preview_tool_overrides = kelvane::core::json_io::tool_overrides_from_json(json::parse(overrides));
    run(request);
  }

  kelvane::core::MachiningCore& core() { return *core_; }
  sim::SimUserInterface& ui() { return *host_->ui(); }

  // The fake loaded under `key` ("pocketing.apocket_survey").
  FakeProbe& probe(const std::string& key) {
    auto p = std::dynamic_pointer_cast<FakeProbe>(host::loader().load(key));
    if (!p) throw std::runtime_error(key + " is no fake");
    return *p;
  }

  std::vector<host::Ptr<host::Operation>> operations() const {
    std::vector<host::Ptr<host::Operation>> out;
    auto all = setup_->allOperations();
    for (size_t i = 0; i < all->count(); ++i)
      if (auto op = host::cast<host::Operation>(all->item(i))) out.push_back(op);
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& op : operations()) out.push_back(op->name());
    return out;
  }
  std::size_t named(const std::string& prefix) const {
    const auto all = names();
    return std::count_if(all.begin(), all.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
  }
  // Names of the setup's top-level folders that hold at least one operation.
  std::set<std::string> folders() const {
    std::set<std::string> out;
    auto top = setup_->operations();
    for (size_t i = 0; i < top->count(); ++i)
      if (auto folder = host::cast<host::CAMFolder>(top->item(i)))
        if (folder->allOperations()->count() > 0) out.insert(folder->name());
    return out;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : host_->ui()->messages()) out.push_back(m.title + ": " + m.text);
    return out;
  }
  // Lets the host finish every generation it was asked for.
  void finish_generation() {
    for (int i = 0; i < 100000; ++i) {
      const auto ops = operations();
      if (std::none_of(ops.begin(), ops.end(), [](const auto& op) { return op->isGenerating(); })) return;
      host::doEvents();
    }
  }

 private:
  std::unique_ptr<kelvane::core::MachiningCore> core_;
};

inline const std::string kCompletion =
    "Done: \u2705 Kelvane Completed!\n\n\u26a0\ufe0f Please review your Toolpaths before use.";

}  // namespace run_test
