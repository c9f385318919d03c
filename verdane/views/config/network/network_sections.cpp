#include "verdane/views/config/network/network_sections.h"

#include "platform/base/enums.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/text.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/views/config/config_text_item.h"
#include "verdane/views/config/network/loopback.h"
#include "verdane/views/config/override/config_rows.h"
#include "verdane/views/config/proxy_guard.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

// The network settings with `edit` applied, every other field kept.
void writeNetwork(sc::Container& c, const std::function<void(NetworkProps&)>& edit) {
  c.notifier(networkSettingProvider)->update([&](NetworkProps p) {
    edit(p);
    return p;
  });
}

// The same over the patch configuration; every row here that edits it (not only TUN's) goes
// through this one writer.
void writePatch(sc::Container& c, const std::function<void(PatchClashConfig&)>& edit) {
  c.notifier(patchClashConfigProvider)->update([&](PatchClashConfig p) {
    edit(p);
    return p;
  });
}

ViewPtr networkToggle(bool NetworkProps::*field, std::function<QString(const AppLocalizations&)> label) {
  auto toggle = mk<widgets::ConfigToggleItem>();
  toggle->select = [field](tk::WatchRef& ref) {
    return ref.watch(sc::select(networkSettingProvider, [field](const NetworkProps& p) { return p.*field; }));
  };
  toggle->title = std::move(label);
  toggle->onChanged = [field](sc::Container& c, bool v) { writeNetwork(c, [&](NetworkProps& p) { p.*field = v; }); };
  return toggle;
}

ViewPtr tunItem() {
  auto toggle = mk<widgets::ConfigToggleItem>();
  toggle->select = [](tk::WatchRef& ref) {
    return ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.tun.enable; }));
  };
  toggle->title = [](const AppLocalizations& l) { return l.tun(); };
  // Only the flag: the next setup has the core authorized for TUN (and turns it off if that fails).
  toggle->onChanged = [](sc::Container& c, bool v) { writePatch(c, [v](PatchClashConfig& p) { p.tun.enable = v; }); };
  return toggle;
}

ViewPtr tunStackItem() {
  auto row = mk<ConfigOptionsItem<TunStack>>();
  row->title = [](const AppLocalizations& l) { return l.stackMode(); };
  row->select = [](tk::WatchRef& ref) {
    return ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.tun.stack; }));
  };
  row->options = {TunStack::gvisor, TunStack::system, TunStack::mixed, TunStack::mips};
  row->optionLabel = [](const TunStack& s) { return enumName(s); };
  row->onChanged = [](sc::Container& c, const TunStack& s) { writePatch(c, [s](PatchClashConfig& p) { p.tun.stack = s; }); };
  return row;
}

ViewPtr interfaceNameModeItem() {
  auto row = mk<ConfigOptionsItem<InterfaceNameMode>>();
  row->title = [](const AppLocalizations& l) { return l.interfaceNameMode(); };
  row->select = [](tk::WatchRef& ref) {
    return ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.interfaceNameMode; }));
  };
  row->options = {InterfaceNameMode::clear, InterfaceNameMode::follow, InterfaceNameMode::custom};
  row->optionLabel = [](const InterfaceNameMode& m) {
    const AppLocalizations& l = currentAppLocalizations();
    switch (m) {
      case InterfaceNameMode::clear: return l.interfaceNameModeClear();
      case InterfaceNameMode::follow: return l.interfaceNameModeFollow();
      case InterfaceNameMode::custom: break;
    }
    return l.interfaceNameModeCustom();
  };
  row->onChanged = [](sc::Container& c, const InterfaceNameMode& m) {
    writePatch(c, [m](PatchClashConfig& p) { p.interfaceNameMode = m; });
  };
  return row;
}

// A keep-alive seconds row over one field of the patch configuration.
class KeepAliveNumberItem : public tk::ConsumerView {
 public:
  KeepAliveNumberItem(int64_t PatchClashConfig::*field, std::function<QString(const AppLocalizations&)> title)
      : field(field), title(std::move(title)) {}
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = textsOf(ctx);
    auto f = field;
    const int64_t value = ref.watch(sc::select(patchClashConfigProvider, [f](const PatchClashConfig& p) { return p.*f; }));
    const QString label = title(l);
    sc::Container* c = &ref.container();
    widgets::InputAction input;
    input.title = label;
    input.value = QString::number(value);
    input.resetValue = QString::number(PatchClashConfig{}.*f);
    input.suffixText = l.seconds();
    input.maxLength = 10;
    input.keyboardType = tk::TextInputType::number;
    input.validator = [label](const QString& text) { return keepAliveIssue(currentAppLocalizations(), label, text); };
    input.onChanged = [c, f](std::optional<QString> text) {
      if (!text) return;
      if (const std::optional<int64_t> n = keepAliveValue(*text)) writePatch(*c, [&](PatchClashConfig& p) { p.*f = *n; });
    };
    auto row = widgets::ListItem::input(mk<tk::Text>(label), std::move(input));
    row->subtitle = mk<tk::Text>(l.secondsCount(value));
    return row;
  }
  int64_t PatchClashConfig::*field;
  std::function<QString(const AppLocalizations&)> title;
};

}  // namespace

std::optional<int64_t> keepAliveValue(const QString& text) {
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (!ok || n < 0 || n > kKeepAliveMax) return std::nullopt;
  return n;
}

std::optional<QString> keepAliveIssue(const AppLocalizations& l, const QString& label, const QString& text) {
  bool ok = false;
  text.trimmed().toLongLong(&ok);
  if (!ok) return l.numberTip(label);
  if (!keepAliveValue(text)) return l.numberRangeTip(label, QStringLiteral("0"), QString::number(kKeepAliveMax));
  return std::nullopt;
}

std::optional<QString> bypassEntryNote(const AppLocalizations& l, const QString& entry) {
  if (entry == QLatin1String("<local>")) return l.bypassLocalWindowsOnly();
  return std::nullopt;
}

ViewPtr BypassDomainItem::build(tk::BuildContext&, tk::WatchRef& ref) const {
  // A module that takes the list over does not lock the row; it only says so.
  std::optional<QString> takenBy;
  const auto takeover = ref.watch(mitmTakeoverProvider);
  if (const auto& taken = takeover.valueOrNone())
    if (const QString* module = taken->keys.find(MitmNetworkKey::bypassDomain)) takenBy = *module;
  auto row = mk<ConfigListEditItem>();
  row->value = [](tk::WatchRef& r) {
    return r.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.bypassDomain; }));
  };
  row->title = [](const AppLocalizations& l) { return l.bypassDomain(); };
  row->maxLength = 512;
  row->itemSubtitle = [](const QString& entry, const AppLocalizations& l) { return bypassEntryNote(l, entry); };
  if (takenBy) row->subtitle = [name = *takenBy](const AppLocalizations& l, const QStringList&) { return l.mitmChangeReplacedBy(name); };
  row->onChanged = [](sc::Container& c, const QStringList& list) { writeNetwork(c, [&](NetworkProps& p) { p.bypassDomain = list; }); };
  return row;
}

ViewPtr SystemProxySection::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = textsOf(ctx);
  const bool pac = ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.pacMode; }));
  const bool guard = ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.enableProxyGuard; }));
  tk::Views rows{networkToggle(&NetworkProps::systemProxy, [](const AppLocalizations& t) { return t.systemProxy(); }),
                 mk<ProxyGuardItem>()};
  // Left out rather than a placeholder, so that the group's corners fall on real rows.
  if (guard) rows.push_back(mk<ProxyGuardIntervalItem>());
  rows.push_back(networkToggle(&NetworkProps::pacMode, [](const AppLocalizations& t) { return t.pacMode(); }));
  if (pac)
    rows.push_back(mk<PacScriptItem>());
  else
    rows.push_back(mk<BypassDomainItem>());
  rows.push_back(mk<LoopbackItem>());
  return widgets::generateSection(std::move(rows), l.system(), false, l.proxyGuardDesc());
}

tk::Views networkOptionsItems(bool isCustom) {
  tk::Views rows{tunItem(), tunStackItem(), interfaceNameModeItem()};
  if (isCustom) rows.push_back(interfaceNameItem());
  return rows;
}

ViewPtr NetworkOptionsSection::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const bool custom = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) {
    return p.interfaceNameMode == InterfaceNameMode::custom;
  }));
  const AppLocalizations& l = textsOf(ctx);
  return widgets::generateSection(networkOptionsItems(custom), l.options(), false, l.tunDesc());
}

ViewPtr bypassPrivateRouteItem() {
  return networkToggle(&NetworkProps::bypassPrivateRoute, [](const AppLocalizations& t) { return t.bypassPrivateRoute(); });
}

tk::Views outboundItems() {
  auto keepAlive = mk<widgets::ConfigToggleItem>();
  keepAlive->select = [](tk::WatchRef& ref) {
    return ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.disableKeepAlive; }));
  };
  keepAlive->title = [](const AppLocalizations& l) { return l.disableKeepAlive(); };
  keepAlive->onChanged = [](sc::Container& c, bool v) { writePatch(c, [v](PatchClashConfig& p) { p.disableKeepAlive = v; }); };
  return {keepAlive,
          mk<KeepAliveNumberItem>(&PatchClashConfig::keepAliveIdle, [](const AppLocalizations& l) { return l.keepAliveIdle(); }),
          mk<KeepAliveNumberItem>(&PatchClashConfig::keepAliveInterval,
                                  [](const AppLocalizations& l) { return l.keepAliveIntervalDesc(); })};
}

}  // namespace ks::views
