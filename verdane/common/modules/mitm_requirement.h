#pragma once
// Requirement guards of module lines: a small expression language over facts about the
// running system. An expression that cannot be read evaluates to none (not satisfied).
#include "platform/base/record.h"
#include "platform/base/regex.h"
#include <QString>
#include <optional>
#include <variant>

namespace ks {

// A fact or operand: none, a number (integer or real) or a text.
struct MitmRequirementValue {
  enum class Kind { none, number, text };
  Kind kind = Kind::none;
  double number = 0;
  bool integral = false;
  QString text;
  static MitmRequirementValue ofNumber(double v, bool integral) { return {Kind::number, v, integral, {}}; }
  static MitmRequirementValue ofText(QString t) { return {Kind::text, 0, false, std::move(t)}; }
  // A number in its usual decimal text form, a text as it is.
  QString asText() const;
};

struct MitmRequirementEnvironment {
  int64_t coreVersion = 6010000;
  QString system;
  QString language;
  QString systemVersion;
  QString deviceModel;
  QString deviceName;
  KS_RECORD(MitmRequirementEnvironment, KS_F(coreVersion), KS_F(system), KS_F(language), KS_F(systemVersion),
            KS_F(deviceModel), KS_F(deviceName))

  // The running process: the platform locale, read now, with "_" turned into "-".
  static MitmRequirementEnvironment current();
  // The same with a given locale name (zh_CN gives zh-CN).
  static MitmRequirementEnvironment withLocale(const QString& localeName);
  MitmRequirementValue valueOf(const QString& name) const;
};

// Module patterns are outside input: each guard's match runs under these tight bounds, and a
// pattern that reaches one makes the guard unreadable.
inline constexpr Regex::Limits kMitmRegexLimits{200000, 5000, 8192, 100};
// Guard patterns are read as PCRE2 writes them.
inline constexpr Regex::Options kMitmRegexOptions{Regex::Syntax::pcre};

// true, false, or none when the expression cannot be read.
std::optional<bool> evaluateMitmRequirement(const QString& expression, const MitmRequirementEnvironment& environment);

}  // namespace ks
