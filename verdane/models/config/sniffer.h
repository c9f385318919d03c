#pragma once
// The traffic sniffer and NTP sections, their override keys and override text.
#include "codecs.h"
#include "override_key.h"
#include "platform/base/record.h"

namespace ks {

namespace sniffer_codec {
QStringList readPorts(const Json& j);
}

struct SnifferConfig {
  QStringList ports;
  std::optional<bool> overrideDest;
  KS_RECORD(SnifferConfig, KS_F(ports).codec(&sniffer_codec::readPorts, &codec::writeTextList),
            KS_F(overrideDest).key("override-destination"))
  // "override-destination" only when set.
  Json ksWriteJson() const;
  static SnifferConfig ksReadJson(const Json& j) { return recordFromJson<SnifferConfig>(j); }
};

struct Sniffer {
  bool enable = false;
  bool overrideDest = true;
  bool forceDnsMapping = true;
  bool parsePureIp = true;
  QStringList forceDomain;
  QStringList skipDomain;
  QStringList skipSrcAddress;
  QStringList skipDstAddress;
  OrderedMap<QString, SnifferConfig> sniff;
  KS_RECORD(Sniffer, KS_F(enable), KS_F(overrideDest).key("override-destination"),
            KS_F(forceDnsMapping).key("force-dns-mapping"), KS_F(parsePureIp).key("parse-pure-ip"),
            KS_F(forceDomain).key("force-domain"), KS_F(skipDomain).key("skip-domain"),
            KS_F(skipSrcAddress).key("skip-src-address"), KS_F(skipDstAddress).key("skip-dst-address"), KS_F(sniff))
  static Sniffer safeSnifferFromJson(const Json& json);
};

const QString& defaultNtpServer();

struct Ntp {
  bool enable = false;
  QString server = defaultNtpServer();
  int64_t port = 123;
  int64_t interval = 30;
  QString dialerProxy;
  bool writeToSystem = false;
  KS_RECORD(Ntp, KS_F(enable), KS_F(server), KS_F(port).codec(&codec::truncInt, &codec::writeInt),
            KS_F(interval).codec(&codec::truncInt, &codec::writeInt), KS_F(dialerProxy).key("dialer-proxy"),
            KS_F(writeToSystem).key("write-to-system"))
  static Ntp safeNtpFromJson(const Json& json);
};

enum class SnifferOverrideKey {
  enable, overrideDest, forceDnsMapping, parsePureIp, forceDomain, skipDomain, skipSrcAddress, skipDstAddress,
  sniffHttp, sniffTls, sniffQuic
};
KS_ENUM(SnifferOverrideKey, KS_EW(enable, "enable"), KS_EW(overrideDest, "override-destination"),
        KS_EW(forceDnsMapping, "force-dns-mapping"), KS_EW(parsePureIp, "parse-pure-ip"),
        KS_EW(forceDomain, "force-domain"), KS_EW(skipDomain, "skip-domain"), KS_EW(skipSrcAddress, "skip-src-address"),
        KS_EW(skipDstAddress, "skip-dst-address"), KS_EW(sniffHttp, "sniff.HTTP"), KS_EW(sniffTls, "sniff.TLS"),
        KS_EW(sniffQuic, "sniff.QUIC"))

enum class NtpOverrideKey { enable, server, port, interval, dialerProxy, writeToSystem };
KS_ENUM(NtpOverrideKey, KS_EW(enable, "enable"), KS_EW(server, "server"), KS_EW(port, "port"),
        KS_EW(interval, "interval"), KS_EW(dialerProxy, "dialer-proxy"), KS_EW(writeToSystem, "write-to-system"))

using SnifferOverrideKeys = OrderedSet<SnifferOverrideKey>;
using NtpOverrideKeys = OrderedSet<NtpOverrideKey>;

namespace SnifferOverride {
SnifferConfig sniffOf(const Sniffer& s, SnifferOverrideKey key);
Sniffer withSniff(const Sniffer& s, SnifferOverrideKey key, const SnifferConfig& config);
// The sniffer JSON with "sniff" holding exactly HTTP, TLS and QUIC.
Json baseJson(const Sniffer& s);
Json overrideJson(const Sniffer& s, const SnifferOverrideKeys& keys);
QString overrideYaml(const Sniffer& s, const SnifferOverrideKeys& keys);
std::pair<SnifferOverrideKeys, Sniffer> applyOverrideYaml(const Sniffer& s, const QString& text);
}  // namespace SnifferOverride

namespace NtpOverride {
Json overrideJson(const Ntp& n, const NtpOverrideKeys& keys);
QString overrideYaml(const Ntp& n, const NtpOverrideKeys& keys);
std::pair<NtpOverrideKeys, Ntp> applyOverrideYaml(const Ntp& n, const QString& text);
}  // namespace NtpOverride

// A profile's sniffer map with the override laid over it (older "sniffing" lists understood).
Json mergeSnifferOverride(const Json& base, const Json& override_);
// The protocol table of a profile's sniffer map, upgraded from the list form when needed.
Json rawSniff(const Json& base);

}  // namespace ks
