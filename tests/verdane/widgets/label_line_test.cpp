// The label line (labels keep their width, the last label and then the text drop out when the
// room is short, clipped when even the first labels do not fit, mirrored right to left, hidden
// children neither hit nor read) and the plain text lines of the traffic column.
#include "tests/support/gallery.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/label_line.h"
#include "verdane/widgets/record_rows.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::byKey;
using tk::test::byType;
using tk::test::Tester;

namespace {

tk::KeyPtr keyOf(const QString& name) { return tk::valueKey(name); }

// A box of a fixed natural size that shrinks to its constraints, with a semantics label.
tk::ViewPtr part(const QString& name, double w, double h = 20) {
  tk::SemanticsConfiguration c;
  c.label = name;
  return tk::keyed(keyOf(name), tk::mk<tk::Semantics>(c, tk::mk<tk::SizedBox>(w, h)));
}

// A line of `text` (natural width 60, or none) and labels of the given widths, in a box `width`
// wide with loose constraints.
tk::ViewPtr line(bool withText, std::vector<double> labels, double width, tk::TextDirection dir = tk::TextDirection::ltr) {
  tk::Views children;
  if (withText) children.push_back(part("text", 60, 16));
  for (size_t i = 0; i < labels.size(); ++i) children.push_back(part("l" + QString::number(i), labels[i]));
  auto box = tk::mk<tk::Align>(tk::Alignment::topLeft(),
                               tk::mk<tk::ConstrainedBox>(tk::BoxConstraints(0, width, 0, 100), tk::mk<LabelLineBox>(children, withText)));
  if (dir == tk::TextDirection::ltr) return box;
  return tk::mk<tk::Localizations>(QLocale(QLocale::Arabic), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, box);
}

RenderLabelLine* lineBox(Tester& t) { return dynamic_cast<RenderLabelLine*>(t.renderBox(byType<LabelLineBox>())); }

bool shown(Tester& t, const QString& name) {
  return RenderLabelLine::isShown(t.renderBox(byKey(keyOf(name))));
}
double leftOf(Tester& t, const QString& name) { return t.globalRect(byKey(keyOf(name))).left; }

}  // namespace

TEST(LabelLine, LabelsKeepTheirWidthAndTheTextTakesWhatIsLeft) {
  struct Case {
    const char* what;
    double width;
    bool text, l2;           // shown
    double boxWidth;         // the line's own width
    bool clipped;
  };
  // Text 60 wide, labels 30, 30, 30 (height 20: the last needs 40 or its full 30).
  const Case cases[] = {
      {"ample", 300, true, true, 162, false},
      {"last label squeezed out, text too", 90, false, false, 64, false},
      {"last label fits, text does not", 120, false, true, 98, false},
      {"text squeezed but shown with twice its height", 140, true, true, 140, false},
  };
  for (const Case& c : cases) {
    Tester t({400, 100});
    t.pumpView(line(true, {30, 30, 30}, c.width));
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown(t, "text"), c.text);
    EXPECT_TRUE(shown(t, "l0"));
    EXPECT_TRUE(shown(t, "l1"));
    EXPECT_EQ(shown(t, "l2"), c.l2);
    EXPECT_DOUBLE_EQ(lineBox(t)->size.width, c.boxWidth);
    EXPECT_EQ(lineBox(t)->needsClip(), c.clipped);
    EXPECT_DOUBLE_EQ(lineBox(t)->size.height, 20);  // the tallest child
  }
  // Ample room: the text at 0, the labels after it, 4 apart, centred vertically.
  Tester t({400, 100});
  t.pumpView(line(true, {30, 30, 30}, 300));
  EXPECT_DOUBLE_EQ(leftOf(t, "text"), 0);
  EXPECT_DOUBLE_EQ(leftOf(t, "l0"), 64);
  EXPECT_DOUBLE_EQ(leftOf(t, "l1"), 98);
  EXPECT_DOUBLE_EQ(leftOf(t, "l2"), 132);
  EXPECT_DOUBLE_EQ(t.globalRect(byKey(keyOf("text"))).top, 2);
}

TEST(LabelLine, FirstLabelsWiderThanTheBoxAreClippedNotSqueezed) {
  Tester t({400, 100});
  t.pumpView(line(false, {80, 80, 30}, 100));
  EXPECT_DOUBLE_EQ(t.renderBox(byKey(keyOf("l0")))->size.width, 80);
  EXPECT_DOUBLE_EQ(t.renderBox(byKey(keyOf("l1")))->size.width, 80);
  EXPECT_FALSE(shown(t, "l2"));
  EXPECT_DOUBLE_EQ(lineBox(t)->size.width, 100);
  EXPECT_TRUE(lineBox(t)->needsClip());
  EXPECT_DOUBLE_EQ(leftOf(t, "l0"), 0);  // no text: labels start at 0
  EXPECT_DOUBLE_EQ(lineBox(t)->getMinIntrinsicWidth(100), 0);
  EXPECT_DOUBLE_EQ(lineBox(t)->getMaxIntrinsicWidth(100), 80 + 80 + 30 + 8);
}

TEST(LabelLine, RightToLeftMirrorsTheLine) {
  Tester t({400, 100});
  t.pumpView(line(true, {30, 30}, 200, tk::TextDirection::rtl));
  // Box 128 wide: the text against the right edge, the labels to its left.
  EXPECT_DOUBLE_EQ(lineBox(t)->size.width, 128);
  EXPECT_DOUBLE_EQ(leftOf(t, "text"), 128 - 60);
  EXPECT_DOUBLE_EQ(leftOf(t, "l0"), 128 - 64 - 30);
  EXPECT_DOUBLE_EQ(leftOf(t, "l1"), 0);
}

TEST(LabelLine, HiddenChildrenAreNeitherHitNorReadAndComeBackWithRoom) {
  Tester t({400, 100});
  t.pumpView(line(true, {30, 30, 30}, 90));
  QString dump = t.dumpSemanticsTree();
  EXPECT_TRUE(dump.contains("\"l1\"")) << dump.toStdString();
  EXPECT_FALSE(dump.contains("\"l2\"")) << dump.toStdString();
  EXPECT_FALSE(dump.contains("\"text\"")) << dump.toStdString();
  // Where the hidden last label would sit, nothing of the line is hit.
  tk::HitTestResult hit;
  EXPECT_FALSE(lineBox(t)->hitTest(hit, {80, 10}));
  t.pumpView(line(true, {30, 30, 30}, 300));
  dump = t.dumpSemanticsTree();
  EXPECT_TRUE(dump.contains("\"l2\"")) << dump.toStdString();
  EXPECT_TRUE(dump.contains("\"text\"")) << dump.toStdString();
}

TEST(LabelLine, DryLayoutAndBaselineAgreeWithLayout) {
  Tester t({400, 100});
  tk::Views labels{tk::mk<RecordLabel>("200"), tk::mk<RecordLabel>("12 ms")};
  t.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<RecordLabelLine>("example.com", labels, true))));
  RenderLabelLine* box = lineBox(t);
  const tk::BoxConstraints c = box->constraints();
  EXPECT_EQ(box->getDryLayout(c), box->size);
  // The line's baseline is its text's (the first shown child), moved by the text's offset.
  const auto real = box->getDistanceToBaseline(tk::TextBaseline::alphabetic, true);
  auto* text = t.renderBox(tk::test::byText("example.com"));
  const auto textBase = text->getDistanceToBaseline(tk::TextBaseline::alphabetic, true);
  ASSERT_TRUE(real && textBase);
  EXPECT_NEAR(*real, *textBase + (box->size.height - text->size.height) / 2, 0.01);
  // Repeated dry layouts with equal constraints agree (the second comes from the cache).
  EXPECT_EQ(box->getDryLayout(tk::BoxConstraints(0, 60, 0, 100)), box->getDryLayout(tk::BoxConstraints(0, 60, 0, 100)));
  // Space above the line under a title: 4, and none without labels.
  EXPECT_DOUBLE_EQ(t.globalRect(byType<LabelLineBox>()).top, 4);
  Tester t2({400, 100});
  t2.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<RecordLabelLine>("example.com", tk::Views{}, true))));
  EXPECT_DOUBLE_EQ(t2.globalRect(byType<LabelLineBox>()).top, 0);
}

TEST(LabelLine, Pictures) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (double width : {360.0, 200.0, 120.0}) {
      Tester t({380, 60});
      tk::Views labels{tk::mk<RecordLabel>("200", ks::RecordTone::success), tk::mk<RecordLabel>("12 ms"),
                       tk::mk<RecordLabel>("failed", ks::RecordTone::error)};
      t.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(),
                                                 tk::mk<tk::SizedBox>(width, -1, tk::mk<RecordLabelLine>("api.example.com", labels))),
                               b));
      QImage img = t.renderToImage();
      wt::saveToGallery(img, QString("/h2/label_line_%1_%2").arg(b == tessel::Brightness::light ? "light" : "dark").arg(int(width)));
      img.save(QString((kstest::galleryFolder("inspector-rows") + "/label_line_%1_%2.png")).arg(b == tessel::Brightness::light ? "light" : "dark").arg(int(width)));
      // Nothing of the line is drawn past its box.
      const tk::Color page = tk::test::pixelAt(img, {379, 10});
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(width + 1, 0, 378 - width, 40), page), 0.99);
    }
  }
}

namespace {
tk::ViewPtr columnOf(std::vector<PlainTextLine> lines, std::optional<double> forcedWidth) {
  tk::ViewPtr v = tk::mk<PlainTextLines>(std::move(lines));
  if (forcedWidth) v = tk::mk<tk::SizedBox>(*forcedWidth, -1, v);
  else v = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints(0, 100, 0, 200), v);
  return tk::mk<tk::Align>(tk::Alignment::topLeft(), v);
}
}  // namespace

TEST(PlainTextLines, LinesSitAgainstTheEndEdge) {
  Tester t({300, 200});
  t.pumpView(columnOf({{std::nullopt, "1.5MB/s"}, {std::nullopt, "12KB"}}, std::nullopt));
  auto* r = dynamic_cast<RenderPlainTextLines*>(t.renderBox(byType<PlainTextLines>()));
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->painterCount(), 2);
  const double w0 = r->painterAt(0)->width(), w1 = r->painterAt(1)->width();
  const double h0 = r->painterAt(0)->height(), h1 = r->painterAt(1)->height();
  ASSERT_GT(w0, w1);
  EXPECT_DOUBLE_EQ(r->size.width, w0);
  EXPECT_DOUBLE_EQ(r->size.height, h0 + h1 + 2);
  EXPECT_TRUE(r->getDistanceToBaseline(tk::TextBaseline::alphabetic, true).has_value());
  // Reads as both lines.
  t.dumpSemanticsTree();  // builds the semantics tree
  EXPECT_NE(t.binding().semantics()->findByLabel("1.5MB/s\n12KB"), nullptr) << t.dumpSemanticsTree().toStdString();
  // Forced wider: the box takes the width, the lines still end at its end edge (picture).
  Tester wide({300, 200});
  wide.pumpView(columnOf({{std::nullopt, "1.5MB/s"}, {std::nullopt, "12KB"}}, 100));
  r = dynamic_cast<RenderPlainTextLines*>(wide.renderBox(byType<PlainTextLines>()));
  EXPECT_DOUBLE_EQ(r->size.width, 100);
  // The shorter second line is drawn against the end edge: ink only in its last w1 pixels.
  const QImage img = wide.renderToImage();
  const tk::Color bg = tk::test::pixelAt(img, {150, 150});
  const double y = h0 + 2 + h1 / 2;
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(0, y - 3, 100 - w1 - 1, 6), bg), 0.99);
  EXPECT_LT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(100 - w1, y - 3, w1, 6), bg), 0.95);
}

TEST(PlainTextLines, NoLinesIsEmptyAndAStyleChangeReusesThePainter) {
  Tester t({300, 200});
  t.pumpView(columnOf({}, std::nullopt));
  auto* r = dynamic_cast<RenderPlainTextLines*>(t.renderBox(byType<PlainTextLines>()));
  EXPECT_EQ(r->size, (tk::Size{0, 0}));
  EXPECT_FALSE(r->getDistanceToBaseline(tk::TextBaseline::alphabetic, true).has_value());
  tk::TextStyle small;
  small.fontSize = 10;
  t.pumpView(columnOf({{std::nullopt, "a"}, {std::nullopt, "b"}}, std::nullopt));
  const tk::TextPainter* first = r->painterAt(0);
  const tk::TextPainter* second = r->painterAt(1);
  const double before = r->size.height;
  t.pumpView(columnOf({{std::nullopt, "a"}, {small, "b"}}, std::nullopt));
  EXPECT_EQ(r->painterAt(0), first);
  EXPECT_EQ(r->painterAt(1), second);
  EXPECT_LT(r->size.height, before);  // laid out again with the smaller line
}
