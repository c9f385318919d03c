// The detail frame: the header row with and without actions, the tab frame (its index kept
// across rebuilds, clamped when tabs go, fresh under another key, the body cut 20 below its top),
// the tab body padding and the figure card, with pictures light and dark, glass off and on.
#include "tests/support/gallery.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/scopes.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/features/connection/detail_frame.h"
#include "verdane/features/connection/wells.h"

#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

namespace {
tk::ViewPtr framed(tk::ViewPtr v, tk::Size size, bool mobile = false, tessel::Brightness b = tessel::Brightness::light,
                   bool glass = false) {
  tk::ViewPtr page = wt::appAround(tk::mk<tessel::ViewScope>(size, mobile, tk::Size{0, 0}, v), b);
  if (glass) page = tk::mk<tessel::LiquidGlassScope>(true, tessel::LiquidGlassQuality::ultra, tk::mk<tessel::LiquidGlassHost>(true, page));
  return page;
}

tk::ViewPtr header(tk::Views actions = {}) {
  return tk::mk<DetailHeader>([](double size) -> tk::ViewPtr { return tk::mk<LabelWell>("GET", size); },
                              "api.example.com/v1/items?page=2", tk::mk<tk::Text>("200 · 12 ms · 4.2KB"), std::move(actions));
}

std::vector<DetailTab> tabs(int n) {
  std::vector<DetailTab> out;
  for (int i = 0; i < n; ++i) {
    QString name = QString("Tab %1").arg(i);
    out.push_back({name, [name](tk::BuildContext& ctx) -> tk::ViewPtr {
                     return tk::ListView::builder(
                         30,
                         [name](tk::BuildContext&, int row) -> tk::ViewPtr {
                           return tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Text>(name + " row " + QString::number(row)));
                         },
                         std::nullopt, nullptr, detailTabPaddingOf(ctx));
                   }});
  }
  return out;
}
}  // namespace

TEST(DetailHeader, ActionsGroupOnlyWhenThereAreActions) {
  {
    Tester t({600, 200});
    t.pumpView(framed(header(), {600, 200}));
    EXPECT_FALSE(t.exists(byType<tessel::TonalButtonGroup>()));
    EXPECT_DOUBLE_EQ(t.globalRect(byType<InsetWell>()).width(), 48);
  }
  {
    Tester t({600, 200});
    t.pumpView(framed(header({tk::mk<tessel::TonalButton>(tessel::TonalButtonSize::bar, "Copy", [] {})}), {600, 200}));
    EXPECT_TRUE(t.exists(byType<tessel::TonalButtonGroup>()));
  }
  {
    // The mobile layout builds the well at 40.
    Tester t({360, 200});
    t.pumpView(framed(header(), {360, 200}, true));
    EXPECT_DOUBLE_EQ(t.globalRect(byType<InsetWell>()).width(), 40);
  }
}

TEST(DetailTabs, TheIndexSurvivesRebuildsIsClampedAndResetsUnderAnotherKey) {
  // The frame is rebuilt from the notifier's (tab count, key) as a page would rebuild it.
  tk::ValueNotifier<std::pair<int, QString>> inputs{{3, "a"}};
  auto frame = tk::ValueListenableBuilder<std::pair<int, QString>>(
      &inputs, [](tk::BuildContext&, const std::pair<int, QString>& in, const tk::ViewPtr&) -> tk::ViewPtr {
        return tk::keyed(tk::valueKey(in.second), tk::mk<DetailTabs>(tabs(in.first), header()));
      });
  Tester t({500, 600});
  t.pumpView(framed(frame, {500, 600}));
  EXPECT_TRUE(t.exists(byText("Tab 0 row 0")));
  t.tap(byText("Tab 2"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byText("Tab 2 row 0")));
  // A rebuild with new inputs keeps the tab.
  inputs.setValue({3, "a"});
  inputs.notifyListeners();
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byText("Tab 2 row 0")));
  // Fewer tabs: the last one shows.
  inputs.setValue({2, "a"});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byText("Tab 1 row 0")));
  // Another key: a fresh state at tab 0.
  inputs.setValue({2, "b"});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byText("Tab 0 row 0")));
}

TEST(DetailTabs, TheBodyIsCutTwentyBelowItsTop) {
  Tester t({500, 600});
  t.pumpView(framed(tk::mk<DetailTabs>(tabs(2), header()), {500, 600}));
  const tk::Rect first = t.globalRect(byText("Tab 0 row 0"));
  // Scroll the list so its rows pass under the top of the body.
  t.drag(byText("Tab 0 row 3"), {0, -30});
  t.pumpAndSettle();
  QImage img = t.renderToImage();
  const tk::Rect moved = t.globalRect(byText("Tab 0 row 0"));
  ASSERT_LT(moved.top, first.top);
  // The 20 px band above the padded list start shows the page, not row text.
  const tk::Color page = tk::test::pixelAt(img, {490, first.top - 10});
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(0, first.top - 19, 500, 18), page, 0.02), 0.99);
}

TEST(DetailTabs, TabPaddingUsesThePageInsetAndBottomInset) {
  Tester t({500, 600});
  std::optional<tk::EdgeInsets> padding;
  t.pumpView(framed(tk::mk<tessel::BottomInsetScope>(30.0, tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
                      padding = detailTabPaddingOf(ctx);
                      return tk::mk<tk::SizedBox>(1, 1);
                    })),
                    {500, 600}));
  ASSERT_TRUE(padding);
  EXPECT_EQ(*padding, tk::EdgeInsets::only(20, 20, 20, 50));
}

TEST(DetailFrame, Pictures) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (bool glass : {false, true}) {
      for (bool mobile : {false, true}) {
        const tk::Size size = mobile ? tk::Size{380, 560} : tk::Size{560, 560};
        Tester t(size);
        auto cards = tk::mk<tk::Row>(tk::Views{
            tk::Expanded(tk::mk<FigureCard>(nullptr, "Download", "4.2MB", tk::Views{tk::mk<tk::Text>("12KB/s")})),
            tk::mk<tk::SizedBox>(12, -1),
            tk::Expanded(tk::mk<FigureCard>(nullptr, "Duration with a long label", "12 ms")),
        });
        std::vector<DetailTab> two{{"Timeline", [cards](tk::BuildContext& ctx) -> tk::ViewPtr {
                                      return tk::ListView::builder(
                                          1, [cards](tk::BuildContext&, int) { return tk::ViewPtr(cards); }, std::nullopt, nullptr,
                                          detailTabPaddingOf(ctx));
                                    }},
                                   {"Info", [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(1, 1); }}};
        t.pumpView(framed(tk::mk<DetailPane>(tk::mk<DetailTabs>(two, header({tk::mk<tessel::TonalButton>(tessel::TonalButtonSize::bar, "Copy", [] {})}))),
                          size, mobile, b, glass));
        t.pumpAndSettle();
        QImage img = t.renderToImage();
        img.save(QString((kstest::galleryFolder("inspector-rows") + "/detail_frame_%1_%2_%3.png"))
                     .arg(b == tessel::Brightness::light ? "light" : "dark", glass ? "glass" : "plain", mobile ? "mobile" : "desktop"));
        // The title is cut to its lines, never drawn over the button group.
        const tk::Rect title = t.globalRect(byText("api.example.com/v1/items?page=2"));
        const tk::Rect group = t.globalRect(byType<tessel::TonalButtonGroup>());
        EXPECT_LE(title.right, group.left);
        // The figure reads from the card's start edge, label over value.
        EXPECT_DOUBLE_EQ(t.globalRect(byText("Download")).left, t.globalRect(byText("4.2MB")).left);
        EXPECT_LT(t.globalRect(byText("Download")).bottom, t.globalRect(byText("4.2MB")).top + 1);
      }
    }
  }
}
