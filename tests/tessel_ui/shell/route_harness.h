/*
 * Builds the widget tree a route test pumps and gives the test handles to drive it. A test makes a
 * Stack, passes it to appOf, which puts the Stack's key on the navigator, and pumps the returned
 * tree in a Tester. Until that pump the key has no navigator state, so nav() and home() cannot be
 * used earlier. Routes from cardOf are then pushed through nav(), and pumpUntil steps the clock
 * until a condition on them holds.
 */
#pragma once
// The route tests' harness: labelled pages, a pinned theme and a navigator whose home is a card
// page, on the headless tester's fake clock.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/dialog.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/platform_view_slot.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/snapshot.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/paged_sheet_route.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/card_transition.h"
#include "tessel_ui/shell/deferred_push.h"
#include "tessel_ui/shell/drag_back.h"
#include "tessel_ui/shell/fade_page_route.h"
#include "tessel_ui/shell/open_container.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/shell/route_springs.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tessel::route_harness {
using tk::test::byKey;
using tk::test::Tester;

inline tk::ViewPtr pageNamed(const char* name) {
  // The key sits on the Align, not the Text, so a rectangle looked up by name is that of the whole
  // page area and its left edge shows how far the page has slid.
  return tk::keyed(tk::valueKey(QString(name)), tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Text>(name)));
}

struct Stack {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key = tk::globalKey<tk::NavigatorState>("nav");
  tk::NavigatorState* nav() const { return key->currentState(); }
  // The front of the history is the bottom route, whatever is pushed above it. The cast yields
  // null if that route is not a CardPageRoute.
  CardPageRoute* home() const { return dynamic_cast<CardPageRoute*>(nav()->history().front()); }
};

inline tk::ViewPtr appOf(Stack& s, tk::ViewPtr home, Brightness b = Brightness::light, bool mobile = true) {
  auto nav = tk::mk<tk::Navigator>();
  nav->onGenerateRoute = [home](const tk::RouteSettings& rs) -> tk::RoutePtr {
    // The route name is not looked at: any generated route shows the same home view, which the
    // closures keep alive.
    return std::make_shared<CardPageRoute>([home](tk::BuildContext&) { return home; }, rs);
  };
  static const auto widgets = tk::widgetsLocalizationsDelegate();
  // The scope's size stays 400 x 300 whatever surface the Tester has; on a 400 x 800 one it still
  // reports 300 high.
  tk::ViewPtr body = tk::mk<ViewScope>(tk::Size{400, 300}, mobile, tk::Size{}, tk::keyed(s.key, nav));
  return tk::mk<tk::Localizations>(QLocale(QLocale::English), std::vector<tk::DelegatePtr>{widgets},
                                   tk::mk<Theme>(testing::pinnedTheme(b), body));
}

inline std::shared_ptr<CardPageRoute> cardOf(tk::ViewPtr page) {
  return std::make_shared<CardPageRoute>([page](tk::BuildContext&) { return page; });
}

// Pumps 16 ms frames until `done` or two seconds have passed; returns the time taken.
template <class F>
tk::Duration pumpUntil(Tester& t, F done) {
  tk::Duration start = t.now();
  while (!done() && t.now() - start < tk::ms(2000)) t.pump(tk::ms(16));
  // Running out of time returns normally, so a caller that depends on the condition must check it
  // again. If it already held on entry, no frame is pumped and the result is zero.
  return t.now() - start;
}

// A page for pictures: a title and a primary block near the top left, in the scheme's colours.
inline tk::ViewPtr picturePage(const char* name, const ColorScheme& scheme) {
  tk::TextStyle style;
  style.color = scheme.onSurface;
  style.fontSize = 22;
  tk::BoxDecoration block;
  block.color = scheme.primary;
  // Here the key is on the block alone, so its rectangle can be compared with the picture's
  // pixels.
  auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Text>(QString("Page ") + name, style),
                                             tk::keyed(tk::valueKey(QString(name)), tk::mk<tk::SizedBox>(120, 48, tk::mk<tk::DecoratedBox>(block)))});
  // Start alignment keeps the block's left edge independent of the title's width: with the 24 px
  // inset, a page slid to x = 200 has its block at 224.
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(24, 24, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), column));
}

}  // namespace tessel::route_harness
