// A nested theme goes with what opens from inside it: a dialog and a side sheet opened in a dark
// part of a light page are dark, in the theme record and on the screen.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/side_sheet.h"
#include "tessel_ui/theme/theme.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::appAround;
using testing::galleryDir;
using testing::pinnedTheme;
using tk::test::Tester;

// Opens a dialog and a side sheet from a builder's context, once under a nested dark Theme and
// once straight on the light page. The opener's context is caught while the page builds, and the
// body shown in the popup records the theme it resolves. That record is checked first, then a
// pixel of the rendered surface, since a popup could resolve the right theme and still be painted
// in another. The luminance weights add up to one, so black gives 0 and white 1.
double luminance(const Color& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

TEST(CarriedTheme, WhatOpensInsideANestedThemeWearsIt) {
  struct Case {
    const char* name;
    std::function<void(tk::BuildContext&, tk::ViewPtr)> open;
  };
  const Case cases[] = {
      {"dialog", [](tk::BuildContext& c, tk::ViewPtr body) { showFloatingDialog(tk::mk<AlertDialog>("Carried", body), c); }},
      {"side-sheet", [](tk::BuildContext& c, tk::ViewPtr body) { showModalSideSheet(c, [body](tk::BuildContext&) { return body; }); }},
  };
  for (const Case& c : cases) {
    for (bool nested : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (nested ? " from the dark part" : " from the light page"));
      const ThemeDataPtr dark = pinnedTheme(Brightness::dark), light = pinnedTheme(Brightness::light);
      auto nav = tk::globalKey<tk::NavigatorState>("nav");
      tk::BuildContext* opener = nullptr;
      auto probe = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
        // The context is the builder's own, below the nested Theme when there is one; a context
        // from above that Theme would resolve the light theme in both runs.
        opener = &ctx;
        return tk::mk<tk::ColoredBox>(Theme::of(ctx)->scaffoldBackgroundColor(), tk::SizedBox::expand());
      });
      tk::ViewPtr page = nested ? tk::ViewPtr(tk::mk<Theme>(dark, probe)) : tk::ViewPtr(probe);
      Tester t({800, 600});
      t.pumpView(appAround(page, nav, Brightness::light));
      ASSERT_TRUE(opener);
      ThemeDataPtr seen;
      auto body = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
        seen = Theme::of(ctx);
        return tk::mk<tk::SizedBox>(240, 120, tk::mk<tk::Text>("Inside"));
      });
      c.open(*opener, body);
      t.pumpAndSettle();
      const QImage img = t.renderToImage();
      img.save(galleryDir() + QString("/carried-theme-%1-%2.png").arg(c.name, nested ? "dark" : "light"));
      // Stays null if the popup never built its body, and the next check dereferences it.
      ASSERT_TRUE(seen);
      EXPECT_EQ(seen->brightness(), nested ? Brightness::dark : Brightness::light);
      // The surface in the text's box, away from its one line: dark on dark, light on light.
      const tk::Rect text = t.globalRect(tk::test::byText("Inside"));
      // When the text fills its 240 by 120 box, this point lies 220 across and 100 down from its
      // corner, well below the letters.
      const Color beside = tk::test::pixelAt(img, {text.right - 20, text.bottom - 20});
      SCOPED_TRACE(QString("text at %1,%2 %3x%4").arg(text.left).arg(text.top).arg(text.width()).arg(text.height()).toStdString());
      if (nested) {
        // The limits 0.35 and 0.6 leave a gap, so a middling grey fails in both runs.
        EXPECT_LT(luminance(beside), 0.35);
      } else {
        EXPECT_GT(luminance(beside), 0.6);
      }
    }
  }
}

}  // namespace
}  // namespace tessel
