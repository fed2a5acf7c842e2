// Events of the simulated user interface: weakly held handlers fired in order, and the strict rule that no
// exception may leave a handler into the host.
#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/api/loader.h"
#include "host/api/ui.h"

namespace sim {

// An exception left an add-in's event handler. The real host would crash or swallow it; the simulated host
// makes it loud so the test or the driver that fired the event fails.
class EscapedError : public std::logic_error {
 public:
  explicit EscapedError(const std::string& what) : std::logic_error(what) {}
};

// Runs one handler's notify; turns anything but an Interrupt that leaves it into EscapedError.
template <class Fn>
void deliver(const char* event, Fn&& fn) {
  try {
    fn();
  } catch (const host::Interrupt&) {
    throw;
  } catch (const std::exception& e) {
    throw EscapedError(std::string("exception escaped a ") + event + " handler: " + e.what());
  } catch (...) {
    // Not dropped: anything else thrown from a handler fails loudly too, as the host's own escape.
    throw EscapedError(std::string("unknown exception escaped a ") + event + " handler");
  }
}

template <class Handler, class Api>
class SimEvent : public Api, public std::enable_shared_from_this<SimEvent<Handler, Api>> {
 public:
  explicit SimEvent(const char* name) : name_(name) {}

  bool add(const host::Ptr<Handler>& handler) override {
    if (!handler) throw host::HostError("cannot add a null handler");
    prune();
    for (const auto& w : handlers_)
      if (w.lock() == handler) return true;
    handlers_.push_back(handler);
    return true;
  }
  bool remove(const host::Ptr<Handler>& handler) override {
    auto before = handlers_.size();
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                   [&](const std::weak_ptr<Handler>& w) { return w.lock() == handler; }),
                    handlers_.end());
    return handlers_.size() != before;
  }

  // Handlers still alive, in the order they were added.
  size_t handlerCount() const {
    size_t n = 0;
    for (const auto& w : handlers_) n += !w.expired();
    return n;
  }

  template <class Args>
  void fire(const host::Ptr<Args>& args) {
    prune();
    // A handler may add handlers while it runs; those fire from the next event on.
    auto snapshot = handlers_;
    for (const auto& w : snapshot)
      if (auto h = w.lock()) deliver(name_, [&] { h->notify(args); });
  }

 private:
  void prune() {
    handlers_.erase(
        std::remove_if(handlers_.begin(), handlers_.end(), [](const std::weak_ptr<Handler>& w) { return w.expired(); }),
        handlers_.end());
  }
  const char* name_;
  std::vector<std::weak_ptr<Handler>> handlers_;
};

using SimCommandCreatedEvent = SimEvent<host::CommandCreatedEventHandler, host::CommandCreatedEvent>;
using SimCommandEvent = SimEvent<host::CommandEventHandler, host::CommandEvent>;
using SimInputChangedEvent = SimEvent<host::InputChangedEventHandler, host::InputChangedEvent>;

// What a dialog's objects share: whether the dialog is open, and the ids already used in it.
struct DialogState {
  bool open = true;
  std::vector<std::string> ids;
  void check() const {
    if (!open) throw host::HostError("the dialog of this input is closed");
  }
};

}  // namespace sim
