#pragma once
// Downloads the account's subscription for the reserved profile 999999 over the candidate URLs
// (the subscribe URL, its PPanel alternates, the saved URL; the API host as a fallback). Storing
// and applying are the caller's. Keeps no state between runs.
#include "verdane/models/app/files/profile_files.h"
#include "verdane/models/app/profile.h"
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel { class ApiService; }

namespace ks::account {

// What a synchronisation needs of its neighbours; all borrowed, all must outlive the sync.
struct SyncParts {
  panel::ApiService* api = nullptr;
  files::SubscriptionContext download;        // the direct subscription client and user agent
  files::ProfileValidator validate;           // the core's check of a downloaded configuration
  // API hosts named by the remote configuration (PPanel alternates are formed on them).
  std::function<QStringList()> remoteHosts;
  // The PPanel site settings the configuration service keeps (subscribe path, pan-domain and
  // subscribe domains); none before they were read.
  std::function<std::optional<Json>()> siteData;
};

class SubscriptionSync {
 public:
  explicit SubscriptionSync(SyncParts parts) : p_(std::move(parts)) {}

  // The first candidate that downloads and validates; none without a candidate. When every
  // candidate failed, throws the last failure.
  QCoro::Task<std::optional<Profile>> fetchProfile(QString subscribeUrl, Profile base, std::optional<QString> savedUrl);
  // PPanel alternates of a subscribe URL (other domains, no type); empty for V2Board.
  QStringList ppanelSubscribeUrlAlternates(const QString& url) const;
  // One URL (bounded by 40 s); when it fails and the panel is not PPanel, the same URL once
  // more on the API host when that is another host.
  QCoro::Task<Profile> fetchProfileYaml(QString url, Profile base);
  // A V2Board-style subscription on a host other than the API base's.
  bool shouldTryApiDomainFallback(const QString& url) const;
  // The URL with the API base's scheme, host and port; unchanged when either has no host or
  // both name the same host and port.
  QString replaceSubscribeUrlDomain(const QString& url) const;

  // The subscription profile read when none is stored (reading it does not store it).
  static Profile defaultSubscriptionProfile();
  static constexpr qint64 kFetchOneBoundMs = 40'000;

 private:
  QCoro::Task<Profile> fetchOne(QString url, Profile base);
  SyncParts p_;
};

}  // namespace ks::account
