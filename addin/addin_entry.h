// addin_entry: the module the host loads as the add-in. Its run and stop are the host's two entry points; it
// loads the command layer (command_deck) once per process and starts and stops it, and it alone tells the user
// when the command layer cannot be loaded.
#pragma once

#include <any>

#include "host/api/loader.h"

namespace kelvane {

class CommandDeck;

class AddinEntry : public host::Module {
 public:
  using host::Module::Module;

  // ---- host entry points (the context is accepted, never read)
  // Loads command_deck unless it is loaded, then starts it. Reports its own failures in message boxes titled
  // "KELVANE Load Error" or "KELVANE Error"; a failure to show them, and an interrupt while command_deck
  // loads, reach the caller.
  virtual void run(const std::any& context) = 0;
  // Stops command_deck when it is loaded; drops every failure silently. command_deck stays loaded.
  virtual void stop(const std::any& context) = 0;

  // ---- state
  // True exactly when ui_layer() holds command_deck.
  virtual bool UI_AVAILABLE() const = 0;
  virtual host::Ptr<CommandDeck> ui_layer() const = 0;
};

}  // namespace kelvane
