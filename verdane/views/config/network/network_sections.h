#pragma once
// The sections and rows of the network settings page: the system proxy (with the guard rows, the
// PAC script or the bypass list, and the loopback exemption), the network options (TUN switch and
// stack, outbound interface) and the outbound keep-alive rows. Every row writes its one field of
// the network settings or the patch configuration at once; nothing here keeps state.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The "System" section: system proxy, guard, guard interval (while the guard is on), PAC mode,
// then the PAC script while PAC mode is on or the bypass domains while it is off, and the
// loopback exemption. Rebuilds when PAC mode or the guard changes.
class SystemProxySection : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The "Options" section: the TUN switch, the stack, the outbound-interface mode and, while that
// mode is custom, the interface name.
class NetworkOptionsSection : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};
tk::Views networkOptionsItems(bool isCustom);

// The "Bypass private addresses" switch over the network settings (the TUN section's first row).
tk::ViewPtr bypassPrivateRouteItem();

// The bypass-domain list row: entries of at most 512 characters, "<local>" noted as Windows-only,
// and a subtitle naming the module that takes the list over, if one does.
class BypassDomainItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};
// The note under one bypass entry: only "<local>" exactly has one.
std::optional<QString> bypassEntryNote(const AppLocalizations& l, const QString& entry);

// The outbound rows: the keep-alive switch, then the idle and interval seconds, made anew.
tk::Views outboundItems();

// A keep-alive seconds entry: a whole number from 0 to 4294967295 after trimming; the refusal
// names `label`. The value when accepted.
inline constexpr int64_t kKeepAliveMax = 4294967295LL;
std::optional<QString> keepAliveIssue(const AppLocalizations& l, const QString& label, const QString& text);
std::optional<int64_t> keepAliveValue(const QString& text);

}  // namespace ks::views
