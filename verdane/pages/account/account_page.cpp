/*
 * Runs the account page: it loads the user and subscription, shows them as a summary card above a
 * menu, and carries out what the card and the menu rows ask for. Data arrives by two paths,
 * provider listeners and fetchData, and both store it in the state's own copies, from which the
 * body is drawn. Actions that wait are coroutines; those that come back to the page hold a shared
 * flag, cleared in dispose, and test it before touching the state again.
 */
#include "verdane/pages/account/account_page.h"

#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/account/account_api.h"
#include "verdane/pages/account/account_format.h"
#include "verdane/pages/account/account_glyphs.h"
#include "verdane/pages/account/account_views.h"
#include "verdane/pages/account/balance_recharge_page.h"
#include "verdane/pages/account/invite_code_page.h"
#include "verdane/pages/account/traffic_detail_page.h"
#include "verdane/pages/chat/chat_pages.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/pages/knowledge/knowledge_pages.h"
#include "verdane/pages/login/change_password_page.h"
#include "verdane/pages/login/login_completion.h"
#include "verdane/pages/tickets/ticket_pages.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/action_view.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/closable_dialog.h"
#include "verdane/widgets/plan_detail_fetch.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/failure_text.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace AppTextStyles = tessel::AppTextStyles;

// Shared by all callers through one static, which works because the function behind it keeps no
// state.
tk::CurvePtr buyPressCurve() {
  // The controller runs over the scale itself (0.95..1); a curve's ends are pinned at 0 and 1,
  // so the ease-in-out is applied within that range.
  static const tk::CurvePtr curve = std::make_shared<tk::FunctionCurve>([](double scale) {
    // Has to equal the lower bound given to the press controller in initState; otherwise the
    // easing would not cover the range that the controller really runs through.
    constexpr double kPressed = 0.95;
    if (scale <= kPressed) return scale;
    // The scale is mapped to 0..1, eased and mapped back. 0.975 is halfway and stays 0.975, 0.9625
    // comes out somewhat lower, and both ends are unchanged.
    return kPressed + (1 - kPressed) * tk::curves::easeInOut->transform((scale - kPressed) / (1 - kPressed));
  });
  return curve;
}

namespace {

// Keeps the last user and subscription it was given, apart from the providers. A provider that is
// emptied therefore does not blank the page; only a new value replaces an old one.
class ProfileFragmentState : public tk::TickerProviderState<ProfileFragment> {
 public:
  void initState() override {
    press_ = std::make_unique<tk::AnimationController>(this, tk::ms(150), 0.95, 1.0);
    // The button rests at full size, which is the upper end of the range, and shrinks only while
    // pressed.
    press_->setValue(1.0);
    pressScale_ = std::make_unique<tk::CurvedAnimation>(press_.get(), buyPressCurve());
    container_ = tk::ProviderScope::containerOf(context());
    if (container_) {
      userSub_ = container_->listen(userInfoProvider, [this](const auto&, const std::optional<UserInfo>& next) {
        // An empty value is ignored, so clearing the provider leaves the last known user on the
        // page.
        if (!next || !shown()) return;
        setState([&] {
          user_ = next;
          // Fresh data ends both the loading view and an earlier error, even when it was fetched
          // by some other part of the app.
          loading_ = false;
          error_.reset();
        });
      });
      subscribeSub_ = container_->listen(subscribeInfoProvider, [this](const auto&, const std::optional<SubscribeInfo>& next) {
        if (!next || !shown()) return;
        setState([&] {
          subscription_ = next;
          loading_ = false;
          error_.reset();
        });
        // Runs after setState, because it works on the copy that was just stored.
        updateSubscriptionStatus();
      });
    }
    // Comes after the listeners are registered, so whatever the load publishes also finds them in
    // place.
    loadDataIfNeeded();
  }
  // The flag is lowered before anything is torn down, so a coroutine that resumes later sees that
  // the page is gone. The curved animation is disposed before the controller it was built on, and
  // the base class last, as it is the ticker provider of that controller.
  void dispose() override {
    *alive_ = false;
    userSub_.close();
    subscribeSub_.close();
    pressScale_->dispose();
    press_->dispose();
    TickerProviderState::dispose();
  }

  ViewPtr build(tk::BuildContext&) override {
    // The currency symbol's value is dropped; it is watched only so that the amounts are formatted
    // again when it changes. The configuration and the unread counts are handed on to the body.
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      (void)ref.watch(currencySymbolProvider);
      const std::optional<RemoteConfig> config = ref.watch(remoteConfigProvider);
      const TicketUnread unread = ref.watch(ticketUnreadProvider);
      const AppLocalizations& texts = accountTexts(ctx);
      auto page = mk<ui::Scaffold>(body(ctx, config, unread));
      page->title = texts.my();
      tessel::IconButtonData refresh;
      refresh.glyph = widgets::AppGlyphs::refresh();
      refresh.tooltip = texts.refresh();
      refresh.onPressed = [this] { rt::spawn(fetchData(true, false), QStringLiteral("account refresh")); };
      page->actions = {refresh};
      return page;
    });
  }

 private:
  // Reads members, so it suits code that runs while this state surely exists. After a wait, the
  // coroutines test their own copy of the flag first and only then ask mounted().
  bool shown() const { return *alive_ && mounted(); }
  AccountApi* api() { return accountApiOf(context()); }

  // --- Loading ---

  void loadDataIfNeeded() {
    const std::optional<UserInfo> user = container_ ? container_->read(userInfoProvider) : std::nullopt;
    const std::optional<SubscribeInfo> sub = container_ ? container_->read(subscribeInfoProvider) : std::nullopt;
    // Both values are needed to draw the page. With both at hand they are shown at once and
    // refreshed quietly; with only one, the page keeps its loading view and fetches openly.
    if (user && sub) {
      user_ = user;
      subscription_ = sub;
      loading_ = false;
      updateSubscriptionStatus();
      rt::spawn(fetchData(false, true), QStringLiteral("account silent refresh"));
      return;
    }
    rt::spawn(fetchData(false, false), QStringLiteral("account load"));
  }

  // An open fetch shows the loading view, demands both values and may end in an error text. A
  // silent one leaves the page as it is, accepts whatever came and drops its failures, apart from
  // an ended session.
  QCoro::Task<> fetchData(bool immediate, bool silent) {
    if (!container_) co_return;
    // The coroutine frame owns this copy, so the flag can still be read after the state has been
    // destroyed.
    std::shared_ptr<bool> guard = alive_;
    (void)immediate;  // state changes run at once; the toolkit defers the rebuild to the next frame
    // On the first load the page is already in the loading state without an error, so no setState
    // is made; it matters for the refresh and retry buttons.
    if (!silent && (!loading_ || error_) && shown()) setState([&] {
      loading_ = true;
      error_.reset();
    });
    sc::Container* c = container_;
    try {
      auto refreshing = c->notifier(panelActionProvider)->refreshPanelDataSilently(!silent, !silent, false, silent);
      co_await std::move(refreshing);
      // The order counts: if the flag is down, mounted() must not be called, because the object
      // behind it may no longer exist.
      if (!*guard || !mounted()) co_return;
      // The refresh hands back no data here; the results are read from the providers.
      const std::optional<UserInfo> user = c->read(userInfoProvider);
      const std::optional<SubscribeInfo> sub = c->read(subscribeInfoProvider);
      // Thrown inside the try, so a refresh that finishes but lacks one of the two takes the same
      // path as a failed one.
      if (!silent && (!user || !sub)) throw AppException(QStringLiteral("account"), accountTexts(context()).checkError());
      setState([&] {
        // A missing value does not overwrite the copy held, so a silent refresh that brought only
        // one keeps the other as it was.
        if (user) user_ = user;
        if (sub) subscription_ = sub;
        if (!silent) loading_ = false;
      });
      updateSubscriptionStatus();
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!*guard || !mounted()) co_return;
      AccountApi* a = api();
      // Tested before the silent exit, so an ended session is handed over even when the failure
      // came from a background refresh.
      if (handOverEndedSession(a, failure)) co_return;
      if (silent) co_return;
      const AppLocalizations& texts = accountTexts(context());
      setState([&] {
        // The error view is only for a page without a user. With one on hand, a failed refresh
        // just ends the loading view and the earlier content returns.
        if (!user_) error_ = accountErrorText(widgets::failureText(failure), texts.networkConnectionTimeout(), texts.networkConnectionFailed());
        loading_ = false;
      });
    }
  }

  void updateSubscriptionStatus() {
    // May be called before any data has come; without a subscription or a container there is
    // nothing to pass on.
    if (!subscription_ || !container_ || !*alive_) return;
    try {
      syncSubscriptionStatus(*container_, *subscription_);
    } catch (...) {
      // The status is the dashboard's; the page shows its own copy either way.
    }
  }

  // --- Body ---

  ViewPtr body(tk::BuildContext& ctx, const std::optional<RemoteConfig>& config, const TicketUnread& unread) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    // The order of these checks decides what is seen: loading hides an error, and an error hides
    // missing data. The card and the menu are built only after all three are ruled out.
    if (loading_) return mk<PageLoadingView>();
    if (error_) {
      auto message = mk<tk::Text>(*error_, styleOf(ctx, AppTextStyle::subheadline, scheme.error));
      message->textAlign = tk::TextAlign::center;
      // A live region is announced when it appears, so a screen reader user learns of the failure
      // without moving to it.
      tk::SemanticsConfiguration live;
      live.label = *error_;
      live.isLiveRegion = true;
      tk::BoxDecoration circle;
      circle.color = scheme.errorContainer.withOpacity(0.55);
      circle.shape = tk::BoxShape::circle;
      auto retry = mk<tessel::FilledButton>(mk<tk::Text>(texts.retry()), [this] { rt::spawn(fetchData(true, false)); });
      retry->icon = glyphView(widgets::AppGlyphs::refresh(), 18, scheme.onPrimary);
      tessel::ButtonStyle outlined;
      outlined.foregroundColor = tessel::StateValue<tk::Color>::all(scheme.error);
      outlined.side = tessel::StateValue<tk::BorderSide>::all(tk::BorderSide{scheme.error.withOpacity(0.5), 1, -1, tk::BorderStyle::solid});
      // Offered here because the menu with its sign-out row is not built in the error state. This
      // button signs out directly, without the question that handleLogout asks.
      auto logout = mk<tessel::OutlinedButton>(mk<tk::Text>(texts.logout()), [this] { rt::spawn(signOut(), QStringLiteral("sign-out")); });
      logout->style = outlined;
      auto column = mk<tk::Column>(tk::Views{
          mk<tk::SizedBox>(72, 72, mk<tk::DecoratedBox>(circle, mk<tk::Center>(glyphView(AccountGlyphs::cloudOff(), 36, scheme.error)))),
          mk<tk::SizedBox>(-1, 16), mk<tk::Semantics>(live, message), mk<tk::SizedBox>(-1, 20), retry, mk<tk::SizedBox>(-1, 10), logout});
      column->mainAxisSize = tk::MainAxisSize::min;
      return mk<tk::Center>(mk<tk::Padding>(tk::EdgeInsets::all(24), column));
    }
    // Reached when a load has ended but one of the two values is still missing, for instance after
    // a listener delivered only the user.
    if (!user_ || !subscription_) return mk<tk::Center>(mk<tk::Text>(texts.noMessage(), styleOf(ctx, AppTextStyle::subheadline, scheme.onSurfaceVariant)));
    const AccountMenuRows rows = accountMenuRows(config);
    tk::Views children{card(rows)};
    for (ViewPtr& s : menuSections(ctx, rows, unread)) children.push_back(std::move(s));
    auto column = mk<tk::Column>(std::move(children));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    // The whole page is a single child of the list, so the card and the sections scroll as one.
    // The bottom inset plus 20 keeps the last row clear of the lower edge.
    return tk::ListView::children({mk<tk::Padding>(
        tk::EdgeInsets{16, tessel::BuildContextExtension::contentTopPadding(ctx), 16, tessel::BuildContextExtension::bottomInset(ctx) + 20},
        column)});
  }

  // Builds a new card from the current copies; the card itself remembers nothing between builds.
  ViewPtr card(const AccountMenuRows& rows) {
    auto c = mk<AccountSummaryCard>();
    c->user = user_;
    c->subscription = subscription_;
    // Taken at each build, so the days left move on only when the page is rebuilt.
    c->now = QDateTime::currentDateTime();
    c->emailVisible = emailVisible_;
    c->store = rows.store;
    // A borrowed pointer: this state keeps ownership, so the animation must outlive the views that
    // use it.
    c->buyScale = pressScale_.get();
    c->onToggleEmail = [this] { setState([&] { emailVisible_ = !emailVisible_; }); };
    c->onTopUp = [this] { rt::spawn(openBalanceRecharge(), QStringLiteral("balance top-up")); };
    c->onBuy = [this] {
      // The store switch is asked again at the tap, since the configuration may have changed after
      // the card was built.
      if (storeOn() && container_) container_->notifier(navigationActionProvider)->toPage(PageLabel::plans);
    };
    // Running backwards takes the scale from 1 down to 0.95, and forwards brings it back. A quick
    // release simply turns the animation round from wherever it stands.
    c->onBuyPressed = [this](bool down) {
      if (down) (void)press_->reverse();
      else (void)press_->forward();
    };
    // Captured by value, so a tap uses the plan that the card was showing; a later subscription
    // takes effect with the next build.
    const int64_t planId = subscription_ ? subscription_->plan.id : 0;
    c->onRenew = [this, planId] {
      if (storeOn()) rt::spawn(navigateToPlanDetail(planId), QStringLiteral("plan detail"));
    };
    c->onReset = [this, planId] {
      // Plan 0 stands for no plan, and a reset needs one to act on.
      if (storeOn() && planId) rt::spawn(navigateToResetPage(planId), QStringLiteral("traffic reset"));
    };
    return c;
  }

  bool storeOn() {
    const RemoteConfigSource* source = container_ ? container_->read(remoteConfigSourceProvider) : nullptr;
    // Reads the source directly and not the watched value. With no source or no configuration, the
    // menu defaults apply, and they leave the store on.
    return accountMenuRows(source ? source->current() : std::nullopt).store;
  }

  ViewPtr menuRow(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& title, tk::Fn<void()> onTap, int64_t badge = 0,
                  bool dot = false, std::optional<QString> value = {}) {
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::Views trailing;
    // A count wins over the dot: with 3 open tickets and unread replies, only the 3 is shown. A
    // badge without a number is the plain dot.
    if (badge > 0) trailing.push_back(mk<CountBadge>(badge));
    else if (dot) trailing.push_back(mk<CountBadge>(std::nullopt));
    if (value) trailing.push_back(mk<tk::Text>(*value, tessel::BuildContextExtension::listSubtitleStyle(ctx)));
    trailing.push_back(glyphView(widgets::AppGlyphs::chevron(), 16, scheme.onSurfaceVariant));
    auto end = mk<tk::Row>(std::move(trailing));
    end->mainAxisSize = tk::MainAxisSize::min;
    end->spacing = 8;
    auto item = mk<widgets::ListItem>(mk<tk::Text>(title));
    item->leading = glyphView(std::move(glyph), 22, scheme.primary);
    item->trailing = end;
    item->onTap = std::move(onTap);
    return item;
  }

  // Returns the sections in page order: help, account, settings and sign-out. The orders row is
  // always present, while the rows in the `if` blocks follow the configuration.
  std::vector<ViewPtr> menuSections(tk::BuildContext& ctx, const AccountMenuRows& rows, const TicketUnread& unread) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::Views help{menuRow(ctx, AccountGlyphs::orders(), texts.orders(), [this] { showOrders(); }, unread.pendingOrders)};
    if (rows.trafficDetail)
      help.push_back(menuRow(ctx, AccountGlyphs::pie(), texts.trafficDetail(), [this] { open(mk<TrafficDetailPage>()); }));
    if (rows.tickets)
      help.push_back(menuRow(
          ctx, AccountGlyphs::ticket(), texts.myTickets(),
          [this] {
            // Cleared before the list opens, so the mark does not wait for the tickets to load.
            if (container_) container_->notifier(ticketUnreadProvider)->clearGlobal();
            open(mk<TicketListPage>());
          },
          unread.openTickets, unread.unread));
    if (rows.customerService)
      help.push_back(menuRow(ctx, SupportGlyphs::headset(), texts.onlineCustomerService(),
                             [this] { openCustomerService(context(), user_, subscription_); }));
    if (rows.website) help.push_back(menuRow(ctx, AccountGlyphs::globe(), texts.officialWebsite(), [this] { launchUrl(true); }));
    if (rows.group) help.push_back(menuRow(ctx, AccountGlyphs::people(), texts.joinGroup(), [this] { launchUrl(false); }));
    if (rows.knowledge)
      help.push_back(menuRow(ctx, SupportGlyphs::document(), texts.knowledgeCenter(), [this] { open(mk<KnowledgeCenterPage>(true)); }));

    std::optional<QString> commission;
    // Without a user the text stays unset, and the row then has no value beside its chevron.
    if (user_) commission = texts.commissionBalance() + formatAccountMoney(ctx, user_->commissionBalance);
    tk::Views account{menuRow(ctx, AccountGlyphs::gift(), texts.inviteCodeManagement(), [this] { open(mk<InviteCodePage>()); }, 0, false,
                              commission)};
    if (rows.giftCard) {
      widgets::InputAction input;
      input.title = texts.redeemGiftCard();
      input.hintText = texts.pleaseInputGiftCardCode();
      // Carries its own copy of the message, because the input is checked long after this method
      // has returned. A code of blanks alone is refused like an empty one.
      input.validator = [empty = texts.pleaseInputGiftCardCode()](const QString& v) -> std::optional<QString> {
        if (v.trimmed().isEmpty()) return empty;
        return std::nullopt;
      };
      // Copied out of `rows`, which is a local of body() and gone by the time a code is entered.
      const bool xboard = rows.xboardGiftCard;
      input.onChanged = [this, xboard](std::optional<QString> code) {
        // A missing code becomes an empty text, which redeemGiftCard turns away before any
        // request.
        rt::spawn(redeemGiftCard(code.value_or(QString()), xboard), QStringLiteral("gift card"));
      };
      auto item = widgets::ListItem::input(mk<tk::Text>(texts.redeemGiftCard()), input);
      item->leading = glyphView(AccountGlyphs::card(), 22, scheme.primary);
      account.push_back(item);
    }
    account.push_back(menuRow(ctx, AccountGlyphs::key(), texts.changePassword(), [this] { open(mk<ChangePasswordPage>()); }));

    AccountPagesPtr pages = accountPagesOf(ctx);
    // The builder runs when the row is opened, so it takes copies of the factory and the title.
    // Without a factory it shows an empty page under the same title.
    std::function<tk::ViewPtr()> tools = pages->tools;
    const QString settingsTitle = texts.settings();
    auto settings = widgets::ListItem::open(mk<tk::Text>(settingsTitle), [tools, settingsTitle](tk::BuildContext&) -> ViewPtr {
      if (tools) return tools();
      return ui::baseScaffold(settingsTitle, tk::SizedBox::expand());
    });
    settings->leading = glyphView(AccountGlyphs::gear(), 22, scheme.primary);

    tk::TextStyle danger = styleOf(ctx, AppTextStyle::body, scheme.error, true);
    tk::SemanticsConfiguration logoutSem;
    // The visible row is only coloured text in the middle of an item; the label and the button
    // role tell assistive technology that it can be pressed.
    logoutSem.label = texts.logout();
    logoutSem.isButton = true;
    auto logout = mk<widgets::ListItem>(mk<tk::Center>(mk<tk::Semantics>(logoutSem, mk<tk::Text>(texts.logout(), danger))));
    logout->onTap = [this] { rt::spawn(handleLogout(), QStringLiteral("logout")); };

    return {widgets::generateSection(help, texts.helpAndSupport()), widgets::generateSection(account, texts.account()),
            widgets::generateSection({settings}), widgets::generateSection({logout}, std::nullopt, false, std::nullopt, true)};
  }

  // --- Actions ---

  void open(ViewPtr page) {
    // The page's result is dropped here. openBalanceRecharge calls showSupportExtend itself
    // because it needs the answer.
    auto opened = showSupportExtend(context(), std::move(page));
    (void)opened;
  }

  void showOrders() {
    AccountPagesPtr pages = accountPagesOf(context());
    // The page is supplied from outside and may be absent; the tap then leaves a log entry and
    // opens nothing.
    if (!pages->orders) {
      commonPrint().log(QStringLiteral("account: the orders page is not available"), LogLevel::warning);
      return;
    }
    open(pages->orders());
  }

  // One routine serves both rows: true takes the website's address, false the group's. The
  // configuration is read at the tap, so it may be newer than the one the menu was built from.
  void launchUrl(bool website) {
    const AppLocalizations& texts = accountTexts(context());
    const RemoteConfigSource* source = container_ ? container_->read(remoteConfigSourceProvider) : nullptr;
    const std::optional<RemoteConfig> config = source ? source->current() : std::nullopt;
    QString failure;
    QString url;
    // Each branch fetches its address inside the condition, so `url` is filled and tested in one
    // step, and only the first reason that applies is reported.
    if (!config) failure = texts.cannotGetConfigError();
    else if (website && (url = config->hostSource).isEmpty()) failure = texts.cannotGetOfficialWebsiteUrl();
    else if (!website && (url = config->customer).isEmpty()) failure = texts.cannotGetGroupUrl();
    widgets::Dialogs* dialogs = container_ ? widgets::dialogsOf(*container_) : nullptr;
    // The missing dialog service is reported only if there is an address, since the message quotes
    // it.
    if (failure.isEmpty() && !dialogs) failure = texts.unableToOpenLink() + QStringLiteral(":") + url;
    if (!failure.isEmpty()) {
      showPageBanner(context(), failure, BannerLevel::error);
      return;
    }
    rt::spawn(openLink(dialogs, url), QStringLiteral("open an account link"));
  }

  // Opened at once (another scheme than http or https asks first); one that nothing takes says so.
  QCoro::Task<> openLink(widgets::Dialogs* dialogs, QString url) {
    // The address is taken by value because the caller returns while this still waits. The copied
    // flag tells afterwards whether there is a page left for the banner.
    std::shared_ptr<bool> guard = alive_;
    auto open = dialogs->openContentLink(url);
    const widgets::LinkOutcome outcome = co_await std::move(open);
    if (!*guard || !mounted()) co_return;
    if (outcome == widgets::LinkOutcome::ignored || outcome == widgets::LinkOutcome::failed)
      showPageBanner(context(), accountTexts(context()).unableToOpenLink() + QStringLiteral(":") + url, BannerLevel::error);
  }

  QCoro::Task<> redeemGiftCard(QString code, bool xboard) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) co_return;
    AccountApi* a = api();
    if (!a || !container_) co_return;
    std::shared_ptr<bool> guard = alive_;
    const AppLocalizations& texts = accountTexts(context());
    // Held in the frame because the failure path below reports through it even after the page has
    // been left.
    sc::Container* c = container_;
    try {
      auto redeeming = a->redeemGiftCard(trimmed, xboard);
      const bool ok = co_await std::move(redeeming);
      // The code has been redeemed by now in any case; the flag only decides whether this page can
      // still say so.
      if (ok && *guard && mounted()) {
        showPageBanner(context(), texts.redeemGiftCardSuccess(), BannerLevel::success);
        c->notifier(panelRefreshSignalProvider)->notifyPaymentSuccess();
      }
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      // An ended session is a matter for signing in again, so it is not shown as a gift card
      // failure too.
      if (handOverEndedSession(a, failure)) co_return;
      // Reported as the app's guarded runs report: logged with its stack, an alert with the
      // user-facing message.
      RunOptions options;
      options.title = texts.redeemGiftCard();
      options.silence = false;
      c->read(globalStateProvider)->reportFailure(failure, options);
    }
  }

  QCoro::Task<> openBalanceRecharge() {
    std::shared_ptr<bool> guard = alive_;
    auto closed = showSupportExtend(context(), mk<BalanceRechargePage>());
    const std::any result = co_await rt::toTask(std::move(closed));
    // The page may close with no result, for example when the user goes back. The type is checked
    // before the cast, which would otherwise throw on anything but a bool; all such results count
    // as not paid.
    const bool paid = result.has_value() && result.type() == typeid(bool) && std::any_cast<bool>(result);
    if (!paid || !*guard || !mounted() || !container_) co_return;
    // Nothing is fetched here: the page copies what the providers hold after the payment, and an
    // empty one leaves the old value standing.
    const std::optional<UserInfo> user = container_->read(userInfoProvider);
    const std::optional<SubscribeInfo> sub = container_->read(subscribeInfoProvider);
    setState([&] {
      if (user) user_ = user;
      if (sub) subscription_ = sub;
    });
    updateSubscriptionStatus();
  }

  // Fetches the plan first and opens its page only with the result. The outcomes are tested in
  // order: a plan, a plan that no longer exists, an ended session, and any other failure.
  QCoro::Task<> navigateToPlanDetail(int64_t planId) {
    AccountApi* a = api();
    widgets::Dialogs* dialogs = container_ ? widgets::dialogsOf(*container_) : nullptr;
    if (!a || !dialogs) co_return;
    std::shared_ptr<bool> guard = alive_;
    const AppLocalizations& texts = accountTexts(context());
    auto fetching = widgets::fetchPlanDetailUnderLoading(dialogs, a->fetchPlanDetail(planId), texts);
    const widgets::PlanDetailFetch got = co_await std::move(fetching);
    // The user may have left while the loading dialog was up; no page is then opened over whatever
    // is shown now.
    if (!*guard || !mounted()) co_return;
    if (got.plan) {
      AccountPagesPtr pages = accountPagesOf(context());
      if (!pages->planDetail) {
        commonPrint().log(QStringLiteral("account: the plan detail page is not available"), LogLevel::warning);
        co_return;
      }
      ViewPtr page = pages->planDetail(*got.plan);
      // The check avoids a push when no navigator surrounds this page.
      if (tk::Navigator::maybeOf(context())) (void)tessel::BaseNavigator::push(context(), page);
      co_return;
    }
    if (widgets::isPlanNotExistError(texts, got.failure)) {
      // Sends the user to the plans tab when the store is still on. The banner appears in both
      // cases, so the tap is always answered.
      if (storeOn() && container_) container_->notifier(navigationActionProvider)->toPage(PageLabel::plans);
      showPageBanner(context(), texts.planNotExistRedirectToPlans(), BannerLevel::warning);
      co_return;
    }
    if (handOverEndedSession(a, got.error)) co_return;
    showPageBanner(context(), widgets::planDetailFailureText(texts, got.failure), BannerLevel::error);
  }

  QCoro::Task<> navigateToResetPage(int64_t planId) {
    AccountPagesPtr pages = accountPagesOf(context());
    // The purchase flow is supplied from outside; without it, the tap is only logged.
    if (!pages->resetTrafficPurchase) {
      commonPrint().log(QStringLiteral("account: the traffic reset purchase is not available"), LogLevel::warning);
      co_return;
    }
    auto buying = pages->resetTrafficPurchase(context(), planId);
    co_await std::move(buying);
  }

  QCoro::Task<> handleLogout() {
    widgets::Dialogs* dialogs = container_ ? widgets::dialogsOf(*container_) : nullptr;
    // Signing out needs the user's consent, so without a way to ask, nothing happens.
    if (!dialogs) co_return;
    std::shared_ptr<bool> guard = alive_;
    const AppLocalizations& texts = accountTexts(context());
    widgets::MessageOptions options;
    options.title = texts.logout();
    options.confirmText = texts.confirmLogout();
    options.destructive = true;
    auto asking = dialogs->showMessage(texts.logoutConfirm(), options);
    const std::optional<bool> answer = co_await std::move(asking);
    // Closing the dialog gives no answer and declining gives false; comparing with true stops at
    // both.
    if (answer != true || !*guard || !mounted()) co_return;
    auto leaving = signOut();
    co_await std::move(leaving);
  }

  // Clears the session, the badges and the subscription profile, then shows the sign-in page.
  QCoro::Task<> signOut() {
    // The container, the API and the navigator are all looked up before the first wait, because
    // context() may be gone afterwards. There is no check of the flag: once begun, the sign-out
    // runs to its end even if the page disappears meanwhile.
    sc::Container* c = container_;
    AccountApi* a = api();
    if (!c) co_return;
    tk::NavigatorState* root = tk::Navigator::maybeOf(context(), true);
    // Without an API object the session step is skipped, yet the badges and the profile are still
    // cleared and the sign-in page still opens.
    if (a) {
      auto clearing = a->clearLocalSession();
      co_await std::move(clearing);
    }
    c->notifier(ticketUnreadProvider)->reset();
    auto clearingProfile = clearSubscriptionProfile(*c);
    co_await std::move(clearingProfile);
    // The tray catches up by itself: the sign-out does not wait for it.
    rt::spawn(c->notifier(systemActionProvider)->updateTray(), QStringLiteral("tray after sign-out"));
    // The root navigator outlives this page, which the sign-in page replaces.
    if (root) (void)root->pushNamedAndRemoveUntil(QStringLiteral("/login"), [](tk::Route&) { return false; });
  }

  // Lives apart from the state so that a suspended coroutine can read it after the state is
  // destroyed; only dispose sets it to false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  sc::Container* container_ = nullptr;
  sc::Subscription userSub_, subscribeSub_;
  // Declared before the curved animation, which points to it: members are destroyed in reverse
  // order, so the animation goes first.
  std::unique_ptr<tk::AnimationController> press_;
  std::unique_ptr<tk::CurvedAnimation> pressScale_;
  std::optional<UserInfo> user_;
  std::optional<SubscribeInfo> subscription_;
  // Starts true so that the first frame is the loading view, unless initState already found both
  // values.
  bool loading_ = true;
  std::optional<QString> error_;
  // Kept here because the card is built anew each time. A newly created page starts with the
  // address readable.
  bool emailVisible_ = true;
};

}  // namespace

std::unique_ptr<tk::StateBase> ProfileFragment::createState() const { return std::make_unique<ProfileFragmentState>(); }

}  // namespace ks::pages
