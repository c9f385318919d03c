#pragma once
// The saved proxy-name filters: named regular expressions kept in the app settings so that group
// and provider filters can reuse them. The page reads the stored list at every operation and
// writes a whole new list; the form asks the core whether a pattern is valid before it closes.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

enum class FilterField { label, regex };
struct FilterIssue {
  FilterField field;
  QString message;
  bool operator==(const FilterIssue&) const = default;
};

// The form's first problem over the trimmed texts: an empty label, a label another filter has
// (exact, case-sensitive), an empty pattern, then the core's verdict on the pattern.
std::optional<FilterIssue> filterIssue(const AppLocalizations& l, const QString& label, const QString& regex,
                                       const QSet<QString>& taken, const std::optional<QString>& patternError);
// The list after the form closed with `result`: appended when adding (`editedLabel` none), else
// every filter carrying the edited label replaced in place.
QList<Filter> withFilterSaved(QList<Filter> current, const std::optional<QString>& editedLabel, const Filter& result);

// The core's verdict on one pattern: its message, or none (valid, or the core cannot be asked).
using FilterCheck = std::function<QCoro::Task<std::optional<QString>>(QString pattern)>;

// The filters page, titled "Filters". `check` replaces the core's check (tests). Immutable.
class FiltersView : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  FilterCheck check;
};

// The add/edit form; its sheet closes with the new Filter, or with nothing.
class FilterForm : public tk::StatefulView {
 public:
  FilterForm(std::optional<Filter> filter, FilterCheck check, QSet<QString> taken)
      : filter(std::move(filter)), check(std::move(check)), taken(std::move(taken)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<Filter> filter;
  FilterCheck check;
  QSet<QString> taken;
};

}  // namespace ks::views
