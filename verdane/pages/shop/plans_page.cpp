/*
 * Builds the shop's plan page, choosing by the remote config between an external shop view and the
 * in-app plan list. The in-app list loads all plans in one request, sorts them into three filter
 * lists, and lays them out as cards on swipeable pages whose tabs follow the page controller. A
 * tap on a card's buy button goes up through a callback to the page state, which fetches that
 * plan's detail and pushes the detail page. While that runs, the plan's id sits in a notifier
 * shared with the buttons, so the button shows a spinner without the page being rebuilt. Network
 * work runs in coroutines that can outlast the page, so after each wait they test a shared alive
 * flag before touching the state.
 */
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "tessel_ui/controls/scrollbar.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/wrap.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/page_view.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/money.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/widgets/failure_text.h"
#include "verdane/pages/shop/shop_api.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/pages/shop/shop_rules.h"
#include "verdane/pages/shop/shop_views.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/rich_text.h"

#include <QSet>
#include <map>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

// The order matters: a page index is cast straight to this enum, and the tab names are listed in
// the same order, so a new filter has to be added in all of these places and in the 0 to 2 clamp
// of currentFilter().
enum class PlanFilter { all, periodic, onetime };

// The ids whose detail is being fetched; a change stores a new set and tells the buy buttons.
class LoadingPlanIds : public tk::ChangeNotifier {
 public:
  const QSet<int64_t>& ids() const { return ids_; }
  void set(int64_t id, bool loading) {
    // Setting a mark that is already in the wanted state returns here, so listeners hear about
    // real changes only.
    if (ids_.contains(id) == loading) return;
    QSet<int64_t> next = ids_;
    if (loading) next.insert(id);
    else next.remove(id);
    ids_ = std::move(next);
    notifyListeners();
  }

 private:
  QSet<int64_t> ids_;
};

using BuyAction = std::function<void(int64_t planId, QString periodKey, int64_t months)>;

// The card's buy button: listens to the loading set and redraws only when its plan's mark changes.
class ScopedBuyButton : public tk::StatefulView {
 public:
  ScopedBuyButton(int64_t planId, std::shared_ptr<LoadingPlanIds> loading, bool enabled, std::function<void()> onPressed)
      : planId(planId), loading(std::move(loading)), enabled(enabled), onPressed(std::move(onPressed)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t planId;
  std::shared_ptr<LoadingPlanIds> loading;
  bool enabled;
  std::function<void()> onPressed;
};

class ScopedBuyButtonState : public tk::State<ScopedBuyButton> {
 public:
  void initState() override { listen(); }
  void didUpdateView(const tk::View& old) override {
    const auto& o = static_cast<const ScopedBuyButton&>(old);
    // The listener number belongs to the notifier that issued it, so it has to be given back to
    // the old view's notifier before listening to the new one. A change of planId alone also comes
    // through here, because listen() then reads the mark for the new plan.
    if (o.loading != view().loading || o.planId != view().planId) {
      unlisten(o.loading.get());
      listen();
    }
  }
  void dispose() override { unlisten(view().loading.get()); }
  ViewPtr build(tk::BuildContext& ctx) override {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    ViewPtr label;
    // Stays empty while the detail is loading or the plan can't be bought. The empty action is
    // also what reports the button as disabled to accessibility below, so the two can't disagree.
    tk::Fn<void()> action;
    if (loading_) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 20;
      spinner->color = scheme->onPrimary;
      label = mk<tk::SizedBox>(20, 20, spinner);
    } else {
      label = mk<tk::Text>(l.buy());
      if (view().enabled) action = [f = view().onPressed] { f(); };
    }
    auto button = mk<tessel::FilledButton>(label, action);
    if (!loading_) button->icon = shopIcon(ShopGlyphs::bag(), 18, view().enabled ? scheme->onPrimary : scheme->onSurface.withAlphaScaled(0.38));
    tk::SemanticsConfiguration sem;
    // The spoken label stays the same while the spinner replaces the visible text, so the button
    // keeps a name during loading.
    sem.label = l.buy();
    sem.isButton = true;
    sem.isEnabled = bool(action);
    return mk<tk::Semantics>(sem, mk<tk::SizedBox>(tk::kInfinity, 42, button));
  }

 private:
  // Reads the current mark before subscribing, so a button created while its plan is already
  // loading starts with the spinner instead of waiting for the next change.
  void listen() {
    loading_ = view().loading->ids().contains(view().planId);
    listener_ = view().loading->addListener([this] {
      const bool now = view().loading->ids().contains(view().planId);
      // Every button hears every change of the set. Comparing with the stored mark drops the
      // changes that concern other plans.
      if (now != loading_ && mounted()) setState([&] { loading_ = now; });
    });
  }
  // The number 0 stands for not listening, so a second call does nothing.
  void unlisten(LoadingPlanIds* from) {
    if (from && listener_) from->removeListener(listener_);
    listener_ = 0;
  }
  bool loading_ = false;
  int listener_ = 0;
};
std::unique_ptr<tk::StateBase> ScopedBuyButton::createState() const { return std::make_unique<ScopedBuyButtonState>(); }

// A card's content that scrolls inside the card; while more lies below, a band at the bottom
// fades it into the card's fill so that the cut is not a hard edge.
class FadeScrollPane : public tk::StatefulView {
 public:
  FadeScrollPane(ViewPtr child, tk::Color fade) : child(std::move(child)), fade(fade) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  ViewPtr child;
  tk::Color fade;
};

class FadeScrollPaneState : public tk::State<FadeScrollPane> {
 public:
  // Used both as the height of the band and as the end point of its gradient, so the fade spans
  // the whole band.
  static constexpr double kBand = 28;
  void initState() override {
    listener_ = controller_.addListener([this] { decide(); });
    // The scroll extent is known only after layout, so the first decision has to wait until the
    // frame is done. Without it the band would not appear until the user scrolled.
    afterFrame();
  }
  void didUpdateView(const tk::View& old) override {
    // A new child can have another height without any scroll event, so the decision is taken again
    // after the next layout. The card makes a new preview on each build, which leads here.
    if (static_cast<const FadeScrollPane&>(old).child != view().child) afterFrame();
  }
  // Clearing the flag stops a post-frame callback that is still queued, since that callback can't
  // be withdrawn through the listener number.
  void dispose() override {
    *alive_ = false;
    controller_.removeListener(listener_);
  }
  ViewPtr build(tk::BuildContext&) override {
    auto list = tk::ListView::children({view().child});
    list->controller = &controller_;
    auto bar = mk<tessel::Scrollbar>(&controller_, list);
    bar->ownBar = true;
    tk::Views layers{bar};
    if (shown_) {
      tk::BoxDecoration band;
      band.gradient = tk::Gradient::linear({0, 0}, {0, kBand}, {view().fade.withOpacity(0), view().fade.withOpacity(0.95)});
      // The band lies on top of the list, so it ignores pointers to let drags and link taps reach
      // the content beneath it.
      layers.push_back(tk::Positioned({.left = 0, .right = 0, .bottom = 0, .height = kBand},
                                      mk<tk::IgnorePointer>(mk<tk::DecoratedBox>(band))));
    }
    return tk::ClipRect(mk<tk::Stack>(layers));
  }
  bool fadeShown() const { return shown_; }

 private:
  // The callback holds its own reference to the flag, because this object may already be destroyed
  // when the frame ends. It must read the flag before it touches any member.
  void afterFrame() {
    std::shared_ptr<bool> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (*alive) decide();
    });
  }
  // Shown while the content scrolls by more than 2 px and the end is more than 2 px away.
  void decide() {
    // Before the list is attached there is no position to read, so the band keeps its present
    // state.
    if (!controller_.hasClients()) return;
    const tk::ScrollPosition& p = controller_.position();
    // With an extent of 100 the band shows at offset 97 and is gone at 98. With an extent of 2 or
    // less it never shows, so rounding in layout can't make it flicker.
    const bool next = p.maxScrollExtent() > 2 && p.pixels() < p.maxScrollExtent() - 2;
    // This runs on every scroll step, so it rebuilds only when the answer flips.
    if (next != shown_) setState([&] { shown_ = next; });
  }
  tk::ScrollController controller_;
  int listener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool shown_ = false;
};
std::unique_ptr<tk::StateBase> FadeScrollPane::createState() const { return std::make_unique<FadeScrollPaneState>(); }

// One plan: name and stock, the selected period's price and the period chips, its content and Buy.
class PlanCard : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  PlanPtr plan;
  std::shared_ptr<LoadingPlanIds> loading;
  // May be empty: the card then shows the pending price text and its buy button is disabled.
  QList<PlanPriceOption> options;
  std::optional<PlanContent> content;
  // When set, the content takes the height left over and scrolls inside the card. This uses
  // Expanded, so the card then needs a bounded height; the page passes a height whenever it sets
  // this.
  bool fill = false;
  std::optional<double> height;
  QString symbol;
  BuyAction onBuy;
};

class PlanCardState : public tk::State<PlanCard> {
 public:
  void didUpdateView(const tk::View& old) override {
    // The toolkit can reuse this state for another plan, where the old choice would point at an
    // unrelated period. After a reload of the same plan the choice is kept.
    if (static_cast<const PlanCard&>(old).plan->id != view().plan->id) selected_ = 0;
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    const Plan& plan = *view().plan;
    const auto& options = view().options;
    // A reload can leave fewer options than before, so the index is clamped: a selection of 5 with
    // three options left gives index 2. The empty case is taken out first because the clamp's
    // upper bound would be -1.
    const std::optional<PlanPriceOption> option =
        options.isEmpty() ? std::nullopt : std::optional<PlanPriceOption>(options[std::clamp(selected_, 0, int(options.size()) - 1)]);
    // A missing limit counts as available, so only an explicit zero blocks buying.
    const bool soldOut = plan.capacityLimit && *plan.capacityLimit == 0;

    auto name = mk<tk::Text>(plan.name, shopStyle(ctx, tessel::AppTextStyle::headline, scheme->onSurface, true));
    name->maxLines = 2;
    name->overflow = tk::TextOverflow::ellipsis;
    // The name takes the remaining width and is cut after two lines, which leaves the stock badge
    // its full size beside a long name.
    tk::Views parts{mk<tk::Row>(tk::Views{tk::Expanded(name), mk<tk::SizedBox>(8, -1), stockBadge(ctx, plan.capacityLimit)})};

    parts.push_back(mk<tk::SizedBox>(-1, 14));
    if (!option) {
      parts.push_back(mk<tk::Text>(l.pricePending(), shopStyle(ctx, tessel::AppTextStyle::title3, scheme->onSurfaceVariant)));
    } else {
      tk::TextStyle big = shopStyle(ctx, tessel::AppTextStyle::title1, scheme->primary, true);
      // Digits of equal width keep the price from shifting sideways as the user moves between
      // periods.
      big.tabularFigures = true;
      auto price = mk<tk::Row>(tk::Views{mk<tk::Text>(account::formatMoney(view().symbol, option->price), big), mk<tk::SizedBox>(4, -1),
                                         mk<tk::Text>(option->suffix, shopStyle(ctx, tessel::AppTextStyle::subheadline, scheme->onSurfaceVariant))});
      price->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
      parts.push_back(price);
      // A single period leaves nothing to choose, so the chips are left out and its suffix beside
      // the price is enough.
      if (options.size() > 1) {
        parts.push_back(mk<tk::SizedBox>(-1, 14));
        parts.push_back(chips(ctx));
      }
    }
    if (view().content) {
      parts.push_back(mk<tk::SizedBox>(-1, 14));
      ViewPtr preview = contentPreview(ctx, *view().content);
      if (view().fill) {
        parts.push_back(tk::Expanded(mk<FadeScrollPane>(preview, tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), *scheme))));
      } else {
        parts.push_back(preview);
      }
    } else if (view().fill) {
      // With no content, an empty stretch takes its place so that the buy button still sits at the
      // bottom of a fixed-height card.
      parts.push_back(tk::Expanded(mk<tk::SizedBox>(-1, -1)));
    }
    parts.push_back(mk<tk::SizedBox>(-1, 14));
    std::function<void()> buy;
    // The plan id, period and months are copied now, so a tap sends the period this build
    // displayed. Without an option the function stays empty, and the button must then be disabled,
    // since calling an empty std::function throws.
    if (option) {
      const int64_t id = plan.id;
      const QString key = option->periodKey;
      const int64_t months = option->months;
      buy = [f = view().onBuy, id, key, months] { f(id, key, months); };
    }
    parts.push_back(mk<ScopedBuyButton>(plan.id, view().loading, !soldOut && option.has_value(), buy));

    auto column = mk<tk::Column>(parts);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = view().fill || view().height ? tk::MainAxisSize::max : tk::MainAxisSize::min;
    auto card = mk<tessel::Card>(column);
    card->inert = true;
    card->padding = tk::EdgeInsets::all(16);
    tk::SemanticsConfiguration sem;
    sem.label = plan.name;
    sem.explicitChildNodes = true;
    ViewPtr out = mk<tk::Semantics>(sem, card);
    if (view().height) out = mk<tk::SizedBox>(tk::kInfinity, *view().height, out);
    // Gives each card its own paint layer, so a spinner turning in one card doesn't make its
    // neighbours repaint.
    return mk<tk::RepaintBoundary>(out);
  }

 private:
  // Starts from the available look and overrides it: no limit, or a negative one, shows as
  // available, 0 as sold out, and 5 as five remaining in the same colours as available.
  ViewPtr stockBadge(tk::BuildContext& ctx, std::optional<int64_t> capacity) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    tk::Color back = tessel::ColorSchemeExtension::successContainer(*scheme);
    tk::Color front = tessel::ColorSchemeExtension::onSuccessContainer(*scheme);
    QString text = l.planStockAvailable();
    if (capacity && *capacity == 0) {
      back = scheme->errorContainer;
      front = scheme->onErrorContainer;
      text = l.planSoldOut();
    } else if (capacity && *capacity > 0) {
      text = l.planStockRemaining(int(*capacity));
    }
    tk::BoxDecoration pill;
    pill.color = back;
    pill.borderRadius = tk::BorderRadius::circular(999);
    auto row = mk<tk::Row>(tk::Views{shopIcon(ShopGlyphs::stock(), 14, front), mk<tk::SizedBox>(4, -1),
                                     mk<tk::Text>(text, shopStyle(ctx, tessel::AppTextStyle::footnote, front, true))});
    row->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::DecoratedBox>(pill, mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 4), row));
  }

  // The builder runs later, during layout, so it holds a copy of the options, while the selection
  // is read from the state at that time.
  ViewPtr chips(tk::BuildContext& ctx) {
    const auto& options = view().options;
    return mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([this, options](tk::BuildContext& c, const tk::BoxConstraints& box) -> ViewPtr {
      const auto scheme = tessel::Theme::of(c)->colorScheme();
      // The gaps of 8 are taken off before dividing: a width of 300 gives four chips of (300 - 24)
      // / 4 = 69, and 250 gives three of (250 - 16) / 3 = 78. The floor of 40 wins in very narrow
      // cards, for example at 100, where the wrap then fits only two per row.
      const int columns = box.maxWidth >= 280 ? 4 : 3;
      const double width = std::max(40.0, (box.maxWidth - (columns - 1) * 8) / columns);
      tk::Views chips;
      for (int i = 0; i < options.size(); ++i) {
        // The same clamp as in build(), so the highlighted chip and the price shown above it
        // always belong to the same option.
        const bool selected = i == std::clamp(selected_, 0, int(options.size()) - 1);
        auto label = mk<tk::Text>(options[i].label, shopStyle(c, tessel::AppTextStyle::footnote,
                                                              selected ? scheme->onPrimary : scheme->onSurfaceVariant, selected));
        label->maxLines = 1;
        label->softWrap = false;
        label->overflow = tk::TextOverflow::ellipsis;
        tk::Views inside;
        if (selected) {
          inside.push_back(shopIcon(ShopGlyphs::check(), 14, scheme->onPrimary));
          inside.push_back(mk<tk::SizedBox>(4, -1));
        }
        inside.push_back(tk::Flexible(label));
        auto row = mk<tk::Row>(inside);
        row->mainAxisSize = tk::MainAxisSize::min;
        // One line; a label too long for its chip ends in an ellipsis.
        auto surface = mk<tessel::PressSurface>(mk<tk::Center>(row));
        surface->color = selected ? scheme->primary : tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, *scheme);
        surface->customBorder = std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(10));
        surface->padding = tk::EdgeInsets::symmetric(6, 8);
        // Only the index changes here; the rebuild it causes picks the new price and gives the buy
        // button a new callback.
        surface->onPressed = [this, i] { setState([&] { selected_ = i; }); };
        tk::SemanticsConfiguration sem;
        sem.label = options[i].label;
        sem.isButton = true;
        sem.isSelected = selected;
        sem.inMutuallyExclusiveGroup = true;
        chips.push_back(mk<tk::Semantics>(sem, mk<tk::SizedBox>(width, 36, surface)));
      }
      auto wrap = mk<tk::Wrap>(chips);
      wrap->spacing = 8;
      wrap->runSpacing = 8;
      return wrap;
    }));
  }

  ViewPtr contentPreview(tk::BuildContext& ctx, const PlanContent& content) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    // Plain content is handed to the HTML view. Its link handler uses the state's own context
    // rather than the build parameter, because a link is tapped long after this call has returned.
    if (!content.isFeatures)
      return mk<widgets::RichHtmlView>(content.html, tk::Fn<void(const QString&)>([&ctx = context()](const QString& url) {
                                         widgets::openPanelLink(ctx, url);
                                       }), widgets::RichTextLook::planCard);
    tk::Views lines;
    if (content.description && !content.description->isEmpty()) {
      lines.push_back(mk<tk::Text>(*content.description, shopStyle(ctx, tessel::AppTextStyle::subheadline, scheme->onSurfaceVariant, true)));
      lines.push_back(mk<tk::SizedBox>(-1, 8));
    }
    for (const Json& f : content.features) {
      // The entries are raw JSON from the panel, so anything that isn't an object is skipped
      // instead of failing the whole card.
      if (!f.is_object()) continue;
      // A feature without the key is passed on as null, which leaves the meaning of a missing
      // value to the shared rule.
      const bool ok = planFeatureIsSupported(f.contains("support") ? f["support"] : Json(nullptr));
      const tk::Color faded = scheme->onSurface.withAlphaScaled(0.38);
      tk::TextStyle style = shopStyle(ctx, tessel::AppTextStyle::subheadline, ok ? scheme->onSurfaceVariant : faded);
      // An unsupported feature stays in the list, faded and struck through with a cross, so the
      // user can see what the plan lacks.
      if (!ok) {
        style.decoration = tk::TextDecoration::lineThrough;
        style.decorationColor = faded;
      }
      auto row = mk<tk::Row>(tk::Views{shopIcon(ok ? ShopGlyphs::check() : ShopGlyphs::cross(), 16, ok ? scheme->primary : faded),
                                       mk<tk::SizedBox>(8, -1), tk::Expanded(mk<tk::Text>(planFeatureText(f), style))});
      row->crossAxisAlignment = tk::CrossAxisAlignment::start;
      lines.push_back(mk<tk::Padding>(tk::EdgeInsets{0, 0, 0, 6}, row));
    }
    auto column = mk<tk::Column>(lines);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return column;
  }

  int selected_ = 0;
};
std::unique_ptr<tk::StateBase> PlanCard::createState() const { return std::make_unique<PlanCardState>(); }

// The in-app plan list under the three filters.
class ApiPlansFragment : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ApiPlansFragmentState : public tk::State<ApiPlansFragment> {
 public:
  void initState() override {
    // The controller reports each step of a swipe. Comparing whole filter numbers means the tabs
    // are rebuilt once, when the swipe passes the halfway point.
    pageListener_ = pages_.addListener([this] {
      const int now = currentFilter();
      if (now != shownFilter_ && mounted()) setState([&] { shownFilter_ = now; });
    });
    start(fetchPlans());
  }
  // Besides removing the listener, this clears the flag that the running coroutines hold, so they
  // end at their next check instead of using a destroyed state.
  void dispose() override {
    pages_.removeListener(pageListener_);
    *alive_ = false;
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr {
      // Kept in a member because the cards are made by later layout callbacks that have no access
      // to the provider. Watching it here rebuilds the page when the currency changes.
      symbol_ = ref.watch(currencySymbolProvider);
      if (symbol_.isEmpty()) symbol_ = kDefaultCurrencySymbol;
      return frame(c);
    });
  }

 private:
  ViewPtr frame(tk::BuildContext& ctx) {
    const AppLocalizations& l = shopTexts(ctx);
    // The period labels are named as the plans load: a language switch shows in them after the
    // next load.
    auto page = mk<ui::Scaffold>(body(ctx));
    page->title = l.plans();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = l.refresh();
    refresh.isLoading = refreshing_;
    // While a refresh runs the button has no action, so it can't start a second one.
    if (!refreshing_) refresh.onPressed = [this] { start(handleRefresh()); };
    page->actions = {refresh};
    return page;
  }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& l = shopTexts(ctx);
    // The order decides what wins: loading hides an earlier error, and an error hides plans left
    // from an earlier load. A refresh sets loading too, so it replaces the list until the reply
    // arrives.
    if (loading_) return mk<PageLoadingView>();
    if (error_) return plainPageError(*error_, tk::Fn<void()>([this] { start(fetchPlans()); }));
    // This covers a shop with no plans at all, where tabs would be pointless. A single empty
    // filter keeps its tabs and is handled in filterPage().
    if (all_.isEmpty()) return mk<PageEmptyView>(ShopGlyphs::magnifier(), l.noPlanUse(), l.switchCategory());
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    auto pagesView = mk<tk::PageView>(3, [this](tk::BuildContext& c, int i) { return filterPage(c, PlanFilter(i)); }, &pages_);
    auto column = mk<tk::Column>(tk::Views{mk<tk::SizedBox>(-1, top), tabs(ctx), mk<tk::SizedBox>(-1, 8), tk::Expanded(pagesView)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return column;
  }

  int currentFilter() const {
    // While the loading, error or empty view is up, no page view is attached and the controller
    // has no page, so the last known filter is used.
    if (!pages_.hasClients()) return shownFilter_;
    // A swipe at 0.6 already counts as page 1. The clamp covers overscroll, where -0.6 would round
    // to -1.
    return std::clamp(int(std::lround(pages_.page())), 0, 2);
  }

  ViewPtr tabs(tk::BuildContext& ctx) {
    const AppLocalizations& l = shopTexts(ctx);
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const QString names[] = {l.all(), l.periodic(), l.oneTimePrice()};
    tk::Views row;
    for (int i = 0; i < 3; ++i) {
      const bool selected = currentFilter() == i;
      auto surface = mk<tessel::PressSurface>(
          mk<tk::Center>(mk<tk::Text>(names[i], shopStyle(ctx, tessel::AppTextStyle::subheadline, selected ? scheme->onPrimary : scheme->onSurface, selected))));
      surface->color = selected ? scheme->primary : tessel::surfaceLevelColorOf(tessel::SurfaceLevel::card, *scheme);
      surface->customBorder = std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(18));
      surface->padding = tk::EdgeInsets::symmetric(16, 0);
      surface->onPressed = [this, i] { switchFilter(i); };
      tk::SemanticsConfiguration sem;
      sem.label = names[i];
      sem.isButton = true;
      sem.isSelected = selected;
      sem.inMutuallyExclusiveGroup = true;
      if (i) row.push_back(mk<tk::SizedBox>(8, -1));
      row.push_back(mk<tk::Semantics>(sem, mk<tk::SizedBox>(-1, 36, surface)));
    }
    auto r = mk<tk::Row>(row);
    r->mainAxisSize = tk::MainAxisSize::min;
    // Centred while the tabs fit; a long translation scrolls sideways instead of being cut.
    return mk<tk::SizedBox>(-1, 36, mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([r](tk::BuildContext&, const tk::BoxConstraints& box) -> ViewPtr {
      // The minimum width equals the visible width, so short tabs have room to be centred in,
      // while the unlimited maximum lets a longer row grow past the edge and scroll. An unbounded
      // width can't serve as a minimum and becomes 0.
      const double least = std::isfinite(box.maxWidth) ? box.maxWidth : 0;
      auto centred = mk<tk::ConstrainedBox>(tk::BoxConstraints{least, tk::kInfinity, 0, tk::kInfinity}, mk<tk::Center>(r));
      auto scroll = tk::ListView::children({centred});
      scroll->scrollDirection = tk::Axis::horizontal;
      return scroll;
    })));
  }

  void switchFilter(int filter) {
    if (!pages_.hasClients()) return;
    const double page = pages_.page();
    // Skips the animation only when the page is at rest on the target. At 1.3 the nearest page is
    // already 1, but the view is still between pages, so a tap on tab 1 has to move it.
    if (std::lround(page) == filter && std::abs(page - filter) < 0.01) return;
    auto moved = pages_.animateToPage(filter, tk::Duration(std::chrono::milliseconds(280)), tk::curves::easeOutCubic);
    (void)moved;
  }

  ViewPtr filterPage(tk::BuildContext& ctx, PlanFilter filter) {
    // Refers to a member list, but the layout builder below captures it by value, so a later load
    // can't change the list under a builder that still holds the old one.
    const QList<PlanPtr>& plans = filter == PlanFilter::all ? all_ : filter == PlanFilter::periodic ? periodic_ : onetime_;
    const AppLocalizations& l = shopTexts(ctx);
    if (plans.isEmpty()) {
      const QString title = l.noPlanUse(), hint = l.switchCategory();
      return mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([title, hint](tk::BuildContext&, const tk::BoxConstraints& box) -> ViewPtr {
        // The empty view is stretched to the visible height so that its content sits in the
        // middle, while the list around it keeps the page scrollable.
        const double height = std::isfinite(box.maxHeight) ? box.maxHeight : 0;
        auto list = tk::ListView::children({mk<tk::SizedBox>(-1, height, mk<PageEmptyView>(ShopGlyphs::magnifier(), title, hint))});
        list->physics = tk::alwaysScrollablePhysics();
        return list;
      }));
    }
    return mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([this, plans](tk::BuildContext& c, const tk::BoxConstraints& box) -> ViewPtr {
      const double bottom = tessel::BuildContextExtension::bottomInset(c);
      const int columns = box.maxWidth > 600 ? 2 : 1;
      // The tallest a card may be, worked out from the height left above the bottom inset.
      const double cap = planGridMaxCardHeight(box.maxHeight - bottom);
      tk::Views rows;
      if (columns == 1) {
        for (int i = 0; i < plans.size(); ++i) {
          const double estimate = estimateOf(*plans[i]);
          // Only a card estimated to exceed the cap gets a fixed height with inner scrolling. The
          // others take their natural height, so a wrong estimate doesn't leave a gap in them.
          const bool capped = estimate > cap;
          if (i) rows.push_back(mk<tk::SizedBox>(-1, 12));
          rows.push_back(card(plans[i], capped, capped ? std::optional<double>(cap) : std::nullopt));
        }
      } else {
        // All cells share one height so that the rows line up: the tallest estimate, cut at the
        // cap, but at least 280. With a cap of 500, estimates of 240 and 420 give 420, and adding
        // one of 650 gives 500.
        double cell = 280;
        for (const PlanPtr& p : plans) cell = std::max(cell, std::min(estimateOf(*p), cap));
        for (int i = 0; i < plans.size(); i += 2) {
          if (i) rows.push_back(mk<tk::SizedBox>(-1, 12));
          tk::Views pair{tk::Expanded(card(plans[i], true, cell)), mk<tk::SizedBox>(12, -1)};
          // With an odd number of plans a blank half fills the last row, so the last card doesn't
          // stretch across both columns.
          pair.push_back(i + 1 < plans.size() ? tk::Expanded(card(plans[i + 1], true, cell)) : tk::Expanded(mk<tk::SizedBox>(-1, -1)));
          rows.push_back(mk<tk::SizedBox>(-1, cell, mk<tk::Row>(pair)));
        }
      }
      auto column = mk<tk::Column>(rows);
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      auto list = tk::ListView::children({mk<tk::Padding>(tk::EdgeInsets{16, 4, 16, bottom + 24}, column)});
      list->physics = tk::alwaysScrollablePhysics();
      return list;
    }));
  }

  // Works from counts instead of measuring, because the layout has to be chosen before the cards
  // exist. A plan missing from a map counts as having no content or no price options.
  double estimateOf(const Plan& p) const {
    const auto c = contents_.find(p.id);
    const auto o = options_.find(p.id);
    return planCardEstimatedHeight(planContentFeatureCount(c == contents_.end() ? std::nullopt : std::optional<PlanContent>(c->second)),
                                   o == options_.end() ? 0 : int(o->second.size()));
  }

  // Plans without an entry in the maps keep the card's defaults, which are no options and no
  // content. All cards get the same loading notifier, and each button picks out its own id.
  ViewPtr card(const PlanPtr& plan, bool fill, std::optional<double> height) {
    auto c = mk<PlanCard>();
    c->plan = plan;
    c->loading = loadingIds_;
    if (auto o = options_.find(plan->id); o != options_.end()) c->options = o->second;
    if (auto p = contents_.find(plan->id); p != contents_.end()) c->content = p->second;
    c->fill = fill;
    c->height = height;
    c->symbol = symbol_;
    c->onBuy = [this](int64_t id, QString key, int64_t months) { start(fetchAndShowPlanDetail(id, key, months)); };
    return c;
  }

  // Nobody waits for the spawned task, so each coroutine has to deal with its own failures and
  // with the page having closed.
  void start(QCoro::Task<> t) { rt::spawn(std::move(t), QStringLiteral("plans page")); }
  // Reads the flag through this object, so it may be used only before a coroutine's first wait.
  // After one, the coroutine must test its own copy of the flag.
  bool shown() const { return *alive_ && mounted(); }

  QCoro::Task<> fetchPlans() {
    if (!shown()) co_return;
    // This copy lives in the coroutine's frame and remains readable after the state is gone.
    std::shared_ptr<bool> alive = alive_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    ShopApi* api = shopApiOf(context());
    std::optional<PlanResponse> reply;
    std::exception_ptr failure;
    try {
      // A missing API is turned into an exception so that it takes the same path as a failed
      // request.
      if (!api) throw AppException(QStringLiteral("shop"), shopTexts(context()).gettingPlanInfoFailed());
      auto task = api->fetchPlans();
      reply = co_await std::move(task);
    } catch (...) {
      // The exception is only stored here, so that the check for a closed page comes before
      // anything is shown for it.
      failure = std::current_exception();
    }
    // The flag must be tested first, because mounted() is a call on this object, which may no
    // longer exist.
    if (!*alive || !mounted()) co_return;
    if (failure) {
      // When the failure is taken over as an ended session, the page sets no error of its own.
      if (handOverEndedSession(api, failure)) co_return;
      setState([&] {
        error_ = shopTexts(context()).gettingPlanInfoFailed();
        loading_ = false;
      });
      co_return;
    }
    const AppLocalizations& l = shopTexts(context());
    // There is no wait between here and the setState below, so a build can't see the new maps
    // together with the old lists.
    contents_.clear();
    options_.clear();
    QList<PlanPtr> all, periodic, onetime;
    for (const PlanPtr& p : reply->data) {
      if (!p) continue;
      all.append(p);
      if (p->content && !p->content->isEmpty()) contents_[p->id] = PlanContent::from(*p->content);
      options_[p->id] = planPriceOptions(*p, l);
      // The two tests are independent: a plan with both kinds of price appears under both filters,
      // and one with neither appears only under all.
      if (planHasPeriodicPrice(*p)) periodic.append(p);
      if (planHasOnetimePrice(*p)) onetime.append(p);
    }
    setState([&] {
      all_ = all;
      periodic_ = periodic;
      onetime_ = onetime;
      loading_ = false;
    });
  }

  QCoro::Task<> handleRefresh() {
    if (refreshing_) co_return;
    std::shared_ptr<bool> alive = alive_;
    setState([&] { refreshing_ = true; });
    // A failed request is caught inside fetchPlans(), so control comes back here either way and
    // the refresh mark is cleared.
    auto load = fetchPlans();
    co_await std::move(load);
    if (*alive && mounted()) setState([&] { refreshing_ = false; });
  }

  QCoro::Task<> fetchAndShowPlanDetail(int64_t planId, QString periodKey, int64_t months) {
    if (!shown()) co_return;
    std::shared_ptr<bool> alive = alive_;
    // Held separately from the page, so the mark can be taken off even if the page closes during
    // the request.
    std::shared_ptr<LoadingPlanIds> loading = loadingIds_;
    loading->set(planId, true);
    ShopApi* api = shopApiOf(context());
    std::optional<PlanDetail> detail;
    std::exception_ptr failure;
    try {
      if (!api) throw AppException(QStringLiteral("shop"), shopTexts(context()).gettingPlanInfoFailed());
      auto task = api->fetchPlanDetail(planId);
      detail = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    // Runs after success and failure alike, and before any early return, so a button can't be left
    // spinning.
    loading->set(planId, false);
    if (!*alive || !mounted()) co_return;
    if (failure) {
      if (handOverEndedSession(api, failure)) co_return;
      // The failure's own text, without "Exception: ", after the label and ": ".
      shopBanner(context(), shopTexts(context()).gettingPlanInfoFailed() + QStringLiteral(": ") +
                                withoutExceptionPrefix(widgets::failureText(failure)),
                 BannerLevel::error);
      co_return;
    }
    // The period is the one chosen at the tap, even if the user picked another chip while the
    // detail was loading.
    auto pushed = pushShopPage(context(), mk<PlanDetailScaffold>(*detail, periodKey, months));
    (void)pushed;
  }

  // Starts true so that the first frame shows the loading view and not the empty one.
  bool loading_ = true;
  bool refreshing_ = false;
  std::optional<QString> error_;
  QList<PlanPtr> all_, periodic_, onetime_;
  std::map<int64_t, PlanContent> contents_;
  std::map<int64_t, QList<PlanPriceOption>> options_;
  std::shared_ptr<LoadingPlanIds> loadingIds_ = std::make_shared<LoadingPlanIds>();
  tk::PageController pages_{0, true};
  int pageListener_ = 0;
  // The filter the tabs were last drawn for, and the answer of currentFilter() while no page view
  // is attached.
  int shownFilter_ = 0;
  QString symbol_ = kDefaultCurrencySymbol;
  // Shared with the coroutines, which keep it alive beyond this object. It goes to false once, in
  // dispose(), and never back.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
std::unique_ptr<tk::StateBase> ApiPlansFragment::createState() const { return std::make_unique<ApiPlansFragmentState>(); }

}  // namespace

tk::ViewPtr PlansFragment::build(tk::BuildContext&) const {
  return mk<tk::Consumer>([](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const std::optional<RemoteConfig> config = ref.watch(remoteConfigProvider);
    // Until a config has arrived there is no value, and the in-app list is used.
    const bool sspanel = config && config->usesSspanelExternalShop();
    if (!sspanel) return mk<ApiPlansFragment>();
    tk::BuildContext* at = &ctx;
    // This lambda is not a coroutine itself: it hands back the API's task without waiting for it,
    // so a missing API throws at the call and not when the task is awaited.
    return mk<SspanelShopFragment>([at]() -> QCoro::Task<account::ShopLink> {
      ShopApi* api = shopApiOf(*at);
      if (!api) throw AppException(QStringLiteral("shop"), QStringLiteral("Shop link has expired"));
      return api->fetchSspanelShopLink();
    });
  });
}

}  // namespace ks::pages
