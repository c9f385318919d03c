// Context helpers: the insets and paddings a page frame reads, list styles and nested pops.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
namespace bce = BuildContextExtension;
using tk::test::byText;
using tk::test::Tester;

struct Read {
  // The numbers start at -1, which no expectation here accepts, so a probe that never ran cannot
  // pass.
  double appBar = -1, content = -1, sections = -1, bottom = -1, headerTop = -1;
  bool compact = false;
};

// Reads the helpers in `wrap(probe)` under a media query with `padding`.
Read readUnder(std::function<tk::ViewPtr(tk::ViewPtr)> wrap, tk::EdgeInsets padding = {}) {
  Read r;
  // The builder runs while the view is pumped and writes through the reference, so the result is
  // complete once pumpView has returned.
  auto probe = tk::mk<tk::Builder>([&r](tk::BuildContext& ctx) -> tk::ViewPtr {
    r.appBar = bce::appBarInset(ctx);
    r.content = bce::contentTopPadding(ctx);
    r.sections = bce::sectionsTopPadding(ctx);
    r.bottom = bce::bottomInset(ctx);
    r.compact = bce::isInCompactSheet(ctx);
    // Read in the same context as the insets, because the expected top padding of sections is
    // worked out from it.
    r.headerTop = ContextMetrics::listHeaderPaddingOf(ctx).top;
    return tk::mk<tk::SizedBox>(1, 1);
  });
  Tester t;
  tk::MediaQueryData mq;
  mq.size = {800, 600};
  mq.padding = padding;
  // Without a wrap the probe sits directly under the media query, which stands for a plain page.
  t.pumpView(tk::mk<tk::MediaQuery>(mq, wrap ? wrap(probe) : tk::ViewPtr(probe)));
  return r;
}

tk::ViewPtr inSheet(SheetType type, tk::ViewPtr child) {
  return tk::mk<SheetProvider>(type, nullptr, nullptr, std::move(child));
}

TEST(ContextInsets, FollowScopesThenSheetsThenTheSystemPadding) {
  struct Case {
    const char* name;
    std::function<tk::ViewPtr(tk::ViewPtr)> wrap;
    tk::EdgeInsets padding;
    double appBar, content;
    bool compact;
  };
  // On a plain page the content starts 12 below the bar: 72 gives 84, and a status area of 24
  // moves both to 96 and 108. A floating bar of 40 gives 52. Form and bottom sheets are compact
  // and use 68 for both, without the 12; side and paged sheets count as plain pages. A top inset
  // scope replaces only the content padding, so the bar keeps its 68 while the content gets 30.
  const Case cases[] = {
      {"plain page", nullptr, {}, 72, 84, false},
      {"status area of 24", nullptr, tk::EdgeInsets::only(0, 24, 0, 0), 96, 108, false},
      {"form sheet", [](tk::ViewPtr c) { return inSheet(SheetType::formSheet, c); }, {}, 68, 68, true},
      {"bottom sheet", [](tk::ViewPtr c) { return inSheet(SheetType::bottomSheet, c); }, {}, 68, 68, true},
      {"side sheet", [](tk::ViewPtr c) { return inSheet(SheetType::sideSheet, c); }, {}, 72, 84, false},
      {"paged sheet", [](tk::ViewPtr c) { return inSheet(SheetType::page, c); }, {}, 72, 84, false},
      {"floating bar scope", [](tk::ViewPtr c) { return tk::mk<FloatingBarScope>(40.0, c); }, {}, 40, 52, false},
      {"top inset wins over the compact sheet",
       [](tk::ViewPtr c) { return inSheet(SheetType::formSheet, tk::mk<TopInsetScope>(std::optional<double>(30), c)); },
       {}, 68, 30, true},
      {"a top inset scope of nothing falls through",
       [](tk::ViewPtr c) { return tk::mk<TopInsetScope>(std::optional<double>(), c); }, {}, 72, 84, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = readUnder(c.wrap, c.padding);
    EXPECT_DOUBLE_EQ(r.appBar, c.appBar);
    EXPECT_DOUBLE_EQ(r.content, c.content);
    // The section header brings its own top padding, so that much is taken off the content padding
    // and the first header does not sit too low.
    EXPECT_DOUBLE_EQ(r.sections, std::max(0.0, c.content - r.headerTop));
    EXPECT_EQ(r.compact, c.compact);
  }
  // The section header's top padding is 35 at the normal text scale.
  Read plain = readUnder(nullptr);
  EXPECT_DOUBLE_EQ(plain.sections, 84 - 35);
  // Never below 0.
  Read tight = readUnder([](tk::ViewPtr c) { return tk::mk<TopInsetScope>(std::optional<double>(10), c); });
  // The scope gives 10, and 10 - 35 would be -25, so the result stops at 0.
  EXPECT_DOUBLE_EQ(tight.sections, 0);
}

TEST(ContextInsets, BottomInsetAddsTheSystemPaddingToTheScope) {
  EXPECT_DOUBLE_EQ(readUnder(nullptr).bottom, 0);
  EXPECT_DOUBLE_EQ(readUnder(nullptr, tk::EdgeInsets::only(0, 0, 0, 20)).bottom, 20);
  auto scoped = [](tk::ViewPtr c) { return tk::mk<BottomInsetScope>(64.0, c); };
  // The scope's 64 and the system's 20 add up to 84; neither replaces the other, unlike the scope
  // for the top inset.
  EXPECT_DOUBLE_EQ(readUnder(scoped, tk::EdgeInsets::only(0, 0, 0, 20)).bottom, 84);
}

TEST(ContextStyles, ListStylesTakeTheirRolesAndColours) {
  auto theme = testing::pinnedTheme(Brightness::light);
  const ColorScheme& s = *theme->colorScheme();
  struct Out {
    tk::TextStyle title, subtitle, value, caption, header;
  };
  auto read = [&](bool compactList) {
    Out o;
    tk::ViewPtr probe = tk::mk<tk::Builder>([&o](tk::BuildContext& ctx) -> tk::ViewPtr {
      o = {bce::listTitleStyle(ctx), bce::listSubtitleStyle(ctx), bce::listValueStyle(ctx), bce::listCaptionStyle(ctx),
           bce::cardHeaderStyle(ctx)};
      return tk::mk<tk::SizedBox>(1, 1);
    });
    // The scope alone switches the list styles to the compact scale; the theme stays the same.
    if (compactList) probe = tk::mk<ListTextScope>(probe);
    Tester t;
    t.pumpView(tk::mk<Theme>(theme, probe));
    return o;
  };
  for (bool compactList : {false, true}) {
    SCOPED_TRACE(compactList);
    Out o = read(compactList);
    // The expected sizes come from the role tables, so this checks which role each style picks and
    // not the sizes themselves.
    ListTextRoles roles = rolesOf(compactList ? ListTextScale::compact : ListTextScale::regular);
    EXPECT_EQ(o.title.fontSize, AppTextStyles::metricsOf(roles.title).size);
    EXPECT_EQ(o.subtitle.fontSize, AppTextStyles::metricsOf(roles.subtitle).size);
    // The value has the size of the title but the quieter colour of the subtitle.
    EXPECT_EQ(o.value.fontSize, o.title.fontSize);
    EXPECT_EQ(o.title.color, s.onSurface);
    EXPECT_EQ(o.subtitle.color, s.onSurfaceVariant);
    EXPECT_EQ(o.value.color, s.onSurfaceVariant);
  }
  // Caption and card header are checked against fixed styles, outside the list's text scale, and
  // only for the regular list.
  Out o = read(false);
  EXPECT_EQ(o.caption.fontSize, AppTextStyles::metricsOf(AppTextStyle::footnote).size);
  EXPECT_EQ(o.caption.color, s.onSurfaceVariant);
  EXPECT_EQ(o.header.fontSize, AppTextStyles::metricsOf(AppTextStyle::headline).size);
  EXPECT_EQ(o.header.color, ColorExtension::opacity80(s.onSurfaceVariant));
}

TEST(ContextMotion, ReducedMotionMakesEveryDurationZero) {
  for (bool reduced : {false, true}) {
    tk::Duration direct{-1}, viaFn{-1};
    Tester t;
    // Set before the view is pumped, so the build that records the durations already sees it.
    t.setDisableAnimations(reduced);
    t.pumpView(tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      direct = bce::motionDuration(ctx, tk::ms(250));
      // This form hands out a function to which the duration is given later; it must follow the
      // same motion setting as the direct call.
      viaFn = bce::motionDurationFn(ctx)(tk::ms(400));
      return tk::mk<tk::SizedBox>(1, 1);
    }));
    EXPECT_EQ(direct, reduced ? tk::Duration(0) : tk::ms(250));
    EXPECT_EQ(viaFn, reduced ? tk::Duration(0) : tk::ms(400));
  }
}

// Runs safeNestedPop from the inner page, once inside a sheet with a close callback and once
// without a sheet, where the page itself has to be popped.
TEST(ContextNestedPop, ClosesTheWholeNestedSheetElsePopsThePage) {
  for (bool nestedSheet : {false, true}) {
    SCOPED_TRACE(nestedSheet);
    Tester t;
    int closed = 0;
    auto key = tk::globalKey<tk::NavigatorState>();
    tk::BuildContext* pageCtx = nullptr;
    auto nav = tk::keyed(key, tk::mk<tk::Navigator>());
    nav->onGenerateRoute = [&](const tk::RouteSettings& s) -> tk::RoutePtr {
      return std::make_shared<tk::PageRouteBuilder>(
          [&, name = s.name](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr {
            tk::ViewPtr page = tk::mk<tk::Builder>([&, name](tk::BuildContext& ctx) -> tk::ViewPtr {
              // Keeps the context of the inner page only, so the pop starts from below its sheet.
              if (name == "/inner") pageCtx = &ctx;
              return tk::mk<tk::Text>(name);
            });
            if (nestedSheet && name == "/inner")
              page = tk::mk<SheetProvider>(SheetType::page, nullptr, tk::Fn<void()>([&] { ++closed; }), page);
            return page;
          },
          s);
    };
    t.pumpView(nav);
    key->currentState()->pushNamed("/inner");
    t.pumpAndSettle();
    ASSERT_TRUE(pageCtx);
    bce::safeNestedPop(*pageCtx);
    t.pumpAndSettle();
    EXPECT_EQ(closed, nestedSheet ? 1 : 0);
    // Inside the sheet the callback ran once and no page was popped; without it the inner page is
    // gone and the count stays 0.
    EXPECT_EQ(t.exists(byText("/inner")), nestedSheet);
  }
}

}  // namespace
}  // namespace tessel
