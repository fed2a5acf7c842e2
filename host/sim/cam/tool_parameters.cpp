#include "host/sim/cam/tool_parameters.h"

namespace sim {

namespace {

// Every handle and value finds its parameter by position on each call, so one taken before the tool's first
// write reads and writes the tool's own parameters after it, as a handle to a parameter of its own would.
class ToolSlot {
 public:
  ToolSlot(std::shared_ptr<ToolParameters> params, size_t index) : params_(std::move(params)), index_(index) {}

 protected:
  const SimParameter& reading() const { return *params_->current().all()[index_]; }
  SimParameter& writing() const { return *params_->writable().all()[index_]; }
  // The host's value object of the parameter as it stands now, or of the tool's own one for a write.
  template <class Value>
  host::Ptr<Value> readValue() const {
    return host::cast<Value>(reading().value());
  }
  template <class Value>
  host::Ptr<Value> writeValue() const {
    return host::cast<Value>(writing().value());
  }

  std::shared_ptr<ToolParameters> params_;
  size_t index_;
};

template <class Api, class Value, class Argument = Value>
class ToolValue : public Api, protected ToolSlot {
 public:
  using ToolSlot::ToolSlot;
  Value value() const override { return readValue<Api>()->value(); }
  void setValue(Argument v) override { writeValue<Api>()->setValue(v); }
};

using FloatToolValue = ToolValue<host::FloatParameterValue, double>;
using IntegerToolValue = ToolValue<host::IntegerParameterValue, long long>;
using BooleanToolValue = ToolValue<host::BooleanParameterValue, bool>;
using StringToolValue = ToolValue<host::StringParameterValue, std::string, const std::string&>;

class ChoiceToolValue : public ToolValue<host::ChoiceParameterValue, std::string, const std::string&> {
 public:
  using ToolValue::ToolValue;
  std::vector<std::string> choices() const override { return readValue<host::ChoiceParameterValue>()->choices(); }
};

class ToolParameterHandle : public host::CAMParameter, protected ToolSlot {
 public:
  using ToolSlot::ToolSlot;
  bool isValid() const override { return reading().isValid(); }
  std::string name() const override { return reading().name(); }
  std::string title() const override { return reading().title(); }
  std::string expression() const override { return reading().expression(); }
  void setExpression(const std::string& text) override { writing().setExpression(text); }
  bool isEnabled() const override { return reading().isEnabled(); }
  host::Ptr<host::ParameterValue> value() const override {
    switch (reading().def().kind) {
      case ParamKind::Number:
        return std::make_shared<FloatToolValue>(params_, index_);
      case ParamKind::Integer:
        return std::make_shared<IntegerToolValue>(params_, index_);
      case ParamKind::Bool:
        return std::make_shared<BooleanToolValue>(params_, index_);
      case ParamKind::String:
        return std::make_shared<StringToolValue>(params_, index_);
      case ParamKind::Choice:
        return std::make_shared<ChoiceToolValue>(params_, index_);
      case ParamKind::Entities:
      case ParamKind::Curves:
      case ParamKind::Groups:
        break;
    }
    // A selection can be changed through its value object itself: it belongs to the tool's own parameters.
    return writing().value();
  }
};

}  // namespace

std::shared_ptr<ToolParameters> ToolParameters::owning(std::shared_ptr<SimParameters> params) {
  std::shared_ptr<ToolParameters> p(new ToolParameters());
  p->own_ = std::move(params);
  return p;
}

std::shared_ptr<ToolParameters> ToolParameters::sharing(std::shared_ptr<SimParameters> shared) {
  std::shared_ptr<ToolParameters> p(new ToolParameters());
  p->shared_ = std::move(shared);
  return p;
}

SimParameters& ToolParameters::writable() {
  if (!own_) {
    own_ = shared_->copyFor({});
    shared_.reset();
  }
  return *own_;
}

host::Ptr<host::CAMParameter> ToolParameters::item(size_t i) const {
  current().checkAlive();
  if (i >= current().count()) return nullptr;
  return std::make_shared<ToolParameterHandle>(std::const_pointer_cast<ToolParameters>(shared_from_this()), i);
}

host::Ptr<host::CAMParameter> ToolParameters::itemByName(const std::string& name) const {
  current().checkAlive();
  auto i = current().indexOf(name);
  if (!i) return nullptr;
  return std::make_shared<ToolParameterHandle>(std::const_pointer_cast<ToolParameters>(shared_from_this()), *i);
}

}  // namespace sim
