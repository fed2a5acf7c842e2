/*
 * Keeps the dialog's state in memory and logs each change that a script may want to inspect.
 * Showing the dialog, moving the bar and changing the message all end in a check of the scripted
 * cancel conditions, which only marks a press as pending. Event processing then turns the pending
 * press into a visible cancellation.
 */
#include "host/sim/ui/progress_dialog.h"

namespace sim {

bool SimProgressDialog::show(const std::string& title, const std::string& message, int minimumValue, int maximumValue,
                             int delay) {
  // Checked before anything is assigned, so a refused call leaves the earlier state intact; equal
  // bounds are accepted.
  if (maximumValue < minimumValue) throw host::HostError("progress dialog: maximum below minimum");
  title_ = title;
  message_ = message;
  min_ = minimumValue;
  max_ = maximumValue;
  value_ = minimumValue;
  delay_ = delay;
  showing_ = true;
  cancelled_ = false;
  record(ProgressRecord::Kind::Show, maximumValue, title + "\n" + message);
  watch();
  return true;
}

bool SimProgressDialog::hide() {
  if (showing_) record(ProgressRecord::Kind::Hide, value_, "");
  showing_ = false;
  return true;
}

bool SimProgressDialog::progressValue(int value) {
  value_ = value;
  record(ProgressRecord::Kind::Value, value, "");
  watch();
  return true;
}

bool SimProgressDialog::message(const std::string& text) {
  message_ = text;
  record(ProgressRecord::Kind::Message, value_, text);
  watch();
  return true;
}

void SimProgressDialog::watch() {
  if (!showing_ || !cancelShown_) return;
  // Uses >= because the bar may jump: with a trigger at 50, a step from 40 to 60 still counts.
  if (cancelAt_ && value_ >= *cancelAt_) pending_ = true;
  if (!cancelText2_.empty() && message_.find(cancelText2_) != std::string::npos) pending_ = true;
}

void SimProgressDialog::processEvents() {
  // A press made while the dialog is hidden stays pending until it is showing.
  if (showing_ && pending_) {
    cancelled_ = true;
    pending_ = false;
  }
}

std::vector<int> SimProgressDialog::values() const {
  std::vector<int> out;
  for (const auto& r : records_)
    if (r.kind == ProgressRecord::Kind::Value) out.push_back(r.value);
  return out;
}

std::vector<std::string> SimProgressDialog::messages() const {
  std::vector<std::string> out;
  for (const auto& r : records_) {
    if (r.kind == ProgressRecord::Kind::Message) out.push_back(r.text);
    // Cuts at the first newline, so "Export\nStarting" yields "Starting"; this relies on a title
    // without newlines.
    if (r.kind == ProgressRecord::Kind::Show) out.push_back(r.text.substr(r.text.find('\n') + 1));
  }
  return out;
}

}  // namespace sim
