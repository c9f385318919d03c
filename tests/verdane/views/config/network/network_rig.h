#pragma once
// The network settings' pages on the app's kit root over their own container, in every look
// (light or dark, glass off or on), with a recording desktop for the loopback and settings pages.
#include "platform/toolkit/rendering/semantics.h"
#include "tessel_ui/app.h"
#include "verdane/views/config/network/loopback.h"

#include "../../tools/pages_rig.h"

namespace ks::views::testing {

struct Look {
  tessel::Brightness brightness = tessel::Brightness::light;
  bool glass = false;
  QString suffix() const { return QString(brightness == tessel::Brightness::dark ? "-dark" : "-light") + (glass ? "-glass" : ""); }
};

inline std::vector<Look> everyLook() {
  return {{tessel::Brightness::light, false}, {tessel::Brightness::dark, false}, {tessel::Brightness::light, true},
          {tessel::Brightness::dark, true}};
}

// Records every start and every page opened; answers as told.
struct RecordingLauncher final : DesktopLauncher {
  QString folder;
  std::optional<QString> distrust;
  bool startSucceeds = true;
  QStringList started, opened;
  QString programFolder() const override { return folder; }
  std::optional<QString> untrusted(const QString&) const override { return distrust; }
  bool runElevated(const QString& command, const QString& arguments) override {
    started << command + QLatin1Char('|') + arguments;
    return startSucceeds;
  }
  void openSystemPage(const QString& uri) override { opened << uri; }
};

struct NetRig : ks::testing::PagesRig {
  std::shared_ptr<RecordingLauncher> launcher;
  explicit NetRig(tk::Size size = {700, 1400}, std::vector<sc::Override> extra = {}, ui::PageLinksPtr links = {},
                  std::shared_ptr<RecordingLauncher> l = std::make_shared<RecordingLauncher>())
      : PagesRig(size, withLauncher(std::move(extra), l), std::move(links)), launcher(std::move(l)) {}

  static std::vector<sc::Override> withLauncher(std::vector<sc::Override> o, const std::shared_ptr<RecordingLauncher>& l) {
    o.push_back(sc::overrideWithValue(desktopLauncherProvider, DesktopLauncherPtr(l)));
    return o;
  }

  void showIn(tk::ViewPtr page, Look look) {
    tessel::TesselAppSettings s;
    s.navigatorKey = nav;
    s.home = std::move(page);
    s.title = "Kestrova";
    s.theme = ks::testing::pinnedTheme(tessel::Brightness::light);
    s.darkTheme = ks::testing::pinnedTheme(tessel::Brightness::dark);
    s.themeMode = look.brightness == tessel::Brightness::dark ? tessel::ThemeMode::dark : tessel::ThemeMode::light;
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {std::make_shared<ks::testing::AppMessagesDelegate>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                                tk::widgetsLocalizationsDelegate()};
    s.supportedLocales = kitSupportedLocales();
    if (look.glass) s.glassQuality = tessel::LiquidGlassQuality::standard;
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) { return ks::testing::viewScoped(std::move(child)); };
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    settle();
  }
  NetworkProps network() { return container->read(networkSettingProvider); }
  PatchClashConfig patch() { return container->read(patchClashConfigProvider); }
  void editPatch(const std::function<void(PatchClashConfig&)>& edit) {
    container->notifier(patchClashConfigProvider)->update([&](PatchClashConfig p) {
      edit(p);
      return p;
    });
    settle();
  }
  void editNetwork(const std::function<void(NetworkProps&)>& edit) {
    container->notifier(networkSettingProvider)->update([&](NetworkProps p) {
      edit(p);
      return p;
    });
    settle();
  }
  void tapLast(const tk::test::Finder& f) {
    auto found = t.elements(f);
    ASSERT_FALSE(found.empty()) << "nothing to tap";
    tk::Element* e = found.back();
    t.tapAt(t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
    settle();
  }
  void saveIn(const QString& name) { save("config-network", name); }
  // The semantics nodes whose tooltip or label is `tip` (icon buttons say what they do there).
  std::vector<tk::SemanticsNode*> tips(const QString& tip) {
    t.dumpSemanticsTree();
    std::vector<tk::SemanticsNode*> out;
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (n->config.tooltip == tip || n->config.label == tip) out.push_back(n);
      for (auto& c : n->children) walk(c.get());
    };
    if (auto* root = t.binding().semantics()->root()) walk(root);
    return out;
  }
  bool hasTip(const QString& tip) { return !tips(tip).empty(); }
  void tapTip(const QString& tip) {
    auto found = tips(tip);
    ASSERT_FALSE(found.empty()) << "no " << tip.toStdString();
    t.tapAt(found.front()->rect.center());
    settle();
  }
};

}  // namespace ks::views::testing
