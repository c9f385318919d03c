// Selection across paragraphs: drags select in reading order, copy joins them, keys and clearing.
#include "tests/support/gallery.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/selectable_text.h"
#include "platform/toolkit/widgets/selection_area.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>
#include <QDir>
#include <memory>

using namespace tk;
using tk::test::Tester;

namespace {
// The offsets in the tests count into these strings: 6 in the first stands before "bravo", and 10
// in the third stands just after "Golf hotel". Rewording them moves both the drag's ends and the
// expected copies.
const QString kFirst = "Alpha bravo charlie", kSecond = "Delta echo foxtrot", kThird = "Golf hotel india";

ViewPtr page() {
  TextStyle s;
  s.families = QStringList{"DejaVu Sans"};
  s.fontSize = 16;
  auto para = [&](const QString& t) { return mk<SizedBox>(-1, 40, mk<SelectableText>(t, s)); };
  // The plain text sits between two selectable paragraphs on purpose: a selection spanning it must
  // contribute neither its words nor an empty line.
  auto col = mk<Column>(Views{para(kFirst), mk<Text>("not selectable"), para(kSecond), para(kThird)});
  col->crossAxisAlignment = CrossAxisAlignment::start;
  return mk<SelectionArea>(col);
}

// The global point just before character `i` of a paragraph.
Offset at(Tester& t, const QString& text, int i) {
  // The text must belong to a selectable paragraph that is already pumped, since the caret is read
  // from its laid-out painter.
  Rect r = t.globalRect(test::byText(text));
  auto* p = dynamic_cast<RenderSelectableParagraph*>(t.renderBox(test::byText(text)));
  Offset caret = p->painter().getOffsetForCaret({i});
  // The caret is local to the paragraph, so its global corner is added. Half a pixel right keeps
  // the point on the side of character `i`, and 8 px down puts it inside the 16 px line instead of
  // on its top edge.
  return r.topLeft() + caret + Offset{0.5, 8};
}
}  // namespace

TEST(Selection, ADragOverThreeParagraphsCopiesThemInOrder) {
  auto clip = std::make_shared<FakeClipboard>();
  Clipboard::install(clip);
  struct Case {
    const char* name;
    bool upwards;
  };
  for (const Case& k : {Case{"downwards", false}, Case{"upwards", true}}) {
    SCOPED_TRACE(k.name);
    Tester t({400, 300});
    t.pumpView(page());
    Offset from = at(t, kFirst, 6), to = at(t, kThird, 10);
    // Swapping the ends while expecting the same string shows that the result follows reading
    // order, not drag direction.
    if (k.upwards) std::swap(from, to);
    auto g = t.startGesture(from, PointerDeviceKind::mouse);
    for (int i = 1; i <= 8; ++i) {
      // Dividing by 8.0 keeps the fraction: i = 4 gives the halfway point and i = 8 ends the drag
      // at `to`. Integer division would leave the pointer at `from` until the last step.
      g.moveTo(from + (to - from) * (i / 8.0));
      t.pump(ms(16));
    }
    g.up();
    t.pump();
    auto* area = t.state<SelectionAreaState>(test::byType<SelectionArea>());
    EXPECT_EQ(area->selectedText(), "bravo charlie\nDelta echo foxtrot\nGolf hotel");
    // Both cases share one clipboard, so it is emptied first; otherwise the text copied by the
    // first case could satisfy the check in the second.
    clip->contents.reset();
    EXPECT_TRUE(t.sendKey(Qt::Key_C, Qt::ControlModifier));
    t.pump();
    EXPECT_EQ(clip->contents.value_or(""), "bravo charlie\nDelta echo foxtrot\nGolf hotel");
    if (!k.upwards) {
      QImage img = t.renderToImage();
      img.save(QDir(kstest::galleryRoot()).filePath("selection_three.png"));
      // The middle paragraph is highlighted across its text, the first only after "Alpha ".
      Rect mid = t.globalRect(test::byText(kSecond));
      const Color highlight(1, 0.68, 0.78, 0.98);  // the default highlight over white
      // A strip only 3 px high near the top of the line keeps most glyph ink out of the sample.
      EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(mid.left + 2, mid.top + 1, 120, 3), highlight, 0.06), 0.6);
      Rect first = t.globalRect(test::byText(kFirst));
      EXPECT_LT(test::fractionMatching(img, Rect::fromLTWH(first.left + 1, first.top + 1, 40, 14), highlight, 0.06), 0.02);
    }
    // A press clears it.
    t.tapAt({390, 290});
    t.pump();
    EXPECT_EQ(area->selectedText(), "");
  }
  // The clipboard is installed globally, so the fake is taken out again before other tests run.
  Clipboard::install(nullptr);
}

TEST(Selection, CtrlASelectsEverySelectableParagraph) {
  Tester t({400, 300});
  t.pumpView(page());
  // The tap lands in the middle paragraph, yet the key must also select the ones above and below
  // it.
  t.tapAt(at(t, kSecond, 2));
  t.pump();
  EXPECT_TRUE(t.sendKey(Qt::Key_A, Qt::ControlModifier));
  t.pump();
  auto* area = t.state<SelectionAreaState>(test::byType<SelectionArea>());
  EXPECT_EQ(area->selectedText(), kFirst + "\n" + kSecond + "\n" + kThird);
}
