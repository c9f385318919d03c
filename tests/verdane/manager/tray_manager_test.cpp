// The tray manager: redraws are coalesced (one at a time, any number of requests during one lead to
// exactly one more), equal states and the first locale do not redraw, and the icon's events reach
// the window and the menu.
#include "verdane/manager/tray_manager.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_tray.h"
#include <gtest/gtest.h>

using namespace ks;
using tk::test::Tester;

namespace {

// The tray state as the tests set it. The container overrides trayStateProvider with a build that
// watches this one, so setState here is what the manager sees as a new tray state.
class TestTrayState final : public HeldValue<TrayState> {};
inline constexpr sc::NotifierProvider<TestTrayState> testTrayStateProvider{"testTrayStateProvider", sc::keepAlive};

class TrayManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port.events = &events;
    port.updateTray = [this]() -> QCoro::Task<void> {
      ++redraws;
      rt::Completer<void> done;
      // Completing this copy resumes the coroutine, so each redraw stays in progress until
      // finishRedraw releases it.
      running.push_back(done);
      co_await done.future();
    };
    port.openMenu = [this]() -> QCoro::Task<void> {
      ++menus;
      co_return;
    };
    port.showWindow = [this]() -> QCoro::Task<void> {
      ++shows;
      co_return;
    };
    root = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(trayPortProvider, &port),
        sc::overrideBuild(trayStateProvider, [](sc::Ref ref) { return ref.watch(testTrayStateProvider); })});
    tester.pumpView(tk::mk<tk::ProviderScope>(tk::mk<TrayManager>(tk::SizedBox::expand()), root.get()));
    settle();
  }
  void settle() {
    tester.loop().runUntilIdle();
    tester.loop().checkpoint();
  }
  // Settles after every call, so ten calls are ten separate states for the manager and not one
  // batch.
  void port_(int64_t p) {
    TrayState s;
    s.port = p;
    root->notifier(testTrayStateProvider)->setState(s);
    settle();
  }
  // Ends the oldest redraw. It is taken off the list before it completes, because completing it
  // may start the next redraw, which appends its own entry.
  void finishRedraw() {
    ASSERT_FALSE(running.empty());
    auto done = running.front();
    running.erase(running.begin());
    done.complete();
    settle();
  }

  // Members are destroyed in reverse order: the tester goes first, while the container, port and
  // events used by its views still exist.
  Broadcast<TrayPortEvent> events;
  TrayPort port;
  int redraws = 0, menus = 0, shows = 0;
  std::vector<rt::Completer<void>> running;
  std::unique_ptr<sc::Container> root;
  Tester tester{{100, 100}};
};

}  // namespace

TEST_F(TrayManagerTest, RequestsDuringARedrawMergeIntoOneMore) {
  port_(7890);
  EXPECT_EQ(redraws, 1);
  // Ports 7891 to 7900 arrive while the first redraw is held open, so they can only be remembered
  // as one pending request.
  for (int i = 1; i <= 10; ++i) port_(7890 + i);
  EXPECT_EQ(redraws, 1);  // one at a time
  finishRedraw();
  EXPECT_EQ(redraws, 2);  // the ten merged into one
  finishRedraw();
  EXPECT_EQ(redraws, 2);
  EXPECT_TRUE(running.empty());

  port_(7900);  // equal to the last state: nothing
  EXPECT_EQ(redraws, 2);
}

TEST_F(TrayManagerTest, OnlyALaterLocaleChangeRedraws) {
  root->notifier(loadedLocaleProvider)->setState(AppLocale("en"));
  settle();
  // The first locale counts as the starting value; the equal one after it changes nothing.
  EXPECT_EQ(redraws, 0);
  root->notifier(loadedLocaleProvider)->setState(AppLocale("en"));
  settle();
  EXPECT_EQ(redraws, 0);
  root->notifier(loadedLocaleProvider)->setState(AppLocale("ja"));
  settle();
  EXPECT_EQ(redraws, 1);
}

TEST_F(TrayManagerTest, AfterDisposalARunningRedrawFinishesAndNoOtherStarts) {
  port_(1);
  // Leaves a request waiting behind the running redraw; unmounting the manager must drop it.
  port_(2);
  tester.pumpView(tk::SizedBox::expand());
  settle();
  finishRedraw();
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(running.empty());
}

TEST_F(TrayManagerTest, IconEventsShowTheWindowAndOpenTheMenu) {
  // The pairs are running totals of shows and menus, so a selected menu item, which adds to
  // neither, repeats {1, 1}.
  const std::pair<TrayPortEvent, std::array<int, 2>> cases[] = {
      {TrayPortEvent::iconActivated, {1, 0}}, {TrayPortEvent::menuRequested, {1, 1}}, {TrayPortEvent::menuItemSelected, {1, 1}}};
  for (const auto& [event, expected] : cases) {
    events.publish(event);
    settle();
    EXPECT_EQ(shows, expected[0]);
    EXPECT_EQ(menus, expected[1]);
  }
}
