// The override pages and the embedded section over a real database: the empty state, entries by
// section, the add sheet (its title whole), removing with its exit animation, a missing profile,
// the app-wide DNS page, the sniffer protocol page and the general section, drawn in both themes
// with glass off and on.
#include "tests/verdane/views/profiles/editor_rig.h"

#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/rendering/semantics.h"
#include "tests/support/gallery.h"
#include "tests/verdane/ui/cut_texts.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/config/override/dns_view.h"
#include "verdane/views/config/override/general_override.h"
#include "verdane/views/config/override/ntp_view.h"
#include "verdane/views/config/override/sniffer_view.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/theme/context.h"
#include "verdane/widgets/preview_choice.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

using features::testing::Look;
using testing::EditorRig;

// `kMissing` is an ID that `seed` does not store.
constexpr int64_t kEmpty = 1, kSet = 2, kMissing = 99;

// The second profile sets five DNS keys but gives values to three; the fake-IP range and the
// direct nameserver keep their defaults. Tests below count these entries and use their order on
// the page, so adding a key here changes them.
void seed(db::Database& d) {
  d.profilesDao().put(Profile::custom(kEmpty, "Plain"));
  Profile set = Profile::custom(kSet, "Tuned");
  set.overrides.dnsOverrideKeys = {DnsOverrideKey::listen, DnsOverrideKey::nameserver, DnsOverrideKey::fakeIpRange,
                                   DnsOverrideKey::enable, DnsOverrideKey::directNameserver};
  set.overrides.dns.listen = QStringLiteral("0.0.0.0:1053");
  set.overrides.dns.enable = true;
  set.overrides.dns.nameserver = {"https://dns.example/dns-query", "tls://1.1.1.1"};
  set.overrides.ntpOverrideKeys = {NtpOverrideKey::server};
  set.overrides.ntp.server = QStringLiteral("time.example.org");
  set.overrides.ntp.port = 4123;  // not an entry: adding the port must show 123
  set.overrides.snifferOverrideKeys = {SnifferOverrideKey::sniffHttp, SnifferOverrideKey::enable};
  d.profilesDao().put(set);
}

// Starts with empty page links: tests push the pages they need themselves. Each rig seeds its own
// database, so writes in one test or look do not reach another.
struct OverrideRig : EditorRig {
  explicit OverrideRig(Look look = {}, tk::Size size = {800, 900}) : EditorRig(size, look, seed) {
    start(size, std::make_shared<ui::PageLinks>());
    // Keeps a listener on the app-wide settings for the life of the rig, as a profile's page need
    // not watch them.
    kept.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
  }
  // Returns the image as well as saving it, so that a test can measure what was drawn.
  QImage picture(const QString& name) {
    QImage img = t.renderToImage();
    img.save(kstest::galleryFolder(QStringLiteral("config_override")) + "/" + name + "_" + look.suffix() + ".png");
    return img;
  }
  // Share of pixels in a band that differ clearly from the page's background corner.
  static double inkIn(const QImage& img, int top, int bottom) {
    // Takes the color four pixels in from the bottom right corner as the background, so that
    // corner must be free of content, and the image must be at least four pixels wide and high.
    const QColor bg = img.pixelColor(img.width() - 4, img.height() - 4);
    int ink = 0, all = 0;
    // Looks at each second pixel both ways, a quarter of the band, and stops at the image's end if
    // the band reaches past it.
    for (int y = top; y < bottom && y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) {
        const QColor c = img.pixelColor(x, y);
        ++all;
        // The three channel differences are added up. A shade 20 off in each channel gives 60 and
        // is not counted; 21 off gives 63 and is.
        if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) > 60) ++ink;
      }
    // A band with no pixels gives 0 instead of a division by zero.
    return all ? double(ink) / all : 0;
  }
};

using ks::testing::cutTexts;

TEST(OverridePage, EmptyProfileShowsTheEmptyStateAndQuickEdit) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    OverrideRig rig(look);
    rig.push(dnsView(kEmpty));
    EXPECT_TRUE(rig.shows("DNS"));
    EXPECT_TRUE(rig.shows("No settings yet"));
    EXPECT_TRUE(rig.shows("Applies to this profile only; anything not added uses its default."));
    EXPECT_TRUE(rig.shows("Add setting"));
    // No add action in the bar while empty; quick edit stays.
    EXPECT_NE(rig.withTooltip("Quick edit"), nullptr);
    const QImage img = rig.picture("dns_empty");
    // A page that drew nothing would score about 0. For an 800 by 900 image, 180000 pixels are
    // sampled and more than 900 of them must differ.
    EXPECT_GT(OverrideRig::inkIn(img, 0, img.height()), 0.005);
  }
}

// The seed lists the keys out of page order, so the order seen here comes from the page and not
// from the profile.
TEST(OverridePage, EntriesStandInTheirSections) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    OverrideRig rig(look, {800, 1000});
    rig.push(dnsView(kSet));
    for (const char* text : {"Options", "Fake-IP", "Nameserver", "Status", "Listen", "0.0.0.0:1053", "Direct Nameserver",
                             "2 items", "With DNS off, the system DNS is used."})
      EXPECT_TRUE(rig.shows(text)) << text;
    EXPECT_FALSE(rig.shows("No settings yet"));
    // Sections in the order of their first key: Options, Fake-IP, then Nameserver.
    EXPECT_LT(rig.t.globalRect(tk::test::byText("Options")).top, rig.t.globalRect(tk::test::byText("Fake-IP")).top);
    // The third section is placed by its entry "Direct Nameserver", because "Nameserver" matches
    // both a heading and an entry.
    EXPECT_LT(rig.t.globalRect(tk::test::byText("Fake-IP")).top, rig.t.globalRect(tk::test::byText("Direct Nameserver")).top);
    EXPECT_EQ(rig.t.elements(tk::test::byText("Nameserver")).size(), 2u);  // the section and its first entry
    EXPECT_NE(rig.withTooltip("Add setting"), nullptr);
    rig.picture("dns_entries");
  }
}

TEST(OverridePage, AddSheetStartsEntriesAtTheirDefault) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    OverrideRig rig(look);
    rig.push(ntpView(kSet));
    EXPECT_TRUE(rig.shows("time.example.org"));
    tk::SemanticsNode* add = rig.withTooltip("Add setting");
    ASSERT_NE(add, nullptr);
    // `at` throws for a missing action, so a disabled button is reported here as a plain failure.
    ASSERT_TRUE(add->config.actions.count(tk::SemanticsAction::tap));
    // Runs the action through the semantics node, as assistive technology would, without depending
    // on where the button is drawn.
    add->config.actions.at(tk::SemanticsAction::tap)();
    rig.settle();
    // The sheet offers the missing keys only, with their help texts.
    EXPECT_TRUE(rig.shows("Port"));
    EXPECT_TRUE(rig.shows("Write to system has no effect on Android."));
    rig.picture("ntp_add_sheet");
    rig.tapText("Port");
    EXPECT_TRUE(rig.stored(kSet).overrides.ntpOverrideKeys.contains(NtpOverrideKey::port));
    // The profile already holds 4123 as a value without a key. Adding the key must write the
    // default over it, or the leftover port would come into force unseen.
    EXPECT_EQ(rig.stored(kSet).overrides.ntp.port, 123);
    // The sheet stays open for further picks; the server entry is kept.
    EXPECT_TRUE(rig.shows("Sync interval (minutes)"));
    EXPECT_TRUE(rig.stored(kSet).overrides.ntpOverrideKeys.contains(NtpOverrideKey::server));
  }
}

TEST(OverridePage, RemovingAnEntryResetsItsValue) {
  OverrideRig rig;
  rig.push(dnsView(kSet));
  auto removes = rig.nodes([](const tk::SemanticsNode& n) { return n.config.tooltip == "Remove" || n.config.label == "Remove"; });
  // One button for each DNS key, in page order: 0 status, 1 listen, 2 fake-IP range, 3 nameserver,
  // 4 direct nameserver. The count must hold before the list is indexed.
  ASSERT_EQ(removes.size(), 5u);
  // The second entry of the Options section is the listen address.
  removes[1]->config.actions.at(tk::SemanticsAction::tap)();
  rig.settle();
  const Profile p = rig.stored(kSet);
  EXPECT_FALSE(p.overrides.dnsOverrideKeys.contains(DnsOverrideKey::listen));
  // Removing does two things: the key goes and the value returns to that of a fresh `Dns`. A value
  // left behind would stay in the stored profile.
  EXPECT_EQ(p.overrides.dns.listen, Dns{}.listen);
  EXPECT_TRUE(p.overrides.dnsOverrideKeys.contains(DnsOverrideKey::enable));
  EXPECT_FALSE(rig.shows("0.0.0.0:1053"));
  EXPECT_EQ(p.overrides.ntp.server, QStringLiteral("time.example.org"));  // other sections kept
}

// A removed entry plays its exit in place, and its section with it when it was the last one.
TEST(OverridePage, ARemovedEntryLeavesWithAnAnimation) {
  // The action is followed by hand-driven frames rather than `settle`, which would run the exit to
  // its end before it could be seen.
  OverrideRig rig;
  rig.push(dnsView(kSet));
  auto removes = rig.nodes([](const tk::SemanticsNode& n) { return n.config.tooltip == "Remove" || n.config.label == "Remove"; });
  ASSERT_EQ(removes.size(), 5u);
  // The third is the fake-IP range, the Fake-IP section's only entry.
  removes[2]->config.actions.at(tk::SemanticsAction::tap)();
  // Drives the event loop and frames until the write reaches the database, for at most 400 rounds
  // with a pause of a millisecond in each, so a write that never comes fails below instead of
  // hanging.
  for (int i = 0; i < 400 && rig.stored(kSet).overrides.dnsOverrideKeys.contains(DnsOverrideKey::fakeIpRange); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    rig.t.loop().checkpoint();
    rig.t.pump();
    QThread::msleep(1);
  }
  ASSERT_FALSE(rig.stored(kSet).overrides.dnsOverrideKeys.contains(DnsOverrideKey::fakeIpRange));
  // The two frames put the page 116 ms further on, when the data is already gone but the row and
  // its heading must still be drawn.
  rig.t.pump(tk::ms(16));
  rig.t.pump(tk::ms(100));
  EXPECT_TRUE(rig.shows("198.18.0.1/16")) << "the row left without its exit";
  EXPECT_TRUE(rig.shows("Fake-IP"));
  // Now the exit may finish, and both the row and its emptied section must be gone.
  rig.settle();
  EXPECT_FALSE(rig.shows("198.18.0.1/16"));
  EXPECT_FALSE(rig.shows("Fake-IP")) << "the emptied section stayed";
  EXPECT_TRUE(rig.shows("Nameserver"));
}

// Reading and writing are both tried on the absent ID: the page shows the empty state, and an
// update must neither create a profile nor touch the two that exist.
TEST(OverridePage, AMissingProfileReadsAsDefaultsAndTakesNoWrites) {
  OverrideRig rig;
  rig.push(snifferView(kMissing));
  EXPECT_TRUE(rig.shows("No settings yet"));
  const auto entrySpec = std::make_shared<SnifferEntriesSpec>(kMissing);
  // The whole list is kept for comparison, so a change to some other profile would be noticed too.
  const QList<Profile> before = rig.container->read(profilesProvider);
  entrySpec->target().update(*rig.container, [&](const auto& pair) { return entrySpec->withKey(pair, SnifferOverrideKey::enable); });
  rig.settle();
  EXPECT_TRUE(valueEquals(rig.container->read(profilesProvider), before));
  EXPECT_TRUE(entrySpec->target().current(*rig.container).keys.isEmpty());
}

// An untouched profile's DNS quick edit opens on the YAML writer's empty map: "{}" and a line break,
// not an empty text.
TEST(OverridePage, AnUntouchedProfilesDnsQuickEditOpensOnTheEmptyMap) {
  OverrideRig rig;
  // The editor is made from the entries' spec and needs just the container, so no page is opened.
  const auto editor = detail::editorOf<DnsOverrideKey, Dns>(std::make_shared<ProfileDnsEntriesSpec>(kEmpty));
  EXPECT_EQ(editor->openingText(*rig.container), QStringLiteral("{}\n"));
}

TEST(OverridePage, AQuickEditThatCannotBeReadChangesNothing) {
  OverrideRig rig;
  const auto entrySpec = std::make_shared<NtpEntriesSpec>(kSet);
  const auto editor = detail::editorOf<NtpOverrideKey, Ntp>(entrySpec);
  // The text the editor opened with is handed back on merging, next to the edited text.
  const QString opening = editor->openingText(*rig.container);
  EXPECT_TRUE(opening.contains("time.example.org"));
  EXPECT_FALSE(opening.contains("4123"));  // only the set entries
  const Profile before = rig.stored(kSet);
  // The port is not a number, and the text also leaves out the server. A merge that applied what
  // it could before failing would lose the server entry, which the comparison below would catch.
  EXPECT_ANY_THROW(editor->mergeQuickEdit(*rig.container, "port: nope\n", opening));
  rig.settle();
  EXPECT_TRUE(valueEquals(rig.stored(kSet), before));
  // Two readable edits in a row compose.
  editor->mergeQuickEdit(*rig.container, opening + "interval: 45\n", opening);
  // The first merge must be stored before the next opening text is read; otherwise that text would
  // lack the interval.
  rig.settle();
  // The opening text is read afresh and now holds server and interval. With the port added the
  // profile ends with three keys, so neither edit undid the other.
  editor->mergeQuickEdit(*rig.container, editor->openingText(*rig.container) + "port: 1234\n",
                         editor->openingText(*rig.container));
  rig.settle();
  const Ntp ntp = rig.stored(kSet).overrides.ntp;
  EXPECT_EQ(ntp.interval, 45);
  EXPECT_EQ(ntp.port, 1234);
  EXPECT_EQ(rig.stored(kSet).overrides.ntpOverrideKeys.size(), 3);
}

// Without an ID, `dnsView` works on the app-wide settings: the pick is looked up in
// `patchClashConfigProvider`, not in a stored profile.
TEST(OverridePage, AppWideDnsOffersNoQuickEditAndSaysWhatItReplaces) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    OverrideRig rig(look);
    rig.push(dnsView());
    EXPECT_TRUE(rig.shows("No Override entries yet"));
    EXPECT_TRUE(rig.shows("Added entries replace the DNS of URL and file profiles."));
    EXPECT_EQ(rig.withTooltip("Quick edit"), nullptr);
    rig.tapText("Add override entry");
    rig.tapText("Listen");
    EXPECT_TRUE(rig.container->read(patchClashConfigProvider).dnsOverrideKeys.contains(DnsOverrideKey::listen));
    rig.picture("dns_app_add_sheet");
    // The sheet's title fits its narrow bar whole, not cut.
    EXPECT_TRUE(rig.shows("Add override entry"));
    // `shows` alone would pass for a title that is present but drawn shortened, so it is also
    // looked for among the cut texts.
    EXPECT_FALSE(cutTexts(rig.t).contains("Add override entry"));
  }
}

// The seed sets the HTTP key without a value, so the entry reads "Default". Tapping it opens the
// protocol's own page with its two settings.
TEST(OverridePage, SnifferProtocolEntryAndPage) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    OverrideRig rig(look);
    rig.push(snifferView(kSet));
    EXPECT_TRUE(rig.shows("Protocols"));
    EXPECT_TRUE(rig.shows("HTTP"));
    EXPECT_TRUE(rig.shows("Default"));
    rig.picture("sniffer_entries");
    rig.tapText("HTTP");
    EXPECT_TRUE(rig.shows("Ports"));
    EXPECT_TRUE(rig.shows("Override destination"));
    rig.picture("sniffer_protocol");
  }
}

TEST(OverrideSection, AddRowWhileSomeKeyIsMissing) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    OverrideRig rig(look, {800, 700});
    // The title is a function of the localizations, so its text is chosen when the section is
    // built.
    auto section = generalOverrideSection([](const AppLocalizations&) { return QStringLiteral("Core"); });
    // A builder, because the insets depend on the context the page is built in. It captures the
    // section by value and so keeps it alive.
    auto page = tk::mk<tk::Builder>([section](tk::BuildContext& ctx) -> tk::ViewPtr {
      namespace cx = tessel::BuildContextExtension;
      auto scaffold = tk::mk<ui::Scaffold>(tk::ListView::children(
          {tk::mk<tk::Padding>(widgets::pageInsets(ctx, cx::sectionsTopPadding(ctx), cx::bottomInset(ctx) + 16), section)}));
      scaffold->title = QStringLiteral("General");
      return scaffold;
    });
    rig.push(page);
    EXPECT_TRUE(rig.shows("Core"));
    EXPECT_TRUE(rig.shows("Add override entry"));
    EXPECT_TRUE(rig.shows("Added entries replace every profile’s own setting."));
    rig.picture("general_section_empty");
    const GeneralOverrideSpec entrySpec;
    // Each update is given the current pair and adds one key to it, so the keys pile up until none
    // is missing and the add row has nothing left to offer.
    for (GeneralOverrideKey k : entrySpec.values())
      entrySpec.target().update(*rig.container, [&](const auto& pair) { return entrySpec.withKey(pair, k); });
    rig.settle();
    EXPECT_FALSE(rig.shows("Add override entry"));
    EXPECT_TRUE(rig.shows("IPv6"));
    // The footer: the target's description, then the help texts of the set keys.
    EXPECT_TRUE(rig.shows("Added entries replace every profile’s own setting.\nIPv6 traffic is received only while IPv6 is on."));
    rig.picture("general_section_full");
  }
}

}  // namespace
}  // namespace ks::views
