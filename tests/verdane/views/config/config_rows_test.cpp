// The system-proxy guard rows, the network list's sections and the rule-provider options sheet.
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/views/config/config_text_item.h"
#include "verdane/views/config/network_list.h"
#include "verdane/views/config/provider_options.h"
#include "verdane/views/config/proxy_guard.h"
#include "verdane/widgets/preview_choice.h"

#include "../tools/pages_rig.h"

#include "tessel_ui/overlays/text_field.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/text.h"

namespace ks::views {
namespace {

using testing::PagesRig;
using testing::RecordingLinks;
using tk::test::byText;

// The validator returns the message to show, or nullopt when the entry is accepted. Both bounds
// are inclusive: 5 and 600 pass, 4 and 601 get the range message. An empty entry counts as not a
// number rather than as out of range, and white space around the digits is ignored, so " 45 "
// passes.
TEST(ProxyGuardInterval, Check) {
  const AppLocalizations& l = currentAppLocalizations();
  const QString range = l.numberRangeTip(l.proxyGuardInterval(), "5", "600");
  struct Case {
    const char* text;
    std::optional<QString> problem;
  } cases[] = {{"4", range}, {"601", range}, {"abc", l.numberTip(l.proxyGuardInterval())}, {"", l.numberTip(l.proxyGuardInterval())},
               {" 45 ", std::nullopt}, {"5", std::nullopt}, {"600", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(validateGuardInterval(l, c.text), c.problem) << c.text;
  // The table compares localised text with localised text, so this line alone pins the wording and
  // the order of the two bounds. It holds only while the current localisation is English.
  EXPECT_EQ(range, "Guard interval must be between 5 and 600");
}

// The interface name's writer stores the entry without the white space around it, every other
// patch field kept.
TEST(InterfaceName, StoresTheEntryTrimmed) {
  PagesRig rig({600, 400});
  rig.container->notifier(patchClashConfigProvider)->update([](PatchClashConfig p) {
    p.interfaceName = QStringLiteral("eth0");
    p.allowLan = true;
    return p;
  });
  const auto item = interfaceNameItem();
  // Only the ends are trimmed: the space inside "en 1" stays.
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {{"  wlan0\t", "wlan0"}, {"   ", ""}, {"en 1", "en 1"}};
  // The cases share one container and run in order. The blank entry meets the stored "wlan0", so
  // its empty result shows that a blank clears the name instead of being ignored.
  for (const Case& c : cases) {
    item->onChanged(*rig.container, QString::fromUtf8(c.typed));
    EXPECT_EQ(rig.container->read(patchClashConfigProvider).interfaceName, QString::fromUtf8(c.stored)) << c.typed;
    EXPECT_TRUE(rig.container->read(patchClashConfigProvider).allowLan) << "other fields keep their values";
  }
}

// The switch row and the interval row in one group, as the tests below show them. The column takes
// only the height of its rows and stretches them to the full width.
tk::ViewPtr guardRows() {
  auto column = tk::mk<tk::Column>(tk::Views{widgets::generateGroup({tk::mk<ProxyGuardItem>(), tk::mk<ProxyGuardIntervalItem>()})});
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

TEST(ProxyGuardRows, SwitchShowsTheIntervalWhichStoresATrimmedNumber) {
  PagesRig rig({600, 400});
  rig.show(guardRows());
  EXPECT_TRUE(rig.shows("Proxy guard"));
  EXPECT_FALSE(rig.shows("Guard interval")) << "hidden while the guard is off";
  EXPECT_FALSE(rig.container->read(proxyGuardParamsProvider));
  // The tap writes the setting, and the interval row appears as a result of that change, without
  // the page being shown again.
  rig.tapFirst(byText("Proxy guard"));
  EXPECT_TRUE(rig.container->read(networkSettingProvider).enableProxyGuard);
  ASSERT_TRUE(rig.shows("Guard interval"));
  EXPECT_TRUE(rig.shows("30 seconds"));
  rig.save("config", "guard-rows-light");

  EXPECT_TRUE(rig.container->read(networkSettingProvider).systemProxy) << "other fields keep their values";
}

// What the interval dialog stores: a trimmed number in range; anything else never leaves it.
TEST(ProxyGuardRows, IntervalDialogStores) {
  // A refused entry leaves the 30 that was there before, so `stored` is 30 in both cases with a
  // message.
  struct Case {
    const char* text;
    int64_t stored;
    const char* message;
  } cases[] = {{" 45 ", 45, nullptr}, {"601", 30, "Guard interval must be between 5 and 600"}, {"abc", 30, "Guard interval must be a number"}};
  for (const Case& c : cases) {
    // A new rig for each case: with a shared one, the 45 stored by the first case would still be
    // there when the later cases expect 30.
    PagesRig rig({600, 400});
    // The interval row is hidden while the guard is off, so it must be on before there is a row to
    // tap.
    rig.container->notifier(networkSettingProvider)->update([](NetworkProps p) {
      p.enableProxyGuard = true;
      return p;
    });
    rig.show(guardRows());
    rig.tapFirst(byText("Guard interval"));
    auto fields = rig.t.elements(tk::test::byType<tessel::TextField>());
    // Exactly one field must be open: the next line indexes it, and enterText below finds its
    // target by type alone.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(static_cast<const tessel::TextField&>(fields[0]->view()).keyboardType, tk::TextInputType::number)
        << "a number asks for the number keyboard";
    rig.t.enterText(tk::test::byType<tessel::TextField>(), c.text);
    rig.settle();
    // The message has to show while the text is being typed, before Return is pressed.
    if (c.message) { EXPECT_TRUE(rig.shows(c.message)) << c.text; }
    rig.t.sendKey(Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(rig.container->read(networkSettingProvider).proxyGuardDuration, c.stored) << c.text;
    EXPECT_TRUE(rig.container->read(networkSettingProvider).systemProxy) << "other fields keep their values";
  }
}

// The range binds what is typed into the dialog, not what is already stored: 2 lies below the
// lower bound of 5 and is still shown unchanged, neither clamped nor replaced by a default.
TEST(ProxyGuardRows, AStoredOutOfRangeIntervalIsShownAsStored) {
  PagesRig rig({600, 400});
  rig.container->notifier(networkSettingProvider)->update([](NetworkProps p) {
    p.enableProxyGuard = true;
    p.proxyGuardDuration = 2;
    return p;
  });
  rig.show(guardRows(), tessel::Brightness::dark);
  EXPECT_TRUE(rig.shows("2 seconds"));
  rig.save("config", "guard-rows-dark");
}

TEST(NetworkListView, PlacesTheFourSectionsInOrder) {
  RecordingLinks links([](ui::PageLinks& l, const auto& page) {
    l.systemProxySection = page("system");
    l.networkOptionsSection = page("options");
    l.tunSection = page("tun");
    // The outbound entries are handed over as a list of views, not as a page, so they leave no
    // name in `asked`.
    l.outboundItems = [] { return tk::Views{tk::mk<tk::Text>(QStringLiteral("keep alive"))}; };
  });
  PagesRig rig({800, 700}, {}, links.links);
  rig.show(networkSettingsPage());
  // This checks the order in which the sections are requested; the positions below check the order
  // in which they are drawn.
  EXPECT_EQ(*links.asked, (QStringList{"system", "options", "tun"}));
  ASSERT_TRUE(rig.shows("Outbound"));
  EXPECT_TRUE(rig.shows("Network"));
  EXPECT_LT(rig.topOf("system page"), rig.topOf("options page"));
  EXPECT_LT(rig.topOf("options page"), rig.topOf("tun page"));
  EXPECT_LT(rig.topOf("tun page"), rig.topOf("Outbound"));
  EXPECT_LT(rig.topOf("Outbound"), rig.topOf("keep alive"));
  // The comparisons above are only relative; this one makes sure the first section does not start
  // above the top edge.
  EXPECT_GE(rig.topOf("system page"), 0);
  rig.save("config", "network-list-light");
}

// submittedProvider gives back either a message or the edited provider. Label and address are
// trimmed before they are checked, so a blank one is reported as empty; a blank address therefore
// gets the empty message, not the one about remote providers.
TEST(ProviderOptions, TakenLabelsAndSubmit) {
  const AppLocalizations& l = currentAppLocalizations();
  const ClashProvider ads{1, "ads", "https://rules.example/ads.yaml", {}, {}, 3}, other{2, "other", "https://r.example/o", {}, {}, {}};
  // Leaving out the provider's own label lets it be saved without a rename, as the first case
  // below does with "ads".
  EXPECT_EQ(takenProviderLabels({ads, other}, ads), QSet<QString>{"other"}) << "its own label is not taken";
  const QSet<QString> taken{"other"};
  struct Case {
    const char* label;
    const char* url;
    std::optional<QString> problem;
  } cases[] = {
      {"ads", "  https://rules.example/new.yaml  ", std::nullopt},
      {" renamed ", "https://rules.example/ads.yaml", std::nullopt},
      {"other", "https://rules.example/ads.yaml", l.existsTip(l.name())},
      {"   ", "https://rules.example/ads.yaml", l.emptyTip(l.name())},
      {"ads", "ftp://rules.example/ads.yaml", l.providerUrlTip()},
      {"ads", "ads.yaml", l.providerUrlTip()},
      {"ads", "   ", l.emptyTip(l.url())},
  };
  for (const Case& c : cases) {
    const auto out = submittedProvider(l, ads, c.label, c.url, taken);
    if (c.problem) {
      ASSERT_TRUE(std::holds_alternative<QString>(out)) << c.label << c.url;
      EXPECT_EQ(std::get<QString>(out), *c.problem) << c.label << c.url;
      // A refused entry yields no provider, so the field checks below do not apply.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ClashProvider>(out)) << c.label << c.url;
    const ClashProvider& p = std::get<ClashProvider>(out);
    EXPECT_EQ(p.label, QString(c.label).trimmed());
    EXPECT_EQ(p.url, QString(c.url).trimmed());
    // Only label and address come from the form; the id and the order must be carried over from
    // the provider being edited.
    EXPECT_EQ(p.id, ads.id);
    EXPECT_EQ(p.order, ads.order);
  }
  EXPECT_EQ(l.providerUrlTip(), "Only remote providers are supported");
}

}  // namespace
}  // namespace ks::views
