#pragma once
// The settings rows over one stored value that the override editor and the settings pages place:
// an options row (the current value and a picker of the offered values) and a list row that
// opens the list editor. Both write through a change handler with the row's container.
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/text.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The options a row offers: every option that `available` passes, and the current value always
// (a filter never hides what is stored). Without a test, all options.
template <class T>
std::vector<T> offeredOptions(const std::vector<T>& options, const T& current, const std::function<bool(const T&)>& available) {
  if (!available) return options;
  std::vector<T> out;
  for (const T& o : options)
    if (o == current || available(o)) out.push_back(o);
  return out;
}

// An options row: titled by `title`, it shows the watched value through `optionLabel` and offers
// `options` in order (narrowed by the watched `availability` test, see offeredOptions); a pick
// calls `onChanged`. `leading` (a remove button) leads the row when set. Immutable.
template <class T>
class ConfigOptionsItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const T current = select(ref);
    std::function<bool(const T&)> test = availability ? availability(ref) : std::function<bool(const T&)>{};
    const std::vector<T> offered = offeredOptions(options, current, test);
    sc::Container* c = &ref.container();
    auto write = onChanged;
    auto labelOf = optionLabel;
    auto row = widgets::ListItem::options<T>(
        tk::mk<tk::Text>(title ? title(l) : QString()), offered, current, labelOf,
        [c, write, current](const T& v) {
          if (write && !(v == current)) write(*c, v);
        });
    row->leading = leading;
    return row;
  }
  std::function<QString(const AppLocalizations&)> title;
  std::function<T(tk::WatchRef&)> select;
  std::function<void(sc::Container&, const T&)> onChanged;
  tk::ViewPtr leading;
  std::vector<T> options;
  std::function<QString(const T&)> optionLabel;
  // Watched; gives the test an option must pass to be offered. None: every option.
  std::function<std::function<bool(const T&)>(tk::WatchRef&)> availability;
};

// The default subtitle of a list row: "None" or the item count.
QString listRowSubtitle(const AppLocalizations& l, const QStringList& items);

// A list row: subtitled with the count ("None", "1 item", "3 items") unless `subtitle` says
// otherwise (given the items); a tap opens the list editor (`description` as its help text, items limited to
// `maxLength`, checked by `itemValidator`), and a saved list that differs is handed to
// `onChanged`. Immutable.
class ConfigListEditItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  std::function<QStringList(tk::WatchRef&)> value;
  std::function<QString(const AppLocalizations&)> title;
  std::function<void(sc::Container&, const QStringList&)> onChanged;
  int maxLength = 512;
  std::function<std::optional<QString>(const QString&, const AppLocalizations&)> itemValidator;
  std::function<std::optional<QString>(const QString&, const AppLocalizations&)> itemSubtitle;
  std::function<QString(const AppLocalizations&)> description;
  // The subtitle of the watched items; none: listRowSubtitle.
  std::function<QString(const AppLocalizations&, const QStringList&)> subtitle;
  tk::ViewPtr leading;

  // What a list saved in the editor writes: the list when it differs from `current`, else none.
  static std::optional<QStringList> writtenFor(const QStringList& edited, const QStringList& current);
};

}  // namespace ks::views
