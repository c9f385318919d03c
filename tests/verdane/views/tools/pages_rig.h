/*
 * Puts one page under a widget tester together with a container the test can read and write. A
 * test builds a PagesRig, calls show() with its page, then alternates taps or edits with checks on
 * the container and the rendered tree; show(), editApp() and tapFirst() settle before they return.
 * Banners and warnings are collected from the process-wide log sink, which the constructor takes
 * and the destructor clears. RecordingLinks stands apart from the rig: its links go into the rig's
 * constructor, and its list tells which page was built.
 */
#pragma once
// One page of the tools family on the kit root over its own container: the app's dialogs on the
// root navigator (banners are read back from the log, where the dialogs write them first), the
// app-wide state object, recording page links, and pictures into the gallery.
#include "platform/base/logger.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/text.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/page_links.h"
#include "verdane/widgets/dialogs.h"

#include "../../../support/gallery.h"
#include "../../ui/app_harness.h"

#include <gtest/gtest.h>

namespace ks::testing {

// The settings cells live while the app's root watches them: watches as it does.
inline std::vector<sc::Subscription> settingsCellsKept(sc::Container& container) {
  std::vector<sc::Subscription> kept;
  kept.push_back(container.listen(themeSettingProvider, [](const auto&, const auto&) {}));
  kept.push_back(container.listen(appSettingProvider, [](const auto&, const auto&) {}));
  kept.push_back(container.listen(networkSettingProvider, [](const auto&, const auto&) {}));
  kept.push_back(container.listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
  return kept;
}

struct PagesRig {
  NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  GlobalState global;
  // Holds raw pointers to dialogs and global, so it is declared after them and destroyed before
  // them.
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t;
  QStringList banners, warnings;
  // Declared last, so the subscriptions end while the container still exists.
  std::vector<sc::Subscription> kept;

  explicit PagesRig(tk::Size size = {800, 900}, std::vector<sc::Override> extra = {}, ui::PageLinksPtr links = {})
      : t(size) {
    std::vector<sc::Override> o{sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
                                sc::overrideWithValue(globalStateProvider, &global)};
    if (links) o.push_back(sc::overrideWithValue(ui::pageLinksProvider, links));
    for (auto& e : extra) o.push_back(std::move(e));
    container = std::make_unique<sc::Container>(std::move(o));
    // The container already holds a pointer to global, so global can learn of the container only
    // in this second step.
    global.setContainer(container.get());
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    kept = settingsCellsKept(*container);
    commonPrint().setSink([this](LogLevel level, const QString& line) {
      // 8 is the length of the marker: a line ending in "banner: Saved" adds "Saved".
      if (line.contains(QStringLiteral("banner: "))) banners << line.mid(line.indexOf(QStringLiteral("banner: ")) + 8);
      if (level == LogLevel::warning) warnings << line;
    });
  }
  ~PagesRig() { commonPrint().setSink({}); }

  void show(tk::ViewPtr page, tessel::Brightness b = tessel::Brightness::light) {
    t.pumpView(tk::mk<tk::ProviderScope>(kitRoot(page, nav, b, {}, [](tk::ViewPtr child) { return viewScoped(std::move(child)); }),
                                         container.get()));
    settle();
  }
  // Work run at a checkpoint can ask for frames, and those frames can queue more work, hence
  // several rounds.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      t.loop().checkpoint();
      t.pumpAndSettle();
    }
  }
  AppSettingProps app() { return container->read(appSettingProvider); }
  void editApp(const std::function<void(AppSettingProps&)>& edit) {
    container->notifier(appSettingProvider)->update([&](AppSettingProps p) {
      edit(p);
      return p;
    });
    settle();
  }
  // A finder may match several elements, so the first is singled out by its address. A failed
  // assertion leaves only this helper; the test itself goes on.
  void tapFirst(const tk::test::Finder& f) {
    auto found = t.elements(f);
    ASSERT_FALSE(found.empty()) << "nothing to tap";
    tk::Element* e = found.front();
    t.tapAt(t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
    settle();
  }
  bool shows(const QString& text) { return t.exists(tk::test::byText(text)); }
  double topOf(const QString& text) { return t.globalRect(tk::test::byText(text)).top; }
  QImage save(const QString& sub, const QString& name) {
    QImage img = t.renderToImage();
    img.save(kstest::galleryFolder(sub) + QStringLiteral("/") + name + QStringLiteral(".png"));
    return img;
  }
};

// Links whose builders say which one was asked for.
struct RecordingLinks {
  std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
  ui::PageLinksPtr links;
  explicit RecordingLinks(const std::function<void(ui::PageLinks&, const std::function<ui::PageLinks::Page(QString)>&)>& fill) {
    auto made = std::make_shared<ui::PageLinks>();
    // The builders share the list through this copy and not through this, so they stay valid
    // wherever the links are copied.
    auto asked = this->asked;
    auto page = [asked](QString name) -> ui::PageLinks::Page {
      return [asked, name]() -> tk::ViewPtr {
        // The name is noted when the page is built, not when its link is registered.
        asked->append(name);
        return tk::mk<tk::Text>(name + QStringLiteral(" page"));
      };
    };
    fill(*made, page);
    links = made;
  }
};

}  // namespace ks::testing
