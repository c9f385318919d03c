#pragma once
// What the two page tests share: the kit root as the app builds it (with glass on when asked),
// the first element a finder finds, and the bar buttons found and pressed by their tooltip.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"

#include "../../ui/app_harness.h"

#include <functional>

namespace ks::views::pagetest {

inline tk::ViewPtr rootOf(tk::ViewPtr page, testing::NavigatorKey nav, tessel::Brightness b, bool glass) {
  tessel::TesselAppSettings s;
  s.builder = [](tk::BuildContext&, tk::ViewPtr child) { return testing::viewScoped(std::move(child)); };
  s.navigatorKey = std::move(nav);
  s.home = std::move(page);
  s.title = "Kestrova";
  s.theme = testing::pinnedTheme(tessel::Brightness::light);
  s.darkTheme = testing::pinnedTheme(tessel::Brightness::dark);
  s.themeMode = b == tessel::Brightness::dark ? tessel::ThemeMode::dark : tessel::ThemeMode::light;
  s.locale = QLocale(QLocale::English);
  s.localizationsDelegates = {std::make_shared<testing::AppMessagesDelegate>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                              tk::widgetsLocalizationsDelegate()};
  s.supportedLocales = kitSupportedLocales();
  if (glass) s.glassQuality = tessel::LiquidGlassQuality::standard;
  return tk::mk<tessel::TesselApp>(std::move(s));
}

// The first element `f` finds, as a finder of its own.
inline tk::test::Finder firstOf(tk::test::Tester& t, const tk::test::Finder& f) {
  auto all = t.elements(f);
  tk::Element* e = all.empty() ? nullptr : all.front();
  return tk::test::byPredicate([e](tk::Element* x) { return x == e; }, "first");
}

// The button with that tooltip in the semantics tree (the tester's semantics must be on).
inline tk::SemanticsNode* buttonWithTooltip(tk::test::Tester& t, const QString& tooltip) {
  tk::SemanticsNode* found = nullptr;
  std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
    if (n->config.isButton && n->config.tooltip == tooltip) found = n;
    for (auto& c : n->children) walk(c.get());
  };
  if (t.binding().semantics()) walk(t.binding().semantics()->root());
  return found;
}

inline bool pressTooltip(tk::test::Tester& t, const QString& tooltip) {
  tk::SemanticsNode* n = buttonWithTooltip(t, tooltip);
  if (!n) return false;
  t.tapAt(n->rect.center());
  t.pumpAndSettle();
  return true;
}

}  // namespace ks::views::pagetest
