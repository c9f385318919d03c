#pragma once
// The profile build: one stored profile, the app-wide core settings and the profile's
// overrides turned into the core's configuration text and its MD5, in a background worker.
#include "verdane/models/config/patch_config.h"
#include "verdane/models/config/profile_overrides.h"
#include "verdane/models/config/proxy_group.h"
#include "verdane/models/config/rule.h"
#include <QFuture>
#include <functional>

#include "verdane/models/app/app_state.h"
#include "verdane/models/app/stored_items.h"

namespace ks::build {

// The build's input is the app model's record: one definition for the setup action and the task.
using ks::MakeRealProfileState;
using ks::MitmModuleSource;

struct ConfigCounts {
  int64_t groups = 0, proxies = 0, rules = 0;
  bool operator==(const ConfigCounts&) const = default;
};

struct ProfileBuildResult {
  ConfigCounts counts;
  QString md5;
  QString yaml;
};

QFuture<ProfileBuildResult> makeRealProfileTask(MakeRealProfileState state);
// The build itself, on the calling thread.
ProfileBuildResult buildRealProfile(const MakeRealProfileState& state);
// Only the configuration map (before encoding), for tests and tools.
Json buildRealProfileConfig(const MakeRealProfileState& state);

Json inboundConfigOf(const PatchClashConfig& settings, const QStringList& authentication);
ConfigCounts configCountsOf(const Json& config);
QSet<QString> outboundNamesOf(const Json& config);
std::optional<QString> matchTargetOf(const QList<Rule>& rules);
std::optional<QString> lastMatchTarget(const QStringList& lines);
std::function<QString(const QString&)> exitTargetResolver(const std::optional<QString>& defaultExit,
                                                          const QSet<QString>& outboundNames,
                                                          const OrderedMap<QString, QString>& exitTargets);
QStringList sanitizeRuleLines(const QList<Rule>& rules);
// <profiles>/providers/<profile basename>/<subdirectory>/<md5 of key>.
QString providerFilePath(const QString& profilesPath, int64_t profileId, const QString& subdirectory, const QString& key);

}  // namespace ks::build
