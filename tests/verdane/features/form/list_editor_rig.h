#pragma once
// What the list editor, edit view and nested sheet tests share: the kit root over an app
// container with the dialogs service (so questions can be answered), a home page to push from,
// and reading buttons and rows from the semantics tree.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/shell/page_push.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/widgets/dialogs.h"

#include <memory>

namespace ks::features::testing {

struct ListRig {
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t;
  Look look;

  // `home` on the kit root; a null home is an empty page to push from.
  ListRig(tk::Size size, tk::ViewPtr home, Look look = {}, std::vector<sc::Override> extra = {}) : t(size), look(look) {
    std::vector<sc::Override> o{sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))};
    for (auto& e : extra) o.push_back(std::move(e));
    container = std::make_unique<sc::Container>(std::move(o));
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    tessel::TesselAppSettings s = ks::testing::kitSettings(nav, look.brightness, look.glass);
    s.builder = [size](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, child);
    };
    s.home = home ? home : tk::ViewPtr(tk::SizedBox::expand());
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      t.loop().checkpoint();
      t.pumpAndSettle();
    }
  }
  // Frames for `ms` without waiting for stillness (a spinner never settles).
  void pumpFor(int ms) {
    for (int i = 0; i < ms / 16; ++i) {
      t.loop().checkpoint();
      t.pump(tk::ms(16));
    }
  }
  tk::Rect rectOf(tk::Element* e) { return t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })); }
  tk::NavigatorState& navigator() { return *nav->currentState(); }
  // Pushes `page` as the app pushes pages; the future completes with what it is popped with.
  rt::Future<std::any> push(tk::ViewPtr page, bool wait = true) {
    auto done = navigator().push(tessel::BaseNavigator::routeOf(navigator().context(), std::move(page)));
    if (wait) settle();
    else pumpFor(600);
    return done;
  }
  const tessel::ColorScheme& scheme() { return *ks::testing::pinnedTheme(look.brightness)->colorScheme(); }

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
  bool enabled(const QString& tooltip) {
    tk::SemanticsNode* b = button(tooltip);
    return b && b->config.actions.count(tk::SemanticsAction::tap);
  }
  // Runs the tap action of the button with `tooltip`; false when there is none or it is disabled.
  bool press(const QString& tooltip) {
    tk::SemanticsNode* b = button(tooltip);
    if (!b || !b->config.actions.count(tk::SemanticsAction::tap)) return false;
    b->config.actions.at(tk::SemanticsAction::tap)();
    settle();
    return true;
  }
  // Taps the last element showing exactly `text` (a dialog's button lies over the page).
  void tapText(const QString& text) {
    auto found = t.elements(tk::test::byText(text));
    ASSERT_FALSE(found.empty()) << text.toStdString();
    tk::Element* e = found.back();
    t.tapAt(t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
    settle();
  }
  // Closes the topmost route without an answer, as a dismissal does.
  void dismissTop() {
    navigator().pop();
    settle();
  }
  // The share of pixels in `r` that are plainly red (a destructive action's text).
  static double redShare(const QImage& img, const tk::Rect& r) {
    int red = 0, all = 0;
    for (double y = r.top; y < r.bottom; y += 1)
      for (double x = r.left; x < r.right; x += 1) {
        const tk::Color c = tk::test::pixelAt(img, {x, y});
        ++all;
        if (c.r > c.g + 0.25 && c.r > c.b + 0.2) ++red;
      }
    return all ? double(red) / all : 0;
  }
  QImage picture(const QString& name) {
    QImage img = t.renderToImage();
    ks::testing::saveToGallery(img, name);
    return img;
  }
};

}  // namespace ks::features::testing
