#pragma once
// The app's settings row and its family: a row whose action opens a page, asks for a text, offers
// options or flips a switch; a selectable row with a check box; and the card of a log record.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::widgets {

// Opens `buildPage` as a page; `onChanged` gets the value the page closes with.
struct OpenAction {
  std::function<tk::ViewPtr(tk::BuildContext&)> buildPage;
  std::function<void(const std::any&)> onChanged;
  bool forceFull = true;
};

// Asks for a text in the kit's input dialog; `onChanged` gets the text, or none when dismissed.
struct InputAction {
  QString title;
  QString value;
  std::optional<QString> suffixText, hintText, resetValue;
  std::function<void(std::optional<QString>)> onChanged;
  std::function<std::optional<QString>(const QString&)> validator;
  std::optional<int> maxLength;
  std::optional<tk::TextInputType> keyboardType;  // none: the dialog's own
};

// Offers `labels` in a menu; `current` holds the index of every entry equal to the current value
// (none when it is not among them), `currentLabel` its text; `onChanged` gets the chosen index.
struct OptionsAction {
  std::vector<QString> labels;
  std::set<int> current;
  QString currentLabel;
  std::function<void(int)> onChanged;
  std::set<int> sectionStarts;
};

// A switch; `onChanged` gets the new value.
struct ToggleAction {
  bool value = false;
  std::function<void(bool)> onChanged;
};

using ListItemAction = std::variant<std::monostate, OpenAction, InputAction, OptionsAction, ToggleAction>;

// One settings row: leading, title, subtitle and trailing parts, its behaviour chosen by the
// action; inside a grouped section it takes the group's corners and separator. Immutable.
class ListItem : public tk::StatefulView {
 public:
  explicit ListItem(tk::ViewPtr title) : title(std::move(title)) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  static std::shared_ptr<ListItem> open(tk::ViewPtr title, std::function<tk::ViewPtr(tk::BuildContext&)> page,
                                        std::function<void(const std::any&)> onChanged = {}, bool forceFull = true);
  static std::shared_ptr<ListItem> input(tk::ViewPtr title, InputAction action);
  static std::shared_ptr<ListItem> toggle(tk::ViewPtr title, bool value, std::function<void(bool)> onChanged);
  // Options over any value type: labels from `text`, the current one marked by equality.
  template <class T>
  static std::shared_ptr<ListItem> options(tk::ViewPtr title, const std::vector<T>& values, const T& current,
                                           std::function<QString(const T&)> text, std::function<void(const T&)> onChanged,
                                           const std::set<T>& sectionStarts = {}) {
    OptionsAction a;
    for (size_t i = 0; i < values.size(); ++i) {
      a.labels.push_back(text(values[i]));
      if (values[i] == current) a.current.insert(int(i));
      if (sectionStarts.count(values[i])) a.sectionStarts.insert(int(i));
    }
    a.currentLabel = text(current);
    a.onChanged = [values, onChanged](int i) { onChanged(values[size_t(i)]); };
    auto item = std::make_shared<ListItem>(std::move(title));
    item->action = std::move(a);
    return item;
  }
  // The padding of other screens' rows that end in a chevron: row inset at the start, page
  // inset less 6 at the end.
  static tk::EdgeInsets chevronPaddingOf(tk::BuildContext& ctx);
  // The trailing inset each action leaves at the end: 6 open, 13.7 options, 4 switch, else 0.
  static double trailingInsetOf(const ListItemAction& action);

  tk::ViewPtr leading, title, subtitle, trailing;
  std::optional<tk::EdgeInsets> padding;
  std::optional<double> minHeight;
  tk::Fn<void()> onTap;
  ListItemAction action;
};

// A switch row bound to a stored setting: it watches `select`, titles itself from the messages
// and hands a flip to `onChanged` with the row's container; `remove` leads the row when set.
class ConfigToggleItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  std::function<bool(tk::WatchRef&)> select;
  std::function<QString(const AppLocalizations&)> title;
  std::function<void(sc::Container&, bool)> onChanged;
  tk::ViewPtr remove;
};

// A row that can be selected: a check box at the end that always reports to `onSelect`; a tap
// selects in selection mode and runs `onTap` otherwise.
class SelectedDecorationListItem : public tk::StatelessView {
 public:
  SelectedDecorationListItem(QString title, bool selected) : title(std::move(title)), selected(selected) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  std::optional<QString> subtitle;
  bool selected;
  bool selectionMode = false;
  tk::Fn<void()> onSelect, onTap;
  std::optional<double> gap, verticalPadding;
  bool subtitleInError = false;  // the subtitle in the theme's error colour (a problem with the entry)
  bool emphasized = false;  // the kit row's emphasis: its error look
  std::optional<int> titleLines;  // the title cut after these lines, its whole text in a tooltip
};

// The tappable card of one log record: its header over its body on the raised surface.
class RecordListItem : public tk::StatelessView {
 public:
  RecordListItem(tk::ViewPtr header, tk::ViewPtr body, tk::Fn<void()> onTap)
      : header(std::move(header)), body(std::move(body)), onTap(std::move(onTap)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr header, body;
  tk::Fn<void()> onTap;
};

}  // namespace ks::widgets
