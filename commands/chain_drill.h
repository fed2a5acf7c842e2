// chain_drill: the Remover command. It cuts material away by drilling a row of holes beside edges the user
// picks: the holes lie at about a chosen pitch along the edges, offset from them by a margin plus the deep
// drill's radius, toward the inside of the selection or, as the dialog's arrow says, toward the outside. OK
// puts the drill points into a new sketch and creates a centre drilling and/or a deep drilling operation on
// them in the active setup. Load (or reload, for each new dialog) by name ("chain_drill") and cast to
// ChainDrill.
#pragma once

#include "host/api/loader.h"

namespace host {
class Application;
class CommandInput;
class CommandInputs;
class UserInterface;
}  // namespace host

namespace kelvane {

class ChainDrill : public host::Module {
 public:
  using host::Module::Module;

  // ---- the Remover dialog (the command module interface)
  // Adds the dialog's inputs: material preset, tool library, edges, the hidden offset arrow, centre and deep
  // drill, margin, pitch and depth (lengths in cm, shown in mm). Host failures reach the caller.
  virtual void create_ui(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::Application>& app) = 0;
  // Another tool library refills both drill lists; a changed edge selection places (or hides) the offset
  // arrow on the first selected edge. Never throws.
  virtual void handle_input_changed(const host::Ptr<host::CommandInputs>& inputs,
                                    const host::Ptr<host::CommandInput>& changed_input,
                                    const host::Ptr<host::UserInterface>& ui) = 0;
  // OK: checks the choice of edges and drills, makes the sketch and the operations, and tells the outcome in a
  // message box of `ui`. False (keep the dialog open) only when a check fails or a failure was caught here;
  // never throws.
  virtual bool handle_execute(const host::Ptr<host::CommandInputs>& inputs,
                              const host::Ptr<host::UserInterface>& ui) = 0;
};

}  // namespace kelvane
