// Page storage: scroll offsets survive a scrollable leaving the tree, per page-storage key.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/page_storage.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>
#include <optional>

using namespace tk;
using tk::test::Tester;

namespace {
// The 200 rows of 50 make 10000 units of content in a 400 high view, so the offsets of 300 and 120
// used below stay well within range.
ViewPtr list(const QString& key, ScrollController* c = nullptr) {
  auto l = ListView::builder(200, [](BuildContext&, int i) { return mk<SizedBox>(-1, 50, mk<Text>(QString::number(i))); },
                             50.0, c);
  l->key = pageStorageKey(key);
  return l;
}

// Writes the identifier seen from its own place in the tree on each build, so the target string
// must outlive the view.
struct Probe : StatelessView {
  QString* out;
  explicit Probe(QString* o) : out(o) {}
  ViewPtr build(BuildContext& ctx) const override {
    *out = PageStorageBucket::identifierOf(ctx);
    return mk<SizedBox>(10, 10);
  }
};
}  // namespace

TEST(PageStorage, EachKeyedScrollableGetsItsOffsetBack) {
  // Shared by address across the show() calls, and the only thing that carries an offset from one
  // controller to the next.
  PageStorageBucket bucket;
  // Controllers outlive the tester.
  ScrollController a1, b1, a2, b2, noKeep, outside;
  noKeep.keepScrollOffset = false;
  Tester t({300, 400});
  auto show = [&](ViewPtr v) { t.pumpView(mk<PageStorage>(&bucket, v)); };
  show(list("a", &a1));
  t.scroll({150, 200}, {0, 300});
  t.pumpAndSettle();
  // Stops the test here if the scroll did not land, since the later restore checks depend on this
  // value.
  ASSERT_EQ(a1.offset(), 300);
  show(list("b", &b1));
  EXPECT_EQ(b1.offset(), 0);
  t.scroll({150, 200}, {0, 120});
  t.pumpAndSettle();
  show(list("a", &a2));
  // The controller is new and was never scrolled, so 300 can only have come from the bucket, and
  // b's 120 did not overwrite it.
  EXPECT_EQ(a2.offset(), 300);
  show(list("b", &b2));
  EXPECT_EQ(b2.offset(), 120);
  // A controller that does not keep its offset starts at its own.
  show(list("a", &noKeep));
  // The bucket was given 300 for this same key, so zero shows that the controller's flag keeps the
  // stored value out.
  EXPECT_EQ(noKeep.offset(), 0);
  // Without a bucket nothing is kept.
  t.pumpView(list("a", &outside));
  EXPECT_EQ(outside.offset(), 0);
}

TEST(PageStorage, IdentifiersChainThePageStorageKeysAboveAndIgnoreOtherKeys) {
  QString id;
  Tester t;
  auto inner = keyed(pageStorageKey("inner"), mk<Probe>(&id));
  auto middle = keyed(valueKey("not a storage key"), mk<SizedBox>(50, 50, inner));
  t.pumpView(keyed(pageStorageKey("outer"), mk<SizedBox>(100, 100, middle)));
  // Keys are joined from the outermost inwards with one separator character; the value key between
  // them adds neither text nor a second separator.
  EXPECT_EQ(id, QString("outer") + QChar(0x1F) + "inner");
  t.pumpView(mk<Probe>(&id));
  EXPECT_EQ(id, "");
}
