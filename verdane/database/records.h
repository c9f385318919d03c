#pragma once
// The records the tables keep: the app's own stored items, and the two rows with no app record.
#include "platform/base/enums.h"
#include "platform/base/ordered.h"
#include "platform/base/record.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/models/config/profile_overrides.h"
#include <QDateTime>

namespace ks::db {

// The app's own records of the stored items; the tables read and write these.
using ks::ClashProvider;
using ks::DisabledRule;
using ks::IconSet;
using ks::IconSetIcon;
using ks::MitmModule;
using ks::Profile;
using ks::ProfileType;
using ks::ProviderKind;
using ks::RuleProviderBehavior;
using ks::RuleProviderFormat;
using ks::Script;
using ks::SubscriptionInfo;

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

// Checks that the lookup result's JSON form reads as an IpQuality; throws FormatError.
void checkIpQualityJson(const Json& j);

}  // namespace ks::db
