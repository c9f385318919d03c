#pragma once
// The network settings' pages on the app's kit root over their own container, in every look
// (light or dark, glass off or on), with a recording desktop for the loopback and settings pages.
#include "platform/toolkit/rendering/semantics.h"
#include "tessel_ui/app.h"
#include "verdane/views/config/network/loopback.h"

#include "../config_rig.h"

namespace ks::views::testing {

using Look = ks::testing::Look;

inline std::vector<Look> everyLook() { return {std::begin(ks::testing::kLooks), std::end(ks::testing::kLooks)}; }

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

struct NetRig : ks::testing::SettingsRig {
  std::shared_ptr<RecordingLauncher> launcher;
  explicit NetRig(tk::Size size = {700, 1400}, std::vector<sc::Override> extra = {}, ui::PageLinksPtr links = {},
                  std::shared_ptr<RecordingLauncher> l = std::make_shared<RecordingLauncher>())
      : SettingsRig(size, withLauncher(std::move(extra), l), std::move(links)), launcher(std::move(l)) {}

  static std::vector<sc::Override> withLauncher(std::vector<sc::Override> o, const std::shared_ptr<RecordingLauncher>& l) {
    o.push_back(sc::overrideWithValue(desktopLauncherProvider, DesktopLauncherPtr(l)));
    return o;
  }

  void showIn(tk::ViewPtr page, Look look) { showLook(std::move(page), look); }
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
