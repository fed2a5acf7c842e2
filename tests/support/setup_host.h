#pragma once
// A simulated host with a part in an active document and one setup over it: the common ground of the suites
// that run an agent or a module in-process (the add-in folder on the module path, the sample libraries
// installed unless told otherwise, machine settings written where machine_profile reads them). A suite that
// makes its part later starts the host alone and opens the part when it has it.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"

namespace support {

// How a suite's host starts, besides its part.
struct HostOptions {
  sim::SimHostOptions host;      // the simulated host's own (headless, a given APPDATA)
  bool sample_libraries = true;  // the sample tool libraries in the local library folder
  bool addin_on_path = true;     // the add-in folder on the module search path
};

// A host holding nothing the test does not put there: no folder on the module path, no tool library.
inline HostOptions bare_host_options() {
  HostOptions o;
  o.sample_libraries = false;
  o.addin_on_path = false;
  return o;
}

// The usual host without a user interface: the add-in folder on the module path, the sample libraries installed.
inline HostOptions headless_host_options() {
  HostOptions o;
  o.host.userInterface = false;
  return o;
}

// A headless host holding the sample tool libraries and nothing else: the CAM product and its toolpaths alone.
inline HostOptions headless_library_host_options() {
  HostOptions o = bare_host_options();
  o.host.userInterface = false;
  o.sample_libraries = true;
  return o;
}

// The bodies of the document's root component, in order: what a setup over a whole STEP part holds.
inline host::Entities root_bodies(const host::Ptr<sim::SimDocument>& document) {
  host::Entities bodies;
  for (const auto& body : sim::designOf(document)->rootComponent()->bRepBodies()) bodies.push_back(body);
  return bodies;
}

class SetupHost {
 public:
  explicit SetupHost(const Part& part, sim::SetupOptions options = {}) : SetupHost(HostOptions{}) {
    open(part, options);
  }
  // A document of the test's own (a STEP part), the given models in the setup.
  SetupHost(const host::Ptr<sim::SimDocument>& document, const host::Entities& models, sim::SetupOptions options = {})
      : SetupHost(HostOptions{}) {
    open(document, models, options);
  }
  // A host without a document yet: the test opens one when it has made its part.
  explicit SetupHost(const HostOptions& options) {
    host_ = std::make_unique<sim::SimHost>(options.host);
    if (options.addin_on_path) host_->loader().appendPath(host_->addinDir());
    if (options.sample_libraries) sim::installSampleLibraries(host_->appData());
  }
  SetupHost(const SetupHost&) = delete;
  SetupHost& operator=(const SetupHost&) = delete;
  virtual ~SetupHost() {
    sim::waitForStepReader();
    setup_.reset();
    cam_.reset();
    host_->loader().unloadAll();
  }

  sim::SimHost& host() const { return *host_; }
  const host::Ptr<host::Setup>& setup() const { return setup_; }
  const std::shared_ptr<sim::SimCAM>& cam() const { return cam_; }
  const Part& part() const { return part_; }
  // The host's local tool library folder, where the dialogs list libraries and a run opens them by name.
  std::filesystem::path library_folder() const {
    return std::filesystem::path(host_->appData()) / "Autodesk" / "CAM360" / "libraries" / "Local";
  }

  // Makes the part the active document, with one active setup over its body.
  void open(const Part& part, sim::SetupOptions options = {}) {
    part_ = part;
    open(part_.document, {part_.body}, options);
  }
  // Makes the part the active document alone: a design whose Manufacture workspace was never opened.
  void make_active(const Part& part) {
    part_ = part;
    part_.activate(host_->app());
  }
  // The same for a document of the test's own, the given models in the setup.
  void open(const host::Ptr<sim::SimDocument>& document, const host::Entities& models, sim::SetupOptions options = {}) {
    sim::activate(host_->app(), document);
    cam_ = sim::camOf(document);
    setup_ = sim::addSetup(cam_, models, options);
  }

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
};

}  // namespace support
