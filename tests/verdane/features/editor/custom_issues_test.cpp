// Issue records compare by kind and fields; their messages in English, alone and as a list.
#include "verdane/features/editor/custom_issues.h"
#include "verdane/l10n/app_localizations.h"
#include <QLocale>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;

namespace {

// Fixing the locale to en keeps the expected texts below independent of the language of the
// machine that runs the tests.
const AppLocalizations& en() { return loadAppLocalizations(AppLocale(QStringLiteral("en"))); }

}  // namespace

// Each record is wrapped in CustomIssue before comparing, so that the kind takes part and records
// of two different types can be compared at all.
TEST(CustomIssues, Equality) {
  EXPECT_EQ(CustomIssue(MissingProxiesIssue{{"a", "b"}}), CustomIssue(MissingProxiesIssue{{"a", "b"}}));
  // Order counts: the same two names listed the other way round make a different issue.
  EXPECT_NE(CustomIssue(MissingProxiesIssue{{"a", "b"}}), CustomIssue(MissingProxiesIssue{{"b", "a"}}));
  EXPECT_EQ(CustomIssue(EmptyNameIssue{}), CustomIssue(EmptyNameIssue{}));
  EXPECT_NE(CustomIssue(EmptyNameIssue{}), CustomIssue(ReservedNameIssue{"DIRECT"}));
  // Kind and first field agree here, so only a comparison that reaches the second field tells the
  // two apart.
  EXPECT_NE(CustomIssue(InvalidFilterIssue{"Filter", "x"}), CustomIssue(InvalidFilterIssue{"Filter", "y"}));
}

TEST(CustomIssues, Messages) {
  // Name lists are joined with a comma and a space, loops with ›. A loop repeats its first group
  // at the end, so {A, B, A} reads A › B › A.
  const std::pair<CustomIssue, const char*> cases[] = {
      {EmptyNameIssue{}, "The name is empty"},
      {ReservedNameIssue{"DIRECT"}, "DIRECT is a built-in policy name and cannot be used here"},
      {DuplicateNameIssue{"a"}, "The name a is already used by another proxy or proxy group"},
      {CoreRejectedIssue{"bad port"}, "The core cannot parse this proxy: bad port"},
      {MissingProxiesIssue{{"a", "b"}}, "These proxies or policies do not exist: a, b"},
      {MissingProvidersIssue{{"p"}}, "These proxy providers do not exist: p"},
      {NoProxySourceIssue{}, "No proxies or proxy providers are selected, so the core rejects this group"},
      {GroupLoopIssue{{"A", "B", "A"}}, "Proxy groups reference each other in a loop: A › B › A"},
      {InvalidEmptyFallbackIssue{"x"}, "The empty fallback must be a proxy, but x does not exist or is a proxy group"},
      {InvalidFilterIssue{"Filter", "missing )"}, "Filter is not a valid regex: missing )"},
      {InvalidPayloadIssue{RulePayloadError::dscpRange}, "A DSCP mark cannot exceed 63"},
      {InvalidPayloadIssue{RulePayloadError::network}, "Only tcp or udp is supported"},
      {MissingRuleSetIssue{"rs"}, "rs is an invalid rule set"},
      {MissingSubRuleIssue{"sr"}, "sr is an invalid SUB_RULE"},
      {MissingTargetIssue{"t"}, "t is an invalid policy"},
      {MissingDialerIssue{"d"}, "The dialer proxy d does not exist"},
      {DialerLoopIssue{"p", "g"}, "p dials through g, which leads back to p, so the dial loops"},
  };
  // The expected texts hold non-ASCII characters such as ›, hence fromUtf8; streaming the text
  // names the failing row.
  for (const auto& [issue, text] : cases) EXPECT_EQ(customIssueMessage(issue, en()), QString::fromUtf8(text)) << text;
}

TEST(CustomIssues, ListMessage) {
  // A single issue comes back as its bare sentence, without a bullet.
  EXPECT_EQ(customIssuesMessage({GroupLoopIssue{{"A", "B", "A"}}}, en()),
            QString::fromUtf8("Proxy groups reference each other in a loop: A › B › A"));
  // From two issues on, each line gets a bullet. The given order is kept and no line break follows
  // the last one.
  EXPECT_EQ(customIssuesMessage({MissingDialerIssue{"d"}, EmptyNameIssue{}}, en()),
            QString::fromUtf8("• The dialer proxy d does not exist\n• The name is empty"));
  // No issues give an empty text. QString() also equals an empty non-null string, so this does not
  // tell the two apart.
  EXPECT_EQ(customIssuesMessage({}, en()), QString());
}
