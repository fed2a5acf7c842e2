// Operation parameters and tools that record what the helpers write, for checking expression texts exactly.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/api/cam.h"

namespace fake {

// Holds a plain double in whatever unit the caller means. The tool() helper stores diameters in
// centimetres, so 1.0 stands for a 10 mm mill.
class RealValue : public host::FloatParameterValue {
 public:
  explicit RealValue(double v) : v_(v) {}
  double value() const override { return v_; }
  void setValue(double v) override { v_ = v; }

 private:
  double v_;
};

class TextValue : public host::StringParameterValue {
 public:
  explicit TextValue(std::string v) : v_(std::move(v)) {}
  std::string value() const override { return v_; }
  void setValue(const std::string& v) override { v_ = v; }

 private:
  std::string v_;
};

// Keeps the expression text apart from the value object: setExpression() never touches value_, so
// a test reads back exactly the characters the helper wrote and nothing is parsed or evaluated.
class Parameter : public host::CAMParameter {
 public:
  Parameter(std::string name, host::Ptr<host::ParameterValue> value)
      : name_(std::move(name)), value_(std::move(value)) {}
  std::string name() const override { return name_; }
  std::string title() const override { return name_; }
  std::string expression() const override { return expression_; }
  // A refusal throws before anything changes, so expression() and written() still show the state
  // before the call. That lets a test tell a write that was tried and refused from one that took
  // effect.
  void setExpression(const std::string& text) override {
    if (refuse_) throw host::HostError("refused: " + text);
    expression_ = text;
    written_ = true;
  }
  host::Ptr<host::ParameterValue> value() const override { return value_; }
  bool isEnabled() const override { return true; }

  bool written() const { return written_; }
  void refuseWrites() { refuse_ = true; }

 private:
  std::string name_;
  host::Ptr<host::ParameterValue> value_;
  std::string expression_;
  bool written_ = false;
  bool refuse_ = false;
};

// Copying a Parameters copies only the list of pointers. Both copies then refer to the same
// Parameter objects, and a write through one shows in the other.
class Parameters : public host::CAMParameters {
 public:
  Parameters& add(const std::string& name, host::Ptr<host::ParameterValue> value = nullptr) {
    items_.push_back(std::make_shared<Parameter>(name, std::move(value)));
    return *this;
  }
  size_t count() const override { return items_.size(); }
  host::Ptr<host::CAMParameter> item(size_t i) const override { return i < items_.size() ? items_[i] : nullptr; }
  host::Ptr<host::CAMParameter> itemByName(const std::string& name) const override { return find(name); }

  // Returns the fake type where itemByName() returns the host interface, so tests can reach
  // refuseWrites() and written(). With duplicate names the one added first wins, and an unknown
  // name gives null.
  host::Ptr<Parameter> find(const std::string& name) const {
    for (const auto& p : items_)
      if (p->name() == name) return p;
    return nullptr;
  }
  // What was written, by parameter name.
  std::map<std::string, std::string> written() const {
    std::map<std::string, std::string> out;
    for (const auto& p : items_)
      if (p->written()) out[p->name()] = p->expression();
    return out;
  }

 private:
  std::vector<host::Ptr<Parameter>> items_;
};

class Tool : public host::Tool {
 public:
  host::Ptr<host::CAMParameters> parameters() const override { return params_; }
  std::string description() const override { return ""; }
  std::string toJson() const override { return "{}"; }
  Parameters& params() { return *params_; }

 private:
  host::Ptr<Parameters> params_ = std::make_shared<Parameters>();
};

// A tool with a diameter in cm and, when given, a flute count.
inline host::Ptr<Tool> tool(std::optional<double> diameter_cm, std::optional<double> flutes = std::nullopt) {
  auto t = std::make_shared<Tool>();
  // An empty optional leaves the parameter out altogether, so a lookup by name gives null. This
  // differs from passing 0.0, where the parameter exists and holds zero.
  if (diameter_cm) t->params().add("tool_diameter", std::make_shared<RealValue>(*diameter_cm));
  if (flutes) t->params().add("tool_numberOfFlutes", std::make_shared<RealValue>(*flutes));
  return t;
}

class OperationInput : public host::OperationInput {
 public:
  // The offered names are the only parameters the operation has. They are added without a value
  // object, and params_ already exists here because its default initializer runs before the
  // constructor body.
  explicit OperationInput(const std::vector<std::string>& offered) {
    for (const auto& name : offered) params_->add(name);
  }
  std::string strategy() const override { return "fake"; }
  host::Ptr<host::Tool> tool() const override { return tool_; }
  void setTool(const host::Ptr<host::Tool>& t) override { tool_ = t; }
  std::string displayName() const override { return name_; }
  void setDisplayName(const std::string& n) override { name_ = n; }
  host::Ptr<host::CAMParameters> parameters() const override { return params_; }
  Parameters& params() { return *params_; }

 private:
  host::Ptr<Parameters> params_ = std::make_shared<Parameters>();
  host::Ptr<host::Tool> tool_;
  std::string name_;
};

}  // namespace fake
