#pragma once
// The user agents the app sends: the browser-style one of panel and configuration requests,
// and the subscription one that panels use to pick the profile format.
#include <QString>
#include <optional>

namespace ks::panel {

// "Mozilla/5.0 (QtNetwork) Quillbeam": the browser base without platform and version.
QString browserUserAgentBase();
// The base, "/windows" and "/v<version>" when the version is known.
QString buildBrowserUserAgent(const QString& version);
// The operator's agent completed with version and platform, else the default one.
QString resolveSubscriptionUserAgent(const QString& version, const std::optional<QString>& configuredAgent);
// "harborline/v<version> clash-verge Platform/windows".
QString buildDefaultWorkflowSubscriptionUserAgent(const QString& version);
QString buildOssSubscriptionUserAgent(const QString& agent, const QString& version);

}  // namespace ks::panel
