// The VPN card and the network speed card of the retired kind with its two speed tiles: what they
// show of the settings and the traffic samples, what a tap changes, the tiles' sizes and colours,
// and pictures in both brightnesses with the glass off and on.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/surfaces/line_chart.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tests/verdane/ui/cut_texts.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/views/dashboard/widgets/network_speed.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::byText;
using tk::test::Tester;

// Hosts the VPN card, the network speed card and a lone speed tile, with a new tester and provider
// container for each case, and checks them by text, semantics node and rendered pixel colour.
// Start values are seeded through provider overrides before the first frame. Later changes come
// from taps or from samples pushed into the traffic provider, and frames are pumped before texts
// or pixels are read again. The expected colours come from the pinned theme of the brightness
// under test, so no colour values are written out here.
Traffic traffic(double up, double down) {
  Traffic t;
  t.up = up;
  t.down = down;
  return t;
}

// The three parts are joined in order: "vpn-card", dark and glass on give "vpn-card-dark-glass",
// while with the glass off the name ends at the brightness. Callers add endings of their own, such
// as "-on" or "-empty".
QString pictureName(const char* what, tessel::Brightness b, bool glass) {
  return QStringLiteral("%1-%2%3").arg(what, b == tessel::Brightness::dark ? "dark" : "light", glass ? "-glass" : "");
}

testing::HostOptions options(tessel::Brightness b, bool glass) {
  testing::HostOptions o;
  o.brightness = b;
  // With `glass` false the field keeps whatever HostOptions starts with.
  if (glass) o.glass = tessel::LiquidGlassQuality::standard;
  return o;
}

// The semantics node of the switch labelled `label`.
tk::SemanticsNode* switchNode(Tester& t, const QString& label) {
  // This is a std::function and not `auto` because the lambda calls itself by name. It captures
  // `find` by reference, which holds because it is called only while this function runs.
  std::function<tk::SemanticsNode*(tk::SemanticsNode*)> find = [&](tk::SemanticsNode* n) -> tk::SemanticsNode* {
    if (!n) return nullptr;
    // The label alone is not enough, since the card also shows its title as text. A node counts
    // once it has a toggled state at all, be it on or off, so the switch is found in both
    // positions.
    if (n->config.isToggled.has_value() && n->config.label == label) return n;
    for (auto& c : n->children)
      if (auto* f = find(c.get())) return f;
    return nullptr;
  };
  return find(t.binding().semantics()->root());
}

TEST(VpnCard, ShowsTheSettingAndATapAnywhereOrOnTheSwitchFlipsIt) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (bool glass : {false, true}) {
      const QString name = pictureName("vpn-card", b, glass);
      SCOPED_TRACE(name.toStdString());
      VpnProps on;
      on.enable = true;
      // The override only seeds the provider. The card writes to the same provider when tapped, so
      // the reads of `root` further down see the new value.
      sc::Container root({sc::overrideWithValue(vpnSettingProvider, on)});
      // The tester is declared after the container and so is destroyed before it; the hosted views
      // are given a pointer to `root`, which has to outlive them.
      Tester t({420, 140});
      t.binding().enableSemantics(true);
      t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(360, -1, mk<VpnCard>())), &root,
                               options(b, glass)));
      t.pump(tk::ms(400));
      const auto scheme = testing::pinnedTheme(b)->colorScheme();
      const DashboardColors dc = DashboardColors::fromScheme(*scheme);
      QImage img = t.renderToImage();
      testing::saveToGallery(img, name + "-on");
      for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
      EXPECT_TRUE(ks::testing::cutTexts(t).isEmpty());
      EXPECT_TRUE(t.exists(byText("VPN")));
      EXPECT_TRUE(t.exists(byText("Enabled")));
      tk::SemanticsNode* sw = switchNode(t, "VPN");
      ASSERT_TRUE(sw);
      EXPECT_EQ(sw->config.isToggled, std::optional<bool>(true));
      // The badge: 48 wide at the card's start, the cookie in the primary colour.
      const tk::Rect title = t.globalRect(byText("VPN"));
      // The badge has no text to find it by, so its square is worked out from the title: 14 of gap
      // and 48 of badge to the left, and half of 48 above the title's centre. A change of the
      // card's gap or badge size has to be carried over here.
      const tk::Rect badge = tk::Rect::fromLTWH(title.left - 14 - 48, title.center().dy - 24, 48, 48);
      // The cookie does not fill its square, so a little over a third in the primary colour is
      // enough here, while less than a twentieth may remain once the card is off.
      EXPECT_GT(tk::test::fractionMatching(img, badge, scheme->primary, 0.05), 0.35);

      // A tap on the card outside the switch turns it off; the badge turns to the block colour.
      const tk::Offset thumbOn{sw->rect.right - sw->rect.width() / 4, sw->rect.center().dy};
      const tk::Color atThumbOn = tk::test::pixelAt(img, thumbOn);
      t.tap(byText("Enabled"));
      // The loop gets a checkpoint after each of the six frames, so that work queued by the tap
      // can run between them and the animation has 600 ms to end before the picture is taken.
      for (int i = 0; i < 6; ++i) {
        t.pump(tk::ms(100));
        t.loop().checkpoint();
      }
      EXPECT_FALSE(root.read(vpnSettingProvider).enable);
      EXPECT_TRUE(t.exists(byText("Disabled")));
      img = t.renderToImage();
      testing::saveToGallery(img, name + "-off");
      EXPECT_LT(tk::test::fractionMatching(img, badge, scheme->primary, 0.05), 0.05);
      EXPECT_GT(tk::test::fractionMatching(img, badge, dc.block, 0.03), 0.35);
      EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, thumbOn), atThumbOn, 0.1)) << "the thumb left its place";
      // The node is looked up again and not reused, because the semantics tree may have been
      // rebuilt since the tap.
      sw = switchNode(t, "VPN");
      ASSERT_TRUE(sw);
      EXPECT_EQ(sw->config.isToggled, std::optional<bool>(false));
      // The switch sets the value it shows the opposite of.
      t.tapAt(sw->rect.center());
      t.pump(tk::ms(400));
      EXPECT_TRUE(root.read(vpnSettingProvider).enable);
      for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    }
  }
}

TEST(NetworkSpeedCard, ShowsTheNewestSampleAndTheTotalsOrZeroBeforeAnySample) {
  const double MB = 1024.0 * 1024;
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (bool glass : {false, true}) {
      const QString name = pictureName("network-speed-card", b, glass);
      SCOPED_TRACE(name.toStdString());
      // The totals come from a provider of their own, so they show before there is any speed
      // sample: 1536 / 1024 gives "1.5 KB" and 5 * MB gives "5 MB".
      sc::Container root({sc::overrideWithValue(totalTrafficProvider, traffic(1536, 5 * MB))});
      Tester t({460, 340});
      t.binding().enableSemantics(true);
      t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(400, -1, mk<NetworkSpeedCard>())), &root,
                               options(b, glass)));
      t.pump(tk::ms(200));
      for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
      // No sample yet: both speeds 0, the totals of the total traffic.
      EXPECT_TRUE(t.exists(byText("Network speed")));
      EXPECT_EQ(t.elements(byText("0 B/s")).size(), 2u);
      EXPECT_TRUE(t.exists(byText("Total 1.5 KB")));
      EXPECT_TRUE(t.exists(byText("Total 5 MB")));
      EXPECT_TRUE(root.read(trafficsProvider).isEmpty());
      testing::saveToGallery(t.renderToImage(), name + "-empty");

      for (int i = 1; i <= 12; ++i) root.notifier(trafficsProvider)->addTraffic(traffic(i * 256.0, i * 0.25 * MB));
      // The last sample repeats the download of the one before it (12 * 0.25 = 3 MB) but halves
      // the upload from 3072 to 1536. "1.5 KB/s" can therefore only come from the newest sample,
      // not from the largest.
      root.notifier(trafficsProvider)->addTraffic(traffic(1536, 3 * MB));
      t.loop().checkpoint();
      t.pump(tk::ms(400));
      const QImage img = t.renderToImage();
      testing::saveToGallery(img, name);
      EXPECT_TRUE(ks::testing::cutTexts(t).isEmpty()) << ks::testing::cutTexts(t).join(", ").toStdString();
      EXPECT_TRUE(t.exists(byText("1.5 KB/s")));
      EXPECT_TRUE(t.exists(byText("3 MB/s")));
      // Upload on the left, download on the right, equal and 10 apart.
      const auto tiles = t.elements(tk::test::byType<SpeedTile>());
      ASSERT_EQ(tiles.size(), 2u);
      // Finding by type would match both tiles, so each one is picked by comparing element
      // pointers.
      const tk::Rect up = t.globalRect(tk::test::byPredicate([&](tk::Element* e) { return e == tiles[0]; }));
      const tk::Rect down = t.globalRect(tk::test::byPredicate([&](tk::Element* e) { return e == tiles[1]; }));
      EXPECT_NEAR(up.width(), down.width(), 0.5);
      EXPECT_NEAR(down.left - up.right, 10, 0.5);
      EXPECT_LT(t.globalRect(byText("Upload")).left, t.globalRect(byText("Download")).left);
      // The download chart fills the lower right of its tile, where the newest samples are; the
      // window's older, empty part on the left stays the tile's fill.
      const DashboardColors dc = DashboardColors::fromScheme(*testing::pinnedTheme(b)->colorScheme());
      // Few pixels in the block colour mean that the chart covers this corner. The probe stays 6
      // clear of the right edge and 4 clear of the bottom, away from the tile's border.
      EXPECT_LT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(down.right - 16, down.bottom - 12, 10, 8), dc.block, 0.02), 0.2);
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(down.left + 8, down.bottom - 12, 20, 8), dc.block, 0.02), 0.9);
      EXPECT_NE(tk::test::pixelAt(img, {down.right - 8, down.bottom - 6}), tk::test::pixelAt(img, {up.right - 8, down.bottom - 6}))
          << "upload and download charts differ in colour";
    }
  }
}

TEST(SpeedTile, SizeFigureUnitAndColoursFollowTheDirection) {
  // The speed is passed on its own and does not follow from the samples: the upload case shows
  // 1536 as "1.5 KB/s" although its newest sample is 3904.
  const struct {
    TrafficDirection direction;
    double speed;
    const char* figure;
    const char* label;
  } cases[] = {{TrafficDirection::upload, 1536, "1.5 KB/s", "Upload"},
               {TrafficDirection::download, 0, "0 B/s", "Download"},
               {TrafficDirection::download, 5.0 * 1024 * 1024 * 1024, "5 GB/s", "Download"}};
  for (const auto& c : cases) {
    for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      SCOPED_TRACE(std::string(c.figure) + (b == tessel::Brightness::dark ? " dark" : " light"));
      sc::Container root;
      FixedList<Traffic> samples(30);
      // `append` returns the grown list, so its result has to be assigned back. Thirty samples
      // fill the list exactly to its limit.
      for (int i = 0; i < 30; ++i) samples = samples.append(traffic(2048 + i * 64, 4096 + i * 128));
      Tester t({340, 300});
      t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(290, -1, mk<SpeedTile>(c.direction, c.speed, 2048, samples))),
                               &root, options(b, false)));
      t.pump(tk::ms(200));
      for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
      const tk::Rect tile = t.globalRect(tk::test::byType<SpeedTile>());
      EXPECT_NEAR(tile.width(), 290, 0.5);
      // For the width of 290 the least height is 290 / 1.45 = 200; the 0.5 allows for rounding.
      EXPECT_GE(tile.height(), 200 - 0.5) << "at least width / 1.45";
      EXPECT_TRUE(t.exists(byText(c.figure)));
      EXPECT_TRUE(t.exists(byText(c.label)));
      EXPECT_TRUE(t.exists(byText("Total 2 KB")));
      // The chart is the kit's line chart over the samples' direction, its window the list's limit.
      auto* chart = dynamic_cast<const tessel::LineChart*>(&t.element(tk::test::byType<tessel::LineChart>())->view());
      ASSERT_TRUE(chart);
      EXPECT_EQ(chart->capacity, 30);
      EXPECT_EQ(chart->total, int(samples.counter()));
      // The largest sample is 7808, so both directions stay below this minimum range.
      EXPECT_DOUBLE_EQ(chart->minRange, 8192);
      // The last value tells which direction was charted: 2048 + 29 * 64 = 3904 for upload, 4096 +
      // 29 * 128 = 7808 for download.
      EXPECT_DOUBLE_EQ(chart->values.back(), c.direction == TrafficDirection::upload ? 2048 + 29 * 64 : 4096 + 29 * 128);
      const auto scheme = testing::pinnedTheme(b)->colorScheme();
      const DashboardColors dc = DashboardColors::fromScheme(*scheme);
      EXPECT_EQ(chart->color, c.direction == TrafficDirection::upload ? dc.upload : scheme->primary);
      const QImage img = t.renderToImage();
      // The tile's fill at its top right, clear of the text and the chart.
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(tile.right - 40, tile.top + 16, 16, 10), dc.block, 0.03), 0.9);
      // Nothing is drawn outside the rounded tile's corner.
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {tile.left + 1, tile.bottom - 1}), dc.page, 0.05));
      testing::saveToGallery(img, QStringLiteral("speed-tile-%1-%2").arg(c.label).arg(b == tessel::Brightness::dark ? "dark" : "light"));
    }
  }
}

}  // namespace
}  // namespace ks::views
