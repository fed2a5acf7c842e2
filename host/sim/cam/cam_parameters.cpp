/*
 * Turns parameter text into values and guards the changes callers make to it. A caller takes a
 * handle from a set and asks it for a value object, which reads by evaluating or parsing the
 * stored expression and writes through setExpression(), where the text is checked before the owner
 * is notified. Selections have no expression: they are stored on the parameter directly, and their
 * value objects notify the owner themselves. Parameters refer weakly to their set, so handles and
 * value objects hold the set strongly, and reads and writes through them check that the owner
 * still exists.
 */
#include "host/sim/cam/cam_parameters.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Deep enough for any real chain (fineStepdown -> maximumStepdown -> tool_diameter), shallow enough to stop a
// cycle quickly.
constexpr int kMaxReferenceDepth = 16;

class ValueBase {
 public:
  ValueBase(std::shared_ptr<SimParameters> set, std::shared_ptr<SimParameter> p)
      : set_(std::move(set)), p_(std::move(p)) {}

 protected:
  std::shared_ptr<SimParameters> set_;  // keeps the parameter's set alive
  std::shared_ptr<SimParameter> p_;
  // Repeats the liveness check on each use, because a value object can outlive the operation it
  // was taken from.
  SimParameter& param() const {
    p_->set()->checkAlive();
    return *p_;
  }
  // For the selection values, which write to the parameter without setExpression() and so must
  // report the change themselves.
  void changed() const {
    if (auto o = p_->set()->owner()) o->parameterChanged();
  }
};

class FloatValue : public host::FloatParameterValue, ValueBase {
 public:
  using ValueBase::ValueBase;
  // An unknown value, such as one that depends on a tool not yet chosen, reads as 0.
  double value() const override {
    Quantity q = param().evaluate();
    return q.known ? q.value : 0.0;
  }
  // v is in host units and replaces any formula with a plain number: 1.25 for a length becomes
  // "12.5 mm".
  void setValue(double v) override { param().setExpression(formatQuantity(v, p_->def().dim)); }
};

class IntegerValue : public host::IntegerParameterValue, ValueBase {
 public:
  using ValueBase::ValueBase;
  long long value() const override {
    Quantity q = param().evaluate();
    // Rounding matters because check() accepts results within 1e-9 of a whole number: 2.9999999999
    // must read as 3, not 2.
    return q.known ? std::llround(q.value) : 0;
  }
  void setValue(long long v) override { param().setExpression(std::to_string(v)); }
};

class BooleanValue : public host::BooleanParameterValue, ValueBase {
 public:
  using ValueBase::ValueBase;
  bool value() const override { return parseBoolean(param().expression()); }
  void setValue(bool v) override { param().setExpression(v ? "true" : "false"); }
};

class StringValue : public host::StringParameterValue, ValueBase {
 public:
  using ValueBase::ValueBase;
  std::string value() const override { return parseQuoted(param().expression()); }
  void setValue(const std::string& v) override { param().setExpression("'" + v + "'"); }
};

class ChoiceValue : public host::ChoiceParameterValue, ValueBase {
 public:
  using ValueBase::ValueBase;
  std::string value() const override { return parseQuoted(param().expression()); }
  void setValue(const std::string& v) override { param().setExpression("'" + v + "'"); }
  std::vector<std::string> choices() const override { return param().def().choices; }
};

class EntitiesValue : public host::CadObjectParameterValue, ValueBase {
 public:
  using ValueBase::ValueBase;
  host::Entities value() const override { return param().entities; }
  void setValue(const host::Entities& e) override {
    // Checked before the assignment, so a refused list leaves the old selection in place and sends
    // no change notice.
    checkEntities(e, param().def().takes, p_->name());
    p_->entities = e;
    changed();
  }
};

class ContoursValue : public host::CadContours2dParameterValue, ValueBase {
 public:
  using ValueBase::ValueBase;
  // Hands out a copy, so edits to it count only after applyCurveSelections(), which copies again
  // to cut the tie to the caller's object.
  host::Ptr<host::CurveSelections> getCurveSelections() const override {
    auto& p = param();
    return p.curves ? p.curves->deepCopy() : std::make_shared<SimCurveSelections>();
  }
  bool applyCurveSelections(const host::Ptr<host::CurveSelections>& s) override {
    auto& p = param();
    auto sims = std::dynamic_pointer_cast<SimCurveSelections>(s);
    // Also reached for a null argument, since the cast then gives null.
    if (!sims) throw host::HostError(p.name() + ": not a curve selection collection of this host");
    p.curves = sims->deepCopy();
    changed();
    return true;
  }
};

class GroupsValue : public host::CadMachineAvoidGroupsParameterValue, ValueBase {
 public:
  using ValueBase::ValueBase;
  host::Ptr<host::MachineAvoidGroups> getMachineAvoidGroups() const override {
    auto& p = param();
    return p.groups ? p.groups->deepCopy() : std::make_shared<SimMachineAvoidGroups>();
  }
  bool applyMachineAvoidGroups(const host::Ptr<host::MachineAvoidGroups>& g) override {
    auto& p = param();
    auto sims = std::dynamic_pointer_cast<SimMachineAvoidGroups>(g);
    if (!sims) throw host::HostError(p.name() + ": not a group collection of this host");
    p.groups = sims->deepCopy();
    changed();
    return true;
  }
};

}  // namespace

// ---- SimParameter

SimParameter::SimParameter(std::shared_ptr<const ParamDef> def, std::weak_ptr<SimParameters> set)
    : def_(std::move(def)), set_(std::move(set)), expression_(def_->defaultExpression) {
  // Only these two kinds get a collection; for the others the pointer stays null.
  // strategyParameters() relies on this when it fills the default groups.
  if (def_->kind == ParamKind::Curves) curves = std::make_shared<SimCurveSelections>();
  if (def_->kind == ParamKind::Groups) groups = std::make_shared<SimMachineAvoidGroups>();
}

std::shared_ptr<SimParameters> SimParameter::set() const {
  auto s = set_.lock();
  if (!s) throw host::HostError("parameter \"" + def_->name + "\" belongs to an object that no longer exists");
  return s;
}

bool SimParameter::isValid() const {
  auto s = set_.lock();
  return s && s->isValid();
}

std::string SimParameter::expression() const {
  set()->checkAlive();
  return expression_;
}

// Resolves the text recursively: an identifier that names a numeric parameter is evaluated one
// level deeper. A parameter defined by itself runs from depth 0 to 16 and throws at 17. The result
// is not cached, so it follows changes to the tool and to other parameters.
Quantity SimParameter::evaluate(int depth) const {
  if (depth > kMaxReferenceDepth) throw host::HostError("parameter \"" + def_->name + "\" refers to itself");
  auto s = set();
  // Only a read-only entry takes the owner's tool; a tool_diameter that can be set is evaluated
  // from its own text.
  if (def_->readOnly && def_->name == "tool_diameter") {
    double cm = 0;
    auto owner = s->owner();
    if (owner && owner->toolDiameter(cm)) return {cm, Dimension::Length, true};
    return {0.0, Dimension::Length, false};
  }
  if (def_->kind != ParamKind::Number && def_->kind != ParamKind::Integer)
    throw host::HostError("parameter \"" + def_->name + "\" is not a number");
  std::weak_ptr<SimParameters> ws = s;
  IdentifierLookup lookup = [ws, depth](const std::string& name) -> std::optional<Quantity> {
    auto set = ws.lock();
    if (!set) return std::nullopt;
    if (auto p = set->find(name)) {
      ParamKind k = p->def().kind;
      if (k == ParamKind::Number || k == ParamKind::Integer) return p->evaluate(depth + 1);
      // A non-numeric parameter is no match, so using one in arithmetic is reported as an unknown
      // identifier.
      return std::nullopt;
    }
    // Operations without their own tool_diameter entry still know their tool.
    if (name == "tool_diameter") {
      double cm = 0;
      if (auto owner = set->owner(); owner && owner->toolDiameter(cm)) return Quantity{cm, Dimension::Length, true};
      return Quantity{0.0, Dimension::Length, false};
    }
    return std::nullopt;
  };
  Dimension dim = def_->kind == ParamKind::Integer ? Dimension::None : def_->dim;
  return evaluateNumber(expression_, dim, lookup);
}

// Tests a candidate text without keeping it. Only this parameter is judged: others that refer to
// it may now be out of range, which checkOperation() finds when it evaluates them all.
void SimParameter::check(const std::string& text) const {
  const std::string& n = def_->name;
  switch (def_->kind) {
    case ParamKind::Bool:
      parseBoolean(text);
      return;
    case ParamKind::String:
      parseQuoted(text);
      return;
    case ParamKind::Choice: {
      std::string v = parseQuoted(text);
      if (std::find(def_->choices.begin(), def_->choices.end(), v) == def_->choices.end())
        throw host::HostError("\"" + text + "\" is not a choice of " + n);
      return;
    }
    case ParamKind::Curves:
    case ParamKind::Entities:
    case ParamKind::Groups:
      throw host::HostError(n + " takes a selection, not an expression");
    case ParamKind::Number:
    case ParamKind::Integer: {
      // Evaluated with the new text in place, so a reference cycle it would close is caught here.
      auto self = const_cast<SimParameter*>(this);
      std::string old = self->expression_;
      self->expression_ = text;
      Quantity q;
      try {
        q = evaluate();
      } catch (...) {
        // Whatever the evaluation throws is rethrown once the expression under test is put back.
        self->expression_ = old;
        throw;
      }
      self->expression_ = old;
      // The range rules need a value, so they wait for checkOperation() at generation.
      if (!q.known) return;
      if (def_->kind == ParamKind::Integer && std::abs(q.value - std::round(q.value)) > 1e-9)
        throw host::HostError(n + " takes a whole number, not \"" + text + "\"");
      // The negated form also refuses NaN, for which q.value > 0 is false.
      if (def_->positive && !(q.value > 0))
        throw host::HostError(n + " must be greater than zero, not \"" + text + "\"");
      if (def_->nonNegative && q.value < 0) throw host::HostError(n + " must not be negative, not \"" + text + "\"");
      return;
    }
  }
}

// Everything that can refuse the text runs before the assignment, so on an exception the old
// expression stays and the owner is not told of a change.
void SimParameter::setExpression(const std::string& text) {
  auto s = set();
  s->checkAlive();
  if (def_->readOnly) throw host::HostError(def_->name + " is read-only");
  check(text);
  expression_ = text;
  if (auto o = s->owner()) o->parameterChanged();
}

// Runs neither check() nor the owner's notification, so malformed text shows up only when the
// value is read.
void SimParameter::assignExpression(const std::string& text) { expression_ = text; }

host::Ptr<host::ParameterValue> SimParameter::value() const {
  auto s = set();
  s->checkAlive();
  // Looked up by name to get a shared pointer. If add() has since replaced the entry, the value
  // object works on the new one.
  auto self = s->find(def_->name);
  switch (def_->kind) {
    case ParamKind::Number:
      return std::make_shared<FloatValue>(s, self);
    case ParamKind::Integer:
      return std::make_shared<IntegerValue>(s, self);
    case ParamKind::Bool:
      return std::make_shared<BooleanValue>(s, self);
    case ParamKind::String:
      return std::make_shared<StringValue>(s, self);
    case ParamKind::Choice:
      return std::make_shared<ChoiceValue>(s, self);
    case ParamKind::Entities:
      return std::make_shared<EntitiesValue>(s, self);
    case ParamKind::Curves:
      return std::make_shared<ContoursValue>(s, self);
    case ParamKind::Groups:
      return std::make_shared<GroupsValue>(s, self);
  }
  return nullptr;
}

// A controlling parameter that is absent from the set leaves this one enabled, whereas one whose
// text does not parse as a boolean disables it.
bool SimParameter::isEnabled() const {
  auto s = set();
  s->checkAlive();
  if (def_->enabledBy.empty()) return true;
  auto by = s->find(def_->enabledBy);
  if (!by) return true;
  try {
    return parseBoolean(by->expression_);
  } catch (const host::HostError&) {
    return false;
  }
}

// The collections are copied deeply so that an input and the operation made from it can be edited
// apart.
void SimParameter::copyStateFrom(const SimParameter& o) {
  expression_ = o.expression_;
  entities = o.entities;
  curves = o.curves ? o.curves->deepCopy() : nullptr;
  groups = o.groups ? o.groups->deepCopy() : nullptr;
}

// ---- SimParameters

std::shared_ptr<SimParameters> SimParameters::create(const std::vector<std::shared_ptr<const ParamDef>>& defs,
                                                     std::weak_ptr<ParameterOwner> owner) {
  auto s = std::make_shared<SimParameters>();
  s->owner_ = std::move(owner);
  // Remembers whether an owner existed at creation, since an expired weak pointer alone cannot
  // tell a free-standing set, which stays valid, from one whose owner has died. A real owner must
  // therefore already be held by a shared pointer here.
  s->hasOwner_ = !s->owner_.expired();
  for (const auto& def : defs) s->add(def);
  return s;
}

std::shared_ptr<SimParameter> SimParameters::add(std::shared_ptr<const ParamDef> def) {
  auto p = std::make_shared<SimParameter>(def, weak_from_this());
  auto it = index_.find(def->name);
  if (it != index_.end()) {
    items_[it->second] = p;  // a repeated name replaces the earlier entry
  } else {
    index_[def->name] = items_.size();
    items_.push_back(p);
  }
  return p;
}

bool SimParameters::isValid() const {
  if (!hasOwner_) return true;
  auto o = owner_.lock();
  if (!o) return false;
  try {
    o->checkAlive();
    return true;
  } catch (const host::HostError&) {
    return false;
  }
}

void SimParameters::checkAlive() const {
  if (!hasOwner_) return;
  auto o = owner_.lock();
  if (!o) throw host::HostError("the parameters belong to an object that no longer exists");
  o->checkAlive();
}

host::Ptr<host::CAMParameter> SimParameters::item(size_t i) const {
  checkAlive();
  if (i >= items_.size()) return nullptr;
  return std::make_shared<SimParameterHandle>(std::const_pointer_cast<SimParameters>(shared_from_this()), items_[i]);
}

host::Ptr<host::CAMParameter> SimParameters::itemByName(const std::string& name) const {
  checkAlive();
  auto p = find(name);
  if (!p) return nullptr;
  return std::make_shared<SimParameterHandle>(std::const_pointer_cast<SimParameters>(shared_from_this()), p);
}

std::shared_ptr<SimParameter> SimParameters::find(const std::string& name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : items_[it->second];
}

std::optional<size_t> SimParameters::indexOf(const std::string& name) const {
  auto it = index_.find(name);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<SimParameters> SimParameters::copyFor(std::weak_ptr<ParameterOwner> owner) const {
  auto c = std::make_shared<SimParameters>();
  c->owner_ = std::move(owner);
  c->hasOwner_ = !c->owner_.expired();
  // Adding in order keeps the positions from indexOf() the same in the copy. The kept owner is not
  // passed on, so an operation's set does not hold the input's state alive.
  for (const auto& p : items_) c->add(p->defPtr())->copyStateFrom(*p);
  return c;
}

}  // namespace sim
