// The simulated progress dialog: records everything shown on it and can be cancelled from a script. A press of
// Cancel becomes visible in wasCancelled when the host next processes events, as with the real dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/api/ui.h"

namespace sim {

struct ProgressRecord {
  enum class Kind { Show, Value, Message, Hide };
  Kind kind;
  int value = 0;     // Show: the maximum; Value: the new value
  std::string text;  // Show: title + "\n" + message; Message: the new message
};

class SimProgressDialog : public host::ProgressDialog {
 public:
  bool show(const std::string& title, const std::string& message, int minimumValue, int maximumValue,
            int delay = 0) override;
  bool hide() override;
  bool isShowing() const override { return showing_; }
  std::string title() const override { return title_; }
  int progressValue() const override { return value_; }
  bool progressValue(int value) override;
  std::string message() const override { return message_; }
  bool message(const std::string& text) override;
  int minimumValue() const override { return min_; }
  int maximumValue() const override { return max_; }
  bool wasCancelled() const override { return cancelled_; }
  std::string cancelButtonText() const override { return cancelText_; }
  bool cancelButtonText(const std::string& t) override {
    cancelText_ = t;
    return true;
  }
  bool isCancelButtonShown() const override { return cancelShown_; }
  bool isCancelButtonShown(bool v) override {
    cancelShown_ = v;
    return true;
  }
  bool isBackgroundTranslucent() const override { return translucent_; }
  bool isBackgroundTranslucent(bool v) override {
    translucent_ = v;
    return true;
  }

  // ---- simulation
  const std::vector<ProgressRecord>& records() const { return records_; }
  // Every value the bar showed, in order.
  std::vector<int> values() const;
  // Every message shown (the one given to show first), in order.
  std::vector<std::string> messages() const;
  // The user presses Cancel now (seen at the next event processing).
  void pressCancel() { pending_ = true; }
  // The user presses Cancel once the bar reaches `value` (or a message containing `text` is shown).
  void cancelAtValue(int value) { cancelAt_ = value; }
  void cancelAtMessage(std::string text) { cancelText2_ = std::move(text); }
  // Called by the host on each event processing.
  void processEvents();
  int delay() const { return delay_; }

 private:
  void record(ProgressRecord::Kind k, int v, std::string t) { records_.push_back({k, v, std::move(t)}); }
  void watch();

  std::string title_, message_, cancelText_ = "Cancel";
  int min_ = 0, max_ = 100, value_ = 0, delay_ = 0;
  bool showing_ = false, cancelled_ = false, pending_ = false;
  bool cancelShown_ = true, translucent_ = false;
  std::optional<int> cancelAt_;
  std::string cancelText2_;
  std::vector<ProgressRecord> records_;
};

}  // namespace sim
