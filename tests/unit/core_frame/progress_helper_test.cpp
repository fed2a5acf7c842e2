/*
 * Checks the wrapper that shows a progress dialog, passes steps to it and reports whether the user
 * cancelled. The tests drive it against a simulated host, whose dialog records the values and
 * messages it was given. start() has to come before update(), and each accepted update also lets
 * the host process its events, which is when a press on Cancel becomes visible. With no dialog,
 * because none could be shown or it was finished, the calls do nothing.
 */
#include "core/run/progress_helper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/sim/sim_host.h"

using namespace kelvane;

namespace {

using core::ProgressHelper;

TEST(ProgressHelper, ShowsMovesAndClosesTheDialog) {
  sim::SimHost host;
  ProgressHelper progress(host.ui(), "Kelvane");
  progress.start("Initializing computational engine...");
  auto dialog = host.ui()->lastProgressDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isShowing());
  EXPECT_EQ(dialog->title(), "Kelvane");
  EXPECT_EQ(dialog->maximumValue(), 100);
  EXPECT_EQ(dialog->delay(), 1);
  EXPECT_EQ(dialog->cancelButtonText(), "Cancel");
  EXPECT_TRUE(dialog->isCancelButtonShown());
  EXPECT_FALSE(dialog->isBackgroundTranslucent());

  // Counted after start(), so the three updates below must account for exactly three rounds of
  // event processing.
  const size_t events = host.app().eventCount();
  progress.update(42.7, "Roughing...");
  // The bar may go back: every value is passed on as given.
  progress.update(68, "Holes...");
  progress.update(65, "Finishing...");
  // A fractional step is cut and not rounded: 42.7 arrives as 42.
  EXPECT_EQ(dialog->values(), (std::vector<int>{42, 68, 65}));
  const std::vector<std::string> shown{"Initializing computational engine...", "Roughing...", "Holes...",
                                       "Finishing..."};
  EXPECT_EQ(dialog->messages(), shown);
  EXPECT_EQ(host.app().eventCount(), events + 3);

  progress.finish();
  EXPECT_FALSE(dialog->isShowing());
  EXPECT_FALSE(progress.has_dialog());
  // A second finish() must be harmless, and the update after it is dropped, which leaves the
  // recorded values at three.
  progress.finish();
  progress.update(90, "after the end");
  EXPECT_EQ(dialog->values().size(), 3u);
}

TEST(ProgressHelper, CancelIsSeenOnceTheHostProcessedItsEvents) {
  sim::SimHost host;
  // Makes the dialog press its own Cancel button when the bar reaches 50, so the update to 40
  // leaves the run going and the update to 50 ends it.
  host.ui()->onProgressDialog([](sim::SimProgressDialog& d) { d.cancelAtValue(50); });
  ProgressHelper progress(host.ui(), "Kelvane", 100);
  progress.start();
  EXPECT_EQ(host.ui()->lastProgressDialog()->messages().front(), "Starting...");
  progress.update(40, "a");
  EXPECT_FALSE(progress.is_cancelled());
  progress.update(50, "b");
  EXPECT_TRUE(progress.is_cancelled());
}

// is_cancelled() does not ask the host by itself, so long work without an update does not notice
// the press. The next update picks it up.
TEST(ProgressHelper, APressWithoutAnUpdateIsNotSeenYet) {
  sim::SimHost host;
  ProgressHelper progress(host.ui(), "Kelvane");
  progress.start();
  host.ui()->lastProgressDialog()->pressCancel();
  EXPECT_FALSE(progress.is_cancelled());
  progress.update(1, "next");
  EXPECT_TRUE(progress.is_cancelled());
}

// Without a user interface start() makes no dialog, and update() then does not even let the host
// process events, as the unchanged count shows.
TEST(ProgressHelper, WithoutADialogEverythingIsANoOp) {
  sim::SimHostOptions headless;
  headless.userInterface = false;
  sim::SimHost host(headless);
  ProgressHelper progress(host.app().userInterface(), "Kelvane");
  progress.start();
  EXPECT_FALSE(progress.has_dialog());
  const size_t events = host.app().eventCount();
  progress.update(10, "x");
  EXPECT_EQ(host.app().eventCount(), events);
  EXPECT_FALSE(progress.is_cancelled());
  progress.finish();
}

TEST(ProgressHelper, ADialogTheHostRefusesToShowIsForgotten) {
  sim::SimHost host;
  // The host refuses a bar whose maximum lies below its minimum.
  ProgressHelper progress(host.ui(), "Kelvane", -1);
  progress.start();
  // The dialog is dropped when showing it fails, so later updates send it nothing and the run goes
  // on without a progress bar.
  EXPECT_FALSE(progress.has_dialog());
  progress.update(10, "x");
  EXPECT_FALSE(progress.is_cancelled());
  EXPECT_TRUE(host.ui()->lastProgressDialog()->values().empty());
}

// Neither NaN nor 1e300 fits an int, and converting such a double is undefined in C++. These steps
// must be dropped before the conversion, and the next valid one still gets through.
TEST(ProgressHelper, AStepThatIsNoNumberIsDropped) {
  sim::SimHost host;
  ProgressHelper progress(host.ui(), "Kelvane");
  progress.start();
  progress.update(std::nan(""), "lost");
  progress.update(1e300, "lost too");
  progress.update(7, "kept");
  EXPECT_EQ(host.ui()->lastProgressDialog()->values(), (std::vector<int>{7}));
}

}  // namespace
