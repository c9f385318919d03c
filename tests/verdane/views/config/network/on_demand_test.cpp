// The on-demand page: the excluded SSIDs (add, edit, reorder, select, delete) and the location
// permission flow, over a stand-in of the native Wi-Fi host.
#include "hostlink/bridge.h"
#include "hostlink/wifi.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/runtime_wifi.h"
#include "verdane/views/config/network/on_demand.h"

#include "network_rig.h"

#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/overlays/text_field.h"

namespace ks::views {
namespace {

using testing::Look;
using testing::NetRig;
using tk::test::byText;

// Both permission calls give the same `answer`, and only a request counts itself in `asked`, so a
// test can tell a check from a request. The tasks finish without waiting on anything, which leaves
// no timing for a test to control.
struct FakeWifiHost final : hostlink::WifiSsidHost {
  hostlink::WifiSsidPermission answer = hostlink::WifiSsidPermission::denied;
  bool fail = false;
  int asked = 0;
  QCoro::Task<hostlink::WifiSsidPermission> checkPermission() override { co_return answer; }
  QCoro::Task<hostlink::WifiSsidPermission> requestPermission() override {
    // Counted before the throw, so a request that fails still shows as made: the platform failure
    // case expects 1.
    ++asked;
    // Thrown inside a coroutine, so the error reaches the caller when it awaits the task, not at
    // the call itself.
    if (fail) throw hostlink::HostLinkTextError(QStringLiteral("no location service"));
    co_return answer;
  }
  QCoro::Task<std::optional<QString>> currentSsid() override { co_return std::nullopt; }
};

// A page over a fixed SSID list, a fixed permission and the fake host. The host is shared between
// the manager and the rig, so a test can keep its own pointer, set the answer beforehand and read
// `asked` afterwards.
struct WifiRig : NetRig {
  std::shared_ptr<FakeWifiHost> host;
  std::unique_ptr<hostlink::WifiSsidManager> manager;
  // The base is built before the members, so the overrides must use the parameter `h`; `host` is
  // not set yet at that point. The default argument is evaluated per call, which gives each rig
  // made without a host a new one.
  WifiRig(QStringList ssids, WifiSsidPermission permission, std::shared_ptr<FakeWifiHost> h = std::make_shared<FakeWifiHost>())
      : NetRig({600, 900}, {sc::overrideWithValue(excludeSSIDsProvider, ssids),
                            sc::overrideWithValue(locationPermissionsProvider, permission),
                            sc::overrideWithValue(wifiSsidManagerProvider, managerFor(h))}),
        host(h) {
    // The callback does nothing: holding the subscription in `kept` gives the SSID list a listener
    // of the rig's own, whatever the page is watching.
    kept.push_back(container->listen(excludeSSIDsProvider, [](const auto&, const auto&) {}));
  }
  static hostlink::WifiSsidManager* managerFor(const std::shared_ptr<FakeWifiHost>& h) {
    static std::vector<std::unique_ptr<hostlink::WifiSsidManager>> made;  // outlive every container
    // The vector may move its unique pointers as it grows, but the managers stay where they are,
    // so addresses returned earlier remain valid. Nothing is removed from it before the program
    // ends.
    made.push_back(std::make_unique<hostlink::WifiSsidManager>(h));
    return made.back().get();
  }
  QStringList ssids() { return container->read(excludeSSIDsProvider); }
  // Finds the box by position: the one whose top and bottom enclose the middle of the SSID's text.
  // The text must be on the page, and rows must not overlap vertically. A tap toggles, so calling
  // this twice on a row undoes the first.
  void checkRow(const QString& ssid) {
    // The check box on the row of `ssid`.
    const double y = t.globalRect(byText(ssid)).center().dy;
    for (tk::Element* e : t.elements(tk::test::byType<tessel::Checkbox>())) {
      // `globalRect` takes a finder, so the element is wrapped in a predicate that matches its own
      // address and nothing else.
      const tk::Rect r = t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
      if (r.top <= y && y <= r.bottom) {
        t.tapAt(r.center());
        settle();
        return;
      }
    }
    // Reached when no box lines up with the text. The failure is not fatal, so the test runs on
    // with the selection unchanged.
    ADD_FAILURE() << "no check box on " << ssid.toStdString();
  }
};

// The last argument of `ssidIssue` is the name being edited, or nullopt when adding. Names are
// compared exactly: " office" with its leading space does not clash with "office".
TEST(OnDemand, EntryRules) {
  const AppLocalizations& l = currentAppLocalizations();
  const QStringList three{"home", "office", "cafe"};
  EXPECT_EQ(ssidIssue(l, "", three, std::nullopt), QString("SSID cannot be empty"));
  EXPECT_EQ(ssidIssue(l, "office", three, std::nullopt), QString("SSID already exists"));
  EXPECT_EQ(ssidIssue(l, "office", three, QString("office")), std::nullopt) << "its own name is not taken";
  EXPECT_EQ(ssidIssue(l, " office", three, std::nullopt), std::nullopt) << "taken as typed";

  // No `editing` means an add, no `text` means the dialog was dismissed, and no `expected` means
  // there is nothing to write, which differs from writing an empty list.
  struct Case {
    const char* what;
    QStringList list;
    std::optional<QString> editing, text;
    std::optional<QStringList> expected;
  } cases[] = {
      {"dismissed", three, std::nullopt, std::nullopt, std::nullopt},
      {"unchanged edit", three, "home", "home", std::nullopt},
      {"added at the end", three, std::nullopt, "lab", QStringList{"home", "office", "cafe", "lab"}},
      {"an edited first moves to the end", three, "home", "house", QStringList{"office", "cafe", "house"}},
      {"repeats dropped, order kept", {"a", "b", "a"}, std::nullopt, "c", QStringList{"a", "b", "c"}},
      {"kept as typed", {}, std::nullopt, " spaced ", QStringList{" spaced "}},
  };
  for (const Case& c : cases) EXPECT_EQ(ssidsAfterEntry(c.list, c.editing, c.text), c.expected) << c.what;
  EXPECT_EQ(ssidsAfterDelete(three, {"home", "cafe"}), QStringList{"office"});
}

TEST(OnDemand, EmptyListOffersOnlyAdd) {
  for (const Look& look : testing::everyLook()) {
    WifiRig rig({}, WifiSsidPermission::denied);
    rig.showIn(tk::mk<OnDemandView>(), look);
    EXPECT_TRUE(rig.shows("On demand"));
    EXPECT_TRUE(rig.shows("SSIDs are empty"));
    EXPECT_TRUE(rig.shows("Tap to authorize"));
    EXPECT_TRUE(rig.hasTip("Add"));
    EXPECT_FALSE(rig.hasTip("Select all"));
    rig.saveIn("on-demand-empty" + look.suffix());
  }
}

// One rig runs through all the steps, so each expected list builds on the one before; a step moved
// or dropped changes those after it.
TEST(OnDemand, AddEditAndDelete) {
  WifiRig rig({"home", "office", "cafe"}, WifiSsidPermission::granted);
  rig.showIn(tk::mk<OnDemandView>(), {});
  EXPECT_TRUE(rig.shows("Authorized"));
  rig.saveIn("on-demand-list-light");
  // Add: a new name goes last.
  rig.tapTip("Add");
  // Asserted because the next step finds the text field by type alone and needs the dialog to be
  // open.
  ASSERT_TRUE(rig.shows("Add SSID"));
  rig.t.enterText(tk::test::byType<tessel::TextField>(), "lab");
  rig.t.sendKey(Qt::Key_Return);
  rig.settle();
  EXPECT_EQ(rig.ssids(), (QStringList{"home", "office", "cafe", "lab"}));
  // Edit the first: it moves to the end.
  rig.tapFirst(byText("home"));
  ASSERT_TRUE(rig.shows("Edit SSID"));
  rig.t.enterText(tk::test::byType<tessel::TextField>(), "house");
  rig.t.sendKey(Qt::Key_Return);
  rig.settle();
  // From home, office, cafe, lab: home is taken out and house goes last, after the lab added
  // above.
  EXPECT_EQ(rig.ssids(), (QStringList{"office", "cafe", "lab", "house"}));
  // Select two, delete them: the others stay and the selection is gone.
  rig.checkRow("office");
  rig.checkRow("lab");
  // While rows are selected the page offers Delete in place of Add.
  ASSERT_TRUE(rig.hasTip("Delete"));
  EXPECT_FALSE(rig.hasTip("Add"));
  rig.saveIn("on-demand-selecting-light");
  rig.tapTip("Delete");
  EXPECT_EQ(rig.ssids(), (QStringList{"cafe", "house"}));
  EXPECT_TRUE(rig.hasTip("Add")) << "the selection is empty again";
  // A repeat is refused by the dialog.
  rig.tapTip("Add");
  rig.t.enterText(tk::test::byType<tessel::TextField>(), "cafe");
  rig.settle();
  EXPECT_TRUE(rig.shows("SSID already exists"));
  // Return is pressed with the message showing, to prove that the refusal holds on submit and not
  // just in the text.
  rig.t.sendKey(Qt::Key_Return);
  rig.settle();
  EXPECT_EQ(rig.ssids(), (QStringList{"cafe", "house"}));
}

// The selection goes from b to a, b, c and then to nothing. One row is ticked first to enter
// selection. The SSIDs themselves must come through unchanged.
TEST(OnDemand, SelectAllTogglesTheWholeList) {
  WifiRig rig({"a", "b", "c"}, WifiSsidPermission::granted);
  rig.showIn(tk::mk<OnDemandView>(), {tessel::Brightness::dark, false});
  rig.checkRow("b");
  rig.tapTip("Select all");
  rig.saveIn("on-demand-all-selected-dark");
  rig.tapTip("Select all");
  EXPECT_TRUE(rig.hasTip("Add")) << "a full selection is cleared";
  EXPECT_EQ(rig.ssids(), (QStringList{"a", "b", "c"}));
}

// What pressing the authorize button does in each permission state.
TEST(OnDemand, PermissionFlow) {
  // `stored` is what the app believes beforehand and `answer` is what the host replies, in two
  // separate enums. `asked` is the expected number of requests, and `prompted` is whether the
  // location dialog must appear.
  struct Case {
    const char* what;
    WifiSsidPermission stored;
    hostlink::WifiSsidPermission answer;
    bool fail;
    int asked;
    bool prompted;
  } cases[] = {
      {"granted does nothing", WifiSsidPermission::granted, hostlink::WifiSsidPermission::granted, false, 0, false},
      {"permanently denied prompts at once", WifiSsidPermission::permanentlyDenied, hostlink::WifiSsidPermission::granted, false, 0, true},
      {"denied then granted", WifiSsidPermission::denied, hostlink::WifiSsidPermission::granted, false, 1, false},
      {"denied then refused", WifiSsidPermission::denied, hostlink::WifiSsidPermission::denied, false, 1, true},
      {"platform failure is only logged", WifiSsidPermission::denied, hostlink::WifiSsidPermission::denied, true, 1, false},
  };
  for (const Case& c : cases) {
    auto host = std::make_shared<FakeWifiHost>();
    host->answer = c.answer;
    host->fail = c.fail;
    WifiRig rig({"home"}, c.stored, host);
    rig.showIn(tk::mk<OnDemandView>(), {});
    // The button's text depends on the stored state: both kinds of denial read "Tap to authorize".
    rig.tapFirst(byText(c.stored == WifiSsidPermission::granted ? "Authorized" : "Tap to authorize"));
    EXPECT_EQ(host->asked, c.asked) << c.what;
    EXPECT_EQ(rig.shows("Location permission required"), c.prompted) << c.what;
    // The host's exception must end as a logged warning, with no dialog and nothing escaping to
    // the test.
    if (c.fail) {
      EXPECT_TRUE(rig.warnings.join('\n').contains("requestPermission error")) << c.what;
    }
    // Without the dialog there is no Go button to press.
    if (!c.prompted) continue;
    rig.saveIn("on-demand-prompt-light");
    rig.tapFirst(byText("Go"));
    // Compares the whole list, so opening a second address would fail too. The scheme is the one
    // Windows uses for its own settings pages.
    EXPECT_EQ(rig.launcher->opened, QStringList{"ms-settings:privacy-location"}) << c.what;
  }
}

}  // namespace
}  // namespace ks::views
