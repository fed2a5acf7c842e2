// Handlers of the Remover's dialog events as the command layer attaches them, each calling a function.
#pragma once

#include <functional>

#include "host/api/ui.h"

namespace chain_drill_test {

// Turns three kinds of host dialog events into calls of a std::function, so that a test can attach
// a lambda. Each handler owns its function, and whatever the lambda captures by reference must
// outlive the handler.
class CreatedHandler : public host::CommandCreatedEventHandler {
 public:
  explicit CreatedHandler(std::function<void(const host::Ptr<host::Command>&)> f) : f_(std::move(f)) {}
  void notify(const host::Ptr<host::CommandCreatedEventArgs>& args) override { f_(args->command()); }

 private:
  std::function<void(const host::Ptr<host::Command>&)> f_;
};

class ExecuteHandler : public host::CommandEventHandler {
 public:
  explicit ExecuteHandler(std::function<bool(const host::Ptr<host::Command>&)> f) : f_(std::move(f)) {}
  // The function's result is written back to the event: returning false marks the execution as not
  // valid.
  void notify(const host::Ptr<host::CommandEventArgs>& args) override { args->isValidResult(f_(args->command())); }

 private:
  std::function<bool(const host::Ptr<host::Command>&)> f_;
};

class ChangedHandler : public host::InputChangedEventHandler {
 public:
  explicit ChangedHandler(std::function<void(const host::Ptr<host::InputChangedEventArgs>&)> f) : f_(std::move(f)) {}
  // Passes on the whole event arguments, not just the command as the other two do.
  void notify(const host::Ptr<host::InputChangedEventArgs>& args) override { f_(args); }

 private:
  std::function<void(const host::Ptr<host::InputChangedEventArgs>&)> f_;
};

}  // namespace chain_drill_test
