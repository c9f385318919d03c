#pragma once
// The chat pages' test rig: a page under the kit root with a map for the chat caches, the app's
// dialogs, a remote configuration naming the chat and, unless told otherwise, a scripted engine.
#include "tests/support/fake_web_platform.h"
#include "platform/state/container.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/pages/chat/chat_shared.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/dialogs.h"

#include "../../ui/app_harness.h"

#include <QTemporaryDir>
#include <map>

namespace ks::pages::testing {

using tk::test::byText;

// The chat caches as a map.
struct MapStore {
  std::map<QString, QString> values;
  ChatStore store() {
    return {[this](const QString& key) -> std::optional<QString> {
              auto it = values.find(key);
              return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
            },
            [this](const QString& key, const QString& value) { values[key] = value; }};
  }
};

inline const AppLocalizations& en() { return currentAppLocalizations(); }

struct ChatRig {
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  tk::FakeWebPlatform web;
  bool realEngine = false;  // Qt WebEngine instead of the scripted one
  QTemporaryDir dataDir;    // the chat's data folder (the real engine keeps its profile there)
  MapStore store;
  QList<QUrl> opened;
  widgets::Dialogs dialogs{nav, [this](const QUrl& u) { opened << u; }};
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t;

  explicit ChatRig(QString crisp = "site-1", tk::Size size = {800, 640}, AccountPanel* panel = nullptr,
                   GlobalState* global = nullptr)
      : t(size) {
    RemoteConfig config;
    config.crisp = std::move(crisp);
    std::vector<sc::Override> o{sc::overrideWithValue(chatStoreProvider, store.store()),
                                sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
                                sc::overrideWithValue(remoteConfigProvider, std::optional<RemoteConfig>(config)),
                                sc::overrideWithValue(chatDataDirProvider, dataDir.path())};
    if (panel) o.push_back(sc::overrideWithValue(accountPanelProvider, panel));
    if (global) o.push_back(sc::overrideWithValue(globalStateProvider, global));
    container = std::make_unique<sc::Container>(std::move(o));
  }
  // The page under the root navigator; none shows an empty page (the chat is closed).
  tk::ValueNotifier<tk::ViewPtr> shown{nullptr};
  bool mounted = false;
  void show(tk::ViewPtr page) {
    shown.setValue(std::move(page));
    if (!mounted) {
      mounted = true;
      auto body = tk::mk<tk::ListenableBuilder>(&shown, [this](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
        return shown.value() ? shown.value() : tk::ViewPtr(tk::mk<tk::SizedBox>(10, 10));
      });
      tk::ViewPtr root = ks::testing::kitRoot(ks::testing::viewScoped(body), nav);
      if (!realEngine) root = tk::mk<tk::WebPlatformScope>(&web, root);
      t.pumpView(tk::mk<tk::ProviderScope>(root, container.get()));
    }
    settle();
  }
  void hide() { show(nullptr); }
  void settle() {
    t.loop().checkpoint();
    for (int i = 0; i < 10; ++i) t.pump(tk::Duration(std::chrono::milliseconds(16)));
    t.loop().checkpoint();
    t.pump();
  }
  void advance(int ms) {
    t.pump(tk::Duration(std::chrono::milliseconds(ms)));
    settle();
  }
  bool hasText(const QString& s, bool substring = false) { return t.exists(byText(s, substring)); }
  void save(const QString& name) { ks::testing::saveToGallery(t.renderToImage(), name); }
};

}  // namespace ks::pages::testing
