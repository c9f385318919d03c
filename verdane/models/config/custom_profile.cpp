#include "custom_profile.h"
#include "config_enums.h"
#include <QSet>

namespace ks {

const OrderedSet<QString>& CustomProfileData::namedProxies() const {
  std::call_once(memo_->once, [this] {
    OrderedSet<QString> out;
    for (const auto& g : proxyGroups) {
      if (!g.proxies) continue;
      for (const auto& n : *g.proxies)
        if (proxies.contains(n)) out.insert(n);
    }
    memo_->named = out;
  });
  return memo_->named;
}

bool CustomProfileData::isRuleTarget(const QString& name) const {
  return ruleTargets.contains(name) || name == QLatin1String("GLOBAL") || namedProxies().contains(name);
}

OrderedSet<QString> customExitsOf(const QList<Rule>& rules) {
  OrderedSet<QString> out;
  for (const auto& r : rules)
    if (r.customExit && r.ruleTarget) out.insert(*r.ruleTarget);
  return out;
}

std::optional<InvalidEmptyFallbackIssue> emptyFallbackIssueOf(const ProxyGroup& group, const CustomProfileData& data) {
  if (!group.emptyFallback || group.emptyFallback->isEmpty()) return std::nullopt;
  const QString& name = *group.emptyFallback;
  if (RuleTargets::baseTargets().contains(name) || data.namedProxies().contains(name)) return std::nullopt;
  return InvalidEmptyFallbackIssue{name};
}

QStringList dialerLoopOf(const QString& start, const OrderedMap<QString, QString>& dialers) {
  QStringList chain{start};
  QSet<QString> seen{start};
  QString cur = start;
  while (const QString* next = dialers.find(cur)) {
    if (*next == start) return chain;
    if (seen.contains(*next)) return {};  // a loop that does not pass through start
    seen.insert(*next);
    chain << *next;
    cur = *next;
  }
  return {};
}

}  // namespace ks
