/*
 * Checks how a stored text becomes a rule action with optional content and target.
 */
#include "verdane/common/rule_storage/stored_rule_action.h"
#include <gtest/gtest.h>

using namespace ks;

TEST(Rules, StoredActionReader) {
  struct Case { const char* stored; RuleAction action; std::optional<QString> content, target; };
  // Action names match in upper case, with "-" or "_"; other text falls back to DOMAIN, so "match"
  // becomes a target while "MATCH" is an action. In the comma form, a comma inside parentheses
  // does not split: "(NETWORK,tcp)" stays one content.
  const QList<Case> cases{
      {"DOMAIN_SUFFIX", RuleAction::DOMAIN_SUFFIX, {}, {}},
      {"DOMAIN-SUFFIX", RuleAction::DOMAIN_SUFFIX, {}, {}},
      {"  DOMAIN_SUFFIX ", RuleAction::DOMAIN_SUFFIX, {}, {}},
      {"domain_suffix", RuleAction::DOMAIN, {}, {}},
      {"direct", RuleAction::DOMAIN, {}, QString("DIRECT")},
      {"match", RuleAction::DOMAIN, {}, QString("MATCH")},
      {"MATCH", RuleAction::MATCH, {}, {}},
      {"DOMAIN-KEYWORD,ads,REJECT", RuleAction::DOMAIN_KEYWORD, QString("ads"), QString("REJECT")},
      {"SUB-RULE,(NETWORK,tcp),sub1", RuleAction::SUB_RULE, QString("(NETWORK,tcp)"), QString("sub1")},
      {"", RuleAction::DOMAIN, {}, {}},
  };
  for (const auto& k : cases) {
    const auto got = parseStoredRuleAction(k.stored);
    EXPECT_EQ(got.action, k.action) << k.stored;
    EXPECT_EQ(got.content, k.content) << k.stored;
    EXPECT_EQ(got.target, k.target) << k.stored;
  }
}
