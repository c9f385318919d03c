#pragma once
// Constants and small rules shared beyond the account client: test URLs and the waiting budget
// of core calls.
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
// ms x budgetFactor + 5 s: how long the app waits for a core call bounded by ms.
std::chrono::milliseconds coreGuardFor(qint64 ms, int budgetFactor = 2);

}  // namespace ks::panel
