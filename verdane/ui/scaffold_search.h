#pragma once
// The scaffold search's pieces: the measured origin the bar field grows out of, the bar search
// layout, and the views the page scaffold stacks over and into its bar (the layer with the field,
// the items fading under it, the swelling search button, the docked field and the keyword chips).
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/ui/search_motion.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tk {
class FocusNode;
class TextEditingController;
}  // namespace tk

namespace ks::ui {

// Where the bar field grows from, in the coordinates of the bar stack.
struct SearchOrigin {
  tk::Rect from;                    // with the grouped segment shown
  tk::Rect to;                      // once it folded away; equal to `from` for a single button
  std::optional<tk::Rect> home;     // 44 x 44 on the leading button (compact bars)
  bool single = true;
  std::optional<tk::Rect> field;    // the field's rectangle, set when the search closes

  tk::Rect at(double collapse) const { return tk::Rect::lerp(from, to, collapse); }
  SearchOrigin withField(tk::Rect f) const;
  // Horizontal distance from the centre of `from` to the centre of `field`; 0 without a field.
  double toField() const;
  // From the measured swell around the first action item, the grouped search segment (when
  // grouped) and the leading button's swell (when measured).
  static SearchOrigin of(tk::Rect swell, std::optional<tk::Rect> lead, std::optional<tk::Rect> leading);
  bool operator==(const SearchOrigin&) const = default;
};

// How a closing search returns: grouped or unmeasured `group`; a single button `morph` on wide
// bars, `droplet` on compact bars without a leading button, `pinch` with one.
SearchReturn searchReturnFor(const std::optional<SearchOrigin>& origin, bool compact);

// The bar search's rest layout in a bar of `size`, with the reading direction applied.
struct BarSearchLayout {
  tk::Rect field;                 // the field row at full growth
  std::optional<tk::Rect> side;   // the views beside the field
  std::optional<tk::Rect> cancel; // the cancel square (compact bars)
  tk::Rect defaultOrigin;         // where the field grows from when nothing was measured
};
BarSearchLayout barSearchLayout(tk::Size size, double startPadding, double endPadding, double actionInset,
                                double sideWidth, bool cancel, bool rtl);

// `r` scaled about its centre by 1 + a x min(0.25, 16 / its longest side).
tk::Rect liftedRect(const tk::Rect& r, double a);

// The field's rectangle at a frame: from the origin (or the default one), homing on compact bars,
// grown by the spring and lifted.
tk::Rect barFieldRect(const SearchFrame& f, const BarSearchLayout& l, const std::optional<SearchOrigin>& origin,
                      bool cancel);

// Where a view beside the field (`leads`) or the cancel button sits at a frame, given the field's
// current rectangle; `home` pulls it toward the origin while homing.
tk::Rect besideFieldRect(const SearchFrame& f, const tk::Rect& target, const tk::Rect& field, bool leads, bool rtl,
                         std::optional<tk::Rect> home);

// Opacity `o` over a blur of sigma (1 - o) x 6; no blur at full opacity.
tk::ViewPtr blurredIn(tk::ViewPtr child, double o);

// A bar item that fades by `animation`; while `ignoring` it takes no input, focus or semantics.
class UnderBarSearch : public tk::StatelessView {
 public:
  UnderBarSearch(tk::AnimationPtr animation, bool ignoring, tk::ViewPtr child)
      : animation(std::move(animation)), ignoring(ignoring), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::AnimationPtr animation;
  bool ignoring;
  tk::ViewPtr child;
};

// Swells (and, for a single search button, moves and scales) a bar item with the motion. The
// motion and the notifier belong to the scaffold state.
class SearchSwell : public tk::StatelessView {
 public:
  SearchSwell(SearchMotion* motion, double baseWidth, double collapsibleWidth,
              tk::ValueNotifier<std::optional<SearchOrigin>>* origin, tk::ViewPtr child)
      : motion(motion), baseWidth(baseWidth), collapsibleWidth(collapsibleWidth), origin(origin), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  SearchMotion* motion;
  double baseWidth, collapsibleWidth;
  tk::ValueNotifier<std::optional<SearchOrigin>>* origin;  // only for a single button
  tk::ViewPtr child;
};

// The search button as the first segment of a grouped pair: it folds away with the frame's
// collapse (centred, clipped meanwhile) and is blurred in by the glyph opacity.
class SearchLead : public tk::StatelessView {
 public:
  SearchLead(SearchMotion* motion, tk::ViewPtr child) : motion(motion), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  SearchMotion* motion;
  tk::ViewPtr child;
};

// The search button's glyph, marked for the bar item presence and blurred in by the frame's glyph
// opacity.
tk::ViewPtr searchGlyphView(SearchMotion* motion);

// What the bar search layer shows; the scaffold state owns every pointer.
struct BarSearchParts {
  SearchMotion* motion = nullptr;
  tk::AnimationPtr layerFade;  // the layer's fade, glass and all (the motion's layer opacity)
  tk::ValueNotifier<std::optional<SearchOrigin>>* origin = nullptr;
  tk::TextEditingController* controller = nullptr;
  tk::FocusNode* focus = nullptr;
  std::function<void(const QString&)> onChanged;
  tk::Views sideViews;
  double sideWidth = 0;
  tk::ViewPtr cancel;  // compact bars only
  std::shared_ptr<tk::GlobalKey<>> fieldKey;
  bool open = false;   // the query is set
};

// The layer over the bar: nothing while closed and idle, else the growing field with its side
// views and cancel button on the bar's glass or raised fill.
class BarSearch : public tk::StatelessView {
 public:
  explicit BarSearch(BarSearchParts parts) : parts(std::move(parts)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  BarSearchParts parts;
};

// The field docked at the page's foot with its cancel button, shown while focused or holding text.
class DockedSearch : public tk::StatefulView {
 public:
  DockedSearch(tk::TextEditingController* controller, tk::FocusNode* focus, std::function<void(const QString&)> onChanged,
               std::function<void()> onCancel)
      : controller(controller), focus(focus), onChanged(std::move(onChanged)), onCancel(std::move(onCancel)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::TextEditingController* controller;
  tk::FocusNode* focus;
  std::function<void(const QString&)> onChanged;
  std::function<void()> onCancel;
};

// A keyword chip under the bar: its label, the tap that removes it, and the filter it stands for.
struct ScaffoldKeyword {
  QString label;
  std::function<void()> onTap;
  QString filter;
  bool operator==(const ScaffoldKeyword& o) const { return label == o.label && filter == o.filter; }
};

// The horizontal strip of keyword chips, 36 high.
class KeywordStrip : public tk::StatelessView {
 public:
  explicit KeywordStrip(std::vector<ScaffoldKeyword> keywords) : keywords(std::move(keywords)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::vector<ScaffoldKeyword> keywords;
};

}  // namespace ks::ui
