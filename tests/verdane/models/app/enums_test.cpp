/*
 * Pins the app enums' positions, text forms, message keys and size thresholds, then the helpers
 * that build lists and labels on top of them. Expected values are written out as literals, so
 * reordering an enum or moving a threshold shows up here. Label checks compare against English
 * texts, so they hold only while the current localizations are the English ones.
 */
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/enum_ext.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace ks;

TEST(AppEnums, PositionsTextFormsAndTitles) {
  // Positions count from zero in declaration order. The lookup returns an optional, so 15, one
  // past the last signal, and -1 give an empty result instead of an invalid enum value.
  EXPECT_EQ(enumAtPosition<WindowSignal>(8), WindowSignal::shouldTerminate);
  EXPECT_EQ(enumAtPosition<WindowSignal>(14), WindowSignal::screensSeen);
  EXPECT_FALSE(enumAtPosition<WindowSignal>(15).has_value());
  EXPECT_FALSE(enumAtPosition<WindowSignal>(-1).has_value());
  EXPECT_EQ(enumAtPosition<WifiSsidPermission>(2), WifiSsidPermission::permanentlyDenied);
  EXPECT_EQ(enumText(GroupType::Selector), QStringLiteral("GroupType.Selector"));
  // The message key need not match the enum name: dns maps to dnsQueries and profile to
  // profileDesc, while logs keeps its own name.
  EXPECT_STREQ(pageLabelMessageKey(PageLabel::dns), "dnsQueries");
  EXPECT_STREQ(pageLabelMessageKey(PageLabel::profile), "profileDesc");
  EXPECT_STREQ(pageLabelMessageKey(PageLabel::logs), "logs");
  EXPECT_EQ(pageLabelTitle(PageLabel::dns), currentAppLocalizations().dnsQueries());
  struct W { double width; ViewMode mode; };
  // Each upper bound belongs to the smaller mode: 600 is still mobile and 840 still laptop, and
  // one unit more moves up a mode.
  for (auto c : {W{600, ViewMode::mobile}, W{601, ViewMode::laptop}, W{840, ViewMode::laptop}, W{841, ViewMode::desktop}})
    EXPECT_EQ(viewModeForWidth(c.width), c.mode) << c.width;
  EXPECT_EQ(viewModeSpacing(ViewMode::desktop), 16.0);
  EXPECT_EQ(rulePresetRules(RulePreset::blockLoopback).size(), 5);
}

TEST(EnumExtensions, DensityListsAndLabels) {
  struct D { double w, h; DashboardDensity want; };
  // Height 824 separates compact from standard at widths 560, 859 and 1040, but from 860 to 1039
  // even a height of 2000 stays compact. NaN makes every ordered comparison false, and the
  // expected result is then standard.
  const D cases[] = {{559, 900, DashboardDensity::mobile},    {560, 900, DashboardDensity::standard},
                     {560, 823, DashboardDensity::compact},   {859, 824, DashboardDensity::standard},
                     {860, 2000, DashboardDensity::compact},  {1039, 2000, DashboardDensity::compact},
                     {1040, 824, DashboardDensity::standard}, {1040, 823, DashboardDensity::compact},
                     {NAN, NAN, DashboardDensity::standard}};
  for (const auto& c : cases) EXPECT_EQ(dashboardDensityOf(c.w, c.h), c.want) << c.w << "x" << c.h;
  const auto added = addedRuleActions();
  EXPECT_EQ(added.size(), 34);
  // With 34 entries, mid(31) is the last three, so the logical operators must close the list in
  // this order.
  EXPECT_EQ(added.mid(31), (QList<RuleAction>{RuleAction::AND, RuleAction::OR, RuleAction::NOT}));
  EXPECT_TRUE(added.contains(RuleAction::DSCP));
  EXPECT_FALSE(added.contains(RuleAction::RULE_SET));
  EXPECT_EQ(groupTypeSelectableValues().size(), 4);
  EXPECT_FALSE(groupTypeSelectableValues().contains(GroupType::Relay));
  const auto& l = currentAppLocalizations();
  EXPECT_EQ(ruleActionDesc(l, RuleAction::MATCH), QStringLiteral("Match all requests, no conditions needed"));
  EXPECT_EQ(rulePayloadErrorMessage(l, RulePayloadError::dscpRange), QStringLiteral("A DSCP mark cannot exceed 63"));
  EXPECT_EQ(rulePresetLabel(l, RulePreset::blockQuic), QStringLiteral("Block QUIC"));
  EXPECT_EQ(dnsFieldLabel(DnsField::type), QStringLiteral("Record type"));
  DnsQuery q;
  q.domain = "a.example";
  // A query without an initiator yields a list holding one empty string, not an empty list.
  EXPECT_EQ(fieldValues(DnsField::initiator, q), QStringList{QString()});
  q.initiator = DnsQueryInitiator::rule;
  EXPECT_EQ(fieldValues(DnsField::initiator, q), QStringList{l.rule()});
}
