// The rule checks of the custom profile's editor and quick edit, the copies, and what the exits
// section lists and offers, apart from drawing.
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/views/profiles/rules/custom_rules.h"
#include "verdane/views/profiles/rules/exits.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

const AppLocalizations& en() { return appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English))); }

// The id defaults to 1, so rules built without one share it; tests that look at ids pass their
// own.
Rule line(const QString& text, int64_t id = 1) { return Rule::parse(text, id); }

// Builds an exit rule: the exit's name stands where a target would, and the flag set after parsing
// marks it as an exit. exitRule(10, "Games") parses "DOMAIN,e10.example,Games".
Rule exitRule(int64_t id, const QString& exit) {
  Rule r = line(QStringLiteral("DOMAIN,e%1.example,%2").arg(id).arg(exit), id);
  r.customExit = true;
  return r;
}

TEST(RuleSaveError, FirstFailingCheckWins) {
  Rule subRule = line("SUB-RULE,(NETWORK,tcp),sub1");
  Rule subRuleBare = subRule;
  // With the name gone the message has nothing to put in front, so the expected text starts with a
  // blank.
  subRuleBare.subRule.reset();
  // Content and target are both filled, so the missing provider is the only thing left to fail on.
  Rule ruleSetContent;
  ruleSetContent.ruleAction = RuleAction::RULE_SET;
  ruleSetContent.content = "x";
  ruleSetContent.ruleTarget = "DIRECT";
  Rule matchBare;
  matchBare.ruleAction = RuleAction::MATCH;
  Rule matchTarget = matchBare;
  matchTarget.ruleTarget = "Proxy";
  // A single space is enough to pass the content check: the value is not trimmed before it is
  // tested for emptiness.
  Rule blanks;
  blanks.content = " ";
  blanks.ruleTarget = "DIRECT";
  // Parsed with a target and then stripped of it, so every other part of the rule is valid and
  // only the target check can fail.
  Rule noTarget = line("DOMAIN,a.example,DIRECT");
  noTarget.ruleTarget = QString();
  struct Case {
    const char* name;
    Rule rule;
    // No value means the rule may be saved. It is compared as a whole optional, so an unexpected
    // message fails the case as much as a missing one.
    std::optional<QString> message;
  } cases[] = {
      {"a SUB-RULE", subRule, QString("sub1 is an invalid SUB_RULE")},
      {"a SUB-RULE without name", subRuleBare, QString(" is an invalid SUB_RULE")},
      {"a bad port list", line("DST-PORT,80-x,DIRECT"), QString("Enter numbers or ranges such as 80 or 8000-9000, separated by /")},
      {"a bad network", line("NETWORK,icmp,DIRECT"), QString("Only tcp or udp is supported")},
      {"a new rule as it opens", Rule::init(), QString("Content cannot be empty")},
      {"a rule set needs the provider, not content", ruleSetContent, QString("Rule set cannot be empty")},
      {"MATCH needs no payload but a target", matchBare, QString("Split strategy cannot be empty")},
      {"MATCH with a target", matchTarget, std::nullopt},
      {"blanks are content", blanks, std::nullopt},
      {"an empty target", noTarget, QString("Split strategy cannot be empty")},
      {"a plain rule", line("DOMAIN-SUFFIX,example.com,Proxy"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ruleSaveError(en(), c.rule), c.message);
  }
}

// Every line but a SUB-RULE one is checked; SUB-RULE lines, new or stored before, are dropped.
TEST(RuleListEdit, EveryLineIsCheckedAndSubRulesAreDropped) {
  // The ids 7, 8 and 9 differ from the helper's default of 1, so an id found in a result can be
  // traced back to the stored rule it came from.
  const QList<Rule> current{line("DOMAIN,keep.example,DIRECT", 7), line("DOMAIN,gone.example,DIRECT", 8),
                            line("SUB-RULE,(NETWORK,udp),sub0", 9)};
  struct Case {
    const char* name;
    QString text;
    std::optional<QString> error;
    int count;
  } cases[] = {
      {"plain lines", "- DOMAIN,keep.example,DIRECT\n- DOMAIN,new.example,REJECT\n", std::nullopt, 2},
      {"a SUB-RULE line is dropped", "- DOMAIN,keep.example,DIRECT\n- SUB-RULE,(NETWORK,tcp),sub1\n", std::nullopt, 1},
      {"a stored SUB-RULE is dropped too", "- SUB-RULE,(NETWORK,udp),sub0\n- DOMAIN,keep.example,DIRECT\n", std::nullopt, 1},
      {"lines after a SUB-RULE are still checked", "- SUB-RULE,(NETWORK,tcp),sub1\n- DST-PORT,99999x,DIRECT\n",
       QString("Line 2: Enter numbers or ranges such as 80 or 8000-9000, separated by /"), 0},
      {"an unknown type", "- DOMAIN,keep.example,DIRECT\n- NOPE,x,DIRECT\n",
       QString("Line 2: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"), 0},
      {"a failing check", "- DST-PORT,99999x,DIRECT\n", QString("Line 1: Enter numbers or ranges such as 80 or 8000-9000, separated by /"), 0},
      {"an empty list", "", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RuleListEdit edit = readRuleListEdit(en(), c.text, current);
    EXPECT_EQ(edit.error, c.error);
    EXPECT_EQ(edit.rules.size(), c.count);
  }
  // An unchanged line keeps its rule's id; a new line gets a new one.
  const RuleListEdit kept = readRuleListEdit(en(), "- DOMAIN,keep.example,DIRECT\n- SUB-RULE,(NETWORK,udp),sub0\n- DOMAIN,x.example,DIRECT\n", current);
  // Three lines went in; the SUB-RULE in the middle was dropped, so index 1 is the text's third
  // line.
  ASSERT_EQ(kept.rules.size(), 2);
  EXPECT_EQ(kept.rules[0].id, 7);
  // The text no longer has gone.example, whose id was 8; the new line must not take over the id of
  // the rule that was removed.
  EXPECT_NE(kept.rules[1].id, 8);
  EXPECT_EQ(kept.rules[1].rawValue(), "DOMAIN,x.example,DIRECT");
}

TEST(RuleCopies, DifferOnlyInIdAndKey) {
  Rule a = line("DOMAIN,a.example,DIRECT", 1);
  a.order = "a0";
  Rule b = line("DOMAIN,b.example,DIRECT", 2);
  b.order = "a1";
  // Asks for two ids of which only 2 belongs to a rule. The unknown 99 is passed over without an
  // error, and the result is keyed by the id of the rule that was copied, not by the copy's new
  // id.
  const OrderedMap<int64_t, Rule> copies = ruleCopiesOf({a, b}, {2, 99});
  ASSERT_EQ(copies.size(), 1);
  const Rule* copy = copies.find(2);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->id, 2);
  // A copy starts without an order key; sharing "a1" with its source would leave the two without a
  // defined order between them.
  EXPECT_FALSE(copy->order);
  // Puts the source's id and key back on the copy, so one comparison of whole rules covers all the
  // other fields.
  Rule same = *copy;
  same.id = b.id;
  same.order = b.order;
  EXPECT_EQ(same, b);
}

// The order is the profile's own rules, the global rules, then the modules, and a repeated name
// keeps its first place. For "all taken": Stream and Work from the own rules (rule 2 is no exit),
// Games and Off from the globals with the second Stream skipped, then Ads, with the second Work
// skipped.
TEST(Exits, NamesComeFromTakenRulesThenModulesOnceEach) {
  const QList<Rule> own{exitRule(1, "Stream"), line("DOMAIN,x.example,DIRECT", 2), exitRule(3, "Work")};
  const QList<Rule> globals{exitRule(10, "Games"), exitRule(11, "Stream"), exitRule(12, "Off")};
  // The keys are the exit names; the lists behind them do not show up in the result.
  OrderedMap<QString, QStringList> modules;
  modules.insert("Ads", {"Blocker"});
  modules.insert("Work", {"Office"});
  struct Case {
    const char* name;
    // Ids of global rules switched off for the profile. With 12 in it, "Off" disappears because no
    // other rule or module names that exit.
    QList<int64_t> disabled;
    bool modulesOnly;
    QStringList exits;
  } cases[] = {
      {"all taken", {}, false, {"Stream", "Work", "Games", "Off", "Ads"}},
      {"a switched-off global rule gives no exit", {12}, false, {"Stream", "Work", "Games", "Ads"}},
      {"modules only", {}, true, {"Ads", "Work"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exitNamesOf(own, globals, c.disabled, modules, c.modulesOnly), c.exits);
  }
  // A rule's ordinary target is not an exit: without the flag, DIRECT gives no name.
  EXPECT_TRUE(exitNamesOf({line("DOMAIN,x.example,DIRECT")}, {}, {}, {}, false).isEmpty());
}

TEST(Exits, RowLooksAndFallbacks) {
  const OrderedSet<QString> names{"Proxy", "Stream", "HK-01"};
  struct Case {
    const char* name;
    QString exit;
    // No value means the exit is not mapped to anything, which is when a fallback is shown.
    std::optional<QString> target;
    // No value means the outbounds are still loading. That differs from an empty set, which would
    // make a target like "Deleted" unknown instead of undecided.
    std::optional<OrderedSet<QString>> names;
    std::optional<QString> fallback;
    bool invalid;
    std::optional<QString> shownFallback;
  } cases[] = {
      {"an exit named like a group falls back to it", "Stream", std::nullopt, names, QString("Proxy"), false, QString("Stream")},
      {"else the profile's fallback", "Other", std::nullopt, names, QString("Proxy"), false, QString("Proxy")},
      {"a built-in fallback", "Other", std::nullopt, names, QString("DIRECT"), false, QString("DIRECT")},
      {"an unknown fallback is not shown", "Other", std::nullopt, names, QString("Gone"), false, std::nullopt},
      {"a valid target has no fallback", "Other", QString("HK-01"), names, QString("Proxy"), false, std::nullopt},
      {"GLOBAL is always valid", "Other", QString("GLOBAL"), names, QString("Proxy"), false, std::nullopt},
      {"a deleted group is invalid with the fallback", "Other", QString("Deleted"), names, QString("Proxy"), true, QString("Proxy")},
      {"loading outbounds judge nothing", "Other", QString("Deleted"), std::nullopt, QString("Proxy"), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExitLook look = exitLookOf(c.exit, c.target, c.names, c.fallback);
    EXPECT_EQ(look.invalid, c.invalid);
    EXPECT_EQ(look.fallback, c.shownFallback);
  }
}

// An outbound group may carry the name of a built-in. The group then stands for that name, and the
// built-in leaves the basic choices so that the name is not offered twice.
TEST(Exits, ChoicesHideBuiltInsNamedByGroupsAndPicksEditTheMap) {
  ClashConfig config;
  ProxyGroup direct;
  direct.name = "DIRECT";
  direct.type = GroupType::Selector;
  ProxyGroup auto_;
  auto_.name = "Auto";
  auto_.type = GroupType::URLTest;
  config.proxyGroups = {direct, auto_};
  config.proxies = {Proxy{"HK-01", "ss", {}, {}}};
  const ExitChoices choices = exitChoicesOf("Auto", config, QString("REJECT"));
  // The default choice has an empty name. Picking it passes that empty name to exitTargetsWith,
  // which takes the exit out of the map.
  EXPECT_EQ(choices.byDefault.name, QString());
  EXPECT_EQ(choices.byDefault.description, QString("Auto"));  // the exit names a group
  QStringList basic;
  for (const auto& c : choices.basic) basic << c.name;
  // DIRECT is absent because the config has a group of that name; "Auto" matches no built-in and
  // hides nothing. The comparison also fixes the order.
  EXPECT_EQ(basic, (QStringList{"REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "GLOBAL"}));
  ASSERT_EQ(choices.groups.size(), 2u);
  EXPECT_EQ(choices.groups[1].description, QString("URLTest"));
  ASSERT_EQ(choices.proxies.size(), 1u);
  EXPECT_EQ(choices.proxies[0].description, QString("ss"));
  // No group is called "Other", so the default is described by the profile's fallback that was
  // passed in.
  EXPECT_EQ(exitChoicesOf("Other", config, QString("REJECT")).byDefault.description, QString("REJECT"));

  OrderedMap<QString, QString> targets;
  targets.insert("Stream", "Auto");
  targets.insert("Work", "DIRECT");
  EXPECT_FALSE(exitTargetsWith(targets, "Stream", "").contains("Stream"));  // the default removes it
  // find gives a pointer into the temporary map, which lives until the end of this statement; the
  // pointer must not be kept beyond it.
  EXPECT_EQ(*exitTargetsWith(targets, "Stream", "HK-01").find("Stream"), QString("HK-01"));
  EXPECT_EQ(*exitTargetsWith(targets, "New", "GLOBAL").find("New"), QString("GLOBAL"));
  // Two entries less "Stream" leaves "Work", so removing one exit does not touch the others.
  EXPECT_EQ(exitTargetsWith(targets, "Stream", "").size(), 1);
}

// A proxy counts as an outbound only if its definition has a type that is text. "Bare" has none
// and "Odd" has the number 3; both are skipped without an error, and the groups' names come before
// the proxies'.
TEST(Exits, CustomProxiesWithoutATextTypeAreNoOutbounds) {
  CustomProxy ok;
  ok.definition = Json{{"name", "HK-01"}, {"type", "ss"}};
  CustomProxy noType;
  noType.definition = Json{{"name", "Bare"}};
  CustomProxy numberType;
  numberType.definition = Json{{"name", "Odd"}, {"type", 3}};
  ProxyGroup g;
  g.name = "Proxy";
  const ClashConfig config = customOutboundsOf({g}, {ok, noType, numberType}, {});
  const OrderedSet<QString> names = outboundNamesOf(config);
  EXPECT_EQ(QStringList(names.begin(), names.end()), (QStringList{"Proxy", "HK-01"}));
}

}  // namespace
}  // namespace ks::views
