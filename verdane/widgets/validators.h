#pragma once
// Validators of what the settings rows take: CIDR networks, hosts, IP matchers, listen addresses,
// port ranges and web URLs. Each maps a text (absent counts as empty) to an error message, or to
// nothing when the text is acceptable.
#include "verdane/models/config/cidr.h"

#include <QString>

#include <functional>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::widgets {

using TextValidator = std::function<std::optional<QString>(const std::optional<QString>&, const AppLocalizations&)>;

// One well-formed CIDR (the route arithmetic's check).
using ks::isCidr;
// Four dot-separated decimal numbers of at most 255, without leading zeros.
bool isIpv4(const QString& text);
// An IPv6 address literal without a zone.
bool isIpv6(const QString& text);
// A domain name of labels, or an IP address; dotted digits must form an IPv4 address.
bool isHost(const QString& text);

std::optional<QString> validateCidr(const std::optional<QString>& text, const AppLocalizations& l);
std::optional<QString> validateHost(const std::optional<QString>& text, const AppLocalizations& l);
// "geoip:" or "rule-set:" (any case) followed by a name, else a CIDR network.
std::optional<QString> validateIpMatcher(const std::optional<QString>& text, const AppLocalizations& l);
// host:port split at the last colon; the host may be empty (all addresses) or a bracketed IPv6
// address; the port is 1 to 65535.
std::optional<QString> validateListenAddress(const std::optional<QString>& text, const AppLocalizations& l);
// A port or a range of two ports ("8000-9000"), each at most 65535 in at most five digits; zero
// and a descending range pass.
std::optional<QString> validatePortRange(const std::optional<QString>& text, const AppLocalizations& l);
// An http or https URL with a host; `label` names the field in the messages.
std::optional<QString> validateUrl(const std::optional<QString>& text, const AppLocalizations& l, const QString& label);

}  // namespace ks::widgets
