#include "verdane/common/modules/mitm_requirement.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

struct Case {
  const char* expression;
  std::optional<bool> expected;
};

class RequirementTest : public testing::TestWithParam<Case> {};

TEST_P(RequirementTest, Evaluates) {
  const auto env = MitmRequirementEnvironment::withLocale(QStringLiteral("zh_CN"));
  EXPECT_EQ(evaluateMitmRequirement(QString::fromUtf8(GetParam().expression), env), GetParam().expected)
      << GetParam().expression;
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, RequirementTest,
    testing::Values(Case{"CORE_VERSION >= 20", true}, Case{"CORE_VERSION < 6010000", false},
                    Case{"core_version >= 1", std::nullopt}, Case{"SYSTEM == 'iOS'", false},
                    Case{"LANGUAGE BEGINSWITH 'zh'", true}, Case{"LANGUAGE == \"zh-CN\"", true},
                    Case{"CORE_VERSION CONTAINS 6", std::nullopt}, Case{"'10' < '9'", true}, Case{"10 < 9", false},
                    Case{"CORE_VERSION > 1 OR", std::nullopt}, Case{"(CORE_VERSION > 1", std::nullopt},
                    Case{"! (CORE_VERSION > 1)", false}, Case{"not CORE_VERSION > 1", false}, Case{"", std::nullopt},
                    Case{"   ", std::nullopt}, Case{"LANGUAGE LIKE 'zh*'", true}, Case{"LANGUAGE LIKE 'en*'", false},
                    Case{"LANGUAGE MATCHES 'zh-CN|fr'", true}, Case{"LANGUAGE MATCHES 'zh'", false},
                    Case{"CORE_VERSION > 1 || NOSUCHNAME == 1", std::nullopt},
                    Case{"CORE_VERSION > 1 and LANGUAGE ENDSWITH 'CN'", true}, Case{"CORE_VERSION", std::nullopt},
                    Case{"LANGUAGE MATCHES '('", std::nullopt}, Case{"CORE_VERSION == 6010000.0", true},
                    Case{"1 = 1 Or 1 = 2", true}, Case{"CORE_VERSION >= 1 #", std::nullopt},
                    Case{"'0.1' == 0.1", true}, Case{"2.5 ENDSWITH '.5'", true}, Case{"'2.5' BEGINSWITH 2.5", true},
                    // A real number compares as text in its plain decimal form.
                    Case{"1000000.0 BEGINSWITH '1000000'", true}, Case{"0.00001 ENDSWITH '1'", true}));

TEST(RequirementEnvironment, LanguageUsesDashes) {
  EXPECT_EQ(MitmRequirementEnvironment::withLocale(QStringLiteral("pt_BR")).language, QStringLiteral("pt-BR"));
  EXPECT_EQ(MitmRequirementEnvironment::current().coreVersion, 6010000);
}

// A pattern with catastrophic backtracking must fail the guard instead of freezing the worker.
TEST(RequirementSafety, HostilePatternIsRefused) {
  MitmRequirementEnvironment env;
  env.language = QString(40, QLatin1Char('a')) + QLatin1Char('!');
  EXPECT_EQ(evaluateMitmRequirement(QStringLiteral("LANGUAGE MATCHES '(a+)+$'"), env), std::nullopt);
  auto re = Regex::compile(QStringLiteral("^(a|a)*$"), kMitmRegexOptions, kMitmRegexLimits);
  ASSERT_TRUE(re);
  EXPECT_EQ(re->match(QString(60, QLatin1Char('a')) + QLatin1Char('b')), Regex::Result::limit);
  EXPECT_EQ(re->match(QStringLiteral("aaa")), Regex::Result::match);
}

}  // namespace
