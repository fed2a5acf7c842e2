// Parameters of operations, operation inputs, setups and tools: an expression per parameter, checked when it
// is set and evaluated when it is read, plus the selections and geometry lists of selection parameters.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/api/cam.h"
#include "host/sim/cam/cam_catalog.h"
#include "host/sim/cam/cam_selections.h"

namespace sim {

// What a parameter set belongs to: it says whether it still exists and knows the tool behind tool_diameter.
class ParameterOwner {
 public:
  virtual ~ParameterOwner() = default;
  // Throws HostError when the owner is gone (a deleted operation).
  virtual void checkAlive() const = 0;
  // The tool's diameter in cm; false when there is no tool.
  virtual bool toolDiameter(double& cm) const = 0;
  // The setup's models, for the default model group.
  virtual host::Entities setupModels() const = 0;
  // Any parameter changed (a generated toolpath becomes outdated).
  virtual void parameterChanged() {}
};

class SimParameters;

// One parameter's state. Callers never hold it directly: they get a handle that keeps the whole set alive,
// so a parameter taken from a set stays usable after the caller drops the set.
class SimParameter {
 public:
  SimParameter(std::shared_ptr<const ParamDef> def, std::weak_ptr<SimParameters> set);

  bool isValid() const;
  std::string name() const { return def_->name; }
  std::string title() const { return def_->title; }
  std::string expression() const;
  void setExpression(const std::string& text);
  host::Ptr<host::ParameterValue> value() const;
  bool isEnabled() const;

  // ---- simulation side
  const ParamDef& def() const { return *def_; }
  std::shared_ptr<const ParamDef> defPtr() const { return def_; }
  // The value in host units; `known` false when it depends on a missing tool.
  Quantity evaluate(int depth = 0) const;
  // Sets the expression without the read-only check (tool parameters from a library file).
  void assignExpression(const std::string& text);

  // Selection storage, used by the value objects.
  host::Entities entities;
  std::shared_ptr<SimCurveSelections> curves;
  std::shared_ptr<SimMachineAvoidGroups> groups;

  std::shared_ptr<SimParameters> set() const;
  void copyStateFrom(const SimParameter& other);

 private:
  std::shared_ptr<const ParamDef> def_;
  std::weak_ptr<SimParameters> set_;
  std::string expression_;

  void check(const std::string& text) const;
};

// What the host hands out for a parameter.
class SimParameterHandle : public host::CAMParameter {
 public:
  SimParameterHandle(std::shared_ptr<SimParameters> set, std::shared_ptr<SimParameter> p)
      : set_(std::move(set)), p_(std::move(p)) {}
  bool isValid() const override { return p_->isValid(); }
  std::string name() const override { return p_->name(); }
  std::string title() const override { return p_->title(); }
  std::string expression() const override { return p_->expression(); }
  void setExpression(const std::string& text) override { p_->setExpression(text); }
  host::Ptr<host::ParameterValue> value() const override { return p_->value(); }
  bool isEnabled() const override { return p_->isEnabled(); }

 private:
  std::shared_ptr<SimParameters> set_;
  std::shared_ptr<SimParameter> p_;
};

class SimParameters : public host::CAMParameters, public std::enable_shared_from_this<SimParameters> {
 public:
  // The owner may be null for free-standing sets (tools read from a library).
  static std::shared_ptr<SimParameters> create(const std::vector<std::shared_ptr<const ParamDef>>& defs,
                                               std::weak_ptr<ParameterOwner> owner);

  bool isValid() const override;
  size_t count() const override { return items_.size(); }
  host::Ptr<host::CAMParameter> item(size_t i) const override;
  host::Ptr<host::CAMParameter> itemByName(const std::string& name) const override;

  // ---- simulation side
  std::shared_ptr<SimParameter> find(const std::string& name) const;
  // The position of the parameter of that name in all().
  std::optional<size_t> indexOf(const std::string& name) const;
  const std::vector<std::shared_ptr<SimParameter>>& all() const { return items_; }
  void checkAlive() const;
  std::shared_ptr<ParameterOwner> owner() const { return owner_.lock(); }
  void setOwner(std::weak_ptr<ParameterOwner> owner) { owner_ = std::move(owner); }
  // Keeps an owner alive that nothing else needs to hold (an operation input's state).
  void keepOwner(std::shared_ptr<ParameterOwner> owner) { keptOwner_ = std::move(owner); }
  // A copy with the same expressions and selections for another owner (an input becoming an operation).
  std::shared_ptr<SimParameters> copyFor(std::weak_ptr<ParameterOwner> owner) const;
  // Adds a parameter that no catalog lists (tool parameters read from a file).
  std::shared_ptr<SimParameter> add(std::shared_ptr<const ParamDef> def);

 private:
  std::vector<std::shared_ptr<SimParameter>> items_;
  std::map<std::string, size_t> index_;
  std::weak_ptr<ParameterOwner> owner_;
  std::shared_ptr<ParameterOwner> keptOwner_;
  bool hasOwner_ = false;
};

}  // namespace sim
