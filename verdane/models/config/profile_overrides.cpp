/*
 * Reads and stores a profile's override document and combines its TUN part with the app-wide one.
 * Each section travels with a key set, and a value counts only while its key is in that set.
 * Database text goes through fromSql to safeFromJson and the section readers, and toSql takes the
 * way back.
 */
#include "profile_overrides.h"
#include "platform/base/salvage.h"

namespace ks {

namespace overrides_codec {
Dns readDns(const Json& j) { return Dns::safeDnsFromJson(j); }
Ntp readNtp(const Json& j) { return Ntp::safeNtpFromJson(j); }
Sniffer readSniffer(const Json& j) { return Sniffer::safeSnifferFromJson(j); }
ProfileTun readTun(const Json& j) { return ProfileTun::safeFromJson(j); }
}  // namespace overrides_codec

ProfileOverrides ProfileOverrides::safeFromJson(const Json& json) {
  return decodeSalvaging<ProfileOverrides>(QStringLiteral("profile overrides"), json,
                                           [](const Json& j) { return ProfileOverrides::fromJson(j); });
}

bool ProfileOverrides::customDnsEnabled() const {
  return dnsOverrideKeys.contains(DnsOverrideKey::enable) ? dns.enable : true;
}
// The reverse of DNS: without a selected "enable" key the sniffer counts as off, and NTP follows
// the same rule.
bool ProfileOverrides::customSnifferEnabled() const {
  return snifferOverrideKeys.contains(SnifferOverrideKey::enable) && sniffer.enable;
}
bool ProfileOverrides::customNtpEnabled() const { return ntpOverrideKeys.contains(NtpOverrideKey::enable) && ntp.enable; }

// Merges in JSON form, key by key. If the app selects mtu 1400 and the profile selects only a
// congestion controller, the result has both values and both keys selected.
ProfileOverrides ProfileOverrides::overAppTun(const ProfileTun& appTun, const TunOverrideKeys& appKeys) const {
  const Json mine = tun.toJson();
  Json merged = appTun.toJson();
  for (auto k : tunOverrideKeys) {
    const std::string key = enumWire(k).toStdString();
    // at() throws on a missing key, so each TunOverrideKey wire name must also be a key that
    // ProfileTun writes.
    merged[key] = mine.at(key);
  }
  ProfileOverrides out = *this;
  out.tun = ProfileTun::fromJson(merged);
  TunOverrideKeys keys = appKeys;
  for (auto k : tunOverrideKeys) keys.insert(k);
  out.tunOverrideKeys = keys;
  return out;
}

namespace TunOverride {
Json overrideJson(const ProfileTun& tun, const TunOverrideKeys& keys) {
  if (keys.isEmpty()) return Json::object();
  return OverrideKey::overrideJson(tun.toJson(), keys);
}
}  // namespace TunOverride

namespace ProfileOverridesConverter {
// No value and an all-default document both give no text, so the two cannot be told apart after a
// reload.
std::optional<QString> toSql(const std::optional<ProfileOverrides>& value) {
  if (!value || *value == ProfileOverrides{}) return std::nullopt;
  return jsonText(value->toJson());
}

std::optional<ProfileOverrides> fromSql(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return decodeOrRestoreDefault(
      QStringLiteral("profile overrides"),
      [&]() -> std::optional<ProfileOverrides> {
        const Json j = parseJson(text->toUtf8());
        // Thrown inside the decoding callback, so text that parses but is not a map takes the same
        // route as damaged text.
        if (!j.is_object()) throw FormatError(QStringLiteral("Expected a map, found ") + jsonKind(j));
        return ProfileOverrides::safeFromJson(j);
      },
      []() -> std::optional<ProfileOverrides> { return std::nullopt; });
}
}  // namespace ProfileOverridesConverter

}  // namespace ks
