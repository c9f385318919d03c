#include "tessel_ui/overlays/text_selection_menu.h"

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/context_menu_controller.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/tap_region.h"
#include "platform/toolkit/widgets/text_selection_labels.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <algorithm>

namespace tessel {

namespace {

using V = GlyphVertex;

GlyphPtr cutGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphCircle>(7.0, 17.5, 3.0, GlyphRole::body), std::make_shared<GlyphCircle>(17.0, 17.5, 3.0, GlyphRole::body),
      std::make_shared<GlyphPolyline>(std::vector<V>{{9.64, 13.73, 0}, {16.8, 3.5, 0}}, false),
      std::make_shared<GlyphPolyline>(std::vector<V>{{14.36, 13.73, 0}, {7.2, 3.5, 0}}, false)});
  return g;
}
GlyphPtr pasteGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphPolyline>(std::vector<V>{{4.5, 5.2, 2.5}, {8.5, 5.2, 0}, {8.5, 2.9, 1.0}, {15.5, 2.9, 1.0}, {15.5, 5.2, 0},
                                                     {19.5, 5.2, 2.5}, {19.5, 21.0, 2.5}, {4.5, 21.0, 2.5}},
                                      true, GlyphRole::body),
      std::make_shared<GlyphPolyline>(std::vector<V>{{8.5, 5.2, 0}, {8.5, 7.3, 1.0}, {15.5, 7.3, 1.0}, {15.5, 5.2, 0}}, false,
                                      GlyphRole::detail)});
  return g;
}
GlyphPtr selectAllGlyph() {
  static const GlyphPtr g = [] {
    std::vector<GlyphShapePtr> s;
    auto line = [&](std::vector<V> v) { s.push_back(std::make_shared<GlyphPolyline>(std::move(v), false)); };
    line({{3.5, 7.0, 0}, {3.5, 3.5, 2.5}, {7.0, 3.5, 0}});
    line({{20.5, 7.0, 0}, {20.5, 3.5, 2.5}, {17.0, 3.5, 0}});
    line({{20.5, 17.0, 0}, {20.5, 20.5, 2.5}, {17.0, 20.5, 0}});
    line({{3.5, 17.0, 0}, {3.5, 20.5, 2.5}, {7.0, 20.5, 0}});
    line({{10.6, 3.5, 0}, {13.4, 3.5, 0}});
    line({{20.5, 10.6, 0}, {20.5, 13.4, 0}});
    line({{13.4, 20.5, 0}, {10.6, 20.5, 0}});
    line({{3.5, 13.4, 0}, {3.5, 10.6, 0}});
    line({{8.0, 12.3, 0}, {10.8, 15.1, 0.4}, {16.0, 9.2, 0}});
    return std::make_shared<Glyph>(std::move(s));
  }();
  return g;
}

using Keys = std::vector<std::pair<int, QString>>;
Keys keysOf(const std::vector<tk::ContextMenuItem>& items) {
  Keys k;
  for (const auto& i : items) k.emplace_back(int(i.type), i.label);
  return k;
}

class TextSelectionMenuState : public tk::State<TextSelectionMenu> {
 public:
  void initState() override { scheduleOpen(); }
  void didUpdateView(const tk::View& old) override {
    if (route_ && keysOf(static_cast<const TextSelectionMenu&>(old).items) != keysOf(view().items)) {
      close();
      scheduleOpen();
    }
  }
  void dispose() override {
    *alive_ = false;
    close();
  }
  tk::ViewPtr build(tk::BuildContext&) override { return tk::SizedBox::shrink(); }

 private:
  void scheduleOpen() {
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (*alive && mounted() && !route_) open();
    }, true);
  }
  void open() {
    auto items = TextSelectionMenu::menuItemsFor(view().items, uiLocalizationsOf(context()).select());
    tk::NavigatorState* nav = tk::Navigator::maybeOf(context());
    auto* navBox = nav ? dynamic_cast<tk::RenderBox*>(nav->context().findRenderObject()) : nullptr;
    if (items.empty() || !navBox || !navBox->hasSize()) return;
    const tk::Offset primary = view().primaryAnchor;
    auto route = std::make_shared<AnchoredPopupRoute>(
        [navBox, primary]() -> std::optional<tk::Rect> {
          const tk::Offset p = navBox->globalToLocal(primary);
          return tk::Rect{p.dx, p.dy, p.dx, p.dy};
        },
        uiLocalizationsOf(context()).close(),
        [items](tk::BuildContext&) -> tk::ViewPtr {
          // A press on the menu is no press outside the field or the selection.
          auto field = tk::mk<tk::TapRegion>(tk::mk<PopupMenu>(items));
          field->groupId = tk::editableTextTapGroup();
          auto region = tk::mk<tk::TapRegion>(field);
          region->groupId = tk::selectableRegionTapGroup();
          return region;
        },
        PopupPlacement::belowPoint);
    route->modal = false;
    route->elevated = view().ownerElevated;
    if (view().secondaryAnchor) {
      const tk::Offset a = navBox->globalToLocal(primary), b = navBox->globalToLocal(*view().secondaryAnchor);
      route->avoid = tk::Rect{std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy)};
    }
    tk::carryScopesFrom(*route, context(), *nav);
    route_ = route;
    auto alive = alive_;
    std::weak_ptr<AnchoredPopupRoute> weak = route;
    nav->push(route).onSettled([this, alive, weak] {
      if (!*alive || !route_ || route_ != weak.lock()) return;
      route_.reset();
      // Dismissed by the user: the toolkit stops showing its menu, which takes this one away.
      if (mounted()) tk::ContextMenuController::removeAny();
    });
  }
  void close() {
    auto route = std::exchange(route_, nullptr);
    if (!route) return;
    tk::Scheduler::instance().addPostFrameCallback([route](tk::Duration) {
      tk::NavigatorState* nav = route->navigator();
      if (!nav) return;
      if (nav->current() == route.get()) nav->pop();
      else if (nav->isPresent(route.get())) nav->removeRoute(route.get());
    }, true);
  }
  std::shared_ptr<AnchoredPopupRoute> route_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::vector<PopupMenuItemPtr> TextSelectionMenu::menuItemsFor(const std::vector<tk::ContextMenuItem>& items, const QString& selectLabel) {
  using T = tk::ContextMenuItem::Type;
  std::vector<PopupMenuItemPtr> out;
  for (const tk::ContextMenuItem& b : items) {
    GlyphPtr icon;
    switch (b.type) {
      case T::cut: icon = cutGlyph(); break;
      case T::copy: icon = copyGlyph(); break;
      case T::paste: icon = pasteGlyph(); break;
      case T::selectAll: icon = selectAllGlyph(); break;
      case T::custom:
        if (b.label == selectLabel) icon = selectAllGlyph();
        break;
      default: break;
    }
    if (!icon) continue;  // look-up, search and share stay out
    auto item = std::make_shared<PopupMenuItem>();
    item->label = b.label;
    item->icon = icon;
    item->onTap = b.onPressed;
    out.push_back(item);
  }
  return out;
}

tk::ViewPtr TextSelectionMenu::editableText(tk::BuildContext& ctx, const tk::EditableMenuRequest& r) {
  using T = tk::ContextMenuItem::Type;
  const QString& text = r.value.text;
  const tk::TextSelection& sel = r.value.selection;
  const bool all = sel.isValid() && sel.start() == 0 && sel.end() == int(text.size());
  const bool offerAll = r.selectionEnabled && !(r.readOnly && r.obscureText) && !text.isEmpty() && !all;
  std::vector<tk::ContextMenuItem> items;
  for (const tk::ContextMenuItem& i : r.items)
    if (i.type != T::selectAll) items.push_back(i);
  if (offerAll && r.selectAll) items.push_back({T::selectAll, tk::TextSelectionLabels::of(ctx).selectAll, r.selectAll});
  return tk::mk<TextSelectionMenu>(r.primaryAnchor, r.secondaryAnchor, std::move(items));
}

tk::EditableMenuBuilder TextSelectionMenu::editableTextFor(bool ownerElevated) {
  return [ownerElevated](tk::BuildContext& ctx, const tk::EditableMenuRequest& r) -> tk::ViewPtr {
    auto menu = std::static_pointer_cast<const TextSelectionMenu>(editableText(ctx, r));
    auto owned = std::make_shared<TextSelectionMenu>(*menu);
    owned->ownerElevated = ownerElevated;
    return owned;
  };
}

std::unique_ptr<tk::StateBase> TextSelectionMenu::createState() const { return std::make_unique<TextSelectionMenuState>(); }

}  // namespace tessel
