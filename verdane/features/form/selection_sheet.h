#pragma once
// The forms' one picker: a searchable, sectioned list of values shown as a sheet page. Pick-one
// reports a tap to the caller, which closes the sheet with the item; consume mode lets each
// picked row collapse out so that several items can be added from one sheet, and closes the
// sheet itself when nothing is left.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace ks::features {

// A section of values: an untitled one gets a plain gap in place of a header. `descriptionOf`
// gives a row's second line, which search matches too.
template <class T>
struct SelectionSection {
  std::optional<QString> title;
  std::vector<T> items;
  std::function<std::optional<QString>(tk::BuildContext&, const T&)> descriptionOf;
};

// What the sheet itself works on: the items numbered in order through all sections; the chosen
// value is the first item equal to it, and every row of an equal item shows as chosen.
struct SelectionSheetData {
  struct Section {
    std::optional<QString> title;
    std::vector<int> ids;
    std::function<std::optional<QString>(tk::BuildContext&, int id)> descriptionOf;
  };
  QString title;
  std::vector<Section> sections;
  std::vector<QString> labels;  // by id
  std::function<tk::ViewPtr(int id, tk::ViewPtr label)> itemDecorator;
  std::function<std::optional<int>(tk::WatchRef&)> selectedOf;  // the chosen value's first id
  std::function<bool(int, int)> sameItem;  // whether two ids hold equal items; none: only equal ids
  std::function<void(int id)> onSelected;
  std::optional<QString> emptyText;
  tk::ViewPtr loadingView;
  bool consume = false;
};

// The sheet over numbered items. Its state owns the scroll and list controllers and one
// animation controller per leaving or entering row.
class SelectionSheetView : public tk::StatefulView {
 public:
  explicit SelectionSheetView(std::shared_ptr<const SelectionSheetData> data) : data(std::move(data)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::shared_ptr<const SelectionSheetData> data;
};

// The picker over items of type T (equality-comparable). Inputs are fixed for the life of one
// sheet. `selectedOf` runs at every build and may watch the caller's state; consume-mode callers
// return none. `onSelected` runs on every tap.
template <class T>
struct SelectionSheet {
  QString title;
  std::vector<SelectionSection<T>> sections;
  std::function<QString(const T&)> itemLabel;
  std::function<tk::ViewPtr(const T&, tk::ViewPtr label)> itemDecorator;
  std::function<std::optional<T>(tk::WatchRef&)> selectedOf;
  std::function<void(const T&)> onSelected;
  std::optional<QString> emptyText;
  tk::ViewPtr loadingView;
  bool consume = false;

  // The view to push; the items are copied into it.
  tk::ViewPtr view() const {
    auto data = std::make_shared<SelectionSheetData>();
    auto all = std::make_shared<std::vector<T>>();
    data->title = title;
    for (const SelectionSection<T>& s : sections) {
      SelectionSheetData::Section out;
      out.title = s.title;
      for (const T& item : s.items) {
        out.ids.push_back(int(all->size()));
        data->labels.push_back(itemLabel(item));
        all->push_back(item);
      }
      if (s.descriptionOf)
        out.descriptionOf = [all, d = s.descriptionOf](tk::BuildContext& ctx, int id) { return d(ctx, (*all)[size_t(id)]); };
      data->sections.push_back(std::move(out));
    }
    if (itemDecorator)
      data->itemDecorator = [all, d = itemDecorator](int id, tk::ViewPtr label) { return d((*all)[size_t(id)], std::move(label)); };
    if (selectedOf)
      data->selectedOf = [all, s = selectedOf](tk::WatchRef& ref) -> std::optional<int> {
        const std::optional<T> chosen = s(ref);
        if (!chosen) return std::nullopt;
        for (size_t i = 0; i < all->size(); ++i)
          if ((*all)[i] == *chosen) return int(i);
        return std::nullopt;
      };
    data->sameItem = [all](int a, int b) { return a == b || (*all)[size_t(a)] == (*all)[size_t(b)]; };
    if (onSelected) data->onSelected = [all, f = onSelected](int id) { f((*all)[size_t(id)]); };
    data->emptyText = emptyText;
    data->loadingView = loadingView;
    data->consume = consume;
    return tk::mk<SelectionSheetView>(std::move(data));
  }
};

}  // namespace ks::features
