#pragma once
// Labels, lists and small computations attached to the enumerations.
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/core_records.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/models/config/rule.h"

namespace ks {

class AppLocalizations;

QString ruleActionDesc(const AppLocalizations& l, RuleAction a);
// Rule types offered for rules added by hand: all but MATCH, RULE_SET and SUB_RULE.
QList<RuleAction> addedRuleActions();
// Group types offered when editing a group: all but Relay.
QList<GroupType> groupTypeSelectableValues();
QString rulePayloadErrorMessage(const AppLocalizations& l, RulePayloadError e);
QString rulePresetLabel(const AppLocalizations& l, RulePreset p);
QString dashboardFeedLabel(DashboardFeed f);
// From the window size; a width that is not a number counts as wide, a height as tall.
DashboardDensity dashboardDensityOf(double width, double height);
QString trafficDirectionLabel(const AppLocalizations& l, TrafficDirection d);

QString dnsFieldLabel(DnsField f);
QStringList fieldValues(DnsField f, const DnsQuery& q);
QString httpFieldLabel(HttpField f);

}  // namespace ks
