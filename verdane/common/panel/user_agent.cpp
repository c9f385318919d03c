/*
 * Puts together user agent texts from a base, the app version and a platform token. Versions are
 * trimmed and left out when empty. For subscriptions, resolveSubscriptionUserAgent takes the
 * operator's agent if it is not blank and fills in only what it lacks; otherwise it builds the
 * default.
 */
#include "verdane/common/panel/user_agent.h"
#include <QRegularExpression>

namespace ks::panel {

namespace {

const QRegularExpression& versionPattern() {
  // A digit must follow the "v": "App/v2" and "App/V2" carry a version, "App/2.0" and "App/video"
  // do not.
  static const QRegularExpression re(QStringLiteral("/v\\d"), QRegularExpression::CaseInsensitiveOption);
  return re;
}

// A platform token alone also counts as complete, so such an agent gets no version added.
bool isComplete(const QString& agent) { return agent.contains(QLatin1String("Platform/")) || versionPattern().match(agent).hasMatch(); }

QString appendPlatformToken(const QString& agent) {
  if (agent.contains(QLatin1String("Platform/"))) return agent;
  if (agent.isEmpty()) return QStringLiteral("Platform/windows");
  return agent + QStringLiteral(" Platform/windows");
}

}  // namespace

QString browserUserAgentBase() { return QStringLiteral("Mozilla/5.0 (QtNetwork) Quillbeam"); }

QString buildBrowserUserAgent(const QString& version) {
  const QString base = browserUserAgentBase().trimmed();
  if (versionPattern().match(base).hasMatch()) return base;
  const QString v = version.trimmed();
  return v.isEmpty() ? base + QStringLiteral("/windows") : base + QStringLiteral("/windows/v") + v;
}

QString resolveSubscriptionUserAgent(const QString& version, const std::optional<QString>& configuredAgent) {
  const QString agent = configuredAgent.value_or(QString()).trimmed();
  return agent.isEmpty() ? buildDefaultWorkflowSubscriptionUserAgent(version) : buildOssSubscriptionUserAgent(agent, version);
}

QString buildDefaultWorkflowSubscriptionUserAgent(const QString& version) {
  QString word = QStringLiteral("Harborline").trimmed().toLower();
  const QString v = version.trimmed();
  if (!v.isEmpty()) word += QStringLiteral("/v") + v;
  return word + QStringLiteral(" clash-verge Platform/windows");
}

QString buildOssSubscriptionUserAgent(const QString& agent, const QString& version) {
  QString a = agent.trimmed();
  const QString v = version.trimmed();
  // The version goes on before the platform token, so it stays attached to the agent's name. With
  // version 1.2, "Foo" becomes "Foo/v1.2 Platform/windows" and "Foo/v3" becomes "Foo/v3
  // Platform/windows".
  if (!a.isEmpty() && !isComplete(a) && !v.isEmpty()) a += QStringLiteral("/v") + v;
  return appendPlatformToken(a);
}

}  // namespace ks::panel
