// hole_census: the Hole Searcher command, a report of every hole in the active setup. Its dialog holds only
// the report; there is nothing to execute. Load (or reload, for each new dialog) by name ("hole_census") and
// cast to HoleCensus.
#pragma once

#include <string>

#include "host/api/loader.h"

namespace host {
class Application;
class CommandInputs;
}  // namespace host

namespace kelvane {

class HoleCensus : public host::Module {
 public:
  using host::Module::Module;

  // Runs the hole analysis of the active setup and adds the read-only report box "hole_results_textbox" (or
  // "Error: " and the reason when there is no usable setup); returns the report text. Host failures reach the
  // caller.
  virtual std::string create_ui(const host::Ptr<host::CommandInputs>& inputs,
                                const host::Ptr<host::Application>& app) = 0;
};

}  // namespace kelvane
