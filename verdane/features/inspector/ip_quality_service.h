#pragma once
// The body of ipQualityProvider's members: the stored answer while it is fresh (first build only),
// else the tiered lookup, whose result is stored. A result holds its member until it expires; a
// failed lookup holds it for the failure cooldown, so views opening meanwhile see the failure.
#include "verdane/features/inspector/ip_quality_lookup.h"
#include "verdane/providers/checks_ip_quality.h"
#include <QDateTime>
#include <functional>
#include <set>

namespace ks::features {

// Start-up owns one and installs it as ipQualityLookupProvider; it must outlive the containers
// that use it. The HTTP client and the database come from the build's providers.
class IpQualityService final : public IpQualityLookup {
 public:
  // The local time of day, for check times and the age of stored answers.
  using Clock = std::function<QDateTime()>;
  explicit IpQualityService(IpQualityHosts hosts = IpQualityHosts::fromEnvironment(), Clock now = {});

  QCoro::Task<IpQuality> ipQuality(sc::Ref ref, QString address) override;

 private:
  // True unless this build replaces an earlier build of the same member (an invalidation).
  bool takeFirstBuild(const sc::Ref& ref, const QString& address);
  QDateTime now() const;

  IpQualityHosts hosts_;
  Clock now_;
  // Members whose build is being discarded for a rebuild, until that rebuild starts.
  std::set<std::pair<const sc::Container*, QString>> rebuilding_;
};

}  // namespace ks::features
