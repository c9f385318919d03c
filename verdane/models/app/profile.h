#pragma once
// A proxy configuration the user can make active: a subscription, an imported file or a
// profile assembled in the app.
#include "platform/base/enums.h"
#include "platform/base/ordered.h"
#include "platform/base/record.h"
#include "verdane/models/config/profile_overrides.h"
#include <QDateTime>
#include <functional>

namespace ks {

enum class ProfileType { file, url, custom };
KS_ENUM(ProfileType, KS_E(file), KS_E(url), KS_E(custom))

// Traffic and expiry figures a subscription server reports.
struct SubscriptionInfo {
  int64_t upload = 0;
  int64_t download = 0;
  int64_t total = 0;
  int64_t expire = 0;  // seconds since the epoch; 0 or less: unknown
  KS_RECORD(SubscriptionInfo, KS_F(upload), KS_F(download), KS_F(total), KS_F(expire))
  static SubscriptionInfo ksReadJson(const Json& j);
  // The subscription-userinfo response header; none gives all four 0.
  static SubscriptionInfo formHString(const std::optional<QString>& header);
  // (upload + download) / total clamped to 0..1; none without an allowance.
  std::optional<double> usage() const;
  std::optional<QDateTime> expireDate() const;
};

struct Profile {
  static constexpr int64_t kPanelSubscriptionId = 999999;
  int64_t id = 0;
  ProfileType type = ProfileType::file;
  QString label;
  std::optional<QString> currentGroupName;
  QString url;
  QString ageSecretKey;
  std::optional<QDateTime> lastUpdateDate;
  Duration autoUpdateDuration = std::chrono::seconds(86400);
  std::optional<SubscriptionInfo> subscriptionInfo;
  bool autoUpdate = true;
  OrderedMap<QString, QString> selectedMap;
  OrderedSet<QString> unfoldSet;
  std::optional<int64_t> scriptId;
  OrderedMap<QString, QString> exitTargets;
  std::optional<int64_t> order;
  ProfileOverrides overrides;

  KS_RECORD(Profile, KS_F(id), KS_F(type), KS_F(label), KS_F(currentGroupName), KS_F(url),
            KS_F(ageSecretKey).secret(), KS_F(lastUpdateDate), KS_F(autoUpdateDuration), KS_F(subscriptionInfo),
            KS_F(autoUpdate), KS_F(selectedMap), KS_F(unfoldSet), KS_F(scriptId), KS_F(exitTargets), KS_F(order),
            KS_F(overrides))
  static Profile ksReadJson(const Json& j);
  Json ksWriteJson() const;

  // The caller supplies a new id (Snowflake) for both constructors.
  static Profile normal(int64_t id, const QString& label, const QString& url = {});
  static Profile custom(int64_t id, const QString& label);

  QString realLabel() const;
  QString defaultLabel() const;
  QString updatingKey() const { return QStringLiteral("profile_") + QString::number(id); }
  QString exportFileName() const;
};

// The trimmed label (or the fallback when blank), cut to 64 characters, numbered "(n)" until
// `taken` says it is free.
QString uniqueLabelFor(const QString& label, const QString& fallback, const std::function<bool(const QString&)>& taken);

namespace ProfilesExt {
std::optional<Profile> getProfile(const QList<Profile>& profiles, std::optional<int64_t> id);
Profile optimizeLabel(const QList<Profile>& profiles, const Profile& profile);
}  // namespace ProfilesExt

}  // namespace ks
