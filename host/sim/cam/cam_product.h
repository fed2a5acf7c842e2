// The simulated CAM product: setups with a work coordinate system, models and stock; operations and folders
// made from operation inputs of catalog strategies; toolpath generation that advances with doEvents.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/api/cam.h"
#include "host/sim/application.h"
#include "host/sim/cam/cam_catalog.h"
#include "host/sim/cam/cam_parameters.h"
#include "host/sim/toolpaths/toolpath.h"

namespace sim {

class SimCAM;
class SimSetup;
class SimOperation;
class SimFolder;

// ---- Setting up a CAM document (driver and tests) -----------------------------------------------------------

struct SetupOptions {
  std::string name;            // default "Setup1", "Setup2" …
  bool flipped = false;        // the setup's Z points down the model's Z (part machined from below)
  double stockOffsetMm = 0.0;  // the stock grows by this on every side of the models' box
  bool activate = true;        // makes it the one active setup
  // Replaces the default frame (origin at the centre of the stock top as the setup sees it).
  std::optional<host::Matrix3D> workCoordinateSystem;
  // The models' box, model space (cm), for models that have none of their own; default: measured.
  std::optional<host::BoundingBox3D> modelBox;
};

// The document's CAM product, created (and the CAM manager installed) when absent.
std::shared_ptr<SimCAM> camOf(const std::shared_ptr<SimDocument>& doc);

// A setup over bodies and occurrences (in that order), its stock the models' box grown by the offset.
host::Ptr<host::Setup> addSetup(const std::shared_ptr<SimCAM>& cam, const host::Entities& models,
                                const SetupOptions& options = {});
// The same in the document's CAM product.
host::Ptr<host::Setup> addSetup(const std::shared_ptr<SimDocument>& doc, const host::Entities& models,
                                const SetupOptions& options = {});

// Throws HostError for a tool of a type the strategy does not take (or any tool, for one that takes none).
void checkToolFor(const StrategyDef& strategy, const host::Ptr<host::Tool>& tool);

// ---- Implementation -----------------------------------------------------------------------------------------

// Sim-side view of an item of an operations list.
class SimItem {
 public:
  virtual ~SimItem() = default;
  virtual void markDeleted() = 0;
  virtual void collectOperations(std::vector<std::shared_ptr<SimOperation>>& out) const = 0;
  virtual void collectFolders(std::vector<host::Ptr<host::Base>>& out) const = 0;
};

class SimOperations : public host::Operations, public std::enable_shared_from_this<SimOperations> {
 public:
  SimOperations(std::weak_ptr<SimSetup> setup, std::weak_ptr<SimFolder> folder, bool inFolder)
      : setup_(std::move(setup)), folder_(std::move(folder)), inFolder_(inFolder) {}

  bool isValid() const override;
  size_t count() const override;
  host::Ptr<host::OperationBase> item(size_t i) const override;
  host::Ptr<host::OperationBase> itemByName(const std::string& name) const override;
  host::Ptr<host::OperationInput> createInput(const std::string& strategy) override;
  host::Ptr<host::OperationBase> add(const host::Ptr<host::OperationInput>& input) override;

  void checkAlive() const;
  std::shared_ptr<SimSetup> setup() const;
  bool remove(const host::OperationBase* item);
  const std::vector<host::Ptr<host::OperationBase>>& items() const { return items_; }
  void collectOperations(std::vector<std::shared_ptr<SimOperation>>& out) const;
  void collectFolders(std::vector<host::Ptr<host::Base>>& out) const;

 private:
  std::weak_ptr<SimSetup> setup_;
  std::weak_ptr<SimFolder> folder_;
  bool inFolder_;
  std::vector<host::Ptr<host::OperationBase>> items_;
};

// What an input's parameters refer to: its tool and setup. Held by the parameters too, so they stay usable
// when the caller keeps only them.
struct InputState : public ParameterOwner {
  host::Ptr<host::Tool> tool;
  std::weak_ptr<SimSetup> setup;
  void checkAlive() const override {}
  bool toolDiameter(double& cm) const override;
  host::Entities setupModels() const override;
};

class SimOperationInput : public host::OperationInput {
 public:
  SimOperationInput(const StrategyDef& strategy, std::weak_ptr<SimSetup> setup);

  std::string strategy() const override { return strategy_.name; }
  host::Ptr<host::Tool> tool() const override { return state_->tool; }
  void setTool(const host::Ptr<host::Tool>& tool) override;
  std::string displayName() const override { return displayName_; }
  void setDisplayName(const std::string& name) override { displayName_ = name; }
  host::Ptr<host::CAMParameters> parameters() const override { return params_; }

  const StrategyDef& def() const { return strategy_; }
  std::shared_ptr<SimParameters> simParameters() const { return params_; }
  std::weak_ptr<SimSetup> setupRef() const { return state_->setup; }
  bool used = false;

 private:
  StrategyDef strategy_;
  std::shared_ptr<InputState> state_;
  std::string displayName_;
  std::shared_ptr<SimParameters> params_;
};

// What operations and folders share: identity, place and the deleted state.
struct ItemState {
  StrategyDef strategy;
  std::string name;
  std::string token;
  std::weak_ptr<SimSetup> setup;
  std::weak_ptr<SimOperations> parent;
  std::shared_ptr<SimParameters> params;
  bool deleted = false;

  void checkAlive(const char* what) const;
};

class SimOperation : public host::Operation,
                     public ParameterOwner,
                     public SimItem,
                     public std::enable_shared_from_this<SimOperation> {
 public:
  explicit SimOperation(ItemState state) : s_(std::move(state)) {}

  bool isValid() const override { return !s_.deleted; }
  std::string name() const override;
  void setName(const std::string& name) override;
  std::string strategy() const override;
  host::Ptr<host::CAMParameters> parameters() const override;
  host::Ptr<host::Setup> parentSetup() const override;
  std::string entityToken() const override;
  bool deleteMe() override;
  host::Ptr<host::Tool> tool() const override;
  void setTool(const host::Ptr<host::Tool>& tool) override;
  bool hasToolpath() const override;
  bool isToolpathValid() const override;
  bool isGenerating() const override;
  std::string generationMessage() const override;

  void checkAlive() const override { s_.checkAlive("operation"); }
  bool toolDiameter(double& cm) const override;
  host::Entities setupModels() const override;
  void parameterChanged() override {
    toolpathValid_ = false;
    toolpath_.reset();
    ++revision_;
  }

  void markDeleted() override { s_.deleted = true; }
  void collectOperations(std::vector<std::shared_ptr<SimOperation>>& out) const override;
  void collectFolders(std::vector<host::Ptr<host::Base>>&) const override {}

  // ---- generation
  ItemState& state() { return s_; }
  const ItemState& state() const { return s_; }
  void startGeneration() { generating_ = true; }
  void finishGeneration(bool valid, std::string message);
  // The computed toolpath of the last generation (2.5D and hole strategies).
  void setToolpathResult(std::optional<ToolpathResult> result) {
    toolpath_ = std::move(result);
    resultRevision_ = revision_;
  }
  const std::optional<ToolpathResult>& toolpathResult() const { return toolpath_; }
  // Counts the changes of the operation's parameters and tool: a toolpath computed at an earlier count is stale.
  unsigned revision() const { return revision_; }
  // The last generation's toolpath holds for the operation as it now stands (its tool and parameters unchanged).
  bool toolpathCurrent() const { return hasToolpath_ && resultRevision_ == revision_; }
  // A rest operation generated before an operation ahead of it changed, was deleted or was added: its toolpath was
  // planned on a stock that is not the one it now starts from.
  bool stockOutdated() const;
  host::Ptr<host::Tool> toolRef() const { return tool_; }
  void assignTool(host::Ptr<host::Tool> t) {
    tool_ = std::move(t);
    ++revision_;
  }

 private:
  ItemState s_;
  host::Ptr<host::Tool> tool_;
  bool hasToolpath_ = false;
  bool toolpathValid_ = false;
  bool generating_ = false;
  std::string message_;
  std::optional<ToolpathResult> toolpath_;
  unsigned revision_ = 0, resultRevision_ = 0;
  std::optional<uint64_t> stockBasis_;  // a rest operation's: the operations ahead as its last generation saw them
};

class SimFolder : public host::CAMFolder,
                  public ParameterOwner,
                  public SimItem,
                  public std::enable_shared_from_this<SimFolder> {
 public:
  explicit SimFolder(ItemState state) : s_(std::move(state)) {}
  void init();

  bool isValid() const override { return !s_.deleted; }
  std::string name() const override;
  void setName(const std::string& name) override;
  std::string strategy() const override;
  host::Ptr<host::CAMParameters> parameters() const override;
  host::Ptr<host::Setup> parentSetup() const override;
  std::string entityToken() const override;
  bool deleteMe() override;
  host::Ptr<host::Operations> operations() const override;
  host::Ptr<host::ObjectCollection> allOperations() const override;

  void checkAlive() const override { s_.checkAlive("folder"); }
  bool toolDiameter(double&) const override { return false; }
  host::Entities setupModels() const override { return {}; }

  void markDeleted() override;
  void collectOperations(std::vector<std::shared_ptr<SimOperation>>& out) const override;
  void collectFolders(std::vector<host::Ptr<host::Base>>& out) const override;
  ItemState& state() { return s_; }

 private:
  ItemState s_;
  std::shared_ptr<SimOperations> operations_;
};

class SimSetup : public host::Setup, public ParameterOwner, public std::enable_shared_from_this<SimSetup> {
 public:
  SimSetup(std::weak_ptr<SimCAM> cam, std::string name, host::Entities models, host::Matrix3D wcs,
           host::BoundingBox3D modelBox, host::BoundingBox3D stockBox);
  void init(const SetupOptions& options);

  std::string name() const override { return name_; }
  bool isActive() const override { return active_; }
  bool activate() override;
  host::Matrix3D workCoordinateSystem() const override { return wcs_; }
  host::Ptr<host::ObjectCollection> models() const override;
  host::Ptr<host::BoundingBox3D> stockBox() const override { return stock_.copy(); }
  host::Ptr<host::Operations> operations() const override { return operations_; }
  host::Ptr<host::ObjectCollection> folders() const override;
  host::Ptr<host::ObjectCollection> allOperations() const override;
  host::Ptr<host::CAMParameters> parameters() const override { return params_; }

  void checkAlive() const override {}
  bool toolDiameter(double&) const override { return false; }
  host::Entities setupModels() const override { return models_; }

  std::shared_ptr<SimCAM> cam() const { return cam_.lock(); }
  void setActive(bool a) { active_ = a; }
  // Heights in setup Z (cm) of the references the host can place without geometry.
  double stockTopZ() const;
  double stockBottomZ() const;
  double modelTopZ() const;
  double modelBottomZ() const;
  // The extreme setup Z (cm) of a model-space box, over all eight of its corners.
  double setupZ(const host::BoundingBox3D& box, bool top) const;
  std::vector<std::shared_ptr<SimOperation>> simOperations() const;

 private:
  std::weak_ptr<SimCAM> cam_;
  std::string name_;
  host::Entities models_;
  host::Matrix3D wcs_;
  host::BoundingBox3D model_;
  host::BoundingBox3D stock_;
  bool active_ = false;
  std::shared_ptr<SimOperations> operations_;
  std::shared_ptr<SimParameters> params_;
};

class SimSetups : public host::Setups {
 public:
  size_t count() const override { return items.size(); }
  host::Ptr<host::Setup> item(size_t i) const override { return i < items.size() ? items[i] : nullptr; }
  host::Ptr<host::Setup> itemByName(const std::string& name) const override;
  std::vector<std::shared_ptr<SimSetup>> items;
};

class SimFuture : public host::GenerateToolpathFuture {
 public:
  explicit SimFuture(std::vector<std::shared_ptr<SimOperation>> ops) : ops_(std::move(ops)) {}
  bool isGenerationCompleted() const override { return done_ >= ops_.size(); }
  size_t numberOfOperations() const override { return ops_.size(); }
  size_t numberOfCompleted() const override { return done_; }
  host::Ptr<host::ObjectCollection> operations() const override;

  // Generates the next operation; false when nothing was left.
  bool step();

 private:
  std::vector<std::shared_ptr<SimOperation>> ops_;
  size_t done_ = 0;
};

class SimCAM : public host::CAM, public std::enable_shared_from_this<SimCAM> {
 public:
  SimCAM();

  host::Ptr<host::Setups> setups() const override { return setups_; }
  host::Ptr<host::ObjectCollection> allOperations() const override;
  host::Ptr<host::GenerateToolpathFuture> generateToolpath(const host::Ptr<host::Base>& what) override;
  host::Ptr<host::GenerateToolpathFuture> generateToolpath(const host::Ptr<host::ObjectCollection>& what) override;
  host::Ptr<host::GenerateToolpathFuture> generateAllToolpaths(bool skipValid) override;
  host::Ptr<host::ToolLibrary> documentToolLibrary() const override;

  // ---- simulation side
  const Catalog& catalog() const { return *catalog_; }
  // Test controls: a host that lacks a parameter of a strategy, or refuses to create some operations.
  bool removeStrategyParameter(const std::string& strategy, const std::string& parameter);
  void setAddRefusal(std::function<bool(const host::OperationInput&)> refuse) { refuse_ = std::move(refuse); }
  bool refusesAdd(const host::OperationInput& input) const { return refuse_ && refuse_(input); }
  std::string nextToken(const char* kind);
  void addSetup(std::shared_ptr<SimSetup> setup) { setups_->items.push_back(std::move(setup)); }
  // One generation step per event; what is left of every pending future.
  void processEvent();

 private:
  std::shared_ptr<SimSetups> setups_ = std::make_shared<SimSetups>();
  std::shared_ptr<const Catalog> catalog_;
  std::function<bool(const host::OperationInput&)> refuse_;
  std::vector<std::shared_ptr<SimFuture>> pending_;
  std::weak_ptr<host::Application> listeningTo_;
  unsigned id_;
  unsigned counter_ = 0;

  host::Ptr<host::GenerateToolpathFuture> start(std::vector<std::shared_ptr<SimOperation>> ops);
};

// The host-side checks of one generated operation: "" when its toolpath is valid, else why not.
std::string checkOperation(const SimOperation& op);

}  // namespace sim
