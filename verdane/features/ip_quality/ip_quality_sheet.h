#pragma once
// How the outbound address looks to the outside world, on screen: the address coloured by its
// verdict, the sheet that details it (basic info, network, the services that failed, the
// hide-IP switch), its flag chips and the labels and colours of network types and levels. All
// data follows ipQualityProvider(address); watching it starts the lookup of that address.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/ip_info.h"

#include <QString>
#include <any>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

// "Residential", "Mobile network", "Business", "Data center".
QString ipTypeLabel(const AppLocalizations& l, IpType type);
// "Good", "Normal", "Risky".
QString ipQualityLevelLabel(const AppLocalizations& l, IpQualityLevel level);
// Good: the scheme's success colour; risky: its error colour; normal: none (the text's own).
std::optional<tk::Color> ipQualityLevelColor(const tessel::ColorScheme& scheme, IpQualityLevel level);
// Why one service gave no answer ("No type", "Timeout", "Rate limited", ...).
QString ipSourceStatusText(const AppLocalizations& l, IpQualitySourceStatus status);
// The flags a record sets, in display order: Tor, abuse history, VPN, proxy.
QStringList ipQualityFlagLabels(const AppLocalizations& l, const IpQuality& quality);

// The address on one line (masked as "*****" in the monospaced face while hide-IP is on), in the
// colour of its level once a result is known; a long press shows the shown text.
class IpQualityText : public tk::ConsumerView {
 public:
  explicit IpQualityText(QString address, std::optional<tk::TextStyle> style = std::nullopt)
      : address(std::move(address)), style(std::move(style)) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  QString address;
  std::optional<tk::TextStyle> style;
};

// A small flag chip: caption-2 emphasized text on the raised surface fill, corners of 8.
class MetaChip : public tk::StatelessView {
 public:
  explicit MetaChip(QString text) : text(std::move(text)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
};

// The "Hide IP" row: a switch over the hide-IP setting; a tap elsewhere on the row flips it.
class HideIpItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The detail list of one address: the third-party caption, basic info, network (unless the
// lookup failed), the failed services (for a lookup no service answered) and the hide-IP row.
class IpQualityDetail : public tk::ConsumerView {
 public:
  explicit IpQualityDetail(QString address) : address(std::move(address)) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  QString address;
};

// The sheet's page: "Outbound IP" with a "Check again" action that looks the address up again
// past the stored answer; keeps no state of its own.
class IpQualitySheet : public tk::ConsumerView {
 public:
  explicit IpQualitySheet(QString address) : address(std::move(address)) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  QString address;
};

// Opens the sheet of `address` (the next page when called from a sheet page); completes when it
// closes.
rt::Future<std::any> showIpQualitySheet(tk::BuildContext& ctx, QString address);

}  // namespace ks::features
