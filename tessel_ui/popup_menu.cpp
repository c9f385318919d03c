#include "tessel_ui/popup_menu.h"

#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/icons/glyph_icon.h"
#include "tessel_ui/popup.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "tessel_ui/surface.h"
#include "tessel_ui/text_style.h"
#include "tessel_ui/theme.h"

#include <algorithm>
#include <set>

namespace tessel {

GlyphPtr menuCheckGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}}, false)});
  return g;
}

GlyphPtr menuChevronGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(
      std::vector<GlyphShapePtr>{std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{8.75, 5.5, 0}, {15.25, 12, 0.4}, {8.75, 18.5, 0}}, false)},
      true);
  return g;
}

GlyphPtr copyGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphBox>(tk::Rect{8.5, 7.5, 20.5, 21.0}, 2.5, GlyphRole::body),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{4.0, 16.5, 0}, {4.0, 3.0, 2.5}, {16.0, 3.0, 0}}, false)});
  return g;
}

PopupMenuItemPtr copyMenuItem(QString label, QString value, std::function<void(const QString&)> copy, std::optional<PopupMenuSection> section) {
  auto item = std::make_shared<PopupMenuItem>();
  item->label = std::move(label);
  item->icon = copyGlyph();
  item->onTap = [value = std::move(value), copy = std::move(copy)] {
    if (copy) copy(value);
  };
  item->section = std::move(section);
  return item;
}

namespace {

class PopupMenuState : public tk::State<PopupMenu> {
 public:
  void didChangeDependencies() override {
    const PopupScope* scope = PopupScope::maybeOf(context());
    if (scope == nullptr) return;
    runPicked_ = scope->runPicked;
    // The close returns from the card shown now (a submenu's when one is open).
    surface_ = scope->surface;
    if (surface_)
      surface_->topCard = [this, alive = alive_](tk::RenderBox& in) -> std::optional<tk::Rect> {
        if (!*alive || !mounted()) return std::nullopt;
        auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
        if (!box || !box->attached() || !box->hasSize()) return std::nullopt;
        return tk::Rect::fromOffsetSize(in.globalToLocal(box->localToGlobal({})), box->size);
      };
    if (carried_ != scope->carried) {
      forgetCarried();
      carried_ = scope->carried;
      if (carried_) {
        carried_->slide = [this](tk::Offset g) { slideCarried(g); };
        carried_->release = [this](tk::Offset g) { releaseCarried(g); };
        carried_->cancel = [this] {
          holdTimer_.cancel();
          heldOpen_ = false;
          setHighlight(std::nullopt);
        };
      }
    }
  }
  void dispose() override {
    *alive_ = false;
    holdTimer_.cancel();
    forgetCarried();
    if (surface_ && surface_->topCard) surface_->topCard = nullptr;
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    const double scale = tk::MediaQuery::textScalerOf(ctx).textScaleFactor();
    const std::vector<PopupMenuItemPtr>& items = levelItems();
    rowKeys_.resize(std::max(rowKeys_.size(), items.size() + 1));
    for (auto& k : rowKeys_)
      if (!k) k = tk::globalKey<>("menu row");
    tk::Views column;
    if (!steps_.empty()) column.push_back(buildRow(ctx, scheme, -1, parentItem(), true));
    for (size_t i = 0; i < items.size(); ++i) {
      const PopupMenuItem& item = *items[i];
      if (item.section) {
        if (i > 0) column.push_back(divider(scheme));
        if (item.section->title) column.push_back(sectionTitle(ctx, scheme, *item.section->title));
      }
      column.push_back(buildRow(ctx, scheme, int(i), items[i], false));
    }
    auto col = tk::mk<tk::Column>(column);
    col->mainAxisSize = tk::MainAxisSize::min;
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const double rows = view().maxVisibleItems.value_or(7) + 0.5;
    const double maxHeight = steps_.empty() ? PopupMenu::rowExtentFor(scale) * rows + 16 : tk::kInfinity;
    tk::BoxDecoration card;
    card.color = surfaceLevelColorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    card.borderRadius = tk::BorderRadius::circular(24);
    card.boxShadow = {tk::BoxShadow{scheme.shadow.withOpacity(scheme.isDark() ? 0.3 : 0.12), {0, 8}, 29, 0}};
    // Long menus scroll inside the card, which is as wide as its widest row (160 to 280).
    auto scroll = tk::mk<tk::CustomScrollView>(tk::Views{tk::mk<tk::SliverToBoxAdapter>(col)});
    scroll->shrinkWrap = true;
    scroll->physics = tk::clampingPhysics();
    const double width = std::clamp(contentWidth(ctx, items) + 16, 160.0, 280.0);
    auto content = tk::mk<tk::Padding>(tk::EdgeInsets::all(8), scroll);
    auto sized = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{width, width, 0, maxHeight}, content);
    // A back request folds one submenu level; only the root level lets the route go.
    const bool root = steps_.empty();
    return tk::mk<tk::PopScope>(tk::mk<tk::DecoratedBox>(card, sized), [root] { return root; }, [this, alive = alive_](bool didPop) {
      if (!didPop && *alive && mounted()) popLevel();
    });
  }

 private:
  const std::vector<PopupMenuItemPtr>& levelItems() const {
    const std::vector<PopupMenuItemPtr>* items = &view().items;
    for (int s : steps_) {
      if (s < 0 || s >= int(items->size()) || (*items)[s]->children.empty()) break;
      items = &(*items)[s]->children;
    }
    return *items;
  }
  PopupMenuItemPtr parentItem() const {
    const std::vector<PopupMenuItemPtr>* items = &view().items;
    PopupMenuItemPtr parent;
    for (int s : steps_) {
      if (s < 0 || s >= int(items->size()) || (*items)[s]->children.empty()) break;
      parent = (*items)[s];
      items = &parent->children;
    }
    return parent;
  }
  // The widest row's content: paddings, icon, label and trailing text, up to 264.
  double contentWidth(tk::BuildContext& ctx, const std::vector<PopupMenuItemPtr>& items) const {
    const tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline);
    const tk::TextScaler scaler = tk::MediaQuery::textScalerOf(ctx);
    auto widthOf = [&](const QString& text) {
      tk::TextPainter painter(tk::TextSpan{text, style});
      painter.setTextScaler(scaler);
      painter.layout();
      return painter.maxIntrinsicWidth();
    };
    double widest = 0;
    std::vector<PopupMenuItemPtr> all = items;
    if (PopupMenuItemPtr parent = parentItem()) all.push_back(parent);
    for (const PopupMenuItemPtr& item : all) {
      const bool mark = item->checked.has_value() || !item->children.empty();
      double w = (mark ? 20 : 24) + (item->icon ? 32 : 0) + widthOf(item->label) + (mark ? 24 : 0);
      if (item->trailing) w += widthOf(*item->trailing) + 8;
      widest = std::max(widest, w);
      if (widest >= 264) return 264;
    }
    return widest;
  }
  bool isChecked(const PopupMenuItem& item) const {
    const bool c = item.checked.value_or(false);
    return toggled_.count(&item) ? !c : c;
  }
  std::function<void()> actionOf(int index, const PopupMenuItemPtr& item, bool head) {
    if (head) return [this] { popLevel(); };
    if (!item->children.empty()) return [this, index] { pushLevel(index); };
    if (!item->onTap) return {};
    if (item->keepsOpen) {
      const PopupMenuItem* key = item.get();
      auto tap = item->onTap;
      return [this, key, tap] {
        setState([&] {
          if (!toggled_.erase(key)) toggled_.insert(key);
        });
        tap();
      };
    }
    auto tap = item->onTap;
    return [this, tap] { select(tap); };
  }
  void select(std::function<void()> action) {
    auto run = runPicked_;
    tk::Navigator::of(context())->pop();
    if (run) run(action);
    else action();
  }
  void pushLevel(int index) {
    PopupUnfoldNotification n;
    n.dispatch(context());
    setState([&] {
      steps_.push_back(index);
      highlighted_.reset();
    });
  }
  void popLevel() {
    if (steps_.empty()) return;
    setState([&] {
      highlighted_ = steps_.back();
      steps_.pop_back();
    });
  }

  tk::ViewPtr buildRow(tk::BuildContext& ctx, const ColorScheme& scheme, int index, const PopupMenuItemPtr& item, bool head) {
    auto action = actionOf(index, item, head);
    const bool enabled = bool(action);
    Color content = item->destructive ? scheme.error : scheme.onSurface;
    if (!enabled) content = content.withOpacity(0.3);
    tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline);
    style.color = content;
    auto label = tk::mk<tk::Text>(item->label, style);
    label->maxLines = 1;
    label->overflow = tk::TextOverflow::ellipsis;
    tk::Views lineParts{tk::Flexible(label)};
    if (item->trailing) {
      tk::TextStyle t = style;
      t.color = scheme.onSurfaceVariant.withOpacity(enabled ? 1.0 : 0.3);
      lineParts.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(8, 0, 0, 0), tk::mk<tk::Text>(*item->trailing, t)));
    }
    tk::Views middle{tk::mk<tk::Row>(lineParts)};
    if (item->detail) {
      tk::TextStyle d = AppTextStyles::of(ctx, AppTextStyle::footnote);
      d.color = scheme.onSurfaceVariant.withOpacity(enabled ? 1.0 : 0.3);
      auto detail = tk::mk<tk::Text>(*item->detail, d);
      detail->maxLines = 2;
      detail->overflow = tk::TextOverflow::ellipsis;
      middle.push_back(detail);
    }
    auto mid = tk::mk<tk::Column>(middle);
    mid->mainAxisSize = tk::MainAxisSize::min;
    mid->crossAxisAlignment = tk::CrossAxisAlignment::start;
    tk::Views row;
    if (item->icon) {
      auto icon = tk::mk<GlyphIcon>(item->icon);
      icon->size = 20;
      icon->color = content;
      row.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 12, 0), icon));
    }
    row.push_back(tk::Expanded(mid));
    GlyphPtr trailing = !item->children.empty() ? menuChevronGlyph() : (!head && isChecked(*item) ? menuCheckGlyph() : nullptr);
    if (trailing) {
      auto g = tk::mk<GlyphIcon>(trailing);
      g->size = 16;
      g->color = content;
      row.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(8, 0, 0, 0), g));
    }
    auto line = tk::mk<tk::Row>(row);
    line->crossAxisAlignment = tk::CrossAxisAlignment::center;
    const tk::EdgeInsets pad = trailing ? tk::EdgeInsets::only(12, 12, 8, 12) : tk::EdgeInsets::all(12);
    tk::BoxDecoration bg;
    const bool highlighted = highlighted_ && *highlighted_ == index;
    if (highlighted) bg.color = scheme.isDark() ? Color::fromARGB32(0x40CCCCCC) : Color::fromARGB32(0x66BCBCBC);
    else if (hovered_ == index && enabled) bg.color = content.withOpacity(0.06);
    bg.borderRadius = tk::BorderRadius::circular(16);
    auto body = tk::keyed(rowKeys_[size_t(index + 1)], tk::mk<tk::DecoratedBox>(bg, tk::mk<tk::Padding>(pad, line)));
    tk::ViewPtr pressable = body;  // a disabled row still keeps presses from the dismiss layer
    if (action) {
      auto g = tk::mk<tk::GestureDetector>(body);
      g->behavior = tk::HitTestBehavior::opaque;
      g->onTapDown = [this, index](const tk::TapDownDetails&) { setHighlight(index); };
      g->onTapCancel = [this] { setHighlight(std::nullopt); };
      g->onTap = [this, action] {
        setHighlight(std::nullopt);
        action();
      };
      pressable = g;
    }
    auto hover = tk::mk<tk::MouseRegion>(pressable);
    hover->onEnter = [this, index](const tk::PointerEvent&) { setHover(index); };
    hover->onExit = [this, index](const tk::PointerEvent&) { if (hovered_ == index) setHover(std::nullopt); };
    tk::SemanticsConfiguration sem;
    sem.isButton = true;
    sem.isEnabled = enabled;
    sem.label = item->label;
    if (item->checked && !head) sem.isChecked = isChecked(*item);
    if (action) sem.actions[tk::SemanticsAction::tap] = action;
    return tk::mk<tk::Semantics>(sem, tk::ExcludeSemantics(hover));
  }

  tk::ViewPtr divider(const ColorScheme& scheme) {
    auto line = tk::mk<tk::ColoredBox>(scheme.onSurface.withOpacity(0.14), tk::mk<tk::SizedBox>(tk::kInfinity, 1));
    return tk::mk<tk::SizedBox>(-1, 17, tk::mk<tk::Center>(line));
  }
  tk::ViewPtr sectionTitle(tk::BuildContext& ctx, const ColorScheme& scheme, const QString& title) {
    tk::TextStyle s = AppTextStyles::of(ctx, AppTextStyle::footnote);
    s.color = scheme.onSurfaceVariant;
    auto t = tk::mk<tk::Text>(title, s);
    t->maxLines = 1;
    t->overflow = tk::TextOverflow::ellipsis;
    tk::SemanticsConfiguration sem;
    sem.isHeader = true;
    sem.label = title;
    return tk::mk<tk::Semantics>(sem, tk::ExcludeSemantics(tk::mk<tk::Padding>(tk::EdgeInsets::only(12, 8, 12, 2), t)));
  }

  void setHighlight(std::optional<int> i) {
    if (highlighted_ == i || !mounted()) return;
    setState([&] { highlighted_ = i; });
  }
  void setHover(std::optional<int> i) {
    if (hovered_ == i || !mounted()) return;
    setState([&] { hovered_ = i; });
  }
  // The row (index, -1 for the head row) under a global point.
  std::optional<int> rowAt(tk::Offset global) {
    const int count = int(levelItems().size());
    for (int i = steps_.empty() ? 0 : -1; i < count; ++i) {
      auto* box = dynamic_cast<tk::RenderBox*>(rowKeys_[size_t(i + 1)]->currentRenderObject());
      if (!box || !box->hasSize()) continue;
      const tk::Offset local = box->globalToLocal(global);
      if (tk::Rect::fromOffsetSize({}, box->size).contains(local)) return i;
    }
    return std::nullopt;
  }
  // A carried press highlights the row under it; held 400 ms on a row that opens a submenu (or on
  // the head row, which folds it) it runs that row, and the release then chooses nothing.
  void slideCarried(tk::Offset global) {
    std::optional<int> target = rowAt(global);
    if (target && !actionAt(*target)) target.reset();
    if (target == highlighted_) return;
    holdTimer_.cancel();
    heldOpen_ = false;
    setHighlight(target);
    if (!target || !opensLevel(*target)) return;
    const int index = *target;
    holdTimer_ = rt::Timer::once(400, [this, index, alive = alive_] {
      if (!*alive || !mounted() || highlighted_ != index) return;
      if (auto action = actionAt(index)) action();
      heldOpen_ = true;
      setHighlight(-1);
    });
  }
  void releaseCarried(tk::Offset global) {
    holdTimer_.cancel();
    std::optional<int> i = rowAt(global);
    setHighlight(std::nullopt);
    if (std::exchange(heldOpen_, false)) return;
    if (!i) return;
    const std::vector<PopupMenuItemPtr>& items = levelItems();
    const bool head = *i == -1;
    auto action = actionOf(*i, head ? parentItem() : items[size_t(*i)], head);
    if (action) action();
  }
  std::function<void()> actionAt(int i) {
    const bool head = i == -1;
    const std::vector<PopupMenuItemPtr>& items = levelItems();
    if (!head && (i < 0 || i >= int(items.size()))) return {};
    return actionOf(i, head ? parentItem() : items[size_t(i)], head);
  }
  bool opensLevel(int i) {
    if (i == -1) return !steps_.empty();
    const std::vector<PopupMenuItemPtr>& items = levelItems();
    return i >= 0 && i < int(items.size()) && !items[size_t(i)]->children.empty();
  }
  void forgetCarried() {
    if (!carried_) return;
    carried_->slide = nullptr;
    carried_->release = nullptr;
    carried_->cancel = nullptr;
    carried_ = nullptr;
  }

  PickedRunner runPicked_;
  CarriedPress* carried_ = nullptr;
  PopupSurface* surface_ = nullptr;
  rt::Timer holdTimer_;
  bool heldOpen_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<int> steps_;
  std::optional<int> highlighted_, hovered_;
  std::set<const PopupMenuItem*> toggled_;
  std::vector<std::shared_ptr<tk::GlobalKey<>>> rowKeys_;
};

}  // namespace

std::unique_ptr<tk::StateBase> PopupMenu::createState() const { return std::make_unique<PopupMenuState>(); }

}  // namespace tessel
