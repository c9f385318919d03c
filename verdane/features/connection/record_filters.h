#pragma once
// The controllers that narrow an inspector list: facet filters with their chips and menu
// options, and, for the requests page's lists, a status choice with counts and a list of typed
// conditions. The page that shows a list owns its controller; filters, conditions and states are
// values; records belong to the feeds. UI thread only.
#include "platform/toolkit/foundation/change_notifier.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "verdane/models/app/record_query.h"
#include "verdane/ui/scaffold_search.h"

#include <QHash>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace ks::features {

// The active facet filters, in the order added, without duplicates.
struct RecordFilterState {
  QList<RecordFilter> filters;
  friend bool operator==(const RecordFilterState&, const RecordFilterState&) = default;
};

// The option values of each offered facet that has any, in facet order.
using FacetOptions = std::vector<std::pair<RecordFacetKind, QStringList>>;

// Facet filters over records of type T: picks of one value of one facet, the chips that remove
// them and the most frequent values of each offered facet. Listeners hear every applied state.
template <class T>
class RecordFilterController : public tk::ChangeNotifier {
 public:
  explicit RecordFilterController(std::vector<RecordFacet<T>> facets) : facets_(std::move(facets)) {}

  const RecordFilterState& value() const { return state_; }
  const std::vector<RecordFacet<T>>& facets() const { return facets_; }
  // The first facet of that kind, or none.
  const RecordFacet<T>* facetOf(RecordFacetKind kind) const {
    for (const auto& f : facets_)
      if (f.kind == kind) return &f;
    return nullptr;
  }
  bool isActive(const RecordFilter& f) const { return state_.filters.contains(f); }
  void add(const RecordFilter& f) {
    if (isActive(f)) return;
    QList<RecordFilter> next = state_.filters;
    next.append(f);
    setFilters(std::move(next));
  }
  void remove(const RecordFilter& f) {
    if (!isActive(f)) return;
    QList<RecordFilter> next = state_.filters;
    next.removeOne(f);
    setFilters(std::move(next));
  }
  void toggle(const RecordFilter& f) { isActive(f) ? remove(f) : add(f); }
  bool isFiltering() const { return !state_.filters.isEmpty(); }
  // The very list when nothing filters.
  virtual QList<T> apply(const QList<T>& records) const { return whereFilters(records, facets_, state_.filters); }
  // Recomputes the options from the records; publishes only a different map.
  virtual void offer(const QList<T>& records) {
    FacetOptions next;
    for (const auto& facet : facets_) {
      if (!facet.offered) continue;
      QStringList selected;
      for (const RecordFilter& f : state_.filters)
        if (f.kind == facet.kind) selected.append(f.value);
      QStringList values = facet.optionsOf(records, selected);
      if (!values.isEmpty()) next.emplace_back(facet.kind, std::move(values));
    }
    options.setValue(std::move(next));
  }
  // The filter menu: a section per facet with options, a toggle item per value.
  std::vector<tessel::PopupMenuItemPtr> optionMenuItems() {
    std::vector<tessel::PopupMenuItemPtr> items;
    for (const auto& facet : facets_) {
      const QStringList* values = nullptr;
      for (const auto& [kind, list] : options.value())
        if (kind == facet.kind) values = &list;
      if (!values) continue;
      bool first = true;
      for (const QString& v : *values) {
        auto item = std::make_shared<tessel::PopupMenuItem>();
        item->label = facet.label(v);
        const RecordFilter filter{facet.kind, v};
        item->checked = isActive(filter);
        item->keepsOpen = true;
        item->onTap = [this, filter] { toggle(filter); };
        if (first) item->section = tessel::PopupMenuSection{recordFacetKindTitle(facet.kind)};
        first = false;
        items.push_back(std::move(item));
      }
    }
    return items;
  }
  void dispose() override {
    keywords.dispose();
    options.dispose();
    tk::ChangeNotifier::dispose();
  }

  // One removable chip per active filter, for the page scaffold.
  tk::ValueNotifier<std::vector<ui::ScaffoldKeyword>> keywords{{}};
  tk::ValueNotifier<FacetOptions> options{{}};

 protected:
  void setFilters(QList<RecordFilter> filters) {
    state_ = RecordFilterState{std::move(filters)};
    notifyListeners();
    std::vector<ui::ScaffoldKeyword> chips;
    for (const RecordFilter& f : state_.filters) {
      const RecordFacet<T>* facet = facetOf(f.kind);
      chips.push_back({facet ? facet->label(f.value) : f.value, [this, f] { remove(f); }, f.toString()});
    }
    keywords.setValue(std::move(chips));
  }

 private:
  std::vector<RecordFacet<T>> facets_;
  RecordFilterState state_;
};

// What the condition form previews for one field: the records the list would show without the
// field's positive alternatives, grouped by their values there, and the values it suggests.
template <class T, class F>
struct FieldDraft {
  struct Group {
    T record;           // the first record; all of a group hold the same values in the field
    int matched = 0;    // shown by the field's active alternatives (all when there are none)
    int unmatched = 0;  // passing everything else but none of the alternatives
  };
  struct Suggestion {
    QString value;
    QString lower;
    int count = 0;
  };
  std::vector<Group> groups;
  bool hasFieldConditions = false;
  std::vector<Suggestion> suggestions;  // highest count first, then first seen

  // The records the list shows now, apart from the item being edited.
  int shown() const {
    int n = 0;
    for (const Group& g : groups) n += g.matched;
    return n;
  }
  // What the list would show with the condition added on this field.
  int countWith(const RecordCondition<T, F>& c) const {
    int n = 0;
    for (const Group& g : groups) {
      const bool holds = c.holds(g.record);
      if (c.excludes) n += holds ? 0 : g.matched;
      else if (hasFieldConditions) n += g.matched + (holds ? g.unmatched : 0);
      else n += holds ? g.matched : 0;
    }
    return n;
  }
  // Up to 4 suggestions containing the typed text, most frequent first.
  std::vector<std::pair<QString, int>> suggestionsOf(const QString& text) const {
    const QString lower = text.trimmed().toLower();
    std::vector<std::pair<QString, int>> out;
    for (const Suggestion& s : suggestions) {
      if (out.size() == 4) break;
      if (s.lower.contains(lower)) out.emplace_back(s.value, s.count);
    }
    return out;
  }
};

// The item a condition form edits: a condition, a facet filter, or none when adding.
template <class T, class F>
using EditedItem = std::variant<std::monostate, RecordCondition<T, F>, RecordFilter>;

// What a condition filter set is made of.
template <class T, class S, class F>
struct ConditionFilterArgs {
  std::function<QString()> tipText;
  std::vector<RecordFacet<T>> facets;
  QList<F> fields;
  std::function<QString(S)> statusLabel;
  std::function<QString(const QString&)> shownText;  // given the formatted count
  std::function<bool(S, const T&)> statusHoldsOf;
  QList<S> statuses;  // the first means no restriction; never empty
  std::function<QString(const QString&)> valuesInText;  // given a field label
  std::function<std::optional<F>(RecordFacetKind)> fieldOf;  // may be unset
  std::function<std::optional<QStringList>(F, const T&)> suggestedValuesOf;  // may be unset
};

// Facet filters plus a status with counts and typed conditions, for the requests page's lists.
// Notifies on every change of filters, conditions and status; `countsRevision` on new counts.
template <class T, class S, class F>
class ConditionFilterController : public RecordFilterController<T> {
 public:
  using Condition = RecordCondition<T, F>;
  using Base = RecordFilterController<T>;

  explicit ConditionFilterController(ConditionFilterArgs<T, S, F> args)
      : Base(args.facets), args_(std::move(args)), status_(args_.statuses.front()) {}

  const QList<S>& statuses() const { return args_.statuses; }
  const QList<F>& fields() const { return args_.fields; }
  const QList<Condition>& conditions() const { return conditions_; }
  S status() const { return status_; }
  void setStatus(S s) {
    if (s == status_) return;
    status_ = s;
    this->notifyListeners();
  }
  bool statusHolds(S s, const T& r) const { return args_.statusHoldsOf(s, r); }
  QString statusLabel(S s) const { return args_.statusLabel(s); }
  QString shownText(const QString& count) const { return args_.shownText(count); }
  QString valuesInText(const QString& label) const { return args_.valuesInText(label); }
  std::optional<F> fieldOf(RecordFacetKind kind) const {
    return args_.fieldOf ? args_.fieldOf(kind) : std::nullopt;
  }
  QString conditionTip() const { return args_.tipText(); }
  int countOf(S s) const {
    for (const auto& [k, n] : statusCounts_)
      if (k == s) return n;
    return 0;
  }
  const std::vector<std::pair<S, int>>& statusCounts() const { return statusCounts_; }
  QList<T> offeredRecords() const { return offeredRecords_ ? offeredRecords_() : QList<T>{}; }

  // None when neither status nor any filter or condition narrows; built anew at each read.
  std::optional<RecordTest<T>> shows() const {
    auto matcher = matcherOf(nullptr, nullptr);
    if (status_ == args_.statuses.front() && !matcher) return std::nullopt;
    return [holds = args_.statusHoldsOf, status = status_, matcher = std::move(matcher)](const T& r) {
      return holds(status, r) && (!matcher || (*matcher)(r));
    };
  }
  // The very list when nothing narrows.
  QList<T> apply(const QList<T>& records) const override {
    const auto test = shows();
    if (!test) return records;
    QList<T> out;
    for (const T& r : records)
      if ((*test)(r)) out.append(r);
    return out;
  }
  bool narrowsPastStatus() const { return this->isFiltering() || !conditions_.isEmpty(); }

  // Counts every status over the records; never computes facet options.
  void offer(const QList<T>& records) override {
    std::vector<std::pair<S, int>> counts;
    for (S s : args_.statuses) counts.emplace_back(s, 0);
    for (const T& r : records)
      for (auto& [s, n] : counts)
        if (args_.statusHoldsOf(s, r)) ++n;
    offerCounts(std::move(counts), [records] { return records; });
  }
  void offerCounts(std::vector<std::pair<S, int>> counts, std::function<QList<T>()> recordsOf) {
    offeredRecords_ = std::move(recordsOf);
    if (counts == statusCounts_) return;
    statusCounts_ = std::move(counts);
    countsRevision.setValue(countsRevision.value() + 1);
  }

  void addCondition(const Condition& c) {
    if (conditions_.contains(c)) return;
    QList<Condition> next = conditions_;
    next.append(c);
    putConditions(std::move(next));
  }
  // Notifies even when no condition was equal.
  void removeCondition(const Condition& c) {
    QList<Condition> next = conditions_;
    next.removeOne(c);
    putConditions(std::move(next));
  }
  void replace(const EditedItem<T, F>& old, const Condition& replacement) {
    if (const auto* f = std::get_if<RecordFilter>(&old)) {
      this->remove(*f);
      addCondition(replacement);
      return;
    }
    const auto* c = std::get_if<Condition>(&old);
    if (!c) return addCondition(replacement);
    const qsizetype at = conditions_.indexOf(*c);
    if (at >= 0 && !conditions_.contains(replacement)) {
      QList<Condition> next = conditions_;
      next[at] = replacement;
      putConditions(std::move(next));
      return;
    }
    removeCondition(*c);
    addCondition(replacement);
  }
  void clearConditions() {
    conditions_ = {};
    for (const RecordFilter& f : QList<RecordFilter>(this->value().filters)) this->remove(f);
    this->notifyListeners();
  }
  // Keeps the excluding conditions and those on other fields, then appends this one.
  void onlyCondition(const Condition& c) {
    QList<Condition> next;
    for (const Condition& o : conditions_)
      if (o.excludes || o.field != c.field) next.append(o);
    next.append(c);
    putConditions(std::move(next));
  }
  // Narrows to one application: drops positive conditions on the app field and app filters.
  void only(const QString& app) {
    const std::optional<F> field = fieldOf(RecordFacetKind::app);
    QList<Condition> next;
    for (const Condition& o : conditions_)
      if (o.excludes || !field || o.field != *field) next.append(o);
    conditions_ = std::move(next);
    clear();
    this->add(RecordFilter{RecordFacetKind::app, app});
    this->notifyListeners();
  }
  // Removes every app filter; other filters and all conditions stay.
  void clear() {
    for (const RecordFilter& f : QList<RecordFilter>(this->value().filters))
      if (f.kind == RecordFacetKind::app) this->remove(f);
  }

  // The condition form's preview for `field`, leaving out the item being edited.
  FieldDraft<T, F> draftOn(F field, const EditedItem<T, F>& editing) const {
    const auto* editedCondition = std::get_if<Condition>(&editing);
    const auto* editedFilter = std::get_if<RecordFilter>(&editing);
    ConditionRows<T, F> rows = rowsOf(editedCondition, editedFilter);
    const std::optional<std::vector<RecordTest<T>>> alternatives = rows.take(field);
    const RecordTest<T> rest = conditionsMatcher(std::move(rows));
    FieldDraft<T, F> draft;
    draft.hasFieldConditions = alternatives.has_value();
    QHash<QString, qsizetype> groupAt;
    QHash<QString, qsizetype> suggestionAt;
    const QList<T> records = offeredRecords();
    for (const T& r : records) {
      std::optional<QStringList> suggested;
      if (args_.suggestedValuesOf) suggested = args_.suggestedValuesOf(field, r);
      const QStringList values = fieldValues(field, r);
      for (const QString& v : suggested ? *suggested : values) {
        if (v.isEmpty()) continue;
        auto it = suggestionAt.find(v);
        if (it == suggestionAt.end()) {
          suggestionAt.insert(v, qsizetype(draft.suggestions.size()));
          draft.suggestions.push_back({v, v.toLower(), 1});
        } else {
          ++draft.suggestions[size_t(*it)].count;
        }
      }
      if (!args_.statusHoldsOf(status_, r) || !rest(r)) continue;
      const QString key = values.join(QChar(0));
      auto g = groupAt.find(key);
      if (g == groupAt.end()) {
        g = groupAt.insert(key, qsizetype(draft.groups.size()));
        draft.groups.push_back({r, 0, 0});
      }
      bool shown = !alternatives;
      if (alternatives)
        for (const auto& t : *alternatives)
          if (t(r)) { shown = true; break; }
      (shown ? draft.groups[size_t(*g)].matched : draft.groups[size_t(*g)].unmatched)++;
    }
    std::stable_sort(draft.suggestions.begin(), draft.suggestions.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });
    return draft;
  }

  void dispose() override {
    countsRevision.dispose();
    Base::dispose();
  }

  // Incremented each time the status counts change.
  tk::ValueNotifier<int> countsRevision{0};

 private:
  void putConditions(QList<Condition> next) {
    conditions_ = std::move(next);
    this->notifyListeners();
  }
  // The conditions and facet tests grouped as for `shows`, leaving out one edited item.
  ConditionRows<T, F> rowsOf(const Condition* skipCondition, const RecordFilter* skipFilter) const {
    QList<Condition> conditions = conditions_;
    if (skipCondition) conditions.removeOne(*skipCondition);
    ConditionRows<T, F> rows = conditionRows(conditions);
    for (const RecordFilter& f : this->value().filters) {
      if (skipFilter && f == *skipFilter) continue;
      const RecordFacet<T>* facet = this->facetOf(f.kind);
      if (!facet) continue;
      auto test = [values = facet->valuesOf, value = f.value](const T& r) { return values(r).contains(value); };
      if (const auto field = fieldOf(f.kind)) rows.addTest(*field, std::move(test));
      else rows.addTest(f.kind, std::move(test));
    }
    return rows;
  }
  std::optional<RecordTest<T>> matcherOf(const Condition* skipCondition, const RecordFilter* skipFilter) const {
    if (conditions_.isEmpty() && this->value().filters.isEmpty()) return std::nullopt;
    return conditionsMatcher(rowsOf(skipCondition, skipFilter));
  }

  ConditionFilterArgs<T, S, F> args_;
  S status_;
  QList<Condition> conditions_;
  std::vector<std::pair<S, int>> statusCounts_;
  std::function<QList<T>()> offeredRecords_;
};

}  // namespace ks::features
