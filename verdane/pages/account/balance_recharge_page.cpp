/*
 * Draws the top-up screen and drives the requests behind it. load() fills the page state, from
 * which body() picks a spinner, an error with Retry, or the form above a submit bar. Typed text
 * passes the formatter, and syncAmountCents() turns it into cents in a notifier that only the
 * submit bar listens to, so a keystroke does not rebuild the form. submit() parses the text
 * afresh, creates the order, runs the checkout and, once paid, closes the page with true. Both
 * coroutines copy a shared flag before they first suspend, since the state may be gone when they
 * resume.
 */
#include "verdane/pages/account/balance_recharge_page.h"

#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/account/account_api.h"
#include "verdane/pages/account/account_format.h"
#include "verdane/pages/account/account_glyphs.h"
#include "verdane/pages/account/account_views.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/payment_method_icon.h"
#include "verdane/widgets/app_context.h"

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace AppTextStyles = tessel::AppTextStyles;

namespace {

// Keeps the leading digits, one point and two decimals of every edit.
tk::FormatterPtr amountFormatter() {
  // One formatter serves every field, since the lambda captures nothing and keeps no state between
  // edits. The previous value is ignored: the result depends on the new one alone.
  static const tk::FormatterPtr f = std::make_shared<tk::FunctionFormatter>([](const tk::TextEditingValue&, const tk::TextEditingValue& n) {
    tk::TextEditingValue out = n;
    out.text = rechargeAmountPrefix(n.text);
    // An edit the prefix leaves whole passes through with its caret, so typing in the middle of
    // the figure works. A shortened text gets its caret at the end and loses its composing range,
    // because the old positions count characters of the longer text and could lie past the new
    // end: caret 6 in six characters has no place in five.
    if (out.text != n.text) {
      const int end = int(out.text.size());
      out.selection = tk::TextSelection::collapsed(end);
      out.composing = {};
    }
    return out;
  });
  return f;
}

ViewPtr sectionLabel(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& title) {
  const auto& scheme = schemeOf(ctx);
  tk::SemanticsConfiguration header;
  header.isHeader = true;
  header.label = title;
  return mk<tk::Semantics>(header, mk<tk::Row>(tk::Views{glyphView(std::move(glyph), 18, scheme.primary), mk<tk::SizedBox>(8, -1),
                                                          tk::Expanded(wrapped(title, styleOf(ctx, AppTextStyle::subheadline, scheme.onSurface, true)))}));
}

// `valueStyle` replaces the default style entirely, so `color` counts only without it; with
// neither, the value is drawn in onSurface. Equal-width digits are switched on in both cases. The
// value stays on one line while the label wraps in the width that is left.
ViewPtr summaryRow(tk::BuildContext& ctx, const QString& label, const QString& value, std::optional<tk::Color> color = {},
                   std::optional<tk::TextStyle> valueStyle = {}) {
  const auto& scheme = schemeOf(ctx);
  tk::TextStyle v = valueStyle.value_or(styleOf(ctx, AppTextStyle::subheadline, color.value_or(scheme.onSurface)));
  v.tabularFigures = true;
  return mk<tk::Row>(tk::Views{tk::Expanded(wrapped(label, styleOf(ctx, AppTextStyle::subheadline, scheme.onSurfaceVariant))),
                               oneLine(value, v)});
}

// The currency symbol in the primary colour while the amount field has focus.
class AmountInputSection : public tk::StatefulView {
 public:
  // The view borrows the controller and the focus node from the page's state, which must outlive
  // it. Holding them there keeps the typed text when the form is rebuilt, and lets submit() read
  // it.
  AmountInputSection(tk::TextEditingController* controller, tk::FocusNode* focus, std::function<void()> onChanged)
      : controller(controller), focus(focus), onChanged(std::move(onChanged)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::TextEditingController* controller;
  tk::FocusNode* focus;
  std::function<void()> onChanged;
};

class AmountInputSectionState : public tk::State<AmountInputSection> {
 public:
  // The empty setState() is enough: build() asks the node for its focus and picks the symbol's
  // colour from the answer.
  void initState() override { token_ = view().focus->addListener([this] { setState([] {}); }); }
  // The node belongs to the page and can outlast this state, so a listener left behind would call
  // into a destroyed object.
  void dispose() override { view().focus->removeListener(token_); }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    sc::Container* c = tk::ProviderScope::containerOf(ctx);
    // A plain read suffices here because the page's Consumer watches the same provider and
    // rebuilds this section when the symbol changes. Without a provider container the default
    // symbol is used.
    const QString symbol = c ? c->read(currencySymbolProvider) : kDefaultCurrencySymbol;
    const bool focused = view().focus->hasFocus();
    tk::TextStyle big = styleOf(ctx, AppTextStyle::title2, focused ? scheme.primary : scheme.onSurfaceVariant, true);
    tk::TextStyle input = styleOf(ctx, AppTextStyle::title2, scheme.onSurface, true);
    input.tabularFigures = true;
    tessel::InputDecoration decoration;
    decoration.hintText = texts.enterRechargeAmount();
    // The hint in body size, breaking once: the figure's size does not fit a side sheet's field.
    decoration.hintStyle = styleOf(ctx, AppTextStyle::body, scheme.onSurfaceVariant);
    decoration.hintMaxLines = 2;
    decoration.semanticLabel = texts.rechargeAmount();
    // All three borders go, as the rounded box around the row gives the field its shape and also
    // encloses the symbol.
    decoration.border = tessel::NoInputBorder();
    decoration.enabledBorder = tessel::NoInputBorder();
    decoration.focusedBorder = tessel::NoInputBorder();
    auto field = mk<tessel::TextField>(view().controller);
    field->focusNode = view().focus;
    field->decoration = decoration;
    field->style = input;
    field->keyboardType = tk::TextInputType::decimal;
    field->inputFormatters = {amountFormatter()};
    std::function<void()> changed = view().onChanged;
    field->onChanged = [changed](const QString&) { changed(); };
    tk::BoxDecoration fill;
    fill.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, scheme);
    fill.borderRadius = tk::BorderRadius::circular(14);
    return mk<tk::DecoratedBox>(fill, mk<tk::Padding>(tk::EdgeInsets::symmetric(14, 4),
                                                      mk<tk::Row>(tk::Views{mk<tk::Text>(symbol, big), mk<tk::SizedBox>(8, -1), tk::Expanded(field)})));
  }

 private:
  int token_ = 0;
};

std::unique_ptr<tk::StateBase> AmountInputSection::createState() const { return std::make_unique<AmountInputSectionState>(); }

class BalanceRechargePageState : public tk::State<BalanceRechargePage> {
 public:
  void initState() override { rt::spawn(load(), QStringLiteral("recharge load")); }
  void dispose() override { *alive_ = false; }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = accountTexts(ctx);
    // The symbol redraws every amount.
    return mk<tk::Consumer>([this, title = texts.balanceRecharge()](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr {
      (void)ref.watch(currencySymbolProvider);
      return ui::baseScaffold(title, body(c));
    });
  }

 private:
  // For use before the first suspension only. After one, a coroutine tests its own copy of the
  // flag first, since alive_ and mounted() are themselves members of a state that may no longer
  // exist.
  bool shown() const { return *alive_ && mounted(); }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    // Loading comes before the error, and load() clears the error as it starts, so Retry swaps the
    // message for the spinner at once.
    if (loading_) return mk<PageLoadingView>();
    if (error_) {
      auto message = mk<tk::Text>(*error_, styleOf(ctx, AppTextStyle::subheadline, scheme.error));
      message->textAlign = tk::TextAlign::center;
      tk::SemanticsConfiguration live;
      live.label = *error_;
      live.isLiveRegion = true;
      auto retry = mk<tessel::FilledButton>(mk<tk::Text>(texts.retry()), [this] { rt::spawn(load(), QStringLiteral("recharge retry")); });
      retry->icon = glyphView(widgets::AppGlyphs::refresh(), 18, scheme.onPrimary);
      auto column = mk<tk::Column>(tk::Views{glyphView(SupportGlyphs::errorCircle(), 48, scheme.error), mk<tk::SizedBox>(-1, 12),
                                             mk<tk::Semantics>(live, message), mk<tk::SizedBox>(-1, 20), retry});
      column->mainAxisSize = tk::MainAxisSize::min;
      return mk<tk::Center>(mk<tk::Padding>(tk::EdgeInsets::all(24), column));
    }
    auto content = mk<tk::Column>(tk::Views{balanceHero(ctx), formCard(ctx)});
    content->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    content->mainAxisSize = tk::MainAxisSize::min;
    content->spacing = 12;
    auto list = tk::ListView::children(
        {mk<tk::Padding>(tk::EdgeInsets{16, tessel::BuildContextExtension::contentTopPadding(ctx), 16, 16}, content)});
    // The bar rebuilds by itself when the cents change. The chosen method and the submitting flag
    // are not in the notifier; they reach the bar through setState(), which runs body() again.
    auto bar = tk::ValueListenableBuilder<std::optional<int64_t>>(
        &amountCents_, [this](tk::BuildContext& c, const std::optional<int64_t>&, const ViewPtr&) { return submitBar(c); });
    auto column = mk<tk::Column>(tk::Views{tk::Expanded(list), bar});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return column;
  }

  ViewPtr balanceHero(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    tk::TextStyle amount = styleOf(ctx, AppTextStyle::largeTitle, scheme.primary, true);
    amount.tabularFigures = true;
    auto fitted = mk<tk::FittedBox>(tk::BoxFit::scaleDown, oneLine(formatAccountMoney(ctx, balance_), amount));
    fitted->alignment = tk::Alignment::centerLeft();
    auto column = mk<tk::Column>(tk::Views{
        mk<tk::Row>(tk::Views{mk<IconWell>(AccountGlyphs::wallet(), scheme.primary), mk<tk::SizedBox>(10, -1),
                              tk::Expanded(wrapped(texts.balance(), styleOf(ctx, AppTextStyle::headline, scheme.onSurface, true)))}),
        mk<tk::SizedBox>(-1, 10), fitted, mk<tk::SizedBox>(-1, 4),
        mk<tk::Text>(texts.rechargeDescription(), styleOf(ctx, AppTextStyle::footnote, scheme.onSurfaceVariant))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    column->mainAxisSize = tk::MainAxisSize::min;
    auto card = mk<tessel::Card>(column);
    card->inert = true;
    card->padding = tk::EdgeInsets::all(16);
    return card;
  }

  ViewPtr formCard(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    tk::Views children{sectionLabel(ctx, AccountGlyphs::wallet(), texts.rechargeAmount()), mk<tk::SizedBox>(-1, 10),
                       mk<AmountInputSection>(&amount_, &focus_, [this] { syncAmountCents(); }), mk<tk::SizedBox>(-1, 8),
                       mk<tk::Text>(texts.rechargeMinAmount(formatAccountMoney(ctx, kMinimumRechargeCents)),
                                    styleOf(ctx, AppTextStyle::footnote, scheme.onSurfaceVariant)),
                       mk<tk::SizedBox>(-1, 14), mk<tk::SizedBox>(-1, 1, mk<tk::ColoredBox>(scheme.outlineVariant)),
                       mk<tk::SizedBox>(-1, 14), sectionLabel(ctx, AccountGlyphs::card(), texts.selectPaymentMethod()),
                       mk<tk::SizedBox>(-1, 10)};
    // With no eligible method a notice takes the place of the tiles. The submit button still
    // depends on the amount and not on a method, and submit() answers a press with the same text.
    if (methods_.isEmpty()) {
      tk::BoxDecoration fill;
      fill.color = scheme.errorContainer;
      fill.borderRadius = tk::BorderRadius::circular(12);
      children.push_back(mk<tk::DecoratedBox>(
          fill, mk<tk::Padding>(tk::EdgeInsets::all(12),
                                mk<tk::Row>(tk::Views{glyphView(widgets::AppGlyphs::info(), 18, scheme.onErrorContainer), mk<tk::SizedBox>(8, -1),
                                                      tk::Expanded(mk<tk::Text>(texts.noPaymentMethod(),
                                                                                styleOf(ctx, AppTextStyle::subheadline, scheme.onErrorContainer)))}))));
    } else {
      tk::Views tiles;
      for (const PaymentMethod& m : methods_) tiles.push_back(methodTile(ctx, m));
      auto list = mk<tk::Column>(std::move(tiles));
      list->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      list->mainAxisSize = tk::MainAxisSize::min;
      list->spacing = 8;
      children.push_back(list);
    }
    auto column = mk<tk::Column>(std::move(children));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    auto card = mk<tessel::Card>(column);
    card->inert = true;
    card->padding = tk::EdgeInsets::all(16);
    return card;
  }

  ViewPtr methodTile(tk::BuildContext& ctx, const PaymentMethod& m) {
    const auto& scheme = schemeOf(ctx);
    // Compared by id, since selected_ is a copy and not a pointer into methods_. With nothing
    // chosen every tile is drawn unselected.
    const bool selected = selected_ && selected_->id == m.id;
    AccountApi* api = accountApiOf(ctx);
    tk::Views text{wrapped(m.name, styleOf(ctx, AppTextStyle::subheadline, selected ? scheme.primary : scheme.onSurface, true))};
    const QString fee = account::formatPaymentHandlingFeeLabel(m.handlingFeePercent, m.handlingFeeFixed,
                                                               [&ctx](int64_t cents) { return formatAccountMoney(ctx, cents); });
    if (account::paymentMethodHasHandlingFee(m.handlingFeePercent, m.handlingFeeFixed))
      text.push_back(wrapped(fee, styleOf(ctx, AppTextStyle::footnote, scheme.onSurfaceVariant)));
    auto names = mk<tk::Column>(std::move(text));
    names->crossAxisAlignment = tk::CrossAxisAlignment::start;
    names->mainAxisSize = tk::MainAxisSize::min;
    // The key is the selected flag, so a change gives the switcher a child with a new key, and it
    // animates over 180 ms instead of updating the glyph in place.
    auto mark = mk<tk::AnimatedSwitcher>(
        tk::mk<tk::KeyedSubtree>(tk::valueKey(selected), glyphView(selected ? SupportGlyphs::checkCircle() : AccountGlyphs::emptyCircle(), 22,
                                                    selected ? scheme.primary : scheme.onSurfaceVariant)),
        tk::ms(180));
    auto row = mk<tk::Row>(tk::Views{mk<widgets::PaymentMethodIcon>(m, 36, api ? api->apiBase() : std::nullopt), mk<tk::SizedBox>(12, -1),
                                     tk::Expanded(names), mark});
    auto surface = mk<tessel::PressSurface>(row);
    surface->color = selected ? scheme.primary.withOpacity(0.12) : tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, scheme);
    surface->customBorder = std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(12));
    surface->padding = tk::EdgeInsets::symmetric(12, 10);
    surface->selected = selected;
    // A copy, because `m` refers into methods_, whose list load() replaces, while the press can
    // come much later. The setState() also refreshes the fee in the submit bar.
    const PaymentMethod chosen = m;
    surface->onPressed = [this, chosen] { setState([&] { selected_ = chosen; }); };
    tk::SemanticsConfiguration sem;
    sem.label = m.name;
    sem.isButton = true;
    sem.isSelected = selected;
    sem.isChecked = selected;
    return mk<tk::Semantics>(sem, surface);
  }

  // Builds the figures and the button from the notifier's cents, the chosen method and
  // submitting_. For 5000 cents, if that reaches the minimum, and a fee of 100 the rows show
  // 50.00, 1.00 and 51.00, and the button carries 51.00. Without a fee the amount row stands
  // alone; below the minimum there are no rows and the button has no sum.
  ViewPtr submitBar(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    const std::optional<int64_t> amount = amountCents_.value();
    const bool valid = amount && *amount >= kMinimumRechargeCents;
    const int64_t fee = valid && selected_ ? account::calculateHandlingFeeCents(*amount, selected_->handlingFeePercent, selected_->handlingFeeFixed) : 0;
    // Set exactly when `valid` is true; the places that dereference it below are reached only
    // then.
    const std::optional<int64_t> total = valid ? std::optional<int64_t>(*amount + fee) : std::nullopt;
    tk::Views rows;
    if (valid) {
      rows.push_back(summaryRow(ctx, texts.rechargeAmount(), formatAccountMoney(ctx, *amount)));
      if (fee > 0) {
        rows.push_back(summaryRow(ctx, texts.handlingAmount(), formatAccountMoney(ctx, fee), scheme.onSurfaceVariant));
        rows.push_back(summaryRow(ctx, texts.amountToPay(), formatAccountMoney(ctx, *total), std::nullopt,
                                  styleOf(ctx, AppTextStyle::headline, scheme.primary, true)));
      }
      rows.push_back(mk<tk::SizedBox>(-1, 4));
    }
    ViewPtr label;
    if (submitting_) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 20;
      spinner->color = scheme.onPrimary;
      label = spinner;
    } else {
      label = mk<tk::Text>(valid ? texts.rechargeNow() + QStringLiteral(" ") + formatAccountMoney(ctx, *total) : texts.rechargeNow());
    }
    // A missing method does not disable the button: submit() then asks for one in a banner. An
    // empty function is what switches the button off.
    const bool enabled = !submitting_ && valid;
    auto button = mk<tessel::FilledButton>(label, enabled ? tk::Fn<void()>([this] { rt::spawn(submit(), QStringLiteral("recharge")); })
                                                          : tk::Fn<void()>());
    tk::SemanticsConfiguration sem;
    sem.label = texts.rechargeNow();
    rows.push_back(mk<tk::Semantics>(sem, mk<tk::SizedBox>(-1, 48, button)));
    auto column = mk<tk::Column>(std::move(rows));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    column->spacing = 6;
    tk::BoxDecoration fill;
    fill.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::card, scheme);
    // The bottom inset is added inside the coloured box, so the bar's fill runs on beneath the
    // button while the button stays above the inset. With an inset of 34 the lower padding is 46.
    return mk<tk::DecoratedBox>(fill, mk<tk::Padding>(tk::EdgeInsets{16, 12, 16, tessel::BuildContextExtension::bottomInset(ctx) + 12},
                                                      column));
  }

  // Runs on each edit of the field. Only a different result is passed on, so a text change that
  // leaves the cents equal does not redraw the bar; text that gives no amount stores an empty
  // value.
  void syncAmountCents() {
    const std::optional<int64_t> cents = rechargeAmountCents(amount_.text());
    if (cents != amountCents_.value()) amountCents_.setValue(cents);
  }

  QCoro::Task<> load() {
    if (!shown()) co_return;
    std::shared_ptr<bool> guard = alive_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    AccountApi* api = accountApiOf(context());
    sc::Container* c = tk::ProviderScope::containerOf(context());
    try {
      if (!api) throw AppException(QStringLiteral("account"), accountTexts(context()).notLoggedInCannotGetPaymentMethod());
      // A user already held by the app is used as it is, so the balance shown is the held one;
      // only without it is a request made.
      std::optional<UserInfo> user = c ? c->read(userInfoProvider) : std::nullopt;
      // The user (when not held) and the methods at the same time.
      std::optional<QCoro::Task<UserInfo>> fetchingUser;
      // Started before the wait on the methods, so the two requests overlap and the page waits for
      // the slower one rather than for their sum.
      if (!user) fetchingUser = api->fetchUserInfo();
      auto fetchingMethods = api->fetchPaymentMethods();
      QList<PaymentMethod> methods;
      std::exception_ptr methodsFailure;
      try {
        methods = co_await std::move(fetchingMethods);
      } catch (...) {
        // Kept for later instead of leaving the block, so the user request is still awaited. If
        // both fail, the user's exception is thrown first and is the one shown.
        methodsFailure = std::current_exception();
      }
      if (fetchingUser) user = co_await std::move(*fetchingUser);
      if (methodsFailure) std::rethrow_exception(methodsFailure);
      // The flag comes first: `||` stops there, and mounted() is not called on a destroyed state.
      if (!*guard || !mounted()) co_return;
      if (c && user) c->notifier(userInfoStateProvider)->updateUserInfo(*user);
      setState([&] {
        methods_ = widgets::rechargeEligiblePaymentMethods(methods);
        balance_ = user ? user->balance : 0;
        // The choice was made from the previous list, and its method may be missing from the new
        // one, so it has to be made again.
        selected_.reset();
        loading_ = false;
      });
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!*guard || !mounted()) co_return;
      // When this returns true nothing more is drawn here: loading_ stays set and the spinner
      // remains.
      if (handOverEndedSession(api, failure)) co_return;
      setState([&] {
        error_ = failureText(failure);
        loading_ = false;
      });
    }
  }

  // Checks amount, method and API in that order, and returns from a failed check before
  // submitting_ is set, so there is nothing to undo. From then on each path that finds the state
  // alive clears submitting_.
  QCoro::Task<> submit() {
    const AppLocalizations& texts = accountTexts(context());
    const std::optional<int64_t> amount = rechargeAmountCents(amount_.text());
    if (!amount || *amount < kMinimumRechargeCents) {
      showPageBanner(context(), texts.rechargeMinAmount(formatAccountMoney(context(), kMinimumRechargeCents)), BannerLevel::warning);
      co_return;
    }
    if (!selected_) {
      showPageBanner(context(), methods_.isEmpty() ? texts.noPaymentMethod() : texts.selectPaymentMethod(), BannerLevel::info);
      co_return;
    }
    AccountApi* api = accountApiOf(context());
    // A second press can arrive before the button is redrawn as disabled; this test keeps it from
    // creating another order.
    if (!api || submitting_) co_return;
    std::shared_ptr<bool> guard = alive_;
    // The tiles stay pressable during the request, so the id is fixed here: order and checkout use
    // the same method even if the choice changes.
    const int64_t methodId = selected_->id;
    setState([&] { submitting_ = true; });
    sc::Container* c = tk::ProviderScope::containerOf(context());
    try {
      // The client orders in its panel's dialect (PPanel answers with the checkout at once).
      auto ordering = api->createBalanceRechargeOrder(*amount, methodId);
      account::OrderWithCheckout order = co_await std::move(ordering);
      if (!*guard || !mounted()) co_return;
      AccountPagesPtr pages = accountPagesOf(context());
      if (!pages->checkoutScreen) throw AppException(QStringLiteral("account"), texts.paymentFailed());
      account::CheckoutScreen screen = pages->checkoutScreen(context());
      auto paying = api->runCheckout(std::move(screen), order.checkout, methodId, order.orderNo);
      const bool paid = co_await std::move(paying);
      if (!*guard || !mounted()) co_return;
      // Cleared before the result is looked at: after an unpaid checkout the page stays open with
      // its amount and method, ready for another try.
      setState([&] { submitting_ = false; });
      if (!paid) co_return;
      if (c) {
        c->notifier(panelRefreshSignalProvider)->notifyPaymentSuccess();
        // The refresh runs on the notifier, not on this page, and is not waited for, so the page
        // can close while it is still under way.
        rt::spawn(c->notifier(userInfoStateProvider)->fetchUserInfo(), QStringLiteral("user info after top-up"));
      }
      showPageBanner(context(), texts.paymentSuccess(), BannerLevel::success);
      // The banner is shown first, while context() still belongs to an open page; the value true
      // tells the opener that a top-up was paid.
      if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop(std::any(true));
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!*guard || !mounted()) co_return;
      setState([&] { submitting_ = false; });
      if (handOverEndedSession(api, failure)) co_return;
      showPageBanner(context(), failureText(failure), BannerLevel::error);
    }
  }

  // Set to false by dispose() and shared with the running coroutines, whose copies keep the flag
  // readable after the state is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  tk::TextEditingController amount_;
  tk::FocusNode focus_;
  // Empty until the text gives an amount. Kept apart from the page's plain fields because a change
  // must redraw the submit bar alone.
  tk::ValueNotifier<std::optional<int64_t>> amountCents_{std::nullopt};
  bool loading_ = true;
  bool submitting_ = false;
  std::optional<QString> error_;
  QList<PaymentMethod> methods_;
  std::optional<PaymentMethod> selected_;
  int64_t balance_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> BalanceRechargePage::createState() const { return std::make_unique<BalanceRechargePageState>(); }

}  // namespace ks::pages
