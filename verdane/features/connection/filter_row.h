#pragma once
// The filter row above each list of the requests page: the status menu button with the count of
// every status, the add button that opens the condition form, and, while conditions or facet
// filters are active, the condition block that lists them by field, edits and removes them. The
// page owns the controller; the row borrows it and rebuilds whenever it notifies. UI thread only.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/features/connection/condition_form.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace ks::features {

// One chip of a condition row: the item it stands for, what it shows, whether a tap edits it.
template <class T, class F>
struct ConditionEntry {
  bool editable = false;
  QString operatorLabel;  // empty for facet filters without a condition field
  EditedItem<T, F> source;
  QString value;
};

// A row of the block: its label and its chips, joined by "or".
template <class T, class F>
struct ConditionRow {
  QString label;
  std::vector<ConditionEntry<T, F>> entries;
};

// What the row and the block draw, whatever the record type: chips with their actions.
struct ConditionChipItem {
  QString operatorLabel;
  QString value;
  std::function<void(tk::BuildContext&)> onTap;  // none: not editable
  std::function<void()> onRemove;
};
struct ConditionRowItem {
  QString label;
  std::vector<ConditionChipItem> chips;
};

// The row's view of a controller; made by the typed views below, it borrows the controller.
class ConditionFilterModel {
 public:
  virtual ~ConditionFilterModel() = default;
  virtual tk::Listenable* changes() const = 0;  // the controller
  virtual tk::Listenable* counts() const = 0;   // its counts revision
  virtual int statusCount() const = 0;
  virtual int currentStatus() const = 0;
  virtual QString statusLabel(int index) const = 0;
  virtual int statusRecords(int index) const = 0;
  virtual void chooseStatus(int index) = 0;
  virtual bool showsBlock() const = 0;
  virtual std::vector<ConditionRowItem> rows() const = 0;
  virtual void clearAll() = 0;
  virtual void openAdd(tk::BuildContext& ctx) = 0;
};

// The condition block: a card that lists the active conditions and facet filters by field.
class ConditionBlockView : public tk::StatelessView {
 public:
  explicit ConditionBlockView(std::shared_ptr<ConditionFilterModel> model) : model(std::move(model)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::shared_ptr<ConditionFilterModel> model;
};

// The row: status button and add button on one line, the block below while it shows.
class ConditionFilterRowView : public tk::StatelessView {
 public:
  explicit ConditionFilterRowView(std::shared_ptr<ConditionFilterModel> model) : model(std::move(model)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::shared_ptr<ConditionFilterModel> model;
};

template <class T, class S, class F>
class ConditionFilterModelOf;

// The block over one controller.
template <class T, class S, class F>
class ConditionBlock : public tk::StatelessView {
 public:
  using Controller = ConditionFilterController<T, S, F>;
  explicit ConditionBlock(Controller* controller) : controller(controller) {}
  tk::ViewPtr build(tk::BuildContext&) const override {
    return tk::mk<ConditionBlockView>(std::make_shared<ConditionFilterModelOf<T, S, F>>(*controller));
  }
  Controller* controller;

  // The row shows the block exactly while a condition or a facet filter is active.
  static bool showsFor(const Controller& c) { return c.narrowsPastStatus(); }

  // The rows, field by field: facet filters mapped to the field and its positive conditions in
  // one row, each exclusion in a row of its own; then facet filters of no field, by kind.
  static std::vector<ConditionRow<T, F>> rows(const Controller& c) {
    using Condition = RecordCondition<T, F>;
    std::vector<ConditionRow<T, F>> out;
    const QList<RecordFilter>& filters = c.value().filters;
    auto facetLabel = [&c](const RecordFilter& f) {
      const RecordFacet<T>* facet = c.facetOf(f.kind);
      return facet ? facet->label(f.value) : f.value;
    };
    const QString equals = conditionOperatorLabel(ConditionMatch::equals, false);
    for (F field : c.fields()) {
      ConditionRow<T, F> row{fieldLabel(field), {}};
      for (const RecordFilter& f : filters)
        if (c.fieldOf(f.kind) == field) row.entries.push_back({true, equals, f, facetLabel(f)});
      for (const Condition& cond : c.conditions())
        if (!cond.excludes && cond.field == field) row.entries.push_back({true, operatorLabel(cond), cond, cond.value});
      if (!row.entries.empty()) out.push_back(std::move(row));
      for (const Condition& cond : c.conditions())
        if (cond.excludes && cond.field == field) out.push_back({fieldLabel(field), {{true, operatorLabel(cond), cond, cond.value}}});
    }
    std::vector<RecordFacetKind> kinds;
    for (const RecordFilter& f : filters)
      if (!c.fieldOf(f.kind) && std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end()) kinds.push_back(f.kind);
    for (RecordFacetKind kind : kinds) {
      ConditionRow<T, F> row{recordFacetKindTitle(kind).value_or(QString()), {}};
      for (const RecordFilter& f : filters)
        if (f.kind == kind) row.entries.push_back({false, QString(), f, facetLabel(f)});
      out.push_back(std::move(row));
    }
    return out;
  }
  // A condition goes with `removeCondition`, a facet filter with `remove`.
  static void remove(Controller& c, const EditedItem<T, F>& item) {
    if (const auto* cond = std::get_if<RecordCondition<T, F>>(&item)) c.removeCondition(*cond);
    if (const auto* f = std::get_if<RecordFilter>(&item)) c.remove(*f);
  }
};

// The row over one controller.
template <class T, class S, class F>
class ConditionFilterRow : public tk::StatelessView {
 public:
  using Controller = ConditionFilterController<T, S, F>;
  explicit ConditionFilterRow(Controller* controller) : controller(controller) {}
  tk::ViewPtr build(tk::BuildContext&) const override {
    return tk::mk<ConditionFilterRowView>(std::make_shared<ConditionFilterModelOf<T, S, F>>(*controller));
  }
  Controller* controller;
};

template <class T, class S, class F>
class ConditionFilterModelOf final : public ConditionFilterModel {
 public:
  using Controller = ConditionFilterController<T, S, F>;
  explicit ConditionFilterModelOf(Controller& c) : c_(c) {}
  tk::Listenable* changes() const override { return &c_; }
  tk::Listenable* counts() const override { return &c_.countsRevision; }
  int statusCount() const override { return int(c_.statuses().size()); }
  int currentStatus() const override { return int(c_.statuses().indexOf(c_.status())); }
  QString statusLabel(int i) const override { return c_.statusLabel(c_.statuses().at(i)); }
  int statusRecords(int i) const override { return c_.countOf(c_.statuses().at(i)); }
  void chooseStatus(int i) override { c_.setStatus(c_.statuses().at(i)); }
  bool showsBlock() const override { return ConditionBlock<T, S, F>::showsFor(c_); }
  std::vector<ConditionRowItem> rows() const override {
    std::vector<ConditionRowItem> out;
    Controller* c = &c_;
    for (const ConditionRow<T, F>& row : ConditionBlock<T, S, F>::rows(c_)) {
      ConditionRowItem item{row.label, {}};
      for (const ConditionEntry<T, F>& e : row.entries) {
        ConditionChipItem chip{e.operatorLabel, e.value, {}, [c, source = e.source] { ConditionBlock<T, S, F>::remove(*c, source); }};
        if (e.editable) chip.onTap = [c, source = e.source](tk::BuildContext& ctx) { (void)showConditionDialog(ctx, *c, source); };
        item.chips.push_back(std::move(chip));
      }
      out.push_back(std::move(item));
    }
    return out;
  }
  void clearAll() override { c_.clearConditions(); }
  void openAdd(tk::BuildContext& ctx) override { (void)showConditionDialog(ctx, c_); }

 private:
  Controller& c_;
};

}  // namespace ks::features
