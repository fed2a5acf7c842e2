// The progress dialog of one run: shown with a Cancel button, moved at every step, closed at the end. A dialog
// the host cannot show never stops a run: the reporter then acts as if there were none.
#pragma once

#include <string>

#include "host/api/ui.h"

namespace kelvane::core {

class ProgressHelper {
 public:
  // No host call until start.
  ProgressHelper(host::Ptr<host::UserInterface> ui, std::string title, int total_steps = 100);

  // Opens the dialog; on any host failure the reporter goes on without one.
  void start(const std::string& message = "Starting...");
  // Moves the bar (the step truncated to a whole number, backwards too) and lets the host process its events,
  // among them a press of Cancel. Host failures are dropped; without a dialog nothing happens.
  void update(double step, const std::string& message);
  // False without a dialog; a host failure reading the dialog reaches the caller.
  bool is_cancelled() const;
  // Hides the dialog (failures dropped) and forgets it; again is harmless.
  void finish();

  bool has_dialog() const { return dialog_ != nullptr; }

 private:
  host::Ptr<host::UserInterface> ui_;
  host::Ptr<host::ProgressDialog> dialog_;
  int total_steps_;
  std::string title_;
};

}  // namespace kelvane::core
