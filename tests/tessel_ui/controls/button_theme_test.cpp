// Button styles by family: field-wise merging, the inherited theme and the compact icon-button theme.
#include "tests/tessel_ui/support/element_tree.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include "tessel_ui/controls/button_theme.h"
#include "tessel_ui/theme/kit_scopes.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

using testing::Tree;

// Builds a style with just these fields. An empty optional stays unset, which is what lets another
// style show through in a merge.
ButtonStyle style(std::optional<tk::EdgeInsets> padding, std::optional<double> iconSize,
                  std::optional<tk::Size> minimumSize = std::nullopt) {
  ButtonStyle s;
  s.padding = padding;
  s.iconSize = iconSize;
  s.minimumSize = minimumSize;
  return s;
}

TEST(ButtonStyle, MergeTakesEachSetFieldOverTheOther) {
  ButtonStyle mine = style(tk::EdgeInsets::all(2), std::nullopt);
  ButtonStyle theirs = style(tk::EdgeInsets::all(8), 24, tk::Size(40, 40));
  ButtonStyle m = mine.merge(theirs);
  EXPECT_EQ(m.padding, tk::EdgeInsets::all(2));
  EXPECT_EQ(m.iconSize, 24);
  EXPECT_EQ(m.minimumSize, tk::Size(40, 40));
  // Merging with nothing gives the style back unchanged.
  EXPECT_EQ(mine.merge(std::nullopt), mine);

  ButtonThemeData over;
  over.icon = mine;
  ButtonThemeData under;
  under.icon = theirs;
  under.text = theirs;
  // The icon family is set on both sides and merged field by field: padding 2 from this record,
  // icon size 24 and the minimum size from the other.
  ButtonThemeData merged = over.merge(under);
  EXPECT_EQ(merged.icon, m);
  EXPECT_EQ(merged.text, theirs);  // a family this record leaves unset stays the other's
  EXPECT_FALSE(merged.filled);
  // Unlike merge, copyWith swaps a whole family. The text style becomes exactly mine, losing the
  // icon size of 24, and the empty first argument keeps the icon style.
  ButtonThemeData copied = under.copyWith(std::nullopt, mine);
  EXPECT_EQ(copied.icon, theirs);
  EXPECT_EQ(copied.text, mine);
}

TEST(ButtonTheme, MergeWinsFieldByFieldOverTheInheritedRecord) {
  ButtonThemeData outer;
  outer.icon = style(tk::EdgeInsets::all(8), 24, tk::Size(40, 40));
  ButtonThemeData seen, outside;
  // Gives a view that stores the button theme in force at its place in the tree. The pointer is
  // copied into the closure because the builder runs later, during show.
  auto read = [&](ButtonThemeData* into) {
    return tk::mk<tk::Builder>([into](tk::BuildContext& c) -> tk::ViewPtr {
      *into = ButtonTheme::of(c);
      return nullptr;
    });
  };
  ButtonThemeData inner;
  inner.icon = style(tk::EdgeInsets::all(2), std::nullopt);
  Tree t;
  // The outer record sits above the merge, so the probe sees padding 2 from the inner style and
  // the other two fields from the outer one.
  t.show(tk::mk<ButtonTheme>(std::make_shared<ButtonThemeData>(outer), ButtonTheme::merge(read(&seen), inner)));
  EXPECT_EQ(seen.icon->padding, tk::EdgeInsets::all(2));
  EXPECT_EQ(seen.icon->iconSize, 24);
  EXPECT_EQ(seen.icon->minimumSize, tk::Size(40, 40));
  Tree bare;
  bare.show(ButtonTheme::merge(read(&outside), ButtonThemeData{}));
  EXPECT_EQ(outside, ButtonThemeData{});  // an empty record over nothing is empty
}

TEST(MinIconButtonTheme, CompactIconButtonsFollowTheDampedTextScale) {
  struct Case {
    double textScale, glyph, edge;
  };
  // The glyph follows half of the scale's change: 1.4 acts as 1.2 and gives 20 * 1.2 = 24, while
  // 0.8 acts as 0.9 and gives 18. The edge takes up the rest, so glyph plus two edges is 32 in
  // each case.
  for (const Case& c : {Case{1.0, 20, 6}, Case{1.4, 24, 4}, Case{0.8, 18, 7}}) {
    ButtonThemeData seen;
    // No case expects a negative edge, so the value also shows whether the probe ran.
    double edge = -1;
    ButtonThemeData outer;
    outer.icon = style(tk::EdgeInsets::all(8), 24, tk::Size(40, 40));
    auto probe = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      seen = ButtonTheme::of(ctx);
      edge = MinIconButtonTheme::edgeInsetOf(ctx);
      return nullptr;
    });
    PlatformSettings p;
    p.textScaleFactor = c.textScale;
    Tree t;
    // The settings and the enclosing theme both stand above MinIconButtonTheme, which takes the
    // scale from one and keeps the unset fields of the other.
    t.show(tk::mk<PlatformSettingsScope>(p, tk::mk<ButtonTheme>(std::make_shared<ButtonThemeData>(outer),
                                                                 tk::mk<MinIconButtonTheme>(probe))));
    ASSERT_TRUE(seen.icon);
    EXPECT_DOUBLE_EQ(*seen.icon->iconSize, c.glyph) << c.textScale;
    EXPECT_EQ(seen.icon->padding, tk::EdgeInsets::symmetric(4, 0));
    EXPECT_EQ(seen.icon->visualDensity, VisualDensity::compact());
    EXPECT_EQ(seen.icon->tapTargetSize, TapTargetSize::shrinkWrap);
    EXPECT_EQ(seen.icon->minimumSize, tk::Size(40, 40));  // the enclosing theme's own fields stay
    EXPECT_DOUBLE_EQ(edge, c.edge) << c.textScale;
  }
}

}  // namespace
}  // namespace tessel
