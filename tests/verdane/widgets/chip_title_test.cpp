// The chip title: the expiry chip stays while the title keeps its room, and chips keep the line height.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/controls/chip.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/chip_title.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::byType;
using tk::test::Tester;

namespace {

// Lays chip titles out at fixed widths and checks which chips stay, how tall the titles are and
// how they look in both themes. title() builds one with an optional "URL" chip and an optional
// expiry date, and inWidth() pins it to a width inside the larger test surface. A view has to be
// pumped before its chips are looked up, because whether the expiry chip stays depends on the
// width given at layout.
std::shared_ptr<ChipTitle> title(const QString& text, bool chip, bool expire) {
  auto t = tk::mk<ChipTitle>(text);
  if (chip) t->chip = "URL";
  if (expire) t->expire = QDateTime(QDate(2027, 3, 1), QTime(12, 0));
  return t;
}

// Align hands its child loose constraints; under a tight parent the box would be stretched and w
// would have no effect. The -1 sets no height, so the child's own height can be measured.
tk::ViewPtr inWidth(double w, tk::ViewPtr v) {
  return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(w, -1, std::move(v)));
}

}  // namespace

TEST(ChipTitle, ExpiryChipStaysWhileTheTitleKeepsItsRoom) {
  struct Case {
    const char* name;
    QString text;
    double width;
    bool expiry;
  } cases[] = {
      {"short title, wide row", "Home", 400, true},
      {"long title keeps half", QString(18, 'W'), 420, true},
      {"long title in a narrow row", QString(40, 'W'), 240, false},
      {"short title in a row too narrow for both chips", "Home", 150, false},
  };
  for (const Case& c : cases) {
    Tester t({500, 100});
    t.pumpView(wt::appAround(inWidth(c.width, title(c.text, true, true))));
    t.pump();
    // Just the expiry chip gives way: at width 240 a title of 40 letters pushes it out, while the
    // "URL" chip is expected in all four cases.
    EXPECT_EQ(t.exists(byType<tessel::ExpireChip>()), c.expiry) << c.name;
    EXPECT_TRUE(t.exists(byType<tessel::TonalChip>())) << c.name;
  }
}

TEST(ChipTitle, WithoutExpiryNoWidthIsMeasuredAndChipsKeepTheLineHeight) {
  Tester t({500, 200});
  // A title drawn partly in fallback fonts (an emoji, a ligature) keeps the style's line too.
  const QString fallback = QString::fromUtf8("配置 🚀 ﷽");
  t.pumpView(wt::appAround(inWidth(400, tk::mk<tk::Column>(tk::Views{title("Plain", false, false), title("Chip", true, false),
                                                                        title("Both", true, true), title(fallback, false, false),
                                                                        title(fallback, true, false)}))));
  t.pump();
  // Of the five titles just "Both" has an expiry, and it alone may need a LayoutBuilder. A second
  // one would mean that titles without an expiry are measured too.
  EXPECT_EQ(t.elements(byType<tk::LayoutBuilder>()).size(), 1u);
  auto heights = t.elements(byType<ChipTitle>());
  ASSERT_EQ(heights.size(), 5u);
  double h[5];
  for (int i = 0; i < 5; ++i) h[i] = dynamic_cast<tk::RenderBox*>(heights[size_t(i)]->findRenderObject())->size.height;
  // The plain title sets the measure, so neither a chip nor a fallback font may make a row taller.
  for (int i = 1; i < 5; ++i) EXPECT_DOUBLE_EQ(h[0], h[i]) << i;
}

TEST(ChipTitle, PicturesInBothThemes) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Tester t({360, 170});
    const QString fallback = QString::fromUtf8("配置 🚀 ﷽");
    auto column = tk::mk<tk::Column>(tk::Views{title("Office subscription", true, true), tk::mk<tk::SizedBox>(0, 12),
                                               title(QString("A very long profile name that keeps going"), true, true),
                                               tk::mk<tk::SizedBox>(0, 12), title(fallback, true, false),
                                               tk::mk<tk::SizedBox>(0, 12), title(fallback, false, false)});
    // Padding of 16 on both sides leaves 328 of the 360, so the column of 320 fits.
    t.pumpView(wt::appAround(tk::mk<tk::Padding>(tk::EdgeInsets::all(16), inWidth(320, column)), b));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    wt::saveToGallery(img, QString("chip_title_%1").arg(b == tessel::Brightness::light ? "light" : "dark"));
    // The first two titles have an expiry, and even the long name must leave its chip in place at
    // 320.
    EXPECT_EQ(t.elements(byType<tessel::ExpireChip>()).size(), 2u);
  }
}
