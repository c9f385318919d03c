#pragma once
// The IP-quality lookup's time settings and its result per address. The lookup itself belongs to
// the traffic inspector, which start-up installs; without it every read fails.
#include "platform/state/container.h"
#include "verdane/models/app/ip_info.h"
#include <chrono>

namespace ks {

// How long a failed lookup is not repeated, and how long a stored result stays fresh.
std::chrono::seconds ipQualityFailureCooldown(sc::Ref ref);
inline constexpr sc::Provider<std::chrono::seconds> ipQualityFailureCooldownProvider{
    "ipQualityFailureCooldownProvider", sc::keepAlive, &ipQualityFailureCooldown};
std::chrono::seconds ipQualityMaxAge(sc::Ref ref);
inline constexpr sc::Provider<std::chrono::seconds> ipQualityMaxAgeProvider{"ipQualityMaxAgeProvider", sc::keepAlive,
                                                                            &ipQualityMaxAge};

// The stored result of an address while fresh, else a new lookup that is stored.
class IpQualityLookup {
 public:
  virtual ~IpQualityLookup() = default;
  virtual QCoro::Task<IpQuality> ipQuality(QString address, std::chrono::seconds failureCooldown,
                                           std::chrono::seconds maxAge) = 0;
};
IpQualityLookup* requireIpQualityLookup(sc::Ref ref);
inline constexpr sc::Provider<IpQualityLookup*> ipQualityLookupProvider{"ipQualityLookupProvider", sc::keepAlive,
                                                                        &requireIpQualityLookup};

QCoro::Task<IpQuality> ipQuality(sc::Ref ref, QString address);
inline constexpr sc::FutureFamily<IpQuality, QString> ipQualityProvider{"ipQualityProvider", sc::autoDispose,
                                                                        &ipQuality};

}  // namespace ks
