#pragma once
// What the form tests share: the kit root as the app builds it, light or dark and with glass off
// or on, a window of a given size, and reading buttons from the semantics tree.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/binding.h"
#include "tests/verdane/ui/app_harness.h"

#include <functional>

namespace ks::features::testing {

struct Look {
  tessel::Brightness brightness = tessel::Brightness::light;
  bool glass = false;
  bool followsPlatform = false;  // the theme follows the tester's platform brightness
  QString suffix() const {
    return QString("%1%2").arg(brightness == tessel::Brightness::dark ? "dark" : "light", glass ? "_glass" : "");
  }
};

inline std::vector<Look> allLooks() {
  return {{tessel::Brightness::light, false}, {tessel::Brightness::light, true}, {tessel::Brightness::dark, false}, {tessel::Brightness::dark, true}};
}

// `home` on the kit root in a desktop window of `size`, settled.
struct Shown {
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  tk::test::Tester t;
  Look look;
  // `key`: the root navigator's key when the test needs it before (for the app's dialogs).
  // `container`: the state container above the app, for views that read state.
  Shown(tk::Size size, tk::ViewPtr home, Look look = {}, bool settle = true, ks::testing::NavigatorKey key = nullptr,
        sc::Container* container = nullptr)
      : t(size), look(look) {
    if (key) nav = key;
    tessel::TesselAppSettings s = ks::testing::kitSettings(nav, look.brightness, look.glass);
    if (look.followsPlatform) {
      s.themeMode = tessel::ThemeMode::system;
      t.setBrightness(look.brightness == tessel::Brightness::dark ? tk::MediaQueryData::Brightness::dark
                                                                  : tk::MediaQueryData::Brightness::light);
    }
    s.builder = [size](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, child);
    };
    s.home = std::move(home);
    tk::ViewPtr app = tk::mk<tessel::TesselApp>(std::move(s));
    if (container) app = tk::mk<tk::ProviderScope>(app, container);
    t.pumpView(app);
    if (settle) t.pumpAndSettle();
    else for (int i = 0; i < 30; ++i) t.pump(tk::ms(16));
  }
  const tessel::ColorScheme& scheme() {
    return *ks::testing::pinnedTheme(look.brightness)->colorScheme();
  }
  // Every semantics node the predicate accepts.
  std::vector<tk::SemanticsNode*> nodes(const std::function<bool(const tk::SemanticsNode&)>& p) {
    t.dumpSemanticsTree();
    std::vector<tk::SemanticsNode*> out;
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (p(*n)) out.push_back(n);
      for (auto& c : n->children) walk(c.get());
    };
    if (auto* root = t.binding().semantics()->root()) walk(root);
    return out;
  }
  // The button whose tooltip is `tooltip`, or null.
  tk::SemanticsNode* button(const QString& tooltip) {
    auto found = nodes([&](const tk::SemanticsNode& n) { return n.config.isButton && n.config.tooltip == tooltip; });
    return found.empty() ? nullptr : found.front();
  }
};

}  // namespace ks::features::testing
