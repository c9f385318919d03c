#pragma once
// A page of the kit's benchmarks: a navigator of plain coloured pages under a pinned theme, the
// place routes, menus and sheets are opened on.
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/theme.h"

namespace tessel::bench {

// Pumps the navigator into `t`; its key reaches the navigator.
inline std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> pumpNavigatorPage(tk::test::Tester& t) {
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
  t.pumpView(tk::mk<Theme>(ThemeData::create(o), tk::keyed(navKey, nav)));
  return navKey;
}

}  // namespace tessel::bench
