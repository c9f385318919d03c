#pragma once
// Shared pieces of the value-control tests: a kit page in either reading direction and lookups
// in the semantics tree.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "tests/tessel_ui/support/surface_harness.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include <functional>

namespace tessel::testing {

// `child` on a page of the theme, right to left when asked.
inline tk::ViewPtr kitPage(tk::ViewPtr child, Brightness b = Brightness::light, bool rtl = false,
                           ThemeDataOptions o = {}) {
  auto theme = pinnedTheme(b, o);
  Color page = pageSurfaceColorOf(*theme->colorScheme());
  auto measure = Measure::withPainter(tk::TextScaler{}, theme, QLocale("en"));
  tk::ViewPtr v = onPage(tk::mk<MeasureScope>(measure, std::move(child)), theme, page);
  if (rtl)
    v = tk::mk<tk::Localizations>(QLocale(QLocale::Arabic), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, v);
  return v;
}

// The first node, depth first, that `pred` accepts.
inline tk::SemanticsNode* findNode(tk::SemanticsNode* n, const std::function<bool(const tk::SemanticsConfiguration&)>& pred) {
  if (!n) return nullptr;
  if (pred(n->config)) return n;
  for (auto& c : n->children)
    if (auto* f = findNode(c.get(), pred)) return f;
  return nullptr;
}

}  // namespace tessel::testing
