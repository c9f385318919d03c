// The network settings page: its system-proxy, options, TUN and outbound sections as the app
// places them, the keep-alive and bypass checks, the PAC script row's editor and the loopback
// exemption's start.
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/views/config/network/tun_settings.h"
#include "verdane/views/config/network/network_sections.h"
#include "verdane/views/config/network_list.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/widgets/preview_choice.h"

#include "network_rig.h"

#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/text_field.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ks::views {
namespace {

using testing::Look;
using testing::NetRig;
using testing::RecordingLauncher;
using tk::test::byText;

// The links the app hands in, for the sections of this folder.
ui::PageLinksPtr networkLinks() {
  // Each section link is a factory that makes a new view on every call, so one set of links can
  // serve several pages. The outbound entry is the address of the function itself, with its rows
  // built when it is called.
  auto links = std::make_shared<ui::PageLinks>();
  links->systemProxySection = [] { return tk::mk<SystemProxySection>(); };
  links->networkOptionsSection = [] { return tk::mk<NetworkOptionsSection>(); };
  links->tunSection = [] { return tk::mk<TunSection>(); };
  links->outboundItems = &outboundItems;
  return links;
}

// The issue and the value must agree for the same text: a value comes back exactly when there is
// no issue. Blanks around the digits are ignored, so " 45 " gives 45, while empty text and "4.5"
// count as not a number rather than out of range.
TEST(KeepAlive, Check) {
  const AppLocalizations& l = currentAppLocalizations();
  const QString idle = l.keepAliveIdle();
  // The expected text comes from the same localization calls as the code under test, so the loop
  // checks which message is chosen, not its wording.
  const QString range = l.numberRangeTip(idle, "0", "4294967295");
  struct Case {
    const char* text;
    std::optional<QString> issue;
    // 64 bits wide, because the upper limit 4294967295 does not fit a signed 32-bit integer.
    std::optional<int64_t> value;
  } cases[] = {{" 45 ", std::nullopt, 45},   {"0", std::nullopt, 0},       {"4294967295", std::nullopt, 4294967295LL},
               {"4294967296", range, {}},   {"-1", range, {}},            {"abc", l.numberTip(idle), {}},
               {"", l.numberTip(idle), {}}, {"4.5", l.numberTip(idle), {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(keepAliveIssue(l, idle, c.text), c.issue) << c.text;
    EXPECT_EQ(keepAliveValue(c.text), c.value) << c.text;
  }
  // Pins the wording and the order of the arguments, which the loop cannot see. It holds only
  // while the current localization is English.
  EXPECT_EQ(range, "TCP keep-alive idle must be between 0 and 4294967295");
}

TEST(BypassDomain, OnlyLocalExactlyIsNoted) {
  const AppLocalizations& l = currentAppLocalizations();
  EXPECT_EQ(bypassEntryNote(l, "<local>"), QString("Windows only: host names without a dot"));
  // The match is exact: case counts and blanks are not trimmed, unlike in the keep-alive fields,
  // so " <local>" gets no note.
  for (const char* other : {"<LOCAL>", " <local>", "localhost", "*.local"}) EXPECT_EQ(bypassEntryNote(l, other), std::nullopt) << other;
}

// The page as the app builds it: every section present, in order, in every look.
TEST(NetworkPage, FourSectionsInEveryLook) {
  for (const Look& look : testing::everyLook()) {
    // A new rig for each look, so no state carries over from one to the next.
    NetRig rig({700, 1500}, {}, networkLinks());
    rig.showIn(networkSettingsPage(), look);
    // ("TUN" is both the switch and the TUN section's title.)
    const QStringList order{"System proxy", "Proxy guard", "PAC mode", "Bypass domains", "UWP loopback exemption",
                            "Stack mode", "Outbound interface", "Bypass private addresses", "Disable TCP keep-alive",
                            "TCP keep-alive idle", "TCP keep-alive interval"};
    // Starts below zero so that a first row at top 0 still passes the strict comparison.
    double last = -1;
    for (const QString& row : order) {
      // An assert, because the position lookup below needs the row to exist; a missing row ends
      // the test, including the looks still to come.
      ASSERT_TRUE(rig.shows(row)) << row.toStdString() << look.suffix().toStdString();
      const double top = rig.t.globalRect(byText(row)).top;
      EXPECT_GT(top, last) << row.toStdString();
      last = top;
    }
    EXPECT_FALSE(rig.shows("Guard interval")) << "only while the guard is on";
    EXPECT_FALSE(rig.shows("Interface name")) << "only in custom mode";
    // These are the untouched keep-alive defaults, 15 for idle and 30 for the interval, which the
    // dialog test below also relies on.
    EXPECT_TRUE(rig.shows("15 seconds"));
    EXPECT_TRUE(rig.shows("30 seconds"));
    rig.saveIn("network-page" + look.suffix());
  }
}

TEST(SystemProxySection, ThePacScriptRowOpensTheEditorOverThePage) {
  NetRig rig;
  // The script row takes the place of the bypass row only in PAC mode, so without this there would
  // be nothing to tap.
  rig.editNetwork([](NetworkProps& p) { p.pacMode = true; });
  rig.showIn(tk::mk<SystemProxySection>(), {});
  ASSERT_FALSE(rig.t.exists(tk::test::byType<pages::EditorPage>()));
  rig.tapFirst(byText("PAC script"));
  EXPECT_TRUE(rig.t.exists(tk::test::byType<pages::EditorPage>()));
  EXPECT_TRUE(rig.shows("PAC script"));
  // Takes the editor off again, back to the first route, and lets the change settle before the rig
  // is torn down.
  if (tk::NavigatorState* n = rig.nav->currentState()) n->popUntil([](tk::Route& r) { return r.isFirst(); });
  rig.settle();
}

TEST(SystemProxySection, PacModeSwapsTheRowAndKeepsBoth) {
  NetRig rig;
  // A value set by hand, so the last checks can tell a list that was kept from one that was reset.
  rig.editNetwork([](NetworkProps& p) { p.bypassDomain = {"example.com"}; });
  rig.showIn(tk::mk<SystemProxySection>(), {});
  ASSERT_TRUE(rig.shows("Bypass domains"));
  EXPECT_FALSE(rig.shows("PAC script"));
  rig.tapFirst(byText("PAC mode"));
  EXPECT_TRUE(rig.network().pacMode);
  EXPECT_TRUE(rig.shows("PAC script"));
  EXPECT_FALSE(rig.shows("Bypass domains"));
  rig.saveIn("system-proxy-pac-light");
  rig.tapFirst(byText("PAC mode"));
  EXPECT_TRUE(rig.shows("Bypass domains"));
  EXPECT_EQ(rig.network().bypassDomain, QStringList{"example.com"});
  // The script was never edited, so switching the mode on and off must leave it at the default.
  EXPECT_EQ(rig.network().pacScript, defaultPacScript());
}

TEST(SystemProxySection, SwitchesWriteTheirFieldOnly) {
  NetRig rig;
  rig.showIn(tk::mk<SystemProxySection>(), {});
  // The system proxy starts switched on, so one tap turns it off; the guard starts off and goes
  // the other way.
  rig.tapFirst(byText("System proxy"));
  EXPECT_FALSE(rig.network().systemProxy);
  rig.tapFirst(byText("Proxy guard"));
  EXPECT_TRUE(rig.network().enableProxyGuard);
  EXPECT_TRUE(rig.shows("Guard interval"));
  EXPECT_FALSE(rig.network().pacMode);
  EXPECT_EQ(rig.network().bypassDomain, NetworkProps{}.bypassDomain);
  rig.saveIn("system-proxy-guard-dark");
}

TEST(SystemProxySection, AModuleTakingTheBypassListIsNamed) {
  MitmTakeover takeover;
  takeover.keys.insert(MitmNetworkKey::bypassDomain, "Ad block");
  // The takeover is injected through its provider and the stored settings stay as they are; the
  // row finds the module's name under the bypass key.
  NetRig rig({700, 1000}, {sc::overrideWithValue(mitmTakeoverProvider, takeover)});
  rig.showIn(tk::mk<SystemProxySection>(), {});
  EXPECT_TRUE(rig.shows("Overridden by the module Ad block"));
  rig.saveIn("system-proxy-takeover-light");
}

TEST(NetworkOptionsSection, InterfaceNameOnlyInCustomMode) {
  NetRig rig;
  rig.showIn(tk::mk<NetworkOptionsSection>(), {});
  EXPECT_TRUE(rig.shows("Clear"));
  EXPECT_FALSE(rig.shows("Interface name"));
  // Edited after the section is shown, so this also checks that the rows follow a change of state
  // made elsewhere.
  rig.editPatch([](PatchClashConfig& p) { p.interfaceNameMode = InterfaceNameMode::custom; });
  EXPECT_TRUE(rig.shows("Interface name"));
  EXPECT_TRUE(rig.shows("Custom"));
  rig.editPatch([](PatchClashConfig& p) { p.interfaceNameMode = InterfaceNameMode::follow; });
  EXPECT_FALSE(rig.shows("Interface name"));
  EXPECT_TRUE(rig.shows("Follow config"));
}

// A pick of the stack or a flip of TUN replaces that one field of the TUN settings.
TEST(NetworkOptionsSection, StackAndSwitchKeepTheOtherTunFields) {
  NetRig rig;
  // Distinct values in the other fields, so that a write starting from a default TUN object would
  // show up as a difference.
  rig.editPatch([](PatchClashConfig& p) {
    p.tun.enable = true;
    p.tun.device = "utun9";
    p.tun.mtu = 1500;
    p.tun.routeAddress = {"10.0.0.0/8"};
    p.tun.congestionController = "bbr";
  });
  const Tun before = rig.patch().tun;
  rig.showIn(tk::mk<NetworkOptionsSection>(), {});
  rig.tapFirst(byText("Stack mode"));
  ASSERT_TRUE(rig.shows("gvisor"));
  // The last match is taken because the menu lies over the page: should the row beneath show the
  // same word, the menu entry still gets the tap.
  rig.tapLast(byText("gvisor"));
  Tun after = rig.patch().tun;
  EXPECT_EQ(after.stack, TunStack::gvisor);
  // With the old stack put back, one comparison of the whole object shows that the pick changed
  // nothing else.
  after.stack = before.stack;
  EXPECT_EQ(after, before);
  rig.tapFirst(byText("TUN"));
  EXPECT_FALSE(rig.patch().tun.enable);
  // The stack picked a moment ago must survive the flip, so the switch has to write from the
  // current settings, not from those the section was first built with.
  EXPECT_EQ(rig.patch().tun.stack, TunStack::gvisor);
  EXPECT_EQ(rig.patch().tun.device, "utun9");
}

TEST(Outbound, KeepAliveDialogStores) {
  struct Case {
    const char* row;
    const char* text;
    // Both stored values after the dialog, so each case also checks the field it did not edit. A
    // refused text leaves the default: "4294967296" for idle still ends as 15 and 30.
    int64_t idle, interval;
    const char* message;
  } cases[] = {{"TCP keep-alive idle", " 45 ", 45, 30, nullptr},
               {"TCP keep-alive idle", "4294967296", 15, 30, "TCP keep-alive idle must be between 0 and 4294967295"},
               {"TCP keep-alive interval", "abc", 15, 30, "TCP keep-alive interval must be a number"},
               {"TCP keep-alive interval", "0", 15, 0, nullptr}};
  for (const Case& c : cases) {
    // A new rig for each case, since a stored value or a dialog left open would spoil the defaults
    // the next case expects.
    NetRig rig({700, 700});
    rig.showIn(widgets::generateSection(outboundItems()), {});
    rig.tapFirst(byText(c.row));
    rig.t.enterText(tk::test::byType<tessel::TextField>(), c.text);
    rig.settle();
    // The message is expected while typing, before Return is pressed. Cases without one do not
    // check that no message shows.
    if (c.message) {
      EXPECT_TRUE(rig.shows(c.message)) << c.text;
    }
    // Return submits the dialog; with an invalid text it must store nothing.
    rig.t.sendKey(Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(rig.patch().keepAliveIdle, c.idle) << c.text;
    EXPECT_EQ(rig.patch().keepAliveInterval, c.interval) << c.text;
  }
}

TEST(Outbound, KeepAliveSwitch) {
  NetRig rig({700, 700});
  rig.showIn(widgets::generateSection(outboundItems()), {tessel::Brightness::dark, false});
  rig.tapFirst(byText("Disable TCP keep-alive"));
  EXPECT_TRUE(rig.patch().disableKeepAlive);
  rig.saveIn("outbound-dark");
}

// --- the loopback exemption ---

struct LoopbackCase {
  const char* what;
  bool present;
  std::optional<QString> distrust;
  bool startSucceeds;
  std::optional<QString> message;
  // Whether a start was requested, not whether it worked: the recorder notes the command before it
  // answers, so a refused consent counts as started.
  bool started;
};

// The cases follow the order of the checks: the file must exist, then be trusted, and only then is
// it started. Only the distrusted program yields a message; a missing file and a failed start both
// return none.
TEST(Loopback, StartsOnlyASignedProgramOfTheAppFolder) {
  const AppLocalizations& l = currentAppLocalizations();
  const LoopbackCase cases[] = {
      {"missing", false, std::nullopt, true, std::nullopt, false},
      {"unsigned", true, QString("no signature"), true, l.loopbackUntrusted(), false},
      {"consent refused", true, std::nullopt, false, std::nullopt, true},
      {"started", true, std::nullopt, true, std::nullopt, true},
  };
  for (const LoopbackCase& c : cases) {
    QTemporaryDir dir;
    if (c.present) {
      QFile f(QDir(dir.path()).filePath("EnableLoopback.exe"));
      // Opening for writing creates an empty file, which is enough here because the recorder
      // answers the trust question without reading it. The file is closed at the end of the block,
      // before the start.
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    RecordingLauncher launcher;
    launcher.folder = dir.path();
    launcher.distrust = c.distrust;
    launcher.startSucceeds = c.startSucceeds;
    EXPECT_EQ(startLoopbackExemption(launcher, l), c.message) << c.what;
    // The recorder joins command and arguments with a bar, so a bar at the very end means the
    // arguments were empty. The quotes keep a folder with spaces in one piece.
    const QString quoted = "\"" + QDir::toNativeSeparators(QDir(dir.path()).filePath("EnableLoopback.exe")) + "\"|";
    EXPECT_EQ(launcher.started, c.started ? QStringList{quoted} : QStringList{}) << c.what << ": quoted full path, no arguments";
  }
}

// An untrusted program is refused with an error banner; a missing one shows nothing.
TEST(Loopback, ARefusalIsAnErrorBannerAMissingProgramNone) {
  for (const bool present : {true, false}) {
    QTemporaryDir dir;
    if (present) {
      QFile f(QDir(dir.path()).filePath("EnableLoopback.exe"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto launcher = std::make_shared<RecordingLauncher>();
    launcher->folder = dir.path();
    // Set in both rounds on purpose: if trust were asked before existence, the missing program
    // would raise a banner too.
    launcher->distrust = QString("no signature");
    NetRig rig({700, 1000}, {}, {}, launcher);
    rig.showIn(tk::mk<SystemProxySection>(), {});
    rig.tapFirst(byText("UWP loopback exemption"));
    if (present) {
      // Must stop the test on a mismatch, because the next line reads the first banner.
      ASSERT_EQ(rig.banners.size(), 1);
      EXPECT_TRUE(rig.banners.front().contains(currentAppLocalizations().loopbackUntrusted())) << rig.banners.front().toStdString();
    } else {
      EXPECT_TRUE(rig.banners.isEmpty());
    }
    EXPECT_TRUE(launcher->started.isEmpty());
  }
}

}  // namespace
}  // namespace ks::views
