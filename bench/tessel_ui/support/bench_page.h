#pragma once
// A page of the kit's benchmarks: a navigator of plain coloured pages under a pinned theme, the
// place routes, menus and sheets are opened on.
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"

namespace tessel::bench {

// Pumps the navigator into `t`, with liquid glass on when `glass`; its key reaches the navigator.
inline std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> pumpNavigatorPage(tk::test::Tester& t, bool glass = false) {
  ThemeDataOptions o;
  o.fontFamily = "DejaVu Sans";
  o.fontFamilyFallback = QStringList{};
  auto navKey = tk::globalKey<tk::NavigatorState>("nav");
  auto nav = tk::mk<tk::Navigator>();
  nav->onGenerateRoute = [](const tk::RouteSettings& s) -> tk::RoutePtr {
    return std::make_shared<tk::PageRouteBuilder>([](tk::BuildContext&, tk::Animation*, tk::Animation*) {
      return tk::mk<tk::ColoredBox>(Color(1, 0.95, 0.95, 0.97), tk::SizedBox::expand());
    }, s);
  };
  tk::ViewPtr app = tk::mk<Theme>(ThemeData::create(o), tk::keyed(navKey, nav));
  if (glass) app = tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::standard, app);
  t.pumpView(app);
  return navKey;
}

}  // namespace tessel::bench
