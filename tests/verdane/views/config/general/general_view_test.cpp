// The general settings page and its rows on the kit root: the sections in order, each switch
// writing its one field, the credential rows, the masked password, the hosts row and the ports form.
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/text_field.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/campus_network.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/views/config/general/general_view.h"
#include "verdane/views/config/general/port_form.h"

#include "general_rig.h"

namespace ks::views {
namespace {

using ks::testing::GeneralRig;
using ks::testing::kLooks;
using tk::test::byText;
using tk::test::byType;

// Campus mode and the modules' takeover both change what the page shows and allows, so they are
// fixed here. The defaults are campus mode off and no host taken over, and a test passes other
// values when it is about one of them.
std::vector<sc::Override> quietState(bool campus = false, MitmTakeover takeover = {}) {
  std::vector<sc::Override> o;
  o.push_back(sc::overrideWithValue(campusNetworkEnabledProvider, campus));
  o.push_back(sc::overrideWithValue(mitmTakeoverProvider, std::move(takeover)));
  return o;
}

// The height lets rows far down the page be tapped without scrolling. The tabbing test uses a
// window 600 high instead, because scrolling is its subject.
constexpr tk::Size kTall{800, 2600};

TEST(GeneralView, SectionsInOrderInEveryLook) {
  for (const auto& look : kLooks) {
    GeneralRig rig(kTall, quietState());
    // The Account and Password rows exist only while authentication is on, so it is stored before
    // the page is shown. Without it the order check below would look for two rows that aren't
    // there.
    rig.editNetwork([](NetworkProps& p) { p.authentication = {true, "user", "pa55word"}; });
    rig.showLook(tk::mk<GeneralView>(), look);
    const QStringList order{"Startup and background", "Auto launch", "Silent launch", "Auto run", "On demand", "Minimize on exit",
                            "Requests and updates", "User-Agent", "Verify TLS certificates", "Auto check for updates",
                            "Inbound", "Port", "Allow LAN", "Authentication", "Account", "Password",
                            "Connection", "Delay test timeout", "Always find process", "Auto close connections",
                            "Only count proxy traffic", "Core", "Hosts", "Append system DNS"};
    // Comparing each title with the one before it proves the whole order, and a failure names the
    // two rows that are out of place.
    for (int i = 1; i < order.size(); ++i)
      EXPECT_LT(rig.topOf(order[i - 1]), rig.topOf(order[i])) << order[i - 1].toStdString() << " before " << order[i].toStdString();
    EXPECT_TRUE(rig.shows("Auto run starts the proxy when the app opens."));
    EXPECT_TRUE(rig.shows("With TLS verification off, subscriptions and backups are open to man-in-the-middle attacks."));
    EXPECT_TRUE(rig.shows("7892")) << "the port row shows the mixed port";
    EXPECT_TRUE(rig.shows("8000 ms"));
    EXPECT_TRUE(rig.shows("Default")) << "no agent chosen";
    EXPECT_FALSE(rig.t.exists(byText("pa55word", true))) << "the password never shows in clear";
    rig.save("config-general", "general" + look.suffix());
  }
}

// Each switch writes its own field and only it.
TEST(GeneralView, SwitchesWriteTheirField) {
  // The switches write to three different records (app, patch and network), so each case brings
  // its own reader instead of a field name.
  struct Case {
    const char* title;
    std::function<bool(GeneralRig&)> read;
  } cases[] = {
      {"Auto launch", [](GeneralRig& r) { return r.app().autoLaunch; }},
      {"Silent launch", [](GeneralRig& r) { return r.app().silentLaunch; }},
      {"Auto run", [](GeneralRig& r) { return r.app().autoRun; }},
      {"Minimize on exit", [](GeneralRig& r) { return r.app().minimizeOnExit; }},
      {"Verify TLS certificates", [](GeneralRig& r) { return r.app().checkCertificate; }},
      {"Auto check for updates", [](GeneralRig& r) { return r.app().autoCheckUpdate; }},
      {"Allow LAN", [](GeneralRig& r) { return r.patch().allowLan; }},
      {"Auto close connections", [](GeneralRig& r) { return r.app().closeConnections; }},
      {"Only count proxy traffic", [](GeneralRig& r) { return r.app().onlyStatisticsProxy; }},
      {"Append system DNS", [](GeneralRig& r) { return r.network().appendSystemDns; }},
  };
  for (const Case& c : cases) {
    // A fresh rig for each switch keeps one case's writes out of the next.
    GeneralRig rig(kTall, quietState());
    rig.show(tk::mk<GeneralView>());
    // These are copies taken before the first tap, so later writes don't reach them.
    const AppSettingProps appBefore = rig.app();
    const PatchClashConfig patchBefore = rig.patch();
    const bool before = c.read(rig);
    rig.tapFirst(byText(c.title));
    EXPECT_EQ(c.read(rig), !before) << c.title;
    // The second tap brings the field back to its starting value. The whole records can then be
    // compared with the copies without making an exception for the field under test.
    rig.tapFirst(byText(c.title));
    EXPECT_EQ(c.read(rig), before) << c.title;
    EXPECT_TRUE(valueEquals(rig.app(), appBefore)) << c.title << ": nothing else changed";
    EXPECT_TRUE(valueEquals(rig.patch(), patchBefore)) << c.title;
  }
}

// Three stored modes stand behind a switch with two positions. Off and strict both show as
// switched off, but switching off by hand stores strict, so the sequence here is off, always,
// strict.
TEST(GeneralView, AlwaysFindProcessStoresStrictWhenSwitchedOff) {
  GeneralRig rig(kTall, quietState());
  rig.show(tk::mk<GeneralView>());
  EXPECT_EQ(rig.patch().findProcessMode, FindProcessMode::off) << "the default off shows the switch off";
  rig.tapFirst(byText("Always find process"));
  EXPECT_EQ(rig.patch().findProcessMode, FindProcessMode::always);
  rig.tapFirst(byText("Always find process"));
  EXPECT_EQ(rig.patch().findProcessMode, FindProcessMode::strict);
}

TEST(GeneralView, AuthenticationAddsCredentialRowsAndKeepsThem) {
  GeneralRig rig(kTall, quietState());
  rig.show(tk::mk<GeneralView>());
  EXPECT_FALSE(rig.shows("Account"));
  rig.tapFirst(byText("Authentication"));
  // The credentials are random, so the checks below compare the page with what was stored instead
  // of with fixed texts. The copy also serves as the reference after the second tap.
  const AuthenticationProps on = rig.network().authentication;
  ASSERT_TRUE(on.enable);
  EXPECT_EQ(on.username.size(), 8);
  EXPECT_EQ(on.password.size(), 16);
  EXPECT_TRUE(rig.shows("Account"));
  EXPECT_TRUE(rig.shows(on.username));
  // The mask is 16 bullets for the drawn password. The next line makes sure the clear text isn't
  // shown beside it.
  EXPECT_TRUE(rig.shows(maskedPassword(on.password)));
  EXPECT_FALSE(rig.shows(on.password));
  rig.tapFirst(byText("Authentication"));
  EXPECT_FALSE(rig.shows("Account"));
  EXPECT_EQ(rig.network().authentication.password, on.password) << "switching off keeps the credentials";
}

// The account dialog: trimmed and without colons; an empty result stays in the dialog.
TEST(GeneralView, AccountDialogStoresTheNormalisedName) {
  // A null message marks an entry that is accepted. "  new:name " is stored as "newname". " : " is
  // reduced to nothing, so the message appears and the stored name stays "user".
  struct Case {
    const char* typed;
    const char* stored;
    const char* message;
  } cases[] = {{"  new:name ", "newname", nullptr}, {" : ", "user", "Account cannot be empty"}};
  for (const Case& c : cases) {
    GeneralRig rig(kTall, quietState());
    rig.editNetwork([](NetworkProps& p) { p.authentication = {true, "user", "secret-pass"}; });
    rig.show(tk::mk<GeneralView>());
    rig.tapFirst(byText("Account"));
    rig.t.enterText(byType<tessel::TextField>(), c.typed);
    rig.settle();
    // The message is looked for before Return is sent: it must appear while typing, not as a reply
    // to an attempt to save.
    if (c.message) {
      EXPECT_TRUE(rig.shows(c.message)) << c.typed;
    }
    rig.t.sendKey(Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(rig.network().authentication.username, c.stored) << c.typed;
    // The name and password are stored in one record, so a write of the name must carry the old
    // password along.
    EXPECT_EQ(rig.network().authentication.password, "secret-pass");
  }
}

TEST(GeneralView, PasswordDialogIsObscuredAndStoresTrimmed) {
  GeneralRig rig(kTall, quietState());
  rig.editNetwork([](NetworkProps& p) { p.authentication = {true, "user", "secret-pass"}; });
  rig.show(tk::mk<GeneralView>());
  rig.tapFirst(byText("Password"));
  ASSERT_TRUE(rig.t.exists(byType<tessel::SecretTextFormField>())) << "an obscured input with a show toggle";
  EXPECT_FALSE(rig.t.exists(byText("secret-pass", true))) << "hidden until the user asks";
  rig.save("config-general", "password-dialog-light");
  // The spaces at both ends check the trimming: "  fresh-one " must be stored as "fresh-one".
  rig.t.enterText(byType<tessel::TextField>(), "  fresh-one ");
  rig.settle();
  rig.t.sendKey(Qt::Key_Return);
  rig.settle();
  EXPECT_EQ(rig.network().authentication.password, "fresh-one");
  EXPECT_EQ(rig.network().authentication.username, "user");
  // The search comes after the save, so it covers lines logged while typing as well as while
  // storing.
  for (const QString& line : rig.warnings) EXPECT_FALSE(line.contains("fresh-one")) << "never logged";
}

TEST(GeneralView, HostsRowCountsAndOpensOnlyOutsideCampusMode) {
  // Hosts and takeover are the same in both rounds, so the campus flag alone decides whether the
  // row opens.
  for (const bool campus : {false, true}) {
    MitmTakeover takeover;
    takeover.hosts.insert("ads.example", "Blocker");
    GeneralRig rig(kTall, quietState(campus, takeover));
    rig.editPatch([](PatchClashConfig& p) {
      p.hosts.insert("ads.example", "0.0.0.0");
      p.hosts.insert("nas.local", "192.168.1.9");
    });
    // The modules' takeover is loaded before the page is first built.
    rig.kept.push_back(rig.container->listen(mitmTakeoverProvider, [](const auto&, const auto&) {}));
    rig.settle();
    rig.show(tk::mk<GeneralView>());
    // The count includes the host a module overrides: the entry is still stored, only not in
    // effect.
    EXPECT_TRUE(rig.shows("2 items")) << campus;
    rig.tapFirst(byText("Hosts"));
    // The tap was made in this mode too. The second host's name appears only on the opened page,
    // so its absence shows that nothing opened.
    if (campus) {
      EXPECT_FALSE(rig.shows("nas.local")) << "campus mode writes the hosts: the row does not open";
      continue;
    }
    ASSERT_TRUE(rig.shows("nas.local"));
    EXPECT_TRUE(rig.shows("0.0.0.0\nOverridden by the module Blocker"));
    EXPECT_TRUE(rig.shows("192.168.1.9"));
    rig.save("config-general", "hosts-light");
  }
}

TEST(GeneralView, OptionRowsOfferTheirChoices) {
  GeneralRig rig(kTall, quietState());
  rig.show(tk::mk<GeneralView>());
  rig.tapFirst(byText("Delay test timeout"));
  // 8000 ms is left out because the row itself shows that value, so finding it would not prove
  // that the choices opened.
  for (const char* v : {"500 ms", "1000 ms", "2000 ms", "5000 ms"}) ASSERT_TRUE(rig.shows(v)) << v;
  rig.tapFirst(byText("2000 ms"));
  EXPECT_EQ(rig.app().delayTestTimeout, 2000);

  // The log level row is shown by itself, on its own rig, because it is not one of the rows
  // checked in the general page's order.
  GeneralRig level({600, 400});
  level.show(tk::mk<LogLevelItem>());
  EXPECT_TRUE(level.shows("Log level"));
  level.tapFirst(byText("Log level"));
  for (const char* v : {"debug", "info", "warning", "silent"}) ASSERT_TRUE(level.shows(v)) << v;
  level.tapFirst(byText("debug"));
  EXPECT_EQ(level.patch().logLevel, LogLevel::debug);
}

// A keyboard user tabbing down the page in a window that shows only its top sees each focused row:
// the page scrolls it into view, down to the last row, and Shift+Tab brings the top back.
TEST(GeneralView, TabScrollsTheFocusedRowIntoView) {
  for (const auto& look : kLooks) {
    SCOPED_TRACE(look.suffix().toStdString());
    GeneralRig rig({800, 600}, quietState());
    rig.showLook(tk::mk<GeneralView>(), look);
    // The position is measured even for a row outside the window. Both loops rely on this to see
    // how far the page has scrolled.
    const double lastRowTop = rig.topOf("Append system DNS");
    ASSERT_GT(lastRowTop, 600) << "the last row starts below the fold";
    // With nothing focused this gives an empty rectangle, which the assertion in the loop reports
    // with the number of the step.
    auto focusedRect = [] {
      tk::FocusNode* n = tk::FocusManager::instance().primaryFocus();
      return n ? n->rect() : tk::Rect();
    };
    double lowest = 0;
    // The limit of 60 steps ends the loop when the page doesn't scroll, so the check after it
    // fails instead of the test hanging. Otherwise the loop stops once the last row's top is
    // inside the window.
    for (int i = 0; i < 60 && rig.topOf("Append system DNS") > 600; ++i) {
      rig.t.sendKey(Qt::Key_Tab);
      rig.settle();
      const tk::Rect r = focusedRect();
      ASSERT_FALSE(r.isEmpty()) << i;
      // Together with the next line this requires the whole focused row to lie between 0 and 600
      // after every step, not just part of it.
      EXPECT_GE(r.top, 0) << i;
      EXPECT_LE(r.bottom, 600) << i;
      lowest = std::max(lowest, r.bottom);
    }
    EXPECT_LT(rig.topOf("Append system DNS"), 600) << "tabbing reached the last row";
    // The focus must have travelled to the lower part of the window, which rules out a page that
    // passes by keeping the focus near its top.
    EXPECT_GT(lowest, 500);
    rig.save("config-general", "tabbed-down" + look.suffix());
    // A negative top means the first heading is scrolled out above the window. The same limit
    // applies on the way back.
    for (int i = 0; i < 60 && rig.topOf("Startup and background") < 0; ++i) {
      rig.t.sendKey(Qt::Key_Tab, Qt::ShiftModifier);
      rig.settle();
      const tk::Rect r = focusedRect();
      EXPECT_GE(r.top, 0) << i;
      EXPECT_LE(r.bottom, 600) << i;
    }
    EXPECT_GE(rig.topOf("Startup and background"), 0) << "Shift+Tab brought the top back";
  }
}

// The form from the port row: the stored ports, problems as they are typed, one write on save.
TEST(PortForm, SavesAllFivePortsTogether) {
  GeneralRig rig(kTall, quietState());
  // 80 lies below the lowest allowed port. It is stored before the form opens, so the message must
  // come from the stored value and not from typing.
  rig.editPatch([](PatchClashConfig& p) { p.socksPort = 80; });
  rig.show(tk::mk<GeneralView>());
  rig.tapFirst(byText("Port"));
  ASSERT_TRUE(rig.shows("Mixed port"));
  EXPECT_TRUE(rig.shows("SOCKS port must be between 1024 and 49151")) << "a stored bad port shows at once";
  rig.save("config-general", "ports-invalid-light");
  // The fields come in the form's order: index 0 is mixed, 1 HTTP and 2 SOCKS. The elements are
  // collected once and reused, so they must stay the same elements while texts are typed.
  auto fields = rig.t.elements(byType<tessel::TextField>());
  ASSERT_EQ(fields.size(), 5u);
  // The five fields share one type, so a finder by type can't tell them apart. This one matches a
  // single element by its identity.
  const auto fieldAt = [&](int i) { return tk::test::byPredicate([e = fields[size_t(i)]](tk::Element* x) { return x == e; }); };
  // 7892 is in range but already belongs to the mixed port, so the range message gives way to the
  // conflict.
  rig.t.enterText(fieldAt(2), "7892");
  rig.settle();
  EXPECT_TRUE(rig.shows("Please enter a different port"));
  // Return is sent with the conflict still standing. The stored 80 afterwards shows that neither
  // the bad text nor anything else reached the SOCKS port.
  rig.t.sendKey(Qt::Key_Return);
  rig.settle();
  EXPECT_EQ(rig.patch().socksPort, 80) << "saving stays blocked";
  // Two fields are changed before one Return, to show that a single save carries both.
  rig.t.enterText(fieldAt(2), "7893");
  rig.t.enterText(fieldAt(1), "7894");
  rig.settle();
  rig.t.sendKey(Qt::Key_Return);
  rig.settle();
  const PatchClashConfig saved = rig.patch();
  EXPECT_EQ(saved.mixedPort, 7892);
  EXPECT_EQ(saved.port, 7894);
  EXPECT_EQ(saved.socksPort, 7893);
  EXPECT_FALSE(rig.shows("Mixed port")) << "the sheet closed";
}

TEST(PortForm, ResetAsksFirst) {
  for (const bool confirm : {false, true}) {
    GeneralRig rig(kTall, quietState());
    rig.editPatch([](PatchClashConfig& p) {
      // Neither value is a default, so keeping them (Cancel) and resetting them to 7892 and 0
      // (Reset) can't be confused.
      p.mixedPort = 9000;
      p.socksPort = 9001;
    });
    rig.show(tk::mk<GeneralView>());
    rig.tapFirst(byText("Port"));
    rig.tapFirst(byText("Reset"));
    ASSERT_TRUE(rig.shows("Are you sure you want to reset?"));
    // "Reset" labels both the form's button and the one that confirms. The dialog was opened last,
    // so the last match is taken; the first could be the form's button again.
    auto buttons = rig.t.elements(byText(confirm ? "Reset" : "Cancel"));
    ASSERT_FALSE(buttons.empty());
    rig.tapFirst(tk::test::byPredicate([e = buttons.back()](tk::Element* x) { return x == e; }));
    EXPECT_EQ(rig.patch().mixedPort, confirm ? 7892 : 9000) << confirm;
    EXPECT_EQ(rig.patch().socksPort, confirm ? 0 : 9001) << confirm;
    EXPECT_EQ(rig.shows("Mixed port"), !confirm) << "confirming closes the sheet";
  }
}

}  // namespace
}  // namespace ks::views
