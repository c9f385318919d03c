#pragma once
// The app's view of a profile's outbounds as the core reports them.
#include "proxy_group.h"
#include "rule.h"
#include <qcoro/qcorotask.h>

namespace ks {

struct ClashConfig {
  QList<ProxyGroup> proxyGroups;
  QList<Rule> rules;
  QList<Proxy> proxies;
  QStringList proxyProviders;
  QStringList ruleProviders;
  QStringList subRules;

  KS_RECORD(ClashConfig, KS_F(proxyGroups).key("proxy-groups"), KS_F(rules), KS_F(proxies),
            KS_F(proxyProviders).key("proxy-providers"), KS_F(ruleProviders).key("rule-providers"),
            KS_F(subRules).key("sub-rules"))

  // Rules are read from their lines; provider and sub-rule sections give their names. One bad
  // item fails the whole document.
  static ClashConfig ksReadJson(const Json& j);

  static const ClashConfig& empty();
};

// Reads the outbounds map in a background worker.
QCoro::Task<ClashConfig> clashConfigTask(Json outbounds);

}  // namespace ks
