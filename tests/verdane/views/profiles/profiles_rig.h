/*
 * Mounts a page in the app's root with pinned themes and English texts, then lets a test drive it
 * frame by frame, read its semantics and save pictures. Rig replaces provider values by overrides,
 * while DbRig puts a real database behind the same root. Both build the container first and mount
 * the page in show, so a test can set provider values in between. Tests call settle after an input
 * and before they look at the result.
 */
#pragma once
// What the profile page tests share: a page on the kit root over its own container (the app's
// messages, a pinned theme, glass on or off, the dialogs service on the root navigator) and the
// gallery folder the pictures go to.
#include "platform/base/logger.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme/scopes.h"
#include "tests/support/gallery.h"
#include "tests/verdane/ui/app_harness.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/dialogs.h"

#include <QImage>
#include <functional>
#include <memory>
#include <vector>

namespace ks::views::testing {

// One look of the page and its suffix for picture names: the default gives "-light", dark with
// glass "-dark-glass". The four looks give four suffixes, so their pictures don't overwrite each
// other.
struct PageLook {
  tessel::Brightness brightness = tessel::Brightness::light;
  bool glass = false;
  QString suffix() const {
    return QString(brightness == tessel::Brightness::dark ? "-dark" : "-light") + (glass ? "-glass" : "");
  }
};

// `page` as the home of the kit root the app builds, over `container`.
inline tk::ViewPtr pageApp(ks::testing::NavigatorKey nav, tk::ViewPtr page, PageLook look, sc::Container* container) {
  // Both themes are always supplied and the mode picks one. The container is passed as a plain
  // pointer and stays with the rig, so it must outlive the mounted tree.
  tessel::TesselAppSettings s;
  s.navigatorKey = std::move(nav);
  s.home = std::move(page);
  s.title = "Kestrova";
  s.theme = ks::testing::pinnedTheme(tessel::Brightness::light);
  s.darkTheme = ks::testing::pinnedTheme(tessel::Brightness::dark);
  s.themeMode = look.brightness == tessel::Brightness::dark ? tessel::ThemeMode::dark : tessel::ThemeMode::light;
  // The language is fixed because the tests find widgets by their English words, whatever the
  // machine's own language is.
  s.locale = QLocale(QLocale::English);
  s.localizationsDelegates = {std::make_shared<ks::testing::AppMessagesDelegate>(),
                              tessel::uiLocalizationsDelegate(kitLabelsFor), tk::widgetsLocalizationsDelegate()};
  s.supportedLocales = kitSupportedLocales();
  if (look.glass) s.glassQuality = tessel::LiquidGlassQuality::standard;
  s.builder = [](tk::BuildContext&, tk::ViewPtr child) { return ks::testing::viewScoped(std::move(child)); };
  return tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container);
}

// The order of the members matters, as they are destroyed from last to first: the subscriptions,
// then the tester with its tree, then the container, and last the global state and the dialogs
// that the container's overrides point to.
struct Rig {
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  GlobalState global;
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t;
  std::vector<sc::Subscription> kept;

  explicit Rig(tk::Size size = {800, 600}, std::vector<sc::Override> extra = {}) : t(size) {
    // The dialogs and the global state are given as pointers to the rig's own members, so a rig
    // must stay where it was built.
    std::vector<sc::Override> o{sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
                                sc::overrideWithValue(globalStateProvider, &global)};
    for (auto& e : extra) o.push_back(std::move(e));
    container = std::make_unique<sc::Container>(std::move(o));
    // The container needs the global state for its overrides and the global state needs the
    // container, so the second link is made once the container exists.
    global.setContainer(container.get());
    // The provider gets the same size as the tester's surface, so code that asks for the view size
    // agrees with the layout.
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    kept.push_back(container->listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
  }
  void show(tk::ViewPtr page, PageLook look = {}) {
    t.pumpView(pageApp(nav, std::move(page), look, container.get()));
    settle();
  }
  // Frames of 16 ms until nothing is scheduled, at most two seconds (a spinner never settles).
  void settle() {
    // 125 frames of 16 ms are the two seconds. The loop gets its turn before each frame, so work
    // that is due can still ask for one before the check.
    for (int i = 0; i < 125; ++i) {
      t.loop().checkpoint();
      t.pump(tk::ms(16));
      if (!tk::Scheduler::instance().hasScheduledFrame()) break;
    }
    t.loop().checkpoint();
    t.pump();
  }
  // The tree is dumped first so that the answer matches the latest frame. Ask again after a change
  // instead of keeping the node.
  tk::SemanticsNode* node(const QString& label) {
    t.dumpSemanticsTree();
    tk::SemanticsOwner* owner = t.binding().semantics();
    return owner ? owner->findByLabel(label) : nullptr;
  }
  QImage save(const QString& name) {
    QImage img = t.renderToImage();
    img.save(kstest::galleryFolder(QStringLiteral("profiles")) + "/" + name + ".png");
    return img;
  }
};

// The share of pixels in `r` within `tolerance` of `c` on every channel.
inline double shareOf(const QImage& img, QRect r, QColor c, int tolerance = 24) {
  // The rectangle is first cut to the image, so pixels outside it count neither as hits nor in the
  // total: if half of a 10 by 10 area lies outside, the share is out of 50. With nothing left the
  // result is 0. QRect's right and bottom are the last pixels inside, hence the `<=`.
  int hits = 0, all = 0;
  r = r.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      ++all;
      if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
          std::abs(p.blue() - c.blue()) <= tolerance)
        ++hits;
    }
  return all ? double(hits) / all : 0;
}

// Runs the tap of the button whose tooltip is `tooltip` through its semantics; false without one.
inline bool pressTooltip(tk::test::Tester& t, const QString& tooltip) {
  // The first match in depth-first order wins. No frame is pumped after the tap, so the caller has
  // to settle before it looks at the effect.
  t.dumpSemanticsTree();
  tk::SemanticsNode* found = nullptr;
  std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
    if (!found && n->config.isButton && n->config.tooltip == tooltip && n->config.actions.count(tk::SemanticsAction::tap)) found = n;
    for (auto& c : n->children) walk(c.get());
  };
  if (auto* root = t.binding().semantics()->root()) walk(root);
  if (!found) return false;
  found->config.actions.at(tk::SemanticsAction::tap)();
  return true;
}

// Alpha is dropped: the result is opaque even for a translucent colour.
inline QColor qcolor(const tk::Color& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b)); }

}  // namespace ks::views::testing

#include "platform/toolkit/scheduler/scheduler.h"
#include "tests/verdane/views/profiles/editor_rig.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/ui/page_links.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

namespace ks::views::testing {

// A page over a container with a real database in a temporary folder: the database answers
// through the Qt loop, everything else runs on the tester's virtual clock.
struct DbRig {
  // Declared first and so destroyed last: the folder is removed after the database in it has gone.
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> database;
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  GlobalState global;
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t;
  std::vector<sc::Subscription> kept;

  DbRig(tk::Size size, const std::function<void(db::Database&)>& seed, std::vector<sc::Override> extra = {}) : t(size) {
    const QString file = dir.filePath(QStringLiteral("database.sqlite"));
    database = std::make_unique<db::AppDatabase>([file] { return file; });
    // The seed is waited for before the container exists, so the first read by a provider already
    // finds the seeded rows.
    database->run([seed](db::Database& d) { seed(d); }).waitForFinished();
    std::vector<sc::Override> o{sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
                                sc::overrideWithValue(appDatabaseProvider, database.get()),
                                sc::overrideWithValue(globalStateProvider, &global)};
    for (auto& e : extra) o.push_back(std::move(e));
    container = std::make_unique<sc::Container>(std::move(o));
    global.setContainer(container.get());
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    // Listening from the start sets the profile list loading before a page asks for it.
    kept.push_back(container->listen(profilesProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
  }
  // Users go before what they use: first the subscriptions, then the page, replaced by an empty
  // box, then the container. The short settle lets database answers still under way arrive before
  // the database is closed.
  ~DbRig() {
    kept.clear();
    t.pumpView(tk::SizedBox::expand());
    container.reset();
    settle(20);
    database->close().waitForFinished();
  }
  void show(tk::ViewPtr page, PageLook look = {}) {
    t.pumpView(pageApp(nav, std::move(page), look, container.get()));
    settle();
  }
  // Frames of 16 ms until nothing is scheduled and the database has been quiet for a while.
  void settle(int maxRounds = 600) { settleWithDatabase(t, maxRounds); }
  // Runs `fn` on the database and hands back its result, so a test can check stored rows directly.
  template <class F>
  auto onDb(F fn) {
    return onDatabase(*database, std::move(fn));
  }
  QImage save(const QString& name) {
    QImage img = t.renderToImage();
    img.save(kstest::galleryFolder(QStringLiteral("profiles")) + "/" + name + ".png");
    return img;
  }
};

}  // namespace ks::views::testing
