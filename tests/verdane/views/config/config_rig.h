#pragma once
// The settings pages' rig: the tools family's page rig in the looks the settings are drawn in
// (light or dark, the liquid glass on or off), with the patch and network settings at hand.
#include "tessel_ui/app.h"
#include "tessel_ui/theme/theme.h"

#include "../tools/pages_rig.h"

namespace ks::testing {

struct Look {
  tessel::Brightness brightness = tessel::Brightness::light;
  bool glass = false;
  QString suffix() const { return QString(brightness == tessel::Brightness::dark ? "-dark" : "-light") + (glass ? "-glass" : ""); }
};
inline const Look kLooks[] = {{tessel::Brightness::light, false},
                              {tessel::Brightness::dark, false},
                              {tessel::Brightness::light, true},
                              {tessel::Brightness::dark, true}};

struct SettingsRig : PagesRig {
  using PagesRig::PagesRig;
  void showLook(tk::ViewPtr page, Look look) {
    tessel::TesselAppSettings s = kitSettings(nav, look.brightness, look.glass);
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) { return viewScoped(std::move(child)); };
    s.home = std::move(page);
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    settle();
  }
  // The patch configuration after `edit`.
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
  PatchClashConfig patch() { return container->read(patchClashConfigProvider); }
  NetworkProps network() { return container->read(networkSettingProvider); }
};

}  // namespace ks::testing
