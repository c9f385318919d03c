#include "verdane/models/app/record_query.h"
#include "platform/base/regex.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include <QRegularExpression>
#include <mutex>

namespace ks {

QStringList fieldValues(ConnectionField f, const TrackerInfo& t) {
  const Metadata& m = t.metadata;
  switch (f) {
    case ConnectionField::host: return {m.host, TrackerInfoExt::title(t)};
    case ConnectionField::app: return {m.process, m.processPath};
    case ConnectionField::exit: return t.chains;
    case ConnectionField::rule: return {trackerRuleText(t)};
    case ConnectionField::net: return {m.network};
    case ConnectionField::ip: return {m.destinationIP, m.sourceIP};
  }
  return {};
}

QString connectionFieldLabel(ConnectionField f) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (f) {
    case ConnectionField::host: return l.host();
    case ConnectionField::app: return l.app();
    case ConnectionField::exit: return l.outboundExit();
    case ConnectionField::rule: return l.rule();
    case ConnectionField::net: return l.protocol();
    case ConnectionField::ip: return QStringLiteral("IP");
  }
  return {};
}

QString conditionOperatorLabel(ConditionMatch match, bool excludes) {
  const AppLocalizations& l = currentAppLocalizations();
  if (match == ConditionMatch::contains) return excludes ? l.conditionNotContains() : l.conditionContains();
  return excludes ? l.conditionNotEquals() : l.conditionEquals();
}

QString dnsQueryInitiatorLabel(DnsQueryInitiator i) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (i) {
    case DnsQueryInitiator::app: return l.app();
    case DnsQueryInitiator::rule: return l.rule();
    case DnsQueryInitiator::direct: return l.direct();
    case DnsQueryInitiator::proxy: return l.proxies();
    case DnsQueryInitiator::other: return l.other();
  }
  return {};
}

std::optional<QString> recordFacetKindTitle(RecordFacetKind k) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (k) {
    case RecordFacetKind::network: return l.protocol();
    case RecordFacetKind::rule: return l.rule();
    case RecordFacetKind::level: return l.filter();
    default: return std::nullopt;
  }
}

namespace {
// Any white space splits a search, the full-width space of an input method too.
const QRegularExpression& whiteSpaceRun() {
  // A script pattern's white space: a byte-order mark separates terms, a next-line control does not.
  static const QRegularExpression ws(withEcmaScriptSpaces(u"\\s+"));
  return ws;
}
}  // namespace

SearchQuery::SearchQuery(const QString& text) {
  terms = text.toLower().split(whiteSpaceRun(), Qt::SkipEmptyParts);
}

bool SearchQuery::matches(const QStringList& texts) const { return terms.isEmpty() || matchesText(textOf(texts)); }

bool SearchQuery::matchesText(const QString& lowered) const {
  for (const QString& term : terms)
    if (!lowered.contains(term)) return false;
  return true;
}

QString SearchQuery::textOf(const QStringList& texts) { return texts.join(QLatin1Char('\n')).toLower(); }

namespace {
const QRegularExpression& conditionPattern() {
  static const QRegularExpression re = [] {
    QStringList words;
    for (ConnectionField f : enumValues<ConnectionField>()) words << enumName(f);
    const QString fields = words.join(QLatin1Char('|'));
    // A script pattern's white space ends a token: a full-width space typed by an input method too.
    return QRegularExpression(
        withEcmaScriptSpaces(QStringLiteral("(?:^|(?<=\\s))(-)?(%1):(=)?(?:\"([^\"]*)\"?|([^\\s\"=]\\S*))").arg(fields)));
  }();
  return re;
}
}  // namespace

ConnectionQuery ConnectionQuery::parse(const QString& text) {
  ConnectionQuery q;
  QString rest;
  qsizetype last = 0;
  auto it = conditionPattern().globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    rest += QStringView(text).mid(last, m.capturedStart() - last);
    rest += QLatin1Char(' ');
    last = m.capturedEnd();
    const QString value = (m.capturedStart(4) >= 0 ? m.captured(4) : m.captured(5)).trimmed();
    if (value.isEmpty()) continue;
    const auto field = enumTryWire<ConnectionField>(m.captured(2));
    q.conditions.append(ConnectionCondition(*field, value, m.capturedLength(1) > 0,
                                            m.capturedLength(3) > 0 ? ConditionMatch::equals : ConditionMatch::contains));
  }
  rest += QStringView(text).mid(last);
  q.freeText = rest.split(whiteSpaceRun(), Qt::SkipEmptyParts).join(QLatin1Char(' '));
  return q;
}

namespace {
// Search texts per connection. Records are values here, so "the same record" is the same id
// with the very same text buffers in every searched field: a changed connection arrives with
// new buffers. An entry holds the buffers of the record it was last asked for, and is let go
// once no record holds them any more: the connection is gone.
class TrackerSearchTexts {
 public:
  QString textOf(const TrackerInfo& t) {
    const AppLocalizations* locale = &currentAppLocalizations();
    std::lock_guard lock(mutex_);
    auto it = entries_.find(t.id);
    if (it != entries_.end() && it->locale == locale) {
      const Match m = matchOf(it->key, t);
      // The same texts in other buffers: the entry follows the record that carries them now.
      if (m == Match::equalTexts) it->key = keyOf(t);
      if (m != Match::differs) return it->text;
    }
    if (entries_.size() > kMaxEntries) prune();
    Entry e{keyOf(t), locale, SearchQuery::textOf(TrackerInfoExt::searchFields(t))};
    ++builds_;
    QString text = e.text;
    entries_.insert(t.id, std::move(e));
    return text;
  }

  size_t builds() {
    std::lock_guard lock(mutex_);
    return builds_;
  }

 private:
  static constexpr qsizetype kMaxEntries = 20000;
  struct Entry {
    QStringList key;
    const AppLocalizations* locale = nullptr;
    QString text;
  };
  enum class Match { differs, sameBuffers, equalTexts };
  template <class F>
  static void visit(const TrackerInfo& t, F&& f) {
    const Metadata& m = t.metadata;
    for (const QString* s : {&m.network, &m.host, &m.destinationIP, &m.destinationPort, &m.sourceIP, &m.sourcePort,
                             &m.process, &m.processPath, &m.remoteDestination, &m.destinationIPASN, &m.specialProxy,
                             &m.specialRules, &t.rule, &t.rulePayload})
      f(*s);
    for (const QString& s : m.destinationGeoIP) f(s);
    for (const QString& s : t.chains) f(s);
  }
  static QStringList keyOf(const TrackerInfo& t) {
    QStringList k;
    k.reserve(16 + t.chains.size() + t.metadata.destinationGeoIP.size());
    visit(t, [&](const QString& s) { k.append(s); });
    return k;
  }
  static Match matchOf(const QStringList& key, const TrackerInfo& t) {
    if (key.size() != 14 + t.metadata.destinationGeoIP.size() + t.chains.size()) return Match::differs;
    qsizetype i = 0;
    Match m = Match::sameBuffers;
    visit(t, [&](const QString& s) {
      if (m == Match::differs) return;
      const QString& k = key[i++];
      if (k.size() != s.size()) m = Match::differs;
      else if (!k.isEmpty() && k.constData() != s.constData()) m = k == s ? Match::equalTexts : Match::differs;
    });
    return m;
  }
  // A record still holds the entry's texts when one of its allocated buffers has another owner.
  static bool held(const Entry& e) {
    for (const QString& s : e.key)
      if (s.capacity() > 0 && !s.isDetached()) return true;
    return false;
  }
  void prune() {
    entries_.removeIf([](const QHash<QString, Entry>::iterator& it) { return !held(it.value()); });
    // Only when that many connections are still shown do they all start again.
    if (entries_.size() > kMaxEntries) entries_.clear();
  }
  std::mutex mutex_;
  QHash<QString, Entry> entries_;
  size_t builds_ = 0;
};

TrackerSearchTexts& trackerSearchTexts() {
  static TrackerSearchTexts cache;
  return cache;
}
}  // namespace

size_t trackerSearchTextBuilds() { return trackerSearchTexts().builds(); }

QString trackerSearchText(const TrackerInfo& t) { return trackerSearchTexts().textOf(t); }

std::optional<RecordTest<TrackerInfo>> trackerInfoQueryMatcher(const QString& text) {
  ConnectionQuery q = ConnectionQuery::parse(text);
  SearchQuery search(q.freeText);
  if (search.isEmpty() && q.conditions.isEmpty()) return std::nullopt;
  std::optional<RecordTest<TrackerInfo>> conditions;
  if (!q.conditions.isEmpty()) conditions = q.matcher();
  return [search = std::move(search), conditions = std::move(conditions)](const TrackerInfo& t) {
    if (!search.isEmpty() && !search.matchesText(trackerSearchText(t))) return false;
    if (conditions && !(*conditions)(t)) return false;
    return true;
  };
}

const std::vector<RecordFacet<TrackerInfo>>& trackerInfoFacets() {
  static const std::vector<RecordFacet<TrackerInfo>> facets = {
      {RecordFacetKind::network, [](const TrackerInfo& t) { return QStringList{t.metadata.network}; }, false, {},
       [](const QString& v) -> std::optional<QString> { return v.toUpper(); }},
      {RecordFacetKind::rule,
       [](const TrackerInfo& t) { return QStringList{t.rule.isEmpty() ? trackerRuleText(t) : t.rule}; }, false, {}, {}},
      {RecordFacetKind::mitm,
       [](const TrackerInfo& t) { return t.metadata.mitm ? QStringList{QStringLiteral("MITM")} : QStringList{}; },
       false, {}, {}},
      {RecordFacetKind::app, [](const TrackerInfo& t) { return QStringList{t.metadata.process}; }, false, {}, {}},
      {RecordFacetKind::proxy, [](const TrackerInfo& t) { return t.chains; }, false, {}, {}},
  };
  return facets;
}

namespace {
QStringList resultValues(const DnsQuery& q, RecordFacetKind kind) {
  QStringList out;
  for (const RecordFilter& f : DnsQueryExt::resultFilters(q))
    if (f.kind == kind) out.append(f.value);
  return out;
}
}  // namespace

const std::vector<RecordFacet<DnsQuery>>& dnsQueryFacets() {
  static const std::vector<RecordFacet<DnsQuery>> facets = {
      {RecordFacetKind::type, [](const DnsQuery& q) { return QStringList{q.type}; }, false, {}, {}},
      {RecordFacetKind::initiator, [](const DnsQuery& q) { return resultValues(q, RecordFacetKind::initiator); }, false,
       {}, {}},
      {RecordFacetKind::cache, [](const DnsQuery& q) { return resultValues(q, RecordFacetKind::cache); }, false, {}, {}},
      {RecordFacetKind::rcode, [](const DnsQuery& q) { return resultValues(q, RecordFacetKind::rcode); }, false, {}, {}},
  };
  return facets;
}

const std::vector<RecordFacet<LogPtr>>& logFacets() {
  static const std::vector<RecordFacet<LogPtr>> facets = {
      {RecordFacetKind::level, [](const LogPtr& l) { return QStringList{enumName(l->logLevel)}; }, true,
       {QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("error"),
        QStringLiteral("silent")},
       {}},
  };
  return facets;
}

namespace DnsQueryExt {

QList<RecordFilter> resultFilters(const DnsQuery& q) {
  QList<RecordFilter> out;
  if (q.initiator) out.append({RecordFacetKind::initiator, dnsQueryInitiatorLabel(*q.initiator)});
  if (q.cached) out.append({RecordFacetKind::cache, currentAppLocalizations().cache()});
  if (hasFailureRcode(q)) out.append({RecordFacetKind::rcode, q.rcode});
  return out;
}

QStringList tags(const DnsQuery& q) {
  QStringList out{q.type};
  for (const RecordFilter& f : resultFilters(q)) out.append(f.value);
  return out;
}

QStringList searchFields(const DnsQuery& q) {
  QStringList out{q.domain};
  out << tags(q) << q.rcode << q.upstream << q.error << q.answers;
  return out;
}

}  // namespace DnsQueryExt

}  // namespace ks
