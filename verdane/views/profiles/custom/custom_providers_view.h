#pragma once
// The providers a custom profile references: its proxy providers (other profiles, by label) with
// their per-profile options, and the rule sets its rules name, each marked when the profile does
// not know it; and the options page of one proxy provider (filters, health check, overrides).
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace sc {
class Container;
}

namespace ks::views {

class CustomProvidersView : public tk::StatelessView {
 public:
  explicit CustomProvidersView(int64_t profileId) : profileId(profileId) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  int64_t profileId;
};

// Edits the scoped `proxyProviderOptionsProvider`; `onSave` stores it. Its state owns the shown
// options.
class ProxyProviderOptionsView : public tk::StatefulView {
 public:
  ProxyProviderOptionsView(QString name, std::function<void(sc::Container&)> onSave) : name(std::move(name)), onSave(std::move(onSave)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString name;
  std::function<void(sc::Container&)> onSave;
};

}  // namespace ks::views
