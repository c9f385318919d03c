#pragma once
// The per-profile override document: DNS, NTP, sniffer and TUN sections with their key sets,
// and the options of the profile's proxy providers.
#include "dns.h"
#include "patch_config.h"
#include "proxy_provider.h"
#include "sniffer.h"
#include "tun.h"

namespace ks {

namespace overrides_codec {
Dns readDns(const Json& j);
Ntp readNtp(const Json& j);
Sniffer readSniffer(const Json& j);
ProfileTun readTun(const Json& j);
}  // namespace overrides_codec

struct ProfileOverrides {
  Dns dns;
  DnsOverrideKeys dnsOverrideKeys;
  Ntp ntp;
  NtpOverrideKeys ntpOverrideKeys;
  Sniffer sniffer;
  SnifferOverrideKeys snifferOverrideKeys;
  ProfileTun tun;
  TunOverrideKeys tunOverrideKeys;
  OrderedMap<QString, ProxyProviderOptions> proxyProviders;

  KS_RECORD(ProfileOverrides, KS_F(dns).codec(&overrides_codec::readDns, &JsonCodec<Dns>::write),
            KS_F(dnsOverrideKeys).key("dns-override-keys").codec(&patch_codec::readKeys<DnsOverrideKey>, &patch_codec::writeKeys<DnsOverrideKey>),
            KS_F(ntp).codec(&overrides_codec::readNtp, &JsonCodec<Ntp>::write),
            KS_F(ntpOverrideKeys).key("ntp-override-keys").codec(&patch_codec::readKeys<NtpOverrideKey>, &patch_codec::writeKeys<NtpOverrideKey>),
            KS_F(sniffer).codec(&overrides_codec::readSniffer, &JsonCodec<Sniffer>::write),
            KS_F(snifferOverrideKeys).key("sniffer-override-keys").codec(&patch_codec::readKeys<SnifferOverrideKey>, &patch_codec::writeKeys<SnifferOverrideKey>),
            KS_F(tun).codec(&overrides_codec::readTun, &JsonCodec<ProfileTun>::write),
            KS_F(tunOverrideKeys).key("tun-override-keys").codec(&patch_codec::readKeys<TunOverrideKey>, &patch_codec::writeKeys<TunOverrideKey>),
            KS_F(proxyProviders).key("proxy-providers"))

  // The salvaging reader, label "profile overrides".
  static ProfileOverrides safeFromJson(const Json& json);

  // DNS counts as on unless "enable" is overridden to false.
  bool customDnsEnabled() const;
  bool customSnifferEnabled() const;
  bool customNtpEnabled() const;
  // The profile's TUN keys laid over the app-wide TUN override.
  ProfileOverrides overAppTun(const ProfileTun& appTun, const TunOverrideKeys& appKeys) const;
};

namespace TunOverride {
Json overrideJson(const ProfileTun& tun, const TunOverrideKeys& keys);
}

// The "overrides" column: the default document is stored as NULL; damaged text reads as none
// (the default document) after one warning.
namespace ProfileOverridesConverter {
std::optional<QString> toSql(const std::optional<ProfileOverrides>& value);
std::optional<ProfileOverrides> fromSql(const std::optional<QString>& text);
}  // namespace ProfileOverridesConverter

}  // namespace ks
