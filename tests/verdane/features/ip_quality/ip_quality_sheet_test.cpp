// The IP quality sheet over a scripted lookup on the kit root: loading, each level, partial
// answers, every service failed, another failure, masking, "Check again"; light and dark, glass
// off and on.
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/localizations.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/surfaces/loading.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/features/inspector/ip_quality_lookup.h"
#include "verdane/features/ip_quality/ip_quality_sheet.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/checks_ip_quality.h"
#include "verdane/widgets/record_rows.h"
#include "verdane/widgets/skeleton_text.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;
using tk::test::byText;
using tk::test::byType;
using S = IpQualitySource;

namespace {

// Drives the IP quality sheet with a lookup whose answers the test gives by hand, then checks the
// texts, colours and positions on screen. A Sheet owns the scripted lookup, a provider container
// that puts it in place of the real one, and the shown widget tree. Building a Sheet pumps frames
// so that the sheet makes its first lookup; only after that can a test settle it with answer or
// fail, and it must pump again before it looks at the tree. The last test calls the label and
// colour functions directly, with no sheet.
const QString kIp = QStringLiteral("203.0.113.9");

// Each lookup of an address waits for the test to settle it.
class ScriptedLookup : public IpQualityLookup {
 public:
  // Parks a completer per call and stays suspended until the test settles it. The future comes
  // from `c` while the test completes the copy in `pending`, so the two must share one state.
  QCoro::Task<IpQuality> ipQuality(sc::Ref, QString) override {
    ++calls;
    rt::Completer<IpQuality> c;
    pending.push_back(c);
    rt::Future<IpQuality> f = c.future();
    co_return co_await f;
  }
  // Settles the newest call; after "Check again" that is the second one. A call must have been
  // made first, since back() on an empty vector is undefined.
  void answer(const IpQuality& q) { pending.back().complete(q); }
  void fail(std::exception_ptr e) { pending.back().completeError(std::move(e)); }
  int calls = 0;
  std::vector<rt::Completer<IpQuality>> pending;
};

// The flag parameters run tor, abuser, vpn, proxy, while the struct ends proxy, vpn, tor, abuser.
// All four are bools, so a swapped pair would still compile. For example, quality(IpType::hosting,
// false, false, true, true) sets VPN and proxy only.
IpQuality quality(IpType type, bool tor = false, bool abuser = false, bool vpn = false, bool proxy = false) {
  return IpQuality{kIp, S::privacyLookup, type, QStringLiteral("Example Networks"), 64500, proxy, vpn, tor, abuser};
}

// Builds the failure that carries one result per source. Sources and statuses are paired by
// position, so the status list needs at least as many entries as the enum has values; a further
// source would index past its end.
std::exception_ptr allFailed() {
  QList<IpQualitySourceResult> all;
  const QList<IpQualitySourceStatus> statuses{IpQualitySourceStatus::timeout, IpQualitySourceStatus::failed,
                                              IpQualitySourceStatus::rateLimited, IpQualitySourceStatus::noType,
                                              IpQualitySourceStatus::failed, IpQualitySourceStatus::ipMismatch};
  int i = 0;
  for (S s : enumValues<S>()) all.append({s, statuses[i++]});
  return std::make_exception_ptr(IpQualityLookupException(all));
}

// The member order matters: the container holds a plain pointer to `lookup`, and the shown tree is
// given a pointer to the container. Members are destroyed in reverse, so the tree goes first and
// the lookup last.
struct Sheet {
  ScriptedLookup lookup;
  sc::Container container{{sc::overrideWithValue(ipQualityLookupProvider, static_cast<IpQualityLookup*>(&lookup))}};
  std::unique_ptr<features::testing::Shown> shown;
  explicit Sheet(features::testing::Look look = {}, bool hide = false, tk::Size size = {420, 900},
                 std::function<tk::ViewPtr(tk::ViewPtr)> around = {}) {
    // Set before the sheet is built, so the address is already masked in the first frame.
    if (hide)
      container.notifier(appSettingProvider)->update([](AppSettingProps p) {
        p.hideIp = true;
        return p;
      });
    tk::ViewPtr home = tk::mk<IpQualitySheet>(kIp);
    // Lets a test put its own ancestors around the sheet, such as the localizations that turn the
    // text direction.
    if (around) home = around(home);
    shown = std::make_unique<features::testing::Shown>(size, home, look, false, nullptr, &container);
    pump();
  }
  tk::test::Tester& t() { return shown->t; }
  // Runs a fixed 40 frames of 16 ms, 640 ms in all, instead of waiting for the frames to settle.
  // So it also returns while a lookup is still open and the activity indicator is on screen.
  void pump() {
    for (int i = 0; i < 40; ++i) t().pump(tk::ms(16));
  }
  bool shows(const QString& text) { return t().exists(byText(text)); }
  void save(const QString& name) {
    ks::testing::saveToGallery(t().renderToImage(), QStringLiteral("ip_quality_%1_%2").arg(name, shown->look.suffix()));
  }
  // Gives the share of pixels inside the text's rect that match the colour within a tolerance of
  // 0.1. Glyph strokes fill only a small part of that rect, which is why callers compare with low
  // limits such as 0.02.
  double colourIn(const QString& text, tk::Color c) {
    return tk::test::fractionMatching(t().renderToImage(), t().globalRect(byText(text)), c, 0.1);
  }
};

// The toolkit's texts read right to left.
class RightToLeft : public tk::LocalizationsDelegate<tk::WidgetsLocalizations> {
 public:
  // Accepts whatever locale is asked for, so the direction can be turned while the locale stays
  // English.
  bool isSupported(const QLocale&) const override { return true; }
  std::shared_ptr<const void> load(const QLocale&) const override {
    auto w = std::make_shared<tk::WidgetsLocalizations>();
    w->textDirection = tk::TextDirection::rtl;
    return w;
  }
};

}  // namespace

// Every state of the sheet in every look; the pictures go to the gallery.
TEST(IpQualitySheet, EveryStateInEveryLook) {
  for (const auto& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    {
      // Each block builds its own Sheet, so no answer or setting carries over from the state
      // before it.
      Sheet s(look);
      EXPECT_TRUE(s.shows("Outbound IP"));
      EXPECT_TRUE(s.shows(kIp));
      // Nothing has been answered yet: the address and the row labels are real text, and six
      // skeletons hold the places of the values.
      EXPECT_EQ(s.t().elements(byType<widgets::SkeletonText>()).size(), 6u);
      for (const char* row : {"Level", "Type", "Flags"}) EXPECT_TRUE(s.shows(row)) << row;
      EXPECT_TRUE(s.t().exists(byType<tessel::ActivityIndicator>()));
      s.save("loading");
      // A residential address without flags is the case for the level Good.
      s.lookup.answer(quality(IpType::residential));
      s.pump();
      EXPECT_TRUE(s.shows("Good"));
      EXPECT_TRUE(s.shows("Residential"));
      EXPECT_TRUE(s.shows("None"));
      EXPECT_TRUE(s.shows("Example Networks"));
      EXPECT_TRUE(s.shows("AS64500"));
      EXPECT_TRUE(s.shows("iplocate.io"));
      EXPECT_FALSE(s.t().exists(byType<tessel::ActivityIndicator>()));
      EXPECT_GT(s.colourIn("Good", tessel::ColorSchemeExtension::success(s.shown->scheme())), 0.02);
      s.save("good");
    }
    {
      Sheet s(look);
      // The type does not outweigh the flags: a residential address with all four of them is
      // Risky. The hosting address below, with only VPN and proxy, stays Normal.
      s.lookup.answer(quality(IpType::residential, true, true, true, true));
      s.pump();
      for (const char* chip : {"Risky", "Tor", "Abuse history", "VPN", "Proxy"}) EXPECT_TRUE(s.shows(chip)) << chip;
      // The chips keep the flag order.
      EXPECT_LT(s.t().globalRect(byText("Tor")).left, s.t().globalRect(byText("Abuse history")).left);
      EXPECT_LT(s.t().globalRect(byText("VPN")).left, s.t().globalRect(byText("Proxy")).left);
      // The address takes the colour of the level too, here the scheme's error colour.
      EXPECT_GT(s.colourIn(kIp, s.shown->scheme().error), 0.02);
      s.save("risky");
    }
    {
      Sheet s(look);
      IpQuality q = quality(IpType::hosting, false, false, true, true);
      q.organization.reset();
      q.asn.reset();
      s.lookup.answer(q);
      s.pump();
      EXPECT_TRUE(s.shows("Normal"));
      EXPECT_TRUE(s.shows("Data center"));
      // One dash for the missing organization and one for the missing ASN. A third would mean that
      // another row had lost its value.
      EXPECT_EQ(s.t().elements(byText("—")).size(), 2u);
      s.save("normal_partial");
    }
    {
      Sheet s(look);
      s.lookup.fail(allFailed());
      s.pump();
      EXPECT_TRUE(s.shows("Couldn't determine the IP type"));
      // With no result there is no Network part; the list of sources says instead how each service
      // ended.
      EXPECT_FALSE(s.shows("Network"));
      EXPECT_TRUE(s.shows("Sources"));
      for (S src : enumValues<S>()) EXPECT_TRUE(s.shows(ipQualitySourceLabel(src))) << ipQualitySourceLabel(src).toStdString();
      // Two sources end as `failed`; that status text is checked in the labels test at the end.
      for (const char* status : {"Timeout", "Rate limited", "No type", "Different outbound IP"})
        EXPECT_TRUE(s.shows(status)) << status;
      // Listed in the services' order.
      EXPECT_LT(s.t().globalRect(byText("ident.me")).top, s.t().globalRect(byText("ipapi.is")).top);
      EXPECT_LT(s.t().globalRect(byText("proxycheck.io")).top, s.t().globalRect(byText("ipapi.is")).top);
      s.save("all_failed");
    }
    {
      // Tor alone is enough for the error colour on a mobile address. The mask is five asterisks
      // for an address of eleven characters, so its length does not show either.
      Sheet s(look, true);
      s.lookup.answer(quality(IpType::mobile, true));
      s.pump();
      EXPECT_FALSE(s.shows(kIp));
      EXPECT_TRUE(s.shows("*****"));
      EXPECT_TRUE(s.shows("Mobile network"));
      // The asterisks are thin: a little of the rect is enough to tell the colour.
      EXPECT_GT(s.colourIn("*****", s.shown->scheme().error), 0.002);
      s.save("masked");
    }
  }
}

// Another failure shows only the type row; a failed refresh after a result keeps the result.
TEST(IpQualitySheet, FailuresAndRefreshKeepWhatTheProviderHolds) {
  {
    Sheet s;
    // A StateError holds no results per source, unlike IpQualityLookupException, so there is
    // nothing to list under Sources.
    s.lookup.fail(std::make_exception_ptr(StateError(QStringLiteral("no client"))));
    s.pump();
    EXPECT_TRUE(s.shows("Couldn't determine the IP type"));
    EXPECT_FALSE(s.shows("Sources"));
  }
  Sheet s;
  s.lookup.answer(quality(IpType::business));
  s.pump();
  ASSERT_TRUE(s.shows("Business"));
  // Found through the semantics tree; the result may be null, so it is checked before its rect is
  // used.
  tk::SemanticsNode* retry = s.shown->button(QStringLiteral("Check again"));
  ASSERT_NE(retry, nullptr);
  s.t().tapAt(retry->rect.center());
  s.pump();
  // One call from opening the sheet and one from the tap.
  EXPECT_EQ(s.lookup.calls, 2);
  // The earlier rows stay while the new lookup runs; only the action shows it.
  EXPECT_TRUE(s.shows("Business"));
  EXPECT_TRUE(s.t().exists(byType<tessel::ActivityIndicator>()));
  // Reaches the second call, because fail settles the newest one; the first was already answered.
  s.lookup.fail(allFailed());
  s.pump();
  EXPECT_TRUE(s.shows("Business"));
  EXPECT_FALSE(s.shows("Couldn't determine the IP type"));
}

// The switch and the row both store the setting; every address text follows at once.
TEST(IpQualitySheet, TheHideIpRowStoresTheSetting) {
  Sheet s;
  s.lookup.answer(quality(IpType::residential));
  s.pump();
  // Reads the provider anew at each call, so it gives the value after the latest tap, not the one
  // at the start.
  auto hidden = [&] { return s.container.read(appSettingProvider).hideIp; };
  const auto toggles = s.shown->nodes([](const tk::SemanticsNode& n) { return n.config.isToggled.has_value(); });
  // Exactly one node may have a toggle state; that makes front() the switch.
  ASSERT_EQ(toggles.size(), 1u);
  EXPECT_EQ(toggles.front()->config.isToggled, false);
  // The switch's own action (a pointer tap on a switch rebuilt after its first paint misses: the
  // kit's switch takes hits only inside the size its last painter recorded).
  s.t().binding().semantics()->performAction(toggles.front()->id, tk::SemanticsAction::tap);
  s.t().pumpAndSettle();
  EXPECT_TRUE(hidden());
  EXPECT_TRUE(s.shows("*****"));
  // Goes back the other way: the switch turned the setting on, and a tap on the row's text turns
  // it off.
  s.t().tap(byText("Hide IP"));
  s.t().pumpAndSettle();
  EXPECT_FALSE(hidden());
  EXPECT_TRUE(s.shows(kIp));
  // Semantics: the switch carries its label.
  const auto labelled = s.shown->nodes([](const tk::SemanticsNode& n) { return n.config.label == QStringLiteral("Hide IP"); });
  EXPECT_FALSE(labelled.empty());
}

// The address's bubble opens above the address where there is room, not over the rows below.
TEST(IpQualitySheet, TheAddressTooltipShowsAboveTheAddress) {
  Sheet s;
  s.lookup.answer(quality(IpType::residential));
  s.pump();
  // Taken before the hover, while the address is the only element with this text; afterwards the
  // bubble repeats it.
  const tk::Rect address = s.t().globalRect(byText(kIp));
  s.t().hover(address.center());
  s.pump();
  const auto shown = s.t().elements(byText(kIp));
  ASSERT_EQ(shown.size(), 2u) << "the address and its bubble";
  // Starts far below the window. If no second rect is found the value stays 1e9 and the comparison
  // with the address's top fails, instead of passing with nothing compared.
  double bubbleBottom = 1e9;
  for (tk::Element* e : shown) {
    auto* box = dynamic_cast<tk::RenderBox*>(e->renderObjectBelow());
    ASSERT_NE(box, nullptr);
    // Maps the box to root coordinates, the space in which the address's rect was measured, so the
    // two can be compared.
    const tk::Rect r = tk::Rect::fromQt(box->getTransformTo(nullptr).mapRect(QRectF(0, 0, box->size.width, box->size.height)));
    // The element whose rect equals the earlier one is the address itself; the other is the
    // bubble.
    if (r != address) bubbleBottom = std::min(bubbleBottom, r.bottom);
  }
  EXPECT_LE(bubbleBottom, address.top);
  s.save("address_tooltip");
}

// The flag chips follow the flags' order from the reading start: right to left, Tor stands
// rightmost.
TEST(IpQualitySheet, FlagChipsReadInTheReadingDirection) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl);
    std::function<tk::ViewPtr(tk::ViewPtr)> around;
    if (rtl)
      around = [](tk::ViewPtr home) -> tk::ViewPtr {
        // Gives the app messages and the kit's labels again next to the right-to-left delegate.
        // With the locale still English, the chips are found by the same texts in both directions.
        return tk::mk<tk::Localizations>(
            QLocale(QLocale::English),
            std::vector<tk::DelegatePtr>{std::make_shared<ks::testing::AppMessagesDelegate>(),
                                         tessel::uiLocalizationsDelegate(kitLabelsFor),
                                         std::make_shared<RightToLeft>()},
            home);
      };
    Sheet s({}, false, {420, 900}, around);
    s.lookup.answer(quality(IpType::residential, true, true, true, true));
    s.pump();
    auto left = [&](const char* chip) { return s.t().globalRect(byText(chip)).left; };
    // Comparing with `rtl` covers both directions in one line: left to right, Tor has the smaller
    // left edge, so the comparison is false and equals rtl = false.
    EXPECT_EQ(left("Tor") > left("Abuse history"), rtl);
    EXPECT_EQ(left("VPN") > left("Proxy"), rtl);
  }
}

TEST(IpQualityLabels, TypesLevelsStatusesAndFlags) {
  const AppLocalizations& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English)));
  EXPECT_EQ(ipTypeLabel(l, IpType::hosting), QStringLiteral("Data center"));
  EXPECT_EQ(ipQualityLevelLabel(l, IpQualityLevel::risky), QStringLiteral("Risky"));
  EXPECT_EQ(ipSourceStatusText(l, IpQualitySourceStatus::failed), QStringLiteral("Check failed"));
  // The labels come as Tor, abuse history, VPN, proxy, which is not the order of the fields in the
  // struct.
  EXPECT_EQ(ipQualityFlagLabels(l, quality(IpType::residential, true, true, true, true)),
            (QStringList{"Tor", "Abuse history", "VPN", "Proxy"}));
  EXPECT_TRUE(ipQualityFlagLabels(l, quality(IpType::residential)).isEmpty());
  const auto scheme = ks::testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
  // Normal has no colour of its own and gives an empty optional, so a caller has to handle that
  // before using the value.
  EXPECT_FALSE(ipQualityLevelColor(*scheme, IpQualityLevel::normal).has_value());
  EXPECT_EQ(ipQualityLevelColor(*scheme, IpQualityLevel::risky), scheme->error);
}
