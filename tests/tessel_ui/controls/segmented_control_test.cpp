// The segmented control: reports, widths by size, the indicator's place in both directions.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/segmented_control.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
// Checks a segmented control on pumped and rendered frames: what a tap reports, how large the
// control is, and where the indicator's colour shows up. The tests play the parent: the callback
// only appends to reports, so a new choice reaches the control when a test changes selected and
// pumps a freshly built view. That second pump is what starts the animations sampled by the last
// two tests. The callback holds a reference to the Owner, so a test declares it before the Tester
// and it outlives the view tree.
struct Owner {
  QString selected = "rule";
  std::vector<QString> reports;
};
// The 300 wide box with 10 of padding on either side fills the 320 wide surface of the tests that
// use it. The Align between box and control leaves the control free to be narrower than 300, which
// the label-fitted case relies on.
tk::ViewPtr controlOf(Owner& o, std::optional<TonalButtonSize> size = {}) {
  auto c = tk::mk<SegmentedControl<QString>>(
      std::vector<std::pair<QString, QString>>{{"rule", "Rule"}, {"global", "Global"}, {"direct", "Direct"}}, o.selected,
      [&o](const QString& v) { o.reports.push_back(v); });
  c->size = size;
  return tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 10, 0}, tk::mk<tk::SizedBox>(300, -1, tk::mk<tk::Align>(tk::Alignment::topLeft(), c)));
}
}  // namespace

TEST(SegmentedControl, ReportsOnlyOtherSegments) {
  struct Case {
    QString selected, tapped;
    std::vector<QString> reports;
  };
  // Tapping the segment that is already selected must report nothing. The value "none" matches no
  // segment, so there a tap on Rule counts as a new choice and is reported.
  for (const Case& c : {Case{"rule", "Global", {"global"}}, Case{"rule", "Rule", {}}, Case{"none", "Rule", {"rule"}}}) {
    Owner o;
    o.selected = c.selected;
    Tester t({320, 80});
    t.pumpView(kitPage(controlOf(o)));
    t.tap(tk::test::byText(c.tapped));
    t.pumpAndSettle();
    EXPECT_EQ(o.reports, c.reports) << c.selected.toStdString() << " " << c.tapped.toStdString();
  }
}

TEST(SegmentedControl, WidthsAndTheIndicatorByTable) {
  struct Case {
    const char* name;
    std::optional<TonalButtonSize> size;
    bool rtl;
    QString selected;
  };
  const Case cases[] = {
      {"segmented_shared_width", std::nullopt, false, "global"},
      {"segmented_fitted_compact", TonalButtonSize::compact, false, "rule"},
      {"segmented_rtl", std::nullopt, true, "rule"},
      {"segmented_dark_none", std::nullopt, false, "none"},
  };
  for (const auto& c : cases) {
    Owner o;
    o.selected = c.selected;
    Tester t({320, 80});
    // The theme follows from the case name, so renaming a case can change the brightness it is
    // drawn in.
    Brightness b = QString(c.name).contains("dark") ? Brightness::dark : Brightness::light;
    t.pumpView(kitPage(controlOf(o, c.size), b, c.rtl));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    saveToGallery(img, c.name);
    tk::Rect box = t.globalRect(tk::test::byType<SegmentedControlCore>());
    EXPECT_DOUBLE_EQ(box.height(), c.size ? 32 : 44) << c.name;
    if (!c.size) { EXPECT_DOUBLE_EQ(box.width(), 300) << c.name; }
    const ColorScheme& s = *pinnedTheme(b)->colorScheme();
    // The indicator lies under the chosen label and nowhere else.
    for (const QString& label : {QString("Rule"), QString("Global"), QString("Direct")}) {
      tk::Rect r = t.globalRect(tk::test::byText(label));
      bool chosen = label.toLower() == c.selected;
      // Three pixels left of the label, at mid height, the sample misses the glyphs but is still
      // inside the segment, so it shows the fill behind the text.
      Color under = tk::test::pixelAt(img, {r.left - 3, r.center().dy});
      // Comparing with chosen checks presence and absence at once: with "global" selected the
      // primary colour must be beside Global and missing beside Rule and Direct, and with "none"
      // it must be missing beside all three.
      EXPECT_EQ(tk::test::colorsClose(under, s.primary, 0.04), chosen) << c.name << " " << label.toStdString();
    }
    // Rule is first in the list, so in right-to-left order it must end up to the right of Direct,
    // which is last.
    if (c.rtl) { EXPECT_GT(t.globalRect(tk::test::byText("Rule")).left, t.globalRect(tk::test::byText("Direct")).left); }
    if (c.size) {  // label-fitted: its emphasised labels plus 28 each, plus the padding
      EXPECT_LT(box.width(), 300);
      double labels = 0;
      for (const QString& l : {QString("Rule"), QString("Global"), QString("Direct")})
        labels += std::ceil(t.globalRect(tk::test::byText(l)).width()) + 28;
      // The bounds leave a slack of 6 per segment: if the rounded label widths plus 28 each add up
      // to L, the control may be from L + 4 to L + 22 wide. The widths are measured on the labels
      // as drawn, and an unselected one may be narrower than its emphasised form.
      EXPECT_GE(box.width(), labels + 4) << c.name;
      EXPECT_LE(box.width(), labels + 4 + 3 * 6) << c.name;
    }
  }
}

// A label too long for its segment keeps its size on one line and is cut with an ellipsis inside
// its segment, in both brightnesses, with glass off and on.
TEST(SegmentedControl, ALongLabelIsCutWithAnEllipsis) {
  const QString longLabel = "Global routing for every connection";
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (bool glass : {false, true}) {
      const QString name = QString("segmented_long_label_%1_%2").arg(b == Brightness::dark ? "dark" : "light", glass ? "glass" : "plain");
      SCOPED_TRACE(name.toStdString());
      QString selected = "rule";
      auto c = tk::mk<SegmentedControl<QString>>(
          std::vector<std::pair<QString, QString>>{{"rule", "Rule"}, {"global", longLabel}}, selected, [](const QString&) {});
      Tester t({220, 80});
      // The control gets 200 of width after a left padding of 10, so it spans x 10 to 210; the
      // limit on the cut label's right edge below comes from this.
      tk::ViewPtr page = kitPage(tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 10, 0}, tk::mk<tk::SizedBox>(200, -1, c)), b);
      t.pumpView(tk::mk<LiquidGlassScope>(glass, LiquidGlassQuality::standard, tk::mk<LiquidGlassHost>(glass, page)));
      t.pumpAndSettle();
      saveToGallery(t.renderToImage(), name);
      // The cast yields null if the label is drawn by another kind of render object, and the
      // assertion then ends the test before the painter is read.
      auto* label = dynamic_cast<tk::RenderParagraph*>(t.element(tk::test::byText(longLabel))->findRenderObject());
      ASSERT_TRUE(label);
      EXPECT_TRUE(label->painter().didExceedMaxLines()) << "not cut";
      const tk::Rect rule = t.globalRect(tk::test::byText("Rule"));
      const tk::Rect cut = t.globalRect(tk::test::byText(longLabel));
      // Equal heights rule out both a label scaled down to fit and one wrapped onto a second line.
      EXPECT_NEAR(cut.height(), rule.height(), 0.5) << "shrunk instead of cut";
      EXPECT_LE(cut.right, 210 + 0.5);
      EXPECT_GE(cut.left, rule.right);
    }
  }
}

TEST(SegmentedControl, TheIndicatorGlidesToANewChoice) {
  Owner o;
  Tester t({320, 80});
  t.pumpView(kitPage(controlOf(o)));
  t.pumpAndSettle();
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  o.selected = "direct";
  t.pumpView(kitPage(controlOf(o)));
  t.pump(tk::ms(60));
  // Part way: over the middle segment, on its way to the last.
  tk::Rect mid = t.globalRect(tk::test::byText("Global"));
  // Global is neither the old nor the new choice, so the primary colour beside it can only come
  // from an indicator in passing. After settling, the same point must have lost it.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {mid.left - 3, mid.center().dy}), s.primary, 0.04));
  t.pumpAndSettle();
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {mid.left - 3, mid.center().dy}), s.primary, 0.04));
  // Reduced motion: at once.
  t.setDisableAnimations(true);
  o.selected = "rule";
  t.pumpView(kitPage(controlOf(o)));
  // No duration is passed to these pumps, so the indicator has to be at Rule without any animation
  // time being granted.
  t.pump();
  t.pump();
  tk::Rect first = t.globalRect(tk::test::byText("Rule"));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {first.left - 3, first.center().dy}), s.primary, 0.04));
}

TEST(SegmentedControl, LabelsGlideLinearlyToTheirNewLook) {
  Owner o;
  Tester t({320, 80});
  t.pumpView(kitPage(controlOf(o)));
  t.pumpAndSettle();
  // Looks the element up again on every call and returns a copy of its style, so each reading
  // belongs to the latest frame. The cast is unchecked: the finder must land on a RichText view.
  auto styleOf = [&](const QString& label) {
    return static_cast<const tk::RichText&>(t.element(tk::test::byText(label))->view()).text.style;
  };
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  // The colours are optional and are dereferenced from here on, so both must be set before going
  // further.
  ASSERT_TRUE(styleOf("Global").color && styleOf("Rule").color);
  EXPECT_EQ(*styleOf("Global").color, s.onSurfaceVariant);
  o.selected = "global";
  t.pumpView(kitPage(controlOf(o)));
  t.pump(tk::ms(125));
  // Half way through the 250 ms, linearly: half way between the two colours, both ways.
  EXPECT_TRUE(tk::test::colorsClose(*styleOf("Global").color, Color::lerp(s.onSurfaceVariant, s.onPrimary, 0.5), 0.03));
  EXPECT_TRUE(tk::test::colorsClose(*styleOf("Rule").color, Color::lerp(s.onPrimary, s.onSurfaceVariant, 0.5), 0.03));
  t.pumpAndSettle();
  EXPECT_EQ(*styleOf("Global").color, s.onPrimary);
}
