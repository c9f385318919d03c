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

// The body of ipQualityProvider's members: the traffic inspector builds it and start-up installs it
// (the lookup stands above this layer). The stored result of an address while fresh, else a lookup
// of the outside services that is stored; the build's ref carries its lifetime.
class IpQualityLookup {
 public:
  virtual ~IpQualityLookup() = default;
  virtual QCoro::Task<IpQuality> ipQuality(sc::Ref ref, QString address) = 0;
};
IpQualityLookup* requireIpQualityLookup(sc::Ref ref);
inline constexpr sc::Provider<IpQualityLookup*> ipQualityLookupProvider{"ipQualityLookupProvider", sc::keepAlive,
                                                                        &requireIpQualityLookup};

// A failed lookup is held for the cooldown instead of being retried.
QCoro::Task<IpQuality> ipQuality(sc::Ref ref, QString address);
inline constexpr sc::FutureFamily<IpQuality, QString> ipQualityProvider{"ipQualityProvider", sc::autoDispose,
                                                                        &ipQuality, sc::noRetry};

}  // namespace ks
