// Views inside a paragraph: placed on their line by their alignment, wrapped, hit and painted.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/widget_span.h"
#include <QImage>
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {

const Color kRed = Color::fromARGB32(0xFFDD0000);

TextStyle sized(double px) {
  TextStyle s;
  s.fontSize = px;
  s.color = colors::black;
  return s;
}

const KeyPtr kOuter = valueKey(QString("outer"));

// The paragraph under test, keyed apart from paragraphs inside its views.
ViewPtr outer(std::shared_ptr<RichText> text) { return keyed(kOuter, std::move(text)); }

// Searches by key because a Text child inside the view brings a paragraph of its own. The cast
// gives null unless the keyed view's box is itself a RenderParagraph, so the key has to sit on the
// RichText.
RenderParagraph* paragraphOf(Tester& t) { return dynamic_cast<RenderParagraph*>(t.renderBox(test::byKey(kOuter))); }

// Subtracting the two global origins gives the child's place in the paragraph's own coordinates: a
// child at (120, 40) in a paragraph at (100, 10) yields (20, 30). The size is taken over as it is,
// so this holds only while nothing between the two scales or rotates.
Rect rectIn(RenderParagraph* p, RenderBox* child) {
  Offset o = child->localToGlobal({}) - p->localToGlobal({});
  return Rect::fromOffsetSize(o, child->size);
}

}  // namespace

TEST(InlineViews, EachAlignmentPlacesTheViewOnItsLine) {
  using A = PlaceholderAlignment;
  for (A a : {A::baseline, A::aboveBaseline, A::belowBaseline, A::top, A::bottom, A::middle}) {
    SCOPED_TRACE(int(a));
    Tester t({400, 200});
    // Baseline alignment needs a view with a baseline: a larger text; the others a plain box.
    ViewPtr child = a == A::baseline ? ViewPtr(mk<Text>("Xy", sized(30))) : ViewPtr(mk<SizedBox>(30, 40, mk<ColoredBox>(kRed)));
    TextSpan root("", sized(14));
    // The view takes up one character of the text: "ab" is 0 and 1, the view is 2, "cd" is 3 and
    // 4. So caret 2 is the view's left edge and caret 3 its right edge, which the checks across
    // the line rely on.
    root.children = {TextSpan("ab"), widgetSpan(child, a), TextSpan("cd")};
    t.pumpView(mk<Align>(Alignment::topLeft(), outer(mk<RichText>(root))));
    // Saved for a person to look at; no check reads it. The alignment's number in the name keeps
    // the six pictures apart.
    t.renderToImage().save(QString::fromUtf8(::testing::TempDir().c_str()) + QString("/inline_view_alignment_%1.png").arg(int(a)));
    RenderParagraph* p = paragraphOf(t);
    // An ASSERT, since front() on an empty list is undefined; the same goes for lines[0] below.
    ASSERT_EQ(p->placeholderChildren().size(), 1u);
    RenderBox* box = p->placeholderChildren().front();
    Rect r = rectIn(p, box);
    auto lines = p->painter().computeLineMetrics();
    ASSERT_EQ(lines.size(), 1u);
    double baseline = lines[0].baseline, lineBottom = lines[0].baseline + lines[0].descent;
    // Across: after "ab", and "cd" follows the view.
    EXPECT_NEAR(r.left, p->painter().getOffsetForCaret(TextPosition{2}).dx, 0.05);
    EXPECT_NEAR(p->painter().getOffsetForCaret(TextPosition{3}).dx, r.right, 0.05);
    // The line holds the view.
    EXPECT_GE(p->size.height + 0.01, r.bottom);
    EXPECT_GE(r.top, -0.01);
    switch (a) {
      // The view's own baseline, counted from its top, has to meet the line's. The distance is
      // dereferenced, so the child must have a baseline, which is why this case uses a text.
      case A::baseline: EXPECT_NEAR(r.top + *box->getDistanceToBaseline(TextBaseline::alphabetic), baseline, 0.05); break;
      // The view stands on the baseline. Its 40 px are more than the 14 px text rises, so the line
      // has to grow upwards or the view's top would be negative.
      case A::aboveBaseline: EXPECT_NEAR(r.bottom, baseline, 0.05); break;
      case A::belowBaseline: EXPECT_NEAR(r.top, baseline, 0.05); break;
      case A::top: EXPECT_NEAR(r.top, 0, 0.05); break;
      case A::bottom: EXPECT_NEAR(r.bottom, p->size.height, 0.05); break;
      // With a 40 px line the middle is at 20, and the view reaches from 0 to 40.
      case A::middle: EXPECT_NEAR(r.center().dy, p->size.height / 2, 0.05); break;
    }
    // The 14 px text fits within 40 px, so the view alone sets the height here. The baseline
    // alignments are left out because text can reach past the view on the other side: below a view
    // standing on the baseline, the descent adds to the 40.
    if (a == A::top || a == A::bottom || a == A::middle) {  // no taller than the view
      EXPECT_NEAR(p->size.height, 40, 0.05);
    }
    (void)lineBottom;
  }
}

TEST(InlineViews, ViewsWrapWithTheTextAndCountInItsWidths) {
  Tester t({400, 300});
  TextSpan root("", sized(14));
  root.children = {TextSpan("words "), widgetSpan(mk<SizedBox>(80, 20, mk<ColoredBox>(kRed))), TextSpan(" more")};
  auto text = mk<RichText>(root);
  // 90 px hold the 80 px view but leave only 10 beside it; the height of -1 sets no limit, so a
  // second line has room.
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(90, -1, outer(text))));
  RenderParagraph* p = paragraphOf(t);
  Rect r = rectIn(p, p->placeholderChildren().front());
  double words = TextPainter::measure("words ", sized(14));
  // Guards the setup: if the font made "words " narrower than 10 px, the view would fit on the
  // first line and the two checks below would test nothing.
  EXPECT_GT(words + 80, 90);
  EXPECT_NEAR(r.left, 0, 0.05);  // did not fit after "words ": the next line
  EXPECT_GT(r.top, 10);
  // Without a width limit everything stands on one line, so the widths add up. The pieces are
  // measured apart, hence the wider tolerance.
  EXPECT_NEAR(p->getMaxIntrinsicWidth(kInfinity), words + 80 + TextPainter::measure(" more", sized(14)), 0.5);
  EXPECT_NEAR(p->getMinIntrinsicWidth(kInfinity), 80, 0.5);  // the view is the widest unbreakable piece
}

TEST(InlineViews, AViewCutOffByTheLineLimitIsNeitherPaintedNorHit) {
  Tester t({300, 200});
  int taps = 0;
  auto tappable = mk<GestureDetector>(mk<SizedBox>(40, 20, mk<ColoredBox>(kRed)));
  tappable->onTap = [&] { ++taps; };
  TextSpan root("", sized(14));
  // The line break puts the view on the second line whatever the font's widths are, and maxLines =
  // 1 then drops that line.
  root.children = {TextSpan("first line\n"), widgetSpan(tappable)};
  auto text = mk<RichText>(root);
  text->maxLines = 1;
  t.pumpView(mk<Align>(Alignment::topLeft(), outer(text)));
  RenderParagraph* p = paragraphOf(t);
  EXPECT_TRUE(p->painter().inlinePlaceholderBoxes().empty());
  // A painted view would cover 40 x 20 = 800 of 60000 pixels, about 0.013, well above the limit of
  // 0.001.
  EXPECT_LT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(0, 0, 300, 200), kRed), 0.001);
  // About where the view would lie if the second line were shown.
  t.tapAt({20, 25});
  EXPECT_EQ(taps, 0);
}

TEST(InlineViews, TheViewTakesItsTapsAndLinksAfterItStillWork) {
  Tester t({300, 100});
  int viewTaps = 0, linkTaps = 0;
  auto tappable = mk<GestureDetector>(mk<SizedBox>(40, 30, mk<ColoredBox>(kRed)));
  tappable->onTap = [&] { ++viewTaps; };
  TextSpan link("link");
  link.onTap = [&] { ++linkTaps; };
  TextSpan root("", sized(14));
  root.children = {TextSpan("go "), widgetSpan(tappable, PlaceholderAlignment::middle), TextSpan(" "), link};
  t.pumpView(mk<Align>(Alignment::topLeft(), outer(mk<RichText>(root))));
  RenderParagraph* p = paragraphOf(t);
  // The paragraph sits at the window's top left, so this rectangle also serves as window
  // coordinates for the picture and the taps below.
  Rect r = rectIn(p, p->placeholderChildren().front());
  QImage img = t.renderToImage();
  img.save(QString::fromUtf8(::testing::TempDir().c_str()) + "/inline_view.png");
  // One pixel is taken off each side because the view starts after "go ", which may end between
  // two pixels and blend the edge with the background.
  EXPECT_GT(test::fractionMatching(img, r.deflate(1), kRed), 0.97);
  t.tapAt(r.center());
  EXPECT_EQ(viewTaps, 1);
  EXPECT_EQ(linkTaps, 0);
  // The view counts as one character: the space after it (offset 4) is no part of the link,
  // which starts at 5.
  auto caretX = [&](int offset) { return p->localToGlobal({}).dx + p->painter().getOffsetForCaret(TextPosition{offset}).dx; };
  // Half a pixel past the caret lands inside the character that follows it, here the space, rather
  // than on the border between two.
  t.tapAt({caretX(4) + 0.5, r.center().dy});
  EXPECT_EQ(linkTaps, 0);
  // Offset 6 is the "i" of "link". The counters are never reset, so one link tap and still one
  // view tap show that each tap reached a single target.
  t.tapAt({caretX(6) + 0.5, r.center().dy});
  EXPECT_EQ(linkTaps, 1);
  EXPECT_EQ(viewTaps, 1);
}

TEST(InlineViews, MeasuringAParagraphAgreesWithLayingItOut) {
  // Scaled text wrapping around a view: the dry layout and the intrinsic height are what the
  // layout gives, text scaler and view included.
  Tester t({400, 300});
  TextSpan root("", sized(14));
  root.children = {TextSpan("some words to wrap "), widgetSpan(mk<SizedBox>(50, 60)), TextSpan(" and a few more")};
  auto text = mk<RichText>(root);
  // Doubles the 14 px text to 28, so a measurement that left out the scaler would wrap differently
  // and come out too low.
  text->textScaler = TextScaler{2};
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(200, -1, outer(text))));
  RenderParagraph* p = paragraphOf(t);
  // Makes sure the text really wraps; on a single line the heights could agree without the
  // wrapping being measured.
  EXPECT_GT(p->painter().lineCount(), 2);
  // Only the height is compared: these constraints let the paragraph be narrower than 200, while
  // the box around it in the tree fixes its width at 200.
  Size dry = p->getDryLayout(BoxConstraints{0, 200, 0, kInfinity});
  EXPECT_NEAR(dry.height, p->size.height, 0.01);
  EXPECT_NEAR(p->getMinIntrinsicHeight(200), p->size.height, 0.01);
}
