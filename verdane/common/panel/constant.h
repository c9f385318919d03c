#pragma once
// Constants and small rules shared beyond the account client: the test URLs.
#include <QString>
#include <chrono>
#include <optional>

namespace ks::panel {

// The plain-HTTP connectivity check used when neither the operator nor the user gives one.
inline const QString kDefaultTestUrl = QStringLiteral("http://cp.cloudflare.com/generate_204");

// The trimmed URL when it is http(s) with a host; else none.
std::optional<QString> validTestUrl(const std::optional<QString>& url);
// The first valid of the remote, the user's and the default test URL.
QString resolveTestUrl(const std::optional<QString>& remoteTestUrl, const std::optional<QString>& userTestUrl = std::nullopt);

}  // namespace ks::panel
