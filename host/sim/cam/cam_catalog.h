// The strategy catalog (host/sim/cam/strategies.json): each strategy the host offers, its parameters with their
// kind, unit, choices and defaults, the tools it takes and what a toolpath needs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/sim/cam/cam_expression.h"

namespace sim {

enum class ParamKind { Number, Integer, Bool, Choice, String, Curves, Entities, Groups };

// Which geometry an entity list takes, told apart by the entity's objectType.
enum class EntityKind { Faces, Edges, Points, Any };

struct ParamDef {
  std::string name;
  std::string title;
  ParamKind kind = ParamKind::Number;
  Dimension dim = Dimension::None;
  std::string defaultExpression;
  std::vector<std::string> choices;
  std::string enabledBy;  // a bool parameter that switches this one on
  bool positive = false;
  bool nonNegative = false;
  bool readOnly = false;
  EntityKind takes = EntityKind::Any;
};

// A selection that must not be empty for a valid toolpath, when a choice parameter has a given value.
struct Requirement {
  std::string parameter;
  std::string whenParameter;  // empty: always
  std::string whenValue;
};

struct StrategyDef {
  std::string name;
  std::string title;
  std::vector<std::string> toolTypes;  // empty: no tool (folders)
  std::vector<std::shared_ptr<const ParamDef>> parameters;
  std::vector<Requirement> requirements;
  bool modelGroup = false;  // default surface groups of checkSurfaceSelectionSets
  bool driveGroup = false;
  bool threeD = false;  // a 3D milling strategy: it machines surfaces

  bool takesTool() const { return !toolTypes.empty(); }
  const ParamDef* find(const std::string& name) const;
};

class Catalog {
 public:
  // The catalog file the host ships (host/sim/cam/strategies.json). Loaded once; throws HostError if unreadable.
  static std::shared_ptr<const Catalog> standard();
  static std::shared_ptr<Catalog> fromFile(const std::string& path);

  // Null for a strategy the host does not have.
  const StrategyDef* strategy(const std::string& name) const;
  std::vector<std::string> strategyNames() const;

  // Test controls: a host version that lacks a parameter of one strategy.
  bool removeParameter(const std::string& strategy, const std::string& parameter);

 private:
  std::map<std::string, StrategyDef> strategies_;
  std::vector<std::string> order_;
};

}  // namespace sim
