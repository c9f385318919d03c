/*
 * Works out what the rail of a connection's path shows and where it runs, as plain data without
 * making any widgets. `trackerPathRows` joins the record with the current groups, taking its texts
 * from the helpers above it and node types from a map such as `proxyTypesOf` returns. That map
 * sits in an unlocked static, so calls must stay on one thread.
 */
#include "verdane/features/connection/tracker_path.h"

#include "verdane/l10n/l10n.h"
#include "verdane/models/app/core_derived.h"

namespace ks::features {

RailGeometry railGeometryOf(double width, double height, double inset, double subtitleBlock, bool rtl) {
  const double x = inset + 12;
  // With width 400 and inset 16 the rail is at 28, or at 372 right to left. The dot is centred in
  // the part above the subtitle: height 64 and a subtitle of 20 give 22.
  return {rtl ? width - x : x, (height - subtitleBlock) / 2};
}

QString trackerRuleLine(const AppLocalizations& l10n, const TrackerInfo& info) {
  if (info.rule.isEmpty())
    return TrackerInfoExt::isGlobalRouted(info) ? l10n.connectionRuleGlobal() : l10n.connectionRuleNone();
  if (!info.rulePayload.isEmpty()) return info.rule + QLatin1Char(',') + info.rulePayload;
  return info.rule;
}

QString groupTypeName(GroupType type) {
  switch (type) {
    case GroupType::Selector: return QStringLiteral("Selector");
    case GroupType::URLTest: return QStringLiteral("URLTest");
    case GroupType::Fallback: return QStringLiteral("Fallback");
    case GroupType::LoadBalance: return QStringLiteral("LoadBalance");
    case GroupType::Relay: return QStringLiteral("Relay");
  }
  return {};
}

const QHash<QString, QString>& proxyTypesOf(const QList<Group>& groups) {
  struct Cache {
    QList<Group> list;  // shares the data it was built from, so the identity stays valid
    QHash<QString, QString> types;
    bool built = false;
  };
  static Cache cache;
  // Comparing address and size avoids comparing contents. It holds because the cache shares the
  // list's data: the block cannot be freed and reused, and a writer elsewhere detaches to a new
  // address.
  if (cache.built && cache.list.constData() == groups.constData() && cache.list.size() == groups.size())
    return cache.types;
  cache.list = groups;
  cache.types.clear();
  for (const Group& g : groups)
    for (const Proxy& p : g.all) cache.types.insert(p.name, p.type);
  cache.built = true;
  return cache.types;
}

std::vector<TrackerPathRow> trackerPathRows(const AppLocalizations& l10n, const TrackerInfo& info,
                                            const QList<Group>& groups, const QHash<QString, QString>& proxyTypes) {
  std::vector<TrackerPathRow> rows;
  const Metadata& m = info.metadata;
  const int hops = int(info.chains.size());
  // A uid of 0 counts as not known, so it alone gives no process row and the rule becomes the
  // first row.
  const bool process = !m.process.isEmpty() || m.uid != 0;
  if (process) {
    TrackerPathRow r;
    r.title = m.process.isEmpty() ? QString::number(m.uid) : m.process;
    r.caption = l10n.process();
    if (m.uid != 0) r.labels.push_back({l10n.processUid(m.uid), RecordTone::neutral});
    r.isFirst = true;
    rows.push_back(std::move(r));
  }
  {
    TrackerPathRow r;
    r.title = trackerRuleLine(l10n, info);
    r.caption = l10n.rule();
    r.mark = hops == 0 ? RailMark::end : RailMark::step;
    r.isFirst = !process;
    r.isLast = hops == 0;
    rows.push_back(std::move(r));
  }
  for (int k = 0; k < hops; ++k) {
    // `chains` starts at the exit node, so it is walked backwards: with two hops, index 1 comes
    // first and index 0 ends the rail.
    const int i = hops - 1 - k;  // index in `chains`
    const QString& name = info.chains[i];
    const bool last = k + 1 == hops;
    TrackerPathRow r;
    r.title = name;
    r.mark = last ? RailMark::end : RailMark::step;
    r.isLast = last;
    if (const auto g = GroupsExt::getGroup(groups, name)) {
      r.caption = l10n.proxyGroup();
      r.labels.push_back({groupTypeName(g->type), RecordTone::neutral});
    } else {
      r.caption = l10n.proxyNode();
      if (const auto t = proxyTypes.constFind(name); t != proxyTypes.constEnd())
        r.labels.push_back({*t, RecordTone::neutral});
      r.node = true;
      // The hop one index higher is the group that chose this node. A lone node has none, and its
      // `testUrl` stays unset.
      if (i + 1 < hops)
        if (const auto parent = GroupsExt::getGroup(groups, info.chains[i + 1])) r.testUrl = parent->testUrl;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace ks::features
