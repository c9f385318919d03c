#pragma once
// Titled sections of the appearance pages: the section header (`InfoHeader` of an `Info`), the
// grouped list section, and a choice list whose rows show a small picture of the app in the
// look they choose (`PreviewChoiceGroup`). All views here are immutable values.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessel {
class Glyph;
using GlyphPtr = std::shared_ptr<const Glyph>;
}  // namespace tessel

namespace ks::widgets {

// What a section is about: its label and an optional glyph shown before it.
struct Info {
  QString label;
  tessel::GlyphPtr glyph;
};

// A section's header: the glyph and the label (one line, its whole text as a tooltip when cut)
// on the left, the actions at the right end; 16 around it, scaled down with small text.
class InfoHeader : public tk::StatelessView {
 public:
  explicit InfoHeader(Info info, tk::Views actions = {}) : info(std::move(info)), actions(std::move(actions)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  Info info;
  tk::Views actions;
};

// The page's list inset at the left and the right, with the given top and bottom.
tk::EdgeInsets pageInsets(tk::BuildContext& ctx, double top = 0, double bottom = 0);

// The items stacked as one rounded group, each told its place in it.
tk::ViewPtr generateGroup(tk::Views items);
// A group under its title (or an untitled section gap unless `atTop`) with an optional caption;
// an empty list of items shows nothing at all.
tk::ViewPtr generateSection(tk::Views items, std::optional<QString> title = {}, bool atTop = false,
                            std::optional<QString> footer = {}, bool last = false);

// The bottom of a screen (laid out at 96 x 128, its lower 66 kept) scaled into 43.64 x 30 with
// corners of 8.
class MiniScreenThumb : public tk::StatelessView {
 public:
  explicit MiniScreenThumb(tk::ViewPtr screen) : screen(std::move(screen)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr screen;
};

// The light screen with the dark one drawn over it right of a slanted edge.
class MiniSplitScreen : public tk::StatelessView {
 public:
  MiniSplitScreen(tk::ViewPtr light, tk::ViewPtr dark) : light(std::move(light)), dark(std::move(dark)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr light, dark;
};

// One row of a choice list: the value it chooses, its label and its picture.
template <class T>
struct PreviewChoice {
  T value;
  QString label;
  std::shared_ptr<MiniScreenThumb> thumbnail;
};

// The rows of a choice list, the choice made generic: a row per label, `selected` marking each
// row whose value is the current one.
tk::ViewPtr previewChoiceSection(const Info& info, const std::vector<QString>& labels,
                                 const std::vector<std::shared_ptr<MiniScreenThumb>>& thumbnails,
                                 std::vector<bool> selected, std::function<void(size_t)> onTap);

// A header over one section with a row per choice: its picture (hidden from accessibility), its
// label, a check mark and the selected state on every row equal to `selected`. A tap on any row,
// the selected one too, hands its value to `onChanged`.
template <class T>
class PreviewChoiceGroup : public tk::StatelessView {
 public:
  PreviewChoiceGroup(Info info, std::vector<PreviewChoice<T>> choices, T selected, std::function<void(const T&)> onChanged)
      : info(std::move(info)), choices(std::move(choices)), selected(std::move(selected)), onChanged(std::move(onChanged)) {}
  tk::ViewPtr build(tk::BuildContext&) const override {
    std::vector<QString> labels;
    std::vector<std::shared_ptr<MiniScreenThumb>> thumbs;
    std::vector<bool> marked;
    std::vector<T> values;
    for (size_t i = 0; i < choices.size(); ++i) {
      labels.push_back(choices[i].label);
      thumbs.push_back(choices[i].thumbnail);
      values.push_back(choices[i].value);
      marked.push_back(choices[i].value == selected);
    }
    auto report = onChanged;
    return previewChoiceSection(info, labels, thumbs, marked, [values, report](size_t i) {
      if (report) report(values[i]);
    });
  }
  Info info;
  std::vector<PreviewChoice<T>> choices;
  T selected;
  std::function<void(const T&)> onChanged;
};

}  // namespace ks::widgets
