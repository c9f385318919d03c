#pragma once
// Rules: records, the core's one-line form, payload checks, the YAML-like list text and the
// index of the rules the running core has loaded.
#include "codecs.h"
#include "platform/base/record.h"
#include <QVector>
#include <utility>

namespace ks {

enum class RuleAction {
  DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, DOMAIN_WILDCARD, GEOSITE, IP_CIDR, IP_CIDR6, IP_SUFFIX, IP_ASN,
  GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT, IN_PORT, IN_TYPE, IN_USER, IN_NAME,
  REMATCH_NAME, PROCESS_PATH, PROCESS_PATH_REGEX, PROCESS_PATH_WILDCARD, PROCESS_NAME, PROCESS_NAME_REGEX,
  PROCESS_NAME_WILDCARD, UID, NETWORK, DSCP, RULE_SET, AND, OR, NOT, SUB_RULE, MATCH
};
KS_ENUM(RuleAction, KS_EW(DOMAIN, "DOMAIN"), KS_EW(DOMAIN_SUFFIX, "DOMAIN-SUFFIX"),
        KS_EW(DOMAIN_KEYWORD, "DOMAIN-KEYWORD"), KS_EW(DOMAIN_REGEX, "DOMAIN-REGEX"),
        KS_EW(DOMAIN_WILDCARD, "DOMAIN-WILDCARD"), KS_EW(GEOSITE, "GEOSITE"), KS_EW(IP_CIDR, "IP-CIDR"),
        KS_EW(IP_CIDR6, "IP-CIDR6"), KS_EW(IP_SUFFIX, "IP-SUFFIX"), KS_EW(IP_ASN, "IP-ASN"), KS_EW(GEOIP, "GEOIP"),
        KS_EW(SRC_GEOIP, "SRC-GEOIP"), KS_EW(SRC_IP_ASN, "SRC-IP-ASN"), KS_EW(SRC_IP_CIDR, "SRC-IP-CIDR"),
        KS_EW(SRC_IP_SUFFIX, "SRC-IP-SUFFIX"), KS_EW(DST_PORT, "DST-PORT"), KS_EW(SRC_PORT, "SRC-PORT"),
        KS_EW(IN_PORT, "IN-PORT"), KS_EW(IN_TYPE, "IN-TYPE"), KS_EW(IN_USER, "IN-USER"), KS_EW(IN_NAME, "IN-NAME"),
        KS_EW(REMATCH_NAME, "REMATCH-NAME"), KS_EW(PROCESS_PATH, "PROCESS-PATH"),
        KS_EW(PROCESS_PATH_REGEX, "PROCESS-PATH-REGEX"), KS_EW(PROCESS_PATH_WILDCARD, "PROCESS-PATH-WILDCARD"),
        KS_EW(PROCESS_NAME, "PROCESS-NAME"), KS_EW(PROCESS_NAME_REGEX, "PROCESS-NAME-REGEX"),
        KS_EW(PROCESS_NAME_WILDCARD, "PROCESS-NAME-WILDCARD"), KS_EW(UID, "UID"), KS_EW(NETWORK, "NETWORK"),
        KS_EW(DSCP, "DSCP"), KS_EW(RULE_SET, "RULE-SET"), KS_EW(AND, "AND"), KS_EW(OR, "OR"), KS_EW(NOT, "NOT"),
        KS_EW(SUB_RULE, "SUB-RULE"), KS_EW(MATCH, "MATCH"))

namespace RuleActionExt {
bool hasParams(RuleAction a);
bool hasCommaPayload(RuleAction a);
bool nestsRules(RuleAction a);
}  // namespace RuleActionExt

enum class RulePayloadError { network, numberRange, dscpRange };
KS_ENUM(RulePayloadError, KS_E(network), KS_E(numberRange), KS_E(dscpRange))

namespace rule_codec {
RuleAction readActionName(const Json& j);  // by member name ("DOMAIN_SUFFIX")
Json writeActionName(const RuleAction& a);
}  // namespace rule_codec

struct Rule {
  int64_t id = -1;
  std::optional<int64_t> profileId;
  RuleAction ruleAction = RuleAction::DOMAIN;
  std::optional<QString> content;
  std::optional<QString> ruleTarget;
  std::optional<QString> ruleProvider;
  std::optional<QString> subRule;
  bool noResolve = false;
  bool src = false;
  std::optional<QString> order;
  bool customExit = false;

  KS_RECORD(Rule, KS_F(id).codec(&codec::truncInt, &codec::writeInt), KS_F(profileId).noJson(),
            KS_F(ruleAction).codec(&rule_codec::readActionName, &rule_codec::writeActionName), KS_F(content),
            KS_F(ruleTarget), KS_F(ruleProvider), KS_F(subRule), KS_F(noResolve), KS_F(src), KS_F(order),
            KS_F(customExit))

  // Never fails: an unknown type is DOMAIN, missing parts are none. A new id unless given.
  static Rule parse(const QString& line, std::optional<int64_t> id = std::nullopt);
  // The blank rule of a new-rule form.
  static Rule init();

  std::optional<QString> payload() const;
  std::optional<QString> target() const;
  QString rawValue() const;
  bool isInjectable() const;
  std::optional<RulePayloadError> payloadError() const;
  // With a new order key before `before` when the rule has none.
  Rule autoOrder(const std::optional<QString>& before) const;
  QStringList searchFields() const;
};

// The 1-based line of a rule-list text whose type is not supported.
class RuleLineException : public FormatError {
 public:
  explicit RuleLineException(int line)
      : FormatError(QStringLiteral("Line %1 has no supported rule type").arg(line)), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// The rules of a list text; unchanged lines keep the ids of `existing`. Throws RuleLineException.
QList<std::pair<int, Rule>> decodeRuleList(const QString& text, const QList<Rule>& existing);
QString encodeRuleList(const QList<Rule>& rules);

// Hashes of the core's active rules, one per index.
class RuleTable {
 public:
  RuleTable() = default;
  explicit RuleTable(QVector<uint64_t> hashes) : hashes_(std::move(hashes)) {}
  // From the reply of "rule.list"; throws FormatError on a malformed reply.
  static RuleTable fromJson(const Json& reply);
  static uint64_t hashOf(const QString& type, const QString& payload);
  bool holds(int64_t index, const QString& type, const QString& payload) const;
  qsizetype size() const { return hashes_.size(); }
  bool operator==(const RuleTable& o) const { return hashes_ == o.hashes_; }

 private:
  QVector<uint64_t> hashes_;
};

}  // namespace ks
