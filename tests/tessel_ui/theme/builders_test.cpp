/*
 * Checks when MemoBuilder runs its builder again, what makes two IconButtonData values equal, and
 * what frameIntervalOf gives in a tree without a view. Repeated show calls on one Tree update the
 * same tree, which lets the first test count rebuilds. IconButtonData is tested as a plain value,
 * with no tree at all.
 */
#include "tests/tessel_ui/support/element_tree.h"
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "tests/tessel_ui/support/frame_harness.h"
#include "tessel_ui/theme/builders.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

using testing::Tree;

TEST(MemoBuilder, RebuildsOnlyForNewDepsOrScopeChanges) {
  int calls = 0;
  ThemeDataPtr seen;
  auto builder = [&](tk::BuildContext& c) -> tk::ViewPtr {
    ++calls;
    // Reading the theme here ties the builder to that scope, so a changed theme runs it again even
    // when the deps are equal.
    seen = Theme::of(c);
    return nullptr;
  };
  ThemeDataPtr a = ThemeData::create(), b = ThemeData::create();
  auto memo = [&](QVariantList deps, ThemeDataPtr t) { return tk::mk<Theme>(t, tk::mk<MemoBuilder>(deps, builder)); };
  Tree tree;
  tree.show(memo({1, "x"}, a));
  EXPECT_EQ(calls, 1);
  tree.show(memo({1, "x"}, a));  // a new but equal list
  EXPECT_EQ(calls, 1);
  tree.show(memo({2, "x"}, a));
  EXPECT_EQ(calls, 2);
  tree.show(memo({2, "x"}, b));  // the theme the builder read changed
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(seen, b);
  // A longer list counts as new although its first two entries are unchanged.
  tree.show(memo({2, "x", 3}, b));
  EXPECT_EQ(calls, 4);
}

TEST(IconButtonData, EqualityHashAndText) {
  struct Glyphless {};
  // The deleter casts back to int so that the delete matches the new.
  auto glyphA = std::shared_ptr<const Glyph>(reinterpret_cast<const Glyph*>(new int(1)), [](const Glyph* g) {
    delete reinterpret_cast<const int*>(g);
  });
  auto glyphB = std::shared_ptr<const Glyph>(reinterpret_cast<const Glyph*>(new int(1)), [](const Glyph* g) {
    delete reinterpret_cast<const int*>(g);
  });
  tk::Fn<void()> press([] {});
  IconButtonData a{glyphA, press, QString("Sort"), false, true, nullptr};
  IconButtonData same{glyphA, press, QString("Sort"), false, true, nullptr};
  EXPECT_EQ(a, same);
  EXPECT_EQ(a.hashCode(), same.hashCode());
  IconButtonData otherGlyph = a;
  otherGlyph.glyph = glyphB;  // equal content, another object
  EXPECT_NE(a, otherGlyph);
  IconButtonData otherCallback = a;
  // An identical lambda in a new Fn is still another callback.
  otherCallback.onPressed = tk::Fn<void()>([] {});
  EXPECT_NE(a, otherCallback);
  IconButtonData loading = a;
  loading.isLoading = true;
  EXPECT_NE(a, loading);
  QString text = a.toString();
  // The part after the @ varies, so only both ends are compared.
  EXPECT_TRUE(text.startsWith("IconButtonData(glyph: Glyph@"));
  EXPECT_TRUE(text.endsWith(", onPressed: Closure, tooltip: Sort, isLoading: false, isSelected: true, menuItems: null)"));
}

TEST(FrameInterval, ZeroWithoutAView) {
  // Starts at -1, so a 0 proves the builder ran.
  std::chrono::microseconds interval{-1};
  Tree tree;
  tree.show(tk::mk<tk::Builder>([&](tk::BuildContext& c) -> tk::ViewPtr {
    interval = frameIntervalOf(c);
    return nullptr;
  }));
  EXPECT_EQ(interval.count(), 0);
}

}  // namespace
}  // namespace tessel
