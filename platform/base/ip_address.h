#pragma once
// Strict IPv4 / IPv6 text parsing and canonical formatting (no platform resolver involved).
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace ks {

// Dotted quad of four decimal numbers 0..255.
std::optional<std::array<uint8_t, 4>> parseIpv4(QStringView text);
// RFC 4291 text forms, including "::" and a trailing dotted quad; no zone id.
std::optional<std::array<uint8_t, 16>> parseIpv6(QStringView text);
QString formatIpv4(const std::array<uint8_t, 4>& a);
// RFC 5952 canonical text (lower case, longest zero run as "::").
QString formatIpv6(const std::array<uint8_t, 16>& a);

// The address checks of forms and module routes: four decimal numbers of at most 255 without
// leading zeros; an IPv6 literal without a zone; either of them, "/" and a prefix without leading
// zeros of at most 32 or 128.
bool isIpv4Text(QStringView text);
bool isIpv6Text(QStringView text);
bool isCidrText(QStringView text);

}  // namespace ks
