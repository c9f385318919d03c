#pragma once
// The stored items that have no app-wide record yet, in the shape the tables keep them.
#include "verdane/common/base/enums.h"
#include "verdane/common/base/ordered.h"
#include "verdane/common/base/record.h"
#include "verdane/models/config/profile_overrides.h"
#include <QDateTime>

namespace ks::db {

enum class ProfileType { file, url, custom };
KS_ENUM(ProfileType, KS_E(file), KS_E(url), KS_E(custom))
enum class ProviderKind { proxy, rule };
KS_ENUM(ProviderKind, KS_E(proxy), KS_E(rule))
enum class RuleProviderBehavior { domain, ipcidr, classical };
KS_ENUM(RuleProviderBehavior, KS_E(domain), KS_E(ipcidr), KS_E(classical))
enum class RuleProviderFormat { yaml, text, mrs };
KS_ENUM(RuleProviderFormat, KS_E(yaml), KS_E(text), KS_E(mrs))

struct Profile {
  int64_t id = 0;
  ProfileType type = ProfileType::file;
  QString label;
  std::optional<QString> currentGroupName;
  QString url;
  QString ageSecretKey;  // empty: none
  std::optional<QDateTime> lastUpdateDate;
  Duration autoUpdateDuration = std::chrono::seconds(86400);
  std::optional<Json> subscriptionInfo;  // {"upload","download","total","expire"}
  bool autoUpdate = false;
  OrderedMap<QString, QString> selectedMap;
  OrderedSet<QString> unfoldSet;
  std::optional<int64_t> scriptId;
  OrderedMap<QString, QString> exitTargets;
  std::optional<int64_t> order;
  ProfileOverrides overrides;
  KS_RECORD(Profile, KS_F(id), KS_F(type), KS_F(label), KS_F(currentGroupName), KS_F(url), KS_F(ageSecretKey),
            KS_F(lastUpdateDate), KS_F(autoUpdateDuration), KS_F(subscriptionInfo), KS_F(autoUpdate),
            KS_F(selectedMap), KS_F(unfoldSet), KS_F(scriptId), KS_F(exitTargets), KS_F(order), KS_F(overrides))
};

struct Script {
  int64_t id = 0;
  QString label;
  QDateTime lastUpdateTime;
  std::optional<QString> url;
  std::optional<int64_t> order;
  KS_RECORD(Script, KS_F(id), KS_F(label), KS_F(lastUpdateTime), KS_F(url), KS_F(order))
};

struct ClashProvider {
  int64_t id = 0;
  QString label;
  QString url;
  RuleProviderBehavior behavior = RuleProviderBehavior::classical;
  RuleProviderFormat format = RuleProviderFormat::yaml;
  std::optional<int64_t> order;
  KS_RECORD(ClashProvider, KS_F(id), KS_F(label), KS_F(url), KS_F(behavior), KS_F(format), KS_F(order))
  // The rule-set cache file name: md5 of "<id>@<url>" in lower-case hex.
  QString fileName() const;
};

struct MitmModule {
  int64_t id = 0;
  QString name;
  QString description;
  std::optional<QString> url;
  bool enabled = true;
  std::optional<int64_t> order;
  OrderedMap<QString, QString> arguments;
  OrderedMap<QString, QString> resources;
  std::optional<QString> system;
  int64_t scripts = 0;
  bool asksConsent = false;
  std::optional<bool> accepted;
  QDateTime lastUpdateTime;
  KS_RECORD(MitmModule, KS_F(id), KS_F(name), KS_F(description), KS_F(url), KS_F(enabled), KS_F(order),
            KS_F(arguments), KS_F(resources), KS_F(system), KS_F(scripts), KS_F(asksConsent), KS_F(accepted),
            KS_F(lastUpdateTime))
  QString fileName() const { return QString::number(id) + QStringLiteral(".txt"); }
  bool awaitsConsent() const { return !enabled && !accepted && (scripts > 0 || asksConsent); }
};

struct IconSetIcon {
  QString name;
  QString url;
  KS_RECORD(IconSetIcon, KS_F(name), KS_F(url))
};

struct IconSet {
  int64_t id = 0;
  QString name;
  QString url;
  QList<IconSetIcon> icons;
  std::optional<QDateTime> lastUpdateTime;
  std::optional<int64_t> order;
  KS_RECORD(IconSet, KS_F(id), KS_F(name), KS_F(url), KS_F(icons), KS_F(lastUpdateTime), KS_F(order))
};

struct IconRecord {
  QString url;
  int64_t lastAccessed = 0;  // ms since the epoch
  KS_RECORD(IconRecord, KS_F(url), KS_F(lastAccessed))
};

struct IpQualityRecord {
  QString ip;
  Json quality;  // the lookup result's JSON form
  QDateTime checkedAt;
  KS_RECORD(IpQualityRecord, KS_F(ip), KS_F(quality), KS_F(checkedAt))
};

struct DisabledRule {
  int64_t profileId = 0;
  int64_t ruleId = 0;
  KS_RECORD(DisabledRule, KS_F(profileId), KS_F(ruleId))
};

// Checks the lookup result's JSON form ("ip" text, "source" and "type" texts); throws FormatError.
void checkIpQualityJson(const Json& j);

}  // namespace ks::db
