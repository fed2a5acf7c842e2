#pragma once
// A simulated host with a part in an active document and one setup over it: the common ground of the suites
// that run an agent or a module in-process (the add-in folder on the module path, the sample libraries
// installed, machine settings written where machine_profile reads them).
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/sim/cam_product.h"
#include "host/sim/cam_tools.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"

namespace support {

class SetupHost {
 public:
  explicit SetupHost(const Part& part, sim::SetupOptions options = {}) : part_(part) {
    start(part_.document, {part_.body}, options);
  }
  // A document of the test's own (a STEP part), the given models in the setup.
  SetupHost(const host::Ptr<sim::SimDocument>& document, const host::Entities& models,
            sim::SetupOptions options = {}) {
    start(document, models, options);
  }
  SetupHost(const SetupHost&) = delete;
  SetupHost& operator=(const SetupHost&) = delete;
  virtual ~SetupHost() {
    setup_.reset();
    cam_.reset();
    host_->loader().unloadAll();
  }

  sim::SimHost& host() { return *host_; }
  const host::Ptr<host::Setup>& setup() const { return setup_; }
  const std::shared_ptr<sim::SimCAM>& cam() const { return cam_; }
  const Part& part() const { return part_; }

  // Writes machine_settings.json as machine_profile reads it; raw text so that broken files can be tried.
  void settings(const std::string& text) const {
    std::filesystem::create_directories(host_->appData() + "/KELVANE");
    std::ofstream(host_->appData() + "/KELVANE/machine_settings.json") << text;
  }

 protected:
  Part part_;
  std::unique_ptr<sim::SimHost> host_;
  std::shared_ptr<sim::SimCAM> cam_;
  host::Ptr<host::Setup> setup_;

 private:
  void start(const host::Ptr<sim::SimDocument>& document, const host::Entities& models,
             const sim::SetupOptions& options) {
    host_ = std::make_unique<sim::SimHost>();
    host_->loader().appendPath(host_->addinDir());
    sim::installSampleLibraries(host_->appData());
    sim::activate(host_->app(), document);
    cam_ = sim::camOf(document);
    setup_ = sim::addSetup(cam_, models, options);
  }
};

}  // namespace support
