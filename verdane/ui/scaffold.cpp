#include "verdane/ui/scaffold.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/app_bar.h"
#include "tessel_ui/bar_item_presence.h"
#include "tessel_ui/elastic_press.h"
#include "tessel_ui/scaffold.h"
#include "tessel_ui/scopes.h"
#include "tessel_ui/text_style.h"
#include "tessel_ui/ui_localizations.h"

namespace ks::ui {

namespace {

using tessel::GlyphPtr;
using tessel::IconButtonData;
using tessel::PopupMenuItem;
using tessel::PopupMenuItemPtr;

constexpr int kBarSlots = 3;

tk::ViewPtr pressable(tk::ViewPtr child, bool enabled = true) {
  auto press = tk::mk<tessel::ElasticPress>(std::move(child));
  press->enabled = enabled;
  press->swell = 16;
  return press;
}

tk::ViewPtr barButton(const IconButtonData& data) {
  const bool enabled = !data.isLoading && (data.onPressed || data.menuItems);
  return pressable(tk::mk<tessel::AppBarActionButton>(data), enabled);
}

// The page's route has one below it in its navigator: the bar offers going back.
bool impliesDismissal(tk::BuildContext& ctx) {
  tk::ModalRoute* route = tk::ModalRoute::of(ctx);
  if (!route || !route->navigator()) return false;
  return route->navigator()->routeBelow(route) != nullptr;
}

IconButtonData overflowButton(std::vector<PopupMenuItemPtr> entries, const QString& tooltip) {
  IconButtonData d;
  d.glyph = moreGlyph();
  d.tooltip = tooltip;
  d.menuItems = [entries](tk::BuildContext&) -> tk::Views { return {tk::mk<tessel::PopupMenu>(entries)}; };
  return d;
}

class ScaffoldState : public tk::State<Scaffold> {
 public:
  void initState() override { loading_.setValue(view().isLoading); }
  void didUpdateView(const tk::View& old) override {
    if (static_cast<const Scaffold&>(old).isLoading != view().isLoading) loading_.setValue(view().isLoading);
  }
  void dispose() override { loading_.dispose(); }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const tessel::ScaffoldSurface surface = tessel::ScaffoldSurface::of(ctx);
    auto bar = std::make_shared<tessel::ScaffoldBar>(surface.inBottomOrFormSheet, nullptr,
                                                     [this](tk::BuildContext& c) { return buildBar(c); }, &loading_);
    bar->color = view().backgroundColor;
    auto scaffold = tk::mk<tessel::TesselScaffold>(view().body);
    scaffold->appBar = bar;
    scaffold->backgroundColor = view().backgroundColor;
    return scaffold;
  }

 private:
  tk::ViewPtr buildLeading(tk::BuildContext& ctx) {
    const Scaffold& v = view();
    tk::Fn<void()> press;
    if (v.backAction) {
      auto back = v.backAction;
      press = [this, back] {
        if (mounted()) back();
      };
    } else if (impliesDismissal(ctx)) {
      press = [this] {
        if (!mounted()) return;
        if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->maybePop();
      };
    } else {
      return nullptr;
    }
    IconButtonData d;
    d.glyph = backGlyph();
    d.tooltip = tessel::uiLocalizationsOf(ctx).back();
    d.onPressed = press;
    return tk::mk<tk::Center>(tessel::BarItemPresence::item(pressable(tk::mk<tessel::AppBarActionButton>(d))));
  }

  tk::ViewPtr buildBar(tk::BuildContext& ctx) {
    const Scaffold& v = view();
    const tessel::ScaffoldSurface surface = tessel::ScaffoldSurface::of(ctx);
    const bool headline = surface.inBottomOrFormSheet || (tessel::ViewScope::isMobileOf(ctx) && impliesDismissal(ctx));
    auto bar = tk::mk<tessel::AppBar>();
    bar->leading = buildLeading(ctx);
    tk::ViewPtr title = v.titleWidget ? v.titleWidget : tk::ViewPtr(tk::mk<tk::Text>(v.title));
    bar->title = tessel::BarItemPresence::title(title);
    const FoldedActions folded = foldBarActions(false, v.actions, int(v.actionWidgets.size()), v.primaryAction,
                                                v.confirmation, v.menuItems);
    tk::Views items;
    for (const IconButtonData& d : folded.kept) items.push_back(tessel::BarItemPresence::item(barButton(d)));
    for (const tk::ViewPtr& w : v.actionWidgets) items.push_back(tessel::BarItemPresence::item(pressable(w)));
    if (!folded.menu.empty())
      items.push_back(tessel::BarItemPresence::item(
          barButton(overflowButton(folded.menu, tessel::uiLocalizationsOf(ctx).more()))));
    bar->actions = genActions(std::move(items));
    bar->centerTitle = surface.inBottomOrFormSheet;
    if (bar->leading) bar->titleSpacing = 0;
    if (surface.inBottomOrFormSheet) bar->toolbarHeight = 48;
    bar->titleTextStyle = tessel::AppTextStyles::of(
        ctx, headline ? tessel::AppTextStyle::headline : tessel::AppTextStyle::pageTitle, true);
    return bar;
  }

  tk::ValueNotifier<bool> loading_{false};
};

}  // namespace

FoldedActions foldBarActions(bool searchButton, const std::vector<IconButtonData>& actions, int reservedSlots,
                             const std::optional<IconButtonData>& primary,
                             const std::optional<IconButtonData>& confirmation,
                             const std::vector<PopupMenuItemPtr>& menuItems) {
  std::vector<IconButtonData> all;
  if (primary) all.push_back(*primary);
  all.insert(all.end(), actions.begin(), actions.end());
  const int taken = reservedSlots + (searchButton ? 1 : 0) + (confirmation ? 1 : 0);
  FoldedActions out;
  if (int(all.size()) + taken + (menuItems.empty() ? 0 : 1) <= kBarSlots) {
    out.menu = menuItems;
    out.kept = all;
    if (confirmation) out.kept.push_back(*confirmation);
    return out;
  }
  const int keep = std::max(0, 2 - taken);
  for (int i = 0; i < int(all.size()); ++i) {
    const IconButtonData& a = all[i];
    if (i < keep) {
      out.kept.push_back(a);
      continue;
    }
    auto entry = std::make_shared<PopupMenuItem>();
    entry->label = a.tooltip.value_or(QString());
    entry->icon = a.glyph;
    if (a.isSelected) entry->checked = true;
    if (!a.isLoading && a.onPressed) {
      auto press = a.onPressed;
      entry->onTap = [press] { press(); };
    }
    out.menu.push_back(entry);
  }
  if (confirmation) out.kept.push_back(*confirmation);
  out.menu.insert(out.menu.end(), menuItems.begin(), menuItems.end());
  return out;
}

std::unique_ptr<tk::StateBase> Scaffold::createState() const { return std::make_unique<ScaffoldState>(); }

std::shared_ptr<Scaffold> baseScaffold(QString title, tk::ViewPtr body) {
  auto s = tk::mk<Scaffold>(std::move(body));
  s->title = std::move(title);
  return s;
}

tk::Views genActions(tk::Views views) {
  tk::Views out;
  for (size_t i = 0; i < views.size(); ++i) {
    if (i > 0) out.push_back(tk::mk<tk::SizedBox>(8, 0));
    out.push_back(views[i]);
  }
  if (!out.empty())
    out.push_back(tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
      const bool compact = tessel::isCompactBar(ctx, tessel::ViewScope::isMobileOf(ctx));
      return tk::mk<tk::SizedBox>(tessel::appBarActionEdgeSpace(tessel::AppBarActionEdge::container, ctx, compact), 0);
    }));
  return out;
}

GlyphPtr backGlyph() {
  static const GlyphPtr g = std::make_shared<tessel::Glyph>(
      std::vector<tessel::GlyphShapePtr>{
          std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{5, 12, 0}, {19, 12, 0}}, false),
          std::make_shared<tessel::GlyphPolyline>(
              std::vector<tessel::GlyphVertex>{{11.5, 5.5, 0}, {5, 12, 0}, {11.5, 18.5, 0}}, false)},
      true);
  return g;
}

GlyphPtr closeGlyph() {
  static const GlyphPtr g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{6, 6, 0}, {18, 18, 0}}, false),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{18, 6, 0}, {6, 18, 0}}, false)});
  return g;
}

GlyphPtr moreGlyph() {
  static const GlyphPtr g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphCircle>(12, 4.2, 1.65, tessel::GlyphRole::body, true),
      std::make_shared<tessel::GlyphCircle>(12, 12, 1.65, tessel::GlyphRole::body, true),
      std::make_shared<tessel::GlyphCircle>(12, 19.8, 1.65, tessel::GlyphRole::body, true)});
  return g;
}

}  // namespace ks::ui
