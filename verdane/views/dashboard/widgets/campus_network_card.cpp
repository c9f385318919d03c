/*
 * Shows the card's header row and turns a tap or a long press on it into a coroutine that asks the
 * user, changes the mode and reports the outcome. What the card displays comes from watched
 * providers, so after a change it redraws from their values and holds no copy of its own. A tap
 * leads to onSwitch and a long press to onPick; both send the change through guarded. Each flow
 * can outlast the card, so both carry a shared alive flag and test it after a wait before they
 * report.
 */
#include "verdane/views/dashboard/widgets/campus_network_card.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "platform/toolkit/widgets/align.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/status_glyphs.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/list_item.h"

#include <QColor>
#include <any>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

// A dialog action that closes the dialog with `result`.
ViewPtr closeWith(tk::BuildContext& ctx, const QString& label, std::any result) {
  // The handler keeps the context by reference, so pass one that lives as long as the button, such
  // as the dialog builder's own. An empty result counts as no answer.
  return mk<tessel::TextButton>(mk<tk::Text>(label), [&ctx, result] {
    if (tk::NavigatorState* nav = tk::Navigator::of(ctx)) nav->pop(result);
  });
}

// The app's message dialog, with the note in bold red; true only for Confirm.
QCoro::Task<bool> confirmEnable(sc::Container* c) {
  // Without a dialog service the question can't be asked, and that counts as a refusal, so the
  // mode is never enabled unasked.
  widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
  if (!dialogs) co_return false;
  const AppLocalizations& l10n = currentAppLocalizations();
  tk::TextStyle style;
  style.color = tk::Color::fromQt(QColor(0xF4, 0x43, 0x36));
  style.fontWeight = 700;
  widgets::MessageOptions options;
  options.title = l10n.campusNetworkMode();
  auto asked = dialogs->showMessage(tk::TextSpan(l10n.campusNetworkNote(), style), std::move(options));
  const std::optional<bool> answer = co_await std::move(asked);
  // A dialog closed without an answer gives an empty optional, which compares unequal to true and
  // so counts as a refusal.
  co_return answer == true;
}

// Shows the picker in a floating dialog and waits for it to close. A tapped row pops the dialog
// with its operator as the result; Cancel pops an empty one, which comes back as nullopt.
QCoro::Task<std::optional<CampusOperator>> pickOperator(tk::BuildContext* ctx, CampusOperator current) {
  const AppLocalizations& l10n = *tk::Localizations::of<AppLocalizations>(*ctx);
  auto body = mk<tk::Builder>([current, &l10n](tk::BuildContext& c) -> ViewPtr {
    auto picker = mk<CampusOperatorPicker>(current, [&c](CampusOperator op) {
      if (tk::NavigatorState* nav = tk::Navigator::of(c)) nav->pop(op);
    });
    auto d = mk<tessel::AlertDialog>(l10n.campusOperatorSelectTitle(), picker);
    d->actions = {closeWith(c, l10n.cancel(), std::any())};
    return d;
  });
  auto shown = tessel::showFloatingDialog(body, *ctx);
  const std::any answer = co_await shown;
  // The pointer form of any_cast gives null for an empty or differently typed result, where the
  // reference form would throw.
  if (const auto* op = std::any_cast<CampusOperator>(&answer)) co_return *op;
  co_return std::nullopt;
}

// Runs one sequence as the app runs the user's operations: a failure is logged and shown.
QCoro::Task<bool> guarded(sc::Container* c, std::function<QCoro::Task<void>()> op) {
  // The returned bool is what the callers take as success: they show their own banner only when it
  // is true.
  GlobalState* global = c->read(globalStateProvider);
  RunOptions o;
  o.title = currentAppLocalizations().campusNetworkMode();
  auto run = global->safeRunVoid(std::move(op), o);
  co_return co_await std::move(run);
}

// Enabling needs a confirmation first, disabling runs at once. Success is announced only while the
// card still exists; a card that goes away during the run silences the banner but doesn't stop the
// run.
QCoro::Task<void> onSwitch(sc::Container* c, std::shared_ptr<bool> alive, bool on) {
  auto mode = c->notifier(campusNetworkEnabledProvider);
  const AppLocalizations& l10n = currentAppLocalizations();
  if (on) {
    auto ask = confirmEnable(c);
    // The wait comes first, so the flag is read as it stands after the dialog closes. A refusal or
    // a vanished card ends here, before anything is changed.
    if (!co_await std::move(ask) || !*alive) co_return;
    auto run = guarded(c, [mode]() { return mode->enable(); });
    if (co_await std::move(run) && *alive) c->read(appDialogsProvider)->showBanner(l10n.campusNetworkEnabled(), BannerLevel::info);
  } else {
    auto run = guarded(c, [mode]() { return mode->disable(); });
    if (co_await std::move(run) && *alive) c->read(appDialogsProvider)->showBanner(l10n.campusNetworkDisabled(), BannerLevel::info);
  }
}

// Lets the user choose an operator and applies it if it differs from the one in force when the
// dialog opened. The context is used only to open the dialog, not after the wait.
QCoro::Task<void> onPick(sc::Container* c, tk::BuildContext* ctx, std::shared_ptr<bool> alive) {
  const CampusOperator before = c->read(campusOperatorProvider);
  auto pick = pickOperator(ctx, before);
  const std::optional<CampusOperator> picked = co_await std::move(pick);
  // Cancelling or choosing the current operator again changes nothing and shows no banner.
  if (!picked || *picked == before) co_return;
  auto mode = c->notifier(campusNetworkEnabledProvider);
  const CampusOperator op = *picked;
  // The guarded operation returns nothing itself, so its yes or no comes out through this shared
  // value, which both the lambda and this coroutine keep alive.
  auto applied = std::make_shared<bool>(false);
  auto run = guarded(c, [mode, op, applied, alive]() -> QCoro::Task<void> {
    // The callback lets the change ask, while it is running, whether the card is still there.
    auto change = mode->changeOperator(op, [alive] { return *alive; });
    *applied = co_await std::move(change);
  });
  if (!co_await std::move(run) || !*alive) co_return;
  const AppLocalizations& l10n = currentAppLocalizations();
  // A completed run has two outcomes: true reports the mode as enabled, false tells the user that
  // the named operator is applied later.
  if (*applied) c->read(appDialogsProvider)->showBanner(l10n.campusNetworkEnabled(), BannerLevel::info);
  else c->read(appDialogsProvider)->showBanner(l10n.campusOperatorSwitchAppliedLater(campusOperatorLabel(op, l10n)), BannerLevel::info);
}

// Cleared when the card's element goes away, so waits that end later touch nothing.
class AliveFlag final : public tk::StatefulView {
 public:
  explicit AliveFlag(std::function<ViewPtr(std::shared_ptr<bool>)> builder) : builder(std::move(builder)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::function<ViewPtr(std::shared_ptr<bool>)> builder;
};
// Owns the flag for as long as the element lives. Rebuilds pass the same pointer to the builder,
// so a coroutine started from an earlier build still sees the flag cleared on disposal.
class AliveFlagState final : public tk::State<AliveFlag> {
 public:
  void dispose() override { *alive_ = false; }
  ViewPtr build(tk::BuildContext&) override { return view().builder(alive_); }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
std::unique_ptr<tk::StateBase> AliveFlag::createState() const { return std::make_unique<AliveFlagState>(); }

}  // namespace

ViewPtr CampusOperatorPicker::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l10n = *tk::Localizations::of<AppLocalizations>(ctx);
  const auto& s = schemeOf(ctx);
  tk::Views rows{mk<tk::Text>(l10n.campusOperatorSelectHint(), tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline)),
                 mk<tk::SizedBox>(-1, 12)};
  // One row per operator: a 20 x 20 ring drawn as a radio mark, with a 10 x 10 filled dot in its
  // centre when selected.
  for (const CampusOperator op : kCampusOperators) {
    const bool selected = op == current;
    tk::ShapeDecoration ring;
    ring.shape = std::make_shared<tk::CircleBorder>(tk::BorderSide{selected ? s.primary : s.onSurfaceVariant, 2});
    ViewPtr dot = tk::SizedBox::shrink();
    if (selected) {
      tk::ShapeDecoration fill;
      fill.color = s.primary;
      fill.shape = std::make_shared<tk::CircleBorder>();
      dot = mk<tk::Center>(mk<tk::SizedBox>(10, 10, mk<tk::ShapeDecoratedBox>(fill)));
    }
    auto radio = mk<tk::SizedBox>(20, 20, mk<tk::ShapeDecoratedBox>(ring, dot));
    const QString label = campusOperatorLabel(op, l10n);
    // The app's list row, as every option list: its insets, height and title style.
    auto row = mk<widgets::ListItem>(mk<tk::Text>(label));
    row->leading = radio;
    // Copied so that the tap handler doesn't depend on this view object, which a rebuild may
    // replace.
    auto pick = onPick;
    row->onTap = [pick, op] {
      if (pick) pick(op);
    };
    // Announces the row as one of a set of exclusive choices, since the drawn ring says nothing to
    // a screen reader. The variable hides the namespace of the same name for the rest of the loop
    // body.
    tk::SemanticsConfiguration sc;
    sc.isButton = true;
    sc.inMutuallyExclusiveGroup = true;
    sc.isChecked = selected;
    sc.label = label;
    rows.push_back(mk<tk::Semantics>(sc, row));
  }
  auto col = mk<tk::Column>(rows);
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

ViewPtr CampusNetworkCard::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l10n = *tk::Localizations::of<AppLocalizations>(ctx);
  const bool flag = ref.watch(campusNetworkEnabledProvider);
  const bool useHosts =
      ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.dns.useHosts; }));
  // True as soon as a single DNS key is overridden, whichever it is.
  const bool overridden = ref.watch(
      sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return !p.dnsOverrideKeys.isEmpty(); }));
  // The switch shows this combined state, not the stored flag alone, so it can change when the DNS
  // settings do.
  const bool on = campusShownOn(flag, useHosts, overridden);
  const CampusOperator op = ref.watch(campusOperatorProvider);
  // The handlers run long after this build, so they keep the container and not the watch
  // reference.
  sc::Container* c = &ref.container();
  const QString title = l10n.campusNetworkMode();
  const auto& s = schemeOf(ctx);
  return mk<AliveFlag>([=, &ctx, &l10n, &s](std::shared_ptr<bool> alive) -> ViewPtr {
    auto header = mk<DashboardCardHeader>(StatusGlyphs::wireless(), title);
    // The automatic choice gets no chip; the other operators show their label before the switch.
    if (op != CampusOperator::auto_) {
      tk::ShapeDecoration chip;
      chip.color = s.secondaryContainer;
      chip.shape = tessel::AppShape::all(10);
      tk::TextStyle style;
      style.fontSize = 12;
      style.color = s.onSecondaryContainer;
      header->trailing.push_back(mk<tk::ShapeDecoratedBox>(
          chip, mk<tk::Padding>(tk::EdgeInsets::symmetric(8, 2), mk<tk::Text>(campusOperatorLabel(op, l10n), style))));
      header->trailing.push_back(mk<tk::SizedBox>(8, -1));
    }
    tk::BuildContext* at = &ctx;
    auto sw = mk<DashboardSwitch>(on, [c, alive](bool next) {
      // A tap that arrives after the card's element is gone starts nothing.
      if (!*alive) return;
      rt::spawn(onSwitch(c, alive, next), QStringLiteral("campus switch"));
    }, title);
    // The switch is the header's last trailing item, so it keeps to the header's line (scaled down
    // with the rest of the trailing part). A long press anywhere on the header, the switch
    // included, picks the carrier line; a tap on the switch still switches.
    header->trailing.push_back(sw);
    auto longPress = mk<tk::GestureDetector>(header);
    // Opaque, so that the empty stretches of the header take the long press too.
    longPress->behavior = tk::HitTestBehavior::opaque;
    longPress->onLongPress = [c, at, alive] { rt::spawn(onPick(c, at, alive), QStringLiteral("campus operator")); };
    auto card = mk<DashboardCard>(longPress);
    card->semanticLabel = title;
    return card;
  });
}

}  // namespace ks::views
