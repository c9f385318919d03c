#pragma once
// Narrowing record lists: typed conditions ("host:video -net:udp"), condition rows, facets
// with their offered choices, chosen filters, and the free-text search of a list.
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/enum_ext.h"
#include "platform/base/regex.h"
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <QHash>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ks {

enum class ConnectionField { host, app, exit, rule, net, ip };
KS_ENUM(ConnectionField, KS_E(host), KS_E(app), KS_E(exit), KS_E(rule), KS_E(net), KS_E(ip))

enum class ConditionMatch { contains, equals };
KS_ENUM(ConditionMatch, KS_E(contains), KS_E(equals))

enum class RecordFacetKind { network, rule, mitm, app, proxy, level, type, initiator, cache, rcode };
KS_ENUM(RecordFacetKind, KS_E(network), KS_E(rule), KS_E(mitm), KS_E(app), KS_E(proxy), KS_E(level),
        KS_E(type), KS_E(initiator), KS_E(cache), KS_E(rcode))

// The texts a field tests on a connection.
QStringList fieldValues(ConnectionField f, const TrackerInfo& t);
QString connectionFieldLabel(ConnectionField f);
// A field's label in the current locale, one name for every record kind.
inline QString fieldLabel(ConnectionField f) { return connectionFieldLabel(f); }
inline QString fieldLabel(DnsField f) { return dnsFieldLabel(f); }
inline QString fieldLabel(HttpField f) { return httpFieldLabel(f); }
// Localized name of who asked for a DNS query.
QString dnsQueryInitiatorLabel(DnsQueryInitiator i);
// The menu title of a facet, none for kinds without one.
std::optional<QString> recordFacetKindTitle(RecordFacetKind k);

// Free-text search: lower-cased terms split at white space.
struct SearchQuery {
  QStringList terms;
  explicit SearchQuery(const QString& text);
  bool isEmpty() const { return terms.isEmpty(); }
  // Every term is in the texts joined by line breaks and lower-cased, as the lists filter: a
  // case-insensitive test per text would also take letters that only fold alike (long s and s).
  bool matches(const QStringList& texts) const;
  // Every term is in an already lower-cased text.
  bool matchesText(const QString& lowered) const;
  static QString textOf(const QStringList& texts);
};

// Values kept per line object: an entry does not keep its object alive, and one whose object is
// gone is made anew (its address reused). Safe to share between threads.
template <class T, class V>
class ObjectCache {
 public:
  template <class Make>
  V value(const std::shared_ptr<T>& item, Make make) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(item.get());
    if (it != entries_.end() && it->item.lock() == item) return it->value;
    if (entries_.size() >= kPruneAt) prune();
    V made = make();
    entries_.insert(item.get(), Entry{item, made});
    return made;
  }
  template <class Make>
  V text(const std::shared_ptr<T>& item, Make make) { return value(item, std::move(make)); }

 private:
  // Above the longest list shown (10,000 lines), so shown items stay cached.
  static constexpr qsizetype kPruneAt = 30000;
  struct Entry {
    std::weak_ptr<T> item;
    V value;
  };
  void prune() {
    entries_.removeIf([](const typename QHash<const T*, Entry>::iterator& e) { return e->item.expired(); });
    if (entries_.size() >= kPruneAt) entries_.clear();
  }
  std::mutex mutex_;
  QHash<const T*, Entry> entries_;
};
// The search texts of line objects.
template <class T>
using ObjectSearchTexts = ObjectCache<T, QString>;

// Search texts of value records with an `id`, kept while the record stays equal.
template <class T>
class RecordSearchTexts {
 public:
  template <class Make>
  const QString& text(const T& item, Make make) {
    auto it = entries_.find(item.id);
    if (it != entries_.end() && it->second.first == item) return it->second.second;
    return entries_.insert_or_assign(item.id, std::pair<T, QString>(item, make())).first->second.second;
  }

 private:
  std::map<int64_t, std::pair<T, QString>> entries_;
};

namespace SearchIterableExt {
// The items, in their order, whose fields (`fieldsOf`) hold every term of the query; all of
// them when it has none.
template <class Items, class FieldsOf>
Items whereMatches(const Items& items, const SearchQuery& query, FieldsOf fieldsOf) {
  if (query.isEmpty()) return items;
  Items out;
  for (const auto& item : items)
    if (query.matchesText(SearchQuery::textOf(fieldsOf(item)))) out.push_back(item);
  return out;
}
// The same, each item's text made once and kept in `texts`.
template <class Items, class FieldsOf, class Texts>
Items whereMatches(const Items& items, const SearchQuery& query, FieldsOf fieldsOf, Texts& texts) {
  if (query.isEmpty()) return items;
  Items out;
  for (const auto& item : items)
    if (query.matchesText(texts.text(item, [&] { return SearchQuery::textOf(fieldsOf(item)); }))) out.push_back(item);
  return out;
}
}  // namespace SearchIterableExt

// One typed condition on a record field.
template <class R, class F>
struct RecordCondition {
  F field{};
  QString value;
  bool excludes = false;
  ConditionMatch match = ConditionMatch::contains;
  QString lowerValue;
  bool asciiValue_ = true;  // the lower value is ASCII

  RecordCondition() = default;
  RecordCondition(F f, QString v, bool ex = false, ConditionMatch m = ConditionMatch::contains)
      : field(f), value(std::move(v)), excludes(ex), match(m), lowerValue(value.toLower()),
        asciiValue_(isAscii(lowerValue)) {}

  // Ignores `excludes`. Both sides are lower-cased by the one locale-free mapping; texts of
  // ASCII alone take a shortcut that gives the same answer.
  bool holds(const R& r) const {
    const QStringList values = fieldValues(field, r);
    if (match == ConditionMatch::equals) {
      for (const QString& v : values)
        if (lowerEquals(v)) return true;
      return false;
    }
    if (lowerValue.contains(QLatin1Char('\n'))) return SearchQuery::textOf(values).contains(lowerValue);
    for (const QString& v : values)
      if (lowerContains(v)) return true;
    return false;
  }
  // The typed form: "-" when excluding, the field's name, ":", "=" for equals, then the value,
  // quoted when it holds white space and bare otherwise (a value starting with "=" or a double
  // quote is then read back otherwise by `ConnectionQuery::parse`).
  QString toString() const {
    QString out = excludes ? QStringLiteral("-") : QString();
    out += enumName(field) + QLatin1Char(':');
    if (match == ConditionMatch::equals) out += QLatin1Char('=');
    out += needsQuotes(value) ? QLatin1Char('"') + value + QLatin1Char('"') : value;
    return out;
  }
  // The reader's white space (a script pattern's \s): a byte-order mark ends a bare value, a
  // next-line control does not.
  static bool needsQuotes(const QString& v) {
    for (QChar c : v)
      if (isEcmaScriptSpace(c.unicode())) return true;
    return false;
  }
  bool lowerEquals(const QString& v) const {
    if (asciiValue_ && isAscii(v)) return v.size() == lowerValue.size() && asciiFind(v) == 0;
    return v.toLower() == lowerValue;
  }
  bool lowerContains(const QString& v) const {
    if (asciiValue_ && isAscii(v)) return asciiFind(v) >= 0;
    return v.toLower().contains(lowerValue);
  }
  static bool isAscii(QStringView v) {
    for (QChar c : v)
      if (c.unicode() >= 0x80) return false;
    return true;
  }
  // Where the lower value first occurs in an ASCII text, lower-casing it on the way; -1 if nowhere.
  qsizetype asciiFind(QStringView v) const {
    const qsizetype n = lowerValue.size();
    const char16_t* needle = reinterpret_cast<const char16_t*>(lowerValue.constData());
    for (qsizetype i = 0; i + n <= v.size(); ++i) {
      qsizetype k = 0;
      for (; k < n; ++k) {
        char16_t c = v[i + k].unicode();
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (c != needle[k]) break;
      }
      if (k == n) return i;
    }
    return -1;
  }
  friend bool operator==(const RecordCondition& a, const RecordCondition& b) {
    return a.field == b.field && a.value == b.value && a.excludes == b.excludes && a.match == b.match;
  }
};

// The label of the operator a condition's match and negation make ("Contains", "Excludes",
// "Equals", "Not equal"), in the current locale.
QString conditionOperatorLabel(ConditionMatch match, bool excludes);
template <class R, class F>
QString operatorLabel(const RecordCondition<R, F>& c) { return conditionOperatorLabel(c.match, c.excludes); }

template <class R>
using RecordTest = std::function<bool(const R&)>;

// Where a test joins: a condition field, or a facet kind that maps to no field.
template <class F>
using ConditionGroupKey = std::variant<F, RecordFacetKind>;

template <class R, class F>
struct ConditionRows {
  QList<RecordCondition<R, F>> excluding;
  std::vector<std::pair<ConditionGroupKey<F>, std::vector<RecordTest<R>>>> rows;  // in order of first appearance

  void addTest(ConditionGroupKey<F> key, RecordTest<R> test) {
    for (auto& row : rows)
      if (row.first == key) {
        row.second.push_back(std::move(test));
        return;
      }
    rows.push_back({key, {std::move(test)}});
  }
  // Takes the row of `key` out; none when there is none.
  std::optional<std::vector<RecordTest<R>>> take(ConditionGroupKey<F> key) {
    for (auto it = rows.begin(); it != rows.end(); ++it)
      if (it->first == key) {
        auto tests = std::move(it->second);
        rows.erase(it);
        return tests;
      }
    return std::nullopt;
  }
};

template <class R, class F>
ConditionRows<R, F> conditionRows(const QList<RecordCondition<R, F>>& conditions) {
  ConditionRows<R, F> out;
  for (const auto& c : conditions) {
    if (c.excludes) out.excluding.append(c);
    else out.addTest(c.field, [c](const R& r) { return c.holds(r); });
  }
  return out;
}

// Fails on any excluding condition; otherwise every row needs one test that holds.
template <class R, class F>
RecordTest<R> conditionsMatcher(ConditionRows<R, F> rows) {
  return [rows = std::move(rows)](const R& r) {
    for (const auto& c : rows.excluding)
      if (c.holds(r)) return false;
    for (const auto& row : rows.rows) {
      bool any = false;
      for (const auto& t : row.second)
        if (t(r)) { any = true; break; }
      if (!any) return false;
    }
    return true;
  };
}

using ConnectionCondition = RecordCondition<TrackerInfo, ConnectionField>;

// The parsed search text of the connections page.
struct ConnectionQuery {
  QList<ConnectionCondition> conditions;
  QString freeText;

  static ConnectionQuery parse(const QString& text);
  bool isEmpty() const { return conditions.isEmpty(); }
  RecordTest<TrackerInfo> matcher() const { return conditionsMatcher(conditionRows(conditions)); }
};

// The lower-cased search text of a connection, kept per record while its texts are unchanged and
// let go once no record holds those texts.
QString trackerSearchText(const TrackerInfo& t);
// How many connection search texts have been built so far.
size_t trackerSearchTextBuilds();

// None when the text holds neither search terms nor conditions.
std::optional<RecordTest<TrackerInfo>> trackerInfoQueryMatcher(const QString& text);

// One facet of a record list.
template <class R>
struct RecordFacet {
  RecordFacetKind kind{};
  std::function<QStringList(const R&)> valuesOf;
  bool offered = false;
  QStringList order;
  std::function<std::optional<QString>(const QString&)> labelOf;

  QString label(const QString& value) const {
    if (labelOf)
      if (auto l = labelOf(value)) return *l;
    return value;
  }

  // The 12 most frequent values plus the selected ones, ranked by `order`, then by text.
  QStringList optionsOf(const QList<R>& records, const QStringList& selected) const {
    QHash<QString, qsizetype> counts;
    QStringList seen;
    for (const R& r : records)
      for (const QString& v : valuesOf(r)) {
        if (v.isEmpty()) continue;
        auto it = counts.find(v);
        if (it == counts.end()) {
          counts.insert(v, 1);
          seen.append(v);
        } else {
          ++*it;
        }
      }
    std::stable_sort(seen.begin(), seen.end(), [&](const QString& a, const QString& b) { return counts[a] > counts[b]; });
    if (seen.size() > 12) seen.resize(12);
    for (const QString& s : selected)
      if (!seen.contains(s)) seen.append(s);
    auto rank = [&](const QString& v) {
      const qsizetype i = order.indexOf(v);
      return i < 0 ? order.size() : i;
    };
    QList<std::pair<qsizetype, QString>> keyed;
    for (const QString& v : seen) keyed.append({rank(v), v.toLower()});
    QList<qsizetype> idx;
    for (qsizetype i = 0; i < seen.size(); ++i) idx.append(i);
    std::stable_sort(idx.begin(), idx.end(), [&](qsizetype a, qsizetype b) {
      if (keyed[a].first != keyed[b].first) return keyed[a].first < keyed[b].first;
      return QString::compare(keyed[a].second, keyed[b].second, Qt::CaseSensitive) < 0;
    });
    QStringList out;
    for (qsizetype i : idx) out.append(seen[i]);
    return out;
  }
};

// One chosen filter.
struct RecordFilter {
  RecordFacetKind kind{};
  QString value;
  friend bool operator==(const RecordFilter&, const RecordFilter&) = default;
  friend size_t qHash(const RecordFilter& f, size_t seed = 0) { return qHashMulti(seed, int(f.kind), f.value); }
  // "RecordFilter(network: udp)".
  QString toString() const { return QStringLiteral("RecordFilter(") + enumName(kind) + QStringLiteral(": ") + value + QLatin1Char(')'); }
};

const std::vector<RecordFacet<TrackerInfo>>& trackerInfoFacets();
const std::vector<RecordFacet<DnsQuery>>& dnsQueryFacets();
const std::vector<RecordFacet<LogPtr>>& logFacets();

// The records that pass every facet with chosen values (values of one facet combine with OR).
template <class R>
QList<R> whereFilters(const QList<R>& records, const std::vector<RecordFacet<R>>& facets,
                      const QList<RecordFilter>& filters) {
  if (filters.isEmpty()) return records;
  std::vector<QSet<QString>> chosen(facets.size());
  for (const RecordFilter& f : filters)
    for (size_t i = 0; i < facets.size(); ++i)
      if (facets[i].kind == f.kind) {
        chosen[i].insert(f.value);
        break;
      }
  QList<R> out;
  for (const R& r : records) {
    bool pass = true;
    for (size_t i = 0; i < facets.size() && pass; ++i) {
      if (chosen[i].isEmpty()) continue;
      bool any = false;
      for (const QString& v : facets[i].valuesOf(r))
        if (chosen[i].contains(v)) { any = true; break; }
      pass = any;
    }
    if (pass) out.append(r);
  }
  return out;
}

// For a live feed the user stopped following: the shown entries that the bounded ring dropped from
// its head since then stay in front of the incoming ones, cut to `limit`. The incoming list's first
// entry is looked up among the shown ones by `same`, which tells the very same entry, never merely
// an equal one (lines logged twice within a second are alike in every field).
template <class T, class Same>
QList<T> retainTrimmedHead(const QList<T>& shown, const QList<T>& incoming, qsizetype limit, Same same) {
  if (shown.isEmpty() || incoming.isEmpty()) return incoming;
  const auto it = std::find_if(shown.begin(), shown.end(), [&](const T& s) { return same(s, incoming.first()); });
  const qsizetype at = it - shown.begin();
  if (at == 0) return incoming;
  QList<T> out = shown.mid(0, at);
  out.append(incoming);
  if (out.size() > limit) out.resize(limit);
  return out;
}
// Shared records are the same entry when they are the same object.
template <class T>
QList<std::shared_ptr<const T>> retainTrimmedHead(const QList<std::shared_ptr<const T>>& shown,
                                                  const QList<std::shared_ptr<const T>>& incoming, qsizetype limit) {
  return retainTrimmedHead(shown, incoming, limit,
                           [](const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) { return a == b; });
}

namespace DnsQueryExt {
QList<RecordFilter> resultFilters(const DnsQuery& q);
QStringList tags(const DnsQuery& q);
QStringList searchFields(const DnsQuery& q);
}  // namespace DnsQueryExt

}  // namespace ks
