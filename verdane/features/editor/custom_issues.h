#pragma once
// The user-facing texts of custom-profile issues: one issue's message, and the message of a
// list (one issue alone, or each behind a bullet on its own line).
#include "verdane/models/config/custom_profile.h"
#include <QList>
#include <QString>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

QString customIssueMessage(const CustomIssue& issue, const AppLocalizations& l);
QString customIssuesMessage(const QList<CustomIssue>& issues, const AppLocalizations& l);

}  // namespace ks::features
