#pragma once
// The check for a newer release of the app: the update document from the remote configuration's
// "UpdateUrl" (a URL or a DNS name), its embedded "appUpdate" map or the built-in source, in that
// order, normalised for this platform and compared with the running version.
#include "platform/base/json.h"
#include "verdane/models/app/files/http_fetch.h"
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel {

class ApiService;
class ConfigService;

// Borrows the account client and the configuration service, which must outlive it. A DNS-name
// source is read over DNS-over-HTTPS through the account client (first domestic and global
// resolver raced, no token).
class UpdateCheck {
 public:
  struct Parts {
    ApiService* api = nullptr;
    ConfigService* config = nullptr;
    // A deployment setting read like "UpdateUrl"; empty: none.
    QString builtInSource;
  };
  explicit UpdateCheck(Parts parts);
  ~UpdateCheck();

  // The normalised update information, or none; every failure gives none and a failing
  // "UpdateUrl" request ends the check (later sources are not tried).
  QCoro::Task<std::optional<Json>> checkAppUpdate();
  // The release record when it is newer than localVersion, else none. Never throws.
  QCoro::Task<std::optional<Json>> checkForUpdate(QString localVersion);

 private:
  // The decoded document of a source; none for an empty source, an absent body or nothing
  // usable. A failed request throws.
  QCoro::Task<std::optional<Json>> fetchUpdateJson(QString source);
  Parts parts_;
  // The account client as a plain client for the DNS lookups (a race's loser runs on).
  std::unique_ptr<files::HttpClient> dnsClient_;
};

}  // namespace ks::panel
