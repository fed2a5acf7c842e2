#include "core/run/progress_helper.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kelvane::core {

ProgressHelper::ProgressHelper(host::Ptr<host::UserInterface> ui, std::string title, int total_steps)
    : ui_(std::move(ui)), total_steps_(total_steps), title_(std::move(title)) {}

void ProgressHelper::start(const std::string& message) {
  try {
    if (!ui_) throw host::HostError("no user interface");
    dialog_ = ui_->createProgressDialog();
    if (!dialog_) throw host::HostError("no progress dialog");
    dialog_->cancelButtonText("Cancel");
    dialog_->isBackgroundTranslucent(false);
    dialog_->isCancelButtonShown(true);
    dialog_->show(title_, message, 0, total_steps_, 1);
  } catch (...) {
    // No user interface, or a progress dialog the host refuses (a HostError): the run goes on without one, and update
    // does nothing.
    dialog_ = nullptr;
  }
}

void ProgressHelper::update(double step, const std::string& message) {
  if (!dialog_) return;
  try {
    // A step that is no whole-number value at all is dropped like any failed update.
    if (!std::isfinite(step) || std::trunc(step) < std::numeric_limits<int>::min() ||
        std::trunc(step) > std::numeric_limits<int>::max())
      throw std::domain_error("progress step out of range");
    dialog_->progressValue(static_cast<int>(step));
    dialog_->message(message);
    host::doEvents();
  } catch (...) {
    // A progress display the host refuses never stops the run it shows.
  }
}

bool ProgressHelper::is_cancelled() const { return dialog_ ? dialog_->wasCancelled() : false; }

void ProgressHelper::finish() {
  if (!dialog_) return;
  try {
    dialog_->hide();
  } catch (...) {
    // A dialog already gone needs no hiding.
  }
  dialog_ = nullptr;
}

}  // namespace kelvane::core
