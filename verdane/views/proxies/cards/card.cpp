/*
 * Builds the card of one proxy and carries out its actions. ProxyCard::build watches whether the
 * proxy is the group's selection or its fixed pick, lays out rows at heights taken from
 * proxyTextHeights, and embeds a DelayText that follows the proxy's test phase and last delay. A
 * press on the card and the select or preferred menu item both end in selectGroupProxy, which
 * hands the pick to the action behind proxiesActionProvider. The card's look is not changed by
 * that call itself: it follows when the watched providers change.
 */
#include "verdane/views/proxies/cards/card.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focusable_action_detector.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/proxies/cards/proxy_glyphs.h"
#include "verdane/widgets/glyphs.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

bool isReservedOutbound(const QString& name) {
  return RuleTargets::ruleTargets().contains(name);
}

// A null and an empty provider name count the same. Outside a custom profile the provider plays no
// part, and only the reserved names and the group types are refused.
bool isAddableToLocal(const Proxy& proxy, bool customProfile) {
  // A custom profile's own proxies are already local.
  if (customProfile && (!proxy.providerName || proxy.providerName->isEmpty())) return false;
  if (isReservedOutbound(proxy.name)) return false;
  return !GroupTypeExt::getGroupType(proxy.type).has_value();
}

// Compares the group's stored pick with the proxy in use. In a computed group with nothing stored
// and A in use, picking A returns false, picking B sends B, and picking B once it is stored sends
// an empty name. A Selector skips these tests and sends the name even if it is already selected.
bool selectGroupProxy(sc::Container& c, const QString& group, GroupType type, const QString& proxy) {
  const bool computed = GroupTypeExt::isComputedSelected(type);
  if (type != GroupType::Selector && !computed) {
    if (AppDialogs* d = c.read(appDialogsProvider)) d->showBanner(currentAppLocalizations().notSelectedTip(), BannerLevel::warning);
    return false;
  }
  const std::optional<QString> stored = c.read(proxyNameProvider(group));
  QString pick = proxy;
  if (computed) {
    // No stored entry and an empty one both mean that nothing is fixed, because an empty name is
    // what is sent to release a pick.
    const bool fixedNone = !stored || stored->isEmpty();
    // Picking what the core chose fixes nothing.
    if (fixedNone && c.read(selectedProxyNameProvider(group)) == proxy) return false;
    // Picking the fixed proxy again lets the core choose.
    if (stored && *stored == proxy) pick = QString();
  }
  std::shared_ptr<ProxiesAction> action = c.notifier(proxiesActionProvider);
  action->changeProxyDebounce(group, pick);
  // Only a Selector pick starts this second step. It is spawned, so true means that the pick was
  // handed over, not that all its work has finished.
  if (type == GroupType::Selector) rt::spawn(action->clearComputedGroupFixedSelection(proxy), QStringLiteral("release fixed pick"));
  return true;
}

// Needs a MeasureScope above ctx. The boxes inside the card and the height of its grid cell both
// come from this one set, so a row sized from another source could stop fitting the cell.
TextStyleHeights proxyTextHeights(tk::BuildContext& ctx) {
  const tessel::Measure& m = tessel::MeasureScope::of(ctx);
  TextStyleHeights h;
  h.subheadline = m.textHeight(tessel::AppTextStyle::subheadline);
  h.footnote = m.textHeight(tessel::AppTextStyle::footnote);
  h.callout = m.textHeight(tessel::AppTextStyle::callout);
  h.caption1 = m.textHeight(tessel::AppTextStyle::caption1);
  return h;
}

double proxyCardHeight(tk::BuildContext& ctx, ProxyCardType type) { return proxyItemHeight(type, proxyTextHeights(ctx)); }
double proxyCardRowExtent(tk::BuildContext& ctx, ProxyCardType type) { return proxyRowExtent(type, proxyTextHeights(ctx)); }

// The returned function owns its copy of the list, so later changes to the caller's list do not
// reach it and a changed list needs a new finder. Copies of the function share one table through
// the shared pointer, which also lets the const lambda fill it.
std::function<std::optional<int>(const tk::KeyPtr&)> proxyIndexFinder(QList<Proxy> proxies) {
  auto table = std::make_shared<std::optional<QHash<QString, int>>>();
  return [proxies = std::move(proxies), table](const tk::KeyPtr& key) -> std::optional<int> {
    // The cast gives null for a null key as well as for a key of another type, so both end here.
    const auto* v = dynamic_cast<const tk::ValueKey<QString>*>(key.get());
    if (!v) return std::nullopt;
    // The optional, not the hash, tells whether the table was made: an empty proxy list is
    // therefore indexed once and not again on each lookup.
    if (!*table) {
      QHash<QString, int> made;
      // insert replaces an earlier entry, so the names A, B, A leave A at 2 and B at 1.
      for (qsizetype i = 0; i < proxies.size(); ++i) made.insert(proxies[i].name, int(i));
      *table = std::move(made);
    }
    auto it = (*table)->find(v->value);
    if (it == (*table)->end()) return std::nullopt;
    return it.value();
  };
}

// Takes the current localizations instead of those of a build context, so it can be called outside
// a build.
QString delayValueText(int64_t delay) {
  if (delay >= 1) return QString::number(delay) + QStringLiteral(" ms");
  return delayFailureText(int(delay), currentAppLocalizations());
}

namespace {

// Sets the key in place and returns the same pointer. DelayText keys its content by state, so a
// new delay number keeps the key "value", while going from a queued to a running test changes the
// key.
template <class V>
std::shared_ptr<V> keyed(std::shared_ptr<V> v, const QString& key) {
  v->key = tk::valueKey(key);
  return v;
}

bool isGroupTypeName(const QString& type) { return GroupTypeExt::getGroupType(type).has_value(); }

// The kind line of a loose card: the type, and for a group the proxy really behind its pick.
class ProxyDesc : public tk::ConsumerView {
 public:
  ProxyDesc(Proxy proxy, tk::TextStyle style) : proxy(std::move(proxy)), style(std::move(style)) {}
  ViewPtr build(tk::BuildContext&, tk::WatchRef& ref) const override {
    QString real = proxy.name;
    // Only a group has a selection to follow. A plain proxy watches nothing here and keeps its own
    // name, which leads to the short form below.
    if (isGroupTypeName(proxy.type))
      real = ref.watch(sc::select(realSelectedProxyStateProvider(proxy.name),
                                  [](const SelectedProxyState& s) { return s.proxyName; }));
    // A type "Selector" whose pick leads to A reads "Selector(A)"; a group that resolves to its
    // own name shows the type alone.
    const QString text = real == proxy.name ? proxy.type : proxy.type + QStringLiteral("(") + real + QStringLiteral(")");
    auto t = mk<tk::Text>(text, style);
    t->maxLines = 1;
    t->overflow = tk::TextOverflow::ellipsis;
    return t;
  }
  Proxy proxy;
  tk::TextStyle style;
};

// The focus ring of the delay text: radius 4, 3 beyond the content left and right, 2 above and below.
class DelayRingPainter : public tk::CustomPainter {
 public:
  explicit DelayRingPainter(tk::BorderSide side) : side(side) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    // Content of 40 by 16 gets a ring of 46 by 20 that starts at (-3, -2). It is painted outside
    // the child's bounds and takes no room in the layout.
    const tk::Rect r = tk::Rect::fromLTWH(-3, -2, size.width + 6, size.height + 4);
    c.drawRRect(tk::RRect::fromRectRadius(r, 4), tk::Paint::stroke(side.color, side.width));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const DelayRingPainter*>(&old);
    return !o || !(o->side == side);
  }
  tk::BorderSide side;
};

// Holds only the focus node and whether it has the focus. The phase and the delay are watched by
// the Consumer inside build, so they can change without a setState here.
class DelayTextState : public tk::State<DelayText> {
 public:
  void initState() override {
    token_ = node_.addListener([this] {
      // The node may notify for other reasons, so the value is compared first and only a real
      // change of primary focus rebuilds.
      const bool now = node_.hasPrimaryFocus();
      if (now != focused_) setState([&] { focused_ = now; });
    });
  }
  void dispose() override {
    // The listener captures this state, so it is taken off before the node is disposed of, and the
    // node goes before the base state.
    node_.removeListener(token_);
    node_.dispose();
    tk::State<DelayText>::dispose();
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    const DelayText& v = view();
    const Proxy proxy = v.proxy;
    const std::optional<QString> testUrl = v.testUrl;
    const tk::Alignment alignment = v.alignment;
    const bool focused = focused_;
    tk::FocusNode* node = &node_;
    auto body = mk<tk::Consumer>([proxy, testUrl, alignment, focused, node](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const DelayKey key{proxy.name, testUrl};
      const std::optional<DelayTestPhase> phase = ref.watch(delayTestPhaseProvider(key));
      // While a test is queued or running the delay is not watched: the old value is not shown and
      // cannot cause a rebuild until the phase is gone.
      const std::optional<int64_t> delay = phase ? std::nullopt : ref.watch(delayProvider(key));
      const double f = proxyTextHeights(ctx).footnote;
      const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
      const AppLocalizations& l10n = *tk::Localizations::of<AppLocalizations>(ctx);
      // The callbacks run after this build is over, so they keep the container's address and not
      // ref. The container has to outlive the view.
      sc::Container* c = &ref.container();
      // Tap, keyboard activation and the semantics action share this closure, so they all test the
      // same proxy under the same URL.
      auto test = [c, proxy, testUrl] {
        rt::spawn(c->notifier(proxiesActionProvider)->proxyDelayTest(proxy, testUrl), QStringLiteral("proxy delay test"));
      };
      ViewPtr content;
      QString label;
      bool tappable = false;
      // An empty phase equals neither enum value, so without a test both phase branches are passed
      // over and the delay decides.
      if (phase == DelayTestPhase::running) {
        auto spin = mk<tessel::ActivityIndicator>();
        spin->size = f;
        content = keyed(mk<tk::SizedBox>(f, f, spin), QStringLiteral("running"));
        label = l10n.delayTest();
      } else if (phase == DelayTestPhase::queued) {
        auto icon = mk<tessel::GlyphIcon>(proxyGlyphs::clock());
        icon->size = f;
        icon->color = scheme.onSurface;
        content = keyed(mk<tk::Opacity>(0.38, mk<tk::SizedBox>(f, f, icon)), QStringLiteral("queued"));
        label = l10n.delayTest();
      } else if (!delay) {
        auto icon = mk<tessel::GlyphIcon>(proxyGlyphs::bolt());
        icon->size = f;
        icon->color = scheme.onSurfaceVariant;
        content = keyed(mk<tessel::HoverTooltip>(l10n.delayTest(), mk<tk::SizedBox>(f, f, icon)), QStringLiteral("test"));
        label = l10n.delayTest();
        tappable = true;
      } else {
        tk::TextStyle s = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption2, true);
        // Below 1 is a failure (the core reports some as 0): never in the success colour.
        s.color = *delay >= 1 ? widgets::delayColor(scheme, int(*delay)) : scheme.error;
        label = delayValueText(*delay);
        auto t = mk<tk::Text>(label, s);
        t->maxLines = 1;
        t->overflow = tk::TextOverflow::ellipsis;
        content = keyed(t, QStringLiteral("value"));
        tappable = true;
      }
      // The height is f in every state, so the row does not jump when an icon gives way to a
      // number.
      ViewPtr shown = mk<tk::SizedBox>(-1, f, mk<tessel::FadeBox>(content, alignment));
      // The tap handler and the click cursor are there only for an untested proxy and for a shown
      // result, not for a queued or running test.
      if (tappable) {
        auto tap = mk<tk::GestureDetector>(shown);
        tap->behavior = tk::HitTestBehavior::opaque;
        tap->onTap = test;
        auto hover = mk<tk::MouseRegion>(tap);
        hover->cursor = tk::MouseCursor::click;
        shown = hover;
      }
      if (focused) {
        auto ring = mk<tk::CustomPaint>(nullptr, shown);
        ring->foregroundPainter = std::make_shared<DelayRingPainter>(tessel::focusRingSide(scheme));
        shown = ring;
      }
      // Built in every state around whatever is shown, so the focus node stays in the tree when a
      // test starts or ends.
      auto focus = mk<tk::FocusableActionDetector>(shown);
      focus->focusNode = node;
      focus->actions = {tk::action<tk::ActivateIntent>([test](const tk::ActivateIntent&) { test(); })};
      tk::SemanticsConfiguration sem;
      sem.isButton = true;
      // The icons carry no text, so in their states the label names the action; with a result it
      // is the text on screen.
      sem.label = label;
      sem.isFocusable = true;
      sem.isFocused = focused;
      sem.actions[tk::SemanticsAction::tap] = test;
      return mk<tk::Semantics>(sem, focus);
    });
    return body;
  }

 private:
  SkipTraversalFocusNode node_{QStringLiteral("delay text")};
  bool focused_ = false;
  int token_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> DelayText::createState() const { return std::make_unique<DelayTextState>(); }

// Takes plain values and needs no card. A group that is neither a Selector nor computed gets no
// pick item, and if the proxy cannot be added either, the list comes back empty. The callbacks
// hold the container by address, so it must outlive the menu.
std::vector<tessel::PopupMenuItemPtr> ProxyCard::menuItems(sc::Container& c, const QString& groupName, const Proxy& proxy,
                                                           GroupType groupType, bool selected, bool fixed,
                                                           bool customProfile) {
  const auto& l10n = currentAppLocalizations();
  std::vector<tessel::PopupMenuItemPtr> items;
  sc::Container* container = &c;
  // Copies the names, because the reference parameters may be gone by the time an item is tapped.
  auto pick = [container, groupName, groupType, name = proxy.name] {
    selectGroupProxy(*container, groupName, groupType, name);
  };
  if (groupType == GroupType::Selector) {
    auto item = std::make_shared<tessel::PopupMenuItem>();
    item->label = l10n.select();
    item->icon = proxyGlyphs::select();
    item->checked = selected;
    item->onTap = pick;
    items.push_back(item);
  } else if (GroupTypeExt::isComputedSelected(groupType)) {
    auto item = std::make_shared<tessel::PopupMenuItem>();
    item->label = l10n.preferred();
    item->icon = proxyGlyphs::pin();
    // Marks the fixed pick and not the proxy in use: in a computed group the two can differ, and
    // one in use without being fixed stays unchecked.
    item->checked = fixed;
    item->onTap = pick;
    items.push_back(item);
  }
  if (isAddableToLocal(proxy, customProfile)) {
    auto item = std::make_shared<tessel::PopupMenuItem>();
    item->label = l10n.addToLocalProxies();
    item->icon = proxyGlyphs::list();
    item->onTap = [container, name = proxy.name] {
      GlobalState* global = container->read(globalStateProvider);
      rt::spawn(global->safeRunVoid([container, name]() -> QCoro::Task<void> {
        return container->notifier(proxiesActionProvider)->addToLocalProxies(name);
      }),
                QStringLiteral("add to local proxies"));
    };
    items.push_back(item);
  }
  return items;
}

ViewPtr ProxyCard::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const QString name = proxy.name;
  // Watches a yes or no instead of the name. When the group moves from A to B the result flips
  // only on the cards of A and B, and the others are left alone.
  const bool selected = ref.watch(sc::select(selectedProxyNameProvider(groupName),
                                             [name](const std::optional<QString>& s) { return s && *s == name; }));
  // The type is tested first, so a group that is not computed never watches its stored pick.
  const bool fixed = GroupTypeExt::isComputedSelected(groupType) &&
                     ref.watch(sc::select(proxyNameProvider(groupName),
                                          [name](const std::optional<QString>& s) { return s && *s == name; }));
  const bool custom = ref.watch(sc::select(currentProfileProvider, [](const std::optional<Profile>& p) {
    return p && p->type == ProfileType::custom;
  }));
  const TextStyleHeights h = proxyTextHeights(ctx);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  // The lines are reserved even if a name is short: a card that is not compact keeps two, so cards
  // in one grid stay equally high.
  const int lines = cardType == ProxyCardType::compact ? 1 : 2;

  auto title = mk<tessel::EmojiText>(name);
  title->style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, false);
  title->maxLines = lines;
  title->overflow = tk::TextOverflow::ellipsis;
  tk::Views top{tk::Expanded(mk<tk::SizedBox>(-1, h.subheadline * lines, title))};
  // The pin wins over the check mark. Fixed and selected gives a full pin, fixed alone a tonal
  // pin, selected alone a check mark.
  if (fixed || selected) {
    auto badge = mk<tessel::SelectionBadge>(22, fixed ? proxyGlyphs::pin() : proxyGlyphs::check());
    badge->tonal = fixed && !selected;
    top.push_back(mk<tk::SizedBox>(4, 0));
    top.push_back(badge);
  }
  auto topRow = mk<tk::Row>(top);
  topRow->crossAxisAlignment = tk::CrossAxisAlignment::start;

  tk::TextStyle kindStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote, false);
  kindStyle.color = scheme.onSurfaceVariant;
  // With a subheadline of 20 and a footnote of 16 a loose card adds up to 40 + 8 + 16 + 6 + 16 =
  // 86, and to 106 with the padding of 10 above and below. The grid's cell height comes from
  // proxyItemHeight, so a gap changed here has to be matched there.
  tk::Views rows{mk<tk::SizedBox>(-1, h.subheadline * lines, topRow), mk<tk::SizedBox>(0, 8)};
  if (cardType == ProxyCardType::loose) {
    rows.push_back(mk<tk::SizedBox>(-1, h.footnote, mk<ProxyDesc>(proxy, kindStyle)));
    rows.push_back(mk<tk::SizedBox>(0, 6));
    auto delay = mk<DelayText>(proxy, testUrl, tk::Alignment::centerLeft());
    auto line = mk<tk::Row>(tk::Views{delay});
    rows.push_back(mk<tk::SizedBox>(-1, h.footnote, line));
  } else {
    auto kind = mk<tk::Text>(proxy.type, kindStyle);
    kind->maxLines = 1;
    kind->overflow = tk::TextOverflow::ellipsis;
    // The kind is the expanded child: it takes what the delay leaves and is cut with an ellipsis
    // when that is too little.
    auto line = mk<tk::Row>(tk::Views{tk::Expanded(mk<tessel::TooltipText>(kind)), mk<tk::SizedBox>(6, 0),
                                      mk<DelayText>(proxy, testUrl, tk::Alignment::centerRight())});
    rows.push_back(mk<tk::SizedBox>(-1, h.footnote, line));
  }
  auto content = mk<tk::Column>(rows);
  content->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  content->mainAxisSize = tk::MainAxisSize::min;

  sc::Container* c = &ref.container();
  auto card = mk<tessel::Card>(content);
  card->radius = 20;
  card->padding = tk::EdgeInsets::only(12, 10, 12, 10);
  card->selected = selected;
  card->actionOnRight = true;
  card->onPressed = [c, group = groupName, type = groupType, name] { selectGroupProxy(*c, group, type, name); };

  auto region = mk<tessel::ContextMenuRegion>(card);
  const QString group = groupName;
  const Proxy p = proxy;
  const GroupType type = groupType;
  // Captures copies and not this view, which a rebuild may replace. The three flags are watched
  // above, so a change in one rebuilds the card and renews this builder with it.
  region->itemsBuilder = [c, group, p, type, selected, fixed, custom](tk::BuildContext&) {
    return std::optional<std::vector<tessel::PopupMenuItemPtr>>(menuItems(*c, group, p, type, selected, fixed, custom));
  };
  return region;
}

}  // namespace ks::views
