/*
 * Shows the page that leads to the panel's web shop: it fetches a link that expires, then opens it
 * in the browser or copies it. Becoming active starts loadLink when no valid link is held; useLink
 * takes the held link or requests one first. Both get it from requestLink, which checks address
 * and expiry, and store it with setLink, which arms the timer that drops it. loading_ and action_
 * exclude each other, so only one of the two runs at a time. After a wait the coroutines test
 * alive_ before they touch the state.
 */
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/shop/shop_api.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/pages/shop/shop_rules.h"
#include "verdane/pages/shop/shop_views.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/small_shared.h"

#include <QDateTime>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

enum class ShopAction { open, copy };

// The refusal of a link that is not a usable web address; its text is never shown.
struct UnusableShopLink : std::runtime_error {
  UnusableShopLink() : std::runtime_error("Shop link has expired") {}
};

class SspanelShopState : public tk::State<SspanelShopFragment> {
 public:
  // active_ starts false, so a page first built while inactive does nothing here. Each change
  // counts visit_ up, in both directions: a request begun in visit 1 finds visit_ at 3 once the
  // user has left and come back, and current(1) is then false although the page is active again.
  void didChangeDependencies() override {
    const bool active = tessel::PageActivityScope::isActiveOf(context());
    if (active == active_) return;
    active_ = active;
    ++visit_;
    if (active_ && !validLink() && !action_) start(loadLink());
  }
  // Running coroutines hold their own copy of alive_, so the flag outlives this object and stops
  // them at their next check. The timer's callback holds a bare this and has to be cancelled.
  void dispose() override {
    expiry_.cancel();
    *alive_ = false;
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = shopTexts(ctx);
    tessel::PageActivityScope::isActiveOf(ctx);
    auto page = mk<ui::Scaffold>(body(ctx));
    page->title = l.plans();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = l.refresh();
    // This button is not disabled while busy; loadLink itself ignores the press during a load or
    // an action.
    refresh.onPressed = [this] { start(loadLink()); };
    page->actions = {refresh};
    return page;
  }

 private:
  struct Link {
    QDateTime expiresAt;
    QUrl url;
    bool operator==(const Link&) const = default;
  };

  bool shown() const { return *alive_ && mounted(); }
  // Banners, opening, copying and ending the session need this stricter test; storing a fetched
  // link needs only a live page.
  bool current(int visit) const { return shown() && active_ && visit_ == visit; }
  bool busy() const { return loading_ || action_.has_value(); }
  void start(QCoro::Task<> t) { rt::spawn(std::move(t), QStringLiteral("sspanel shop")); }
  // Compares in UTC, whatever zone the stored time carries, and strictly: a link that expires at
  // this very moment is already refused. Checking the clock here means that a timer firing late
  // does not prolong a link.
  std::optional<Link> validLink() const {
    if (link_ && QDateTime::currentDateTimeUtc() < link_->expiresAt.toUTC()) return link_;
    return std::nullopt;
  }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& l = shopTexts(ctx);
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const std::optional<Link> link = validLink();
    tk::Views column{shopIcon(ShopGlyphs::bag(), 56, scheme->primary), mk<tk::SizedBox>(-1, 16)};
    tk::SemanticsConfiguration heading;
    heading.isHeader = true;
    auto title = mk<tk::Text>(l.buyPlan(), shopStyle(ctx, tessel::AppTextStyle::title2, scheme->onSurface, true));
    title->textAlign = tk::TextAlign::center;
    column.push_back(mk<tk::Semantics>(heading, title));
    column.push_back(mk<tk::SizedBox>(-1, 8));
    auto prompt = mk<tk::Text>(failed_ ? l.sspanelShopLinkLoadFailed() : l.sspanelShopBrowserPrompt(),
                               shopStyle(ctx, tessel::AppTextStyle::subheadline, scheme->onSurfaceVariant));
    prompt->textAlign = tk::TextAlign::center;
    column.push_back(prompt);
    column.push_back(mk<tk::SizedBox>(-1, 20));
    if (failed_) {
      // An empty callback disables the button. failed_ stays set while the retry runs, so this
      // branch remains on screen with a spinner as the icon.
      tk::Fn<void()> retry;
      if (!loading_) retry = [this] { start(loadLink()); };
      auto button = mk<tessel::FilledButton>(mk<tk::Text>(l.retry()), retry);
      button->icon = loading_ ? spinner(scheme->onPrimary) : shopIcon(widgets::AppGlyphs::refresh(), 18, scheme->onPrimary);
      column.push_back(mk<tk::Center>(button));
    } else {
      if (link) {
        tk::TextStyle mono = shopStyle(ctx, tessel::AppTextStyle::footnote, scheme->onSurface);
        mono.families = QStringList{QStringLiteral("JetBrainsMono")};
        auto address = mk<tk::Text>(shopLinkPreview(link->url), mono);
        address->maxLines = 2;
        address->overflow = tk::TextOverflow::ellipsis;
        auto inner = mk<tessel::Card>(mk<tk::Align>(tk::Alignment::centerLeft(), address));
        inner->padding = tk::EdgeInsets::all(12);
        inner->radius = 12;
        if (!busy()) inner->onPressed = [this] { start(useLink(ShopAction::open)); };
        tk::SemanticsConfiguration sem;
        sem.label = l.sspanelShopLink();
        sem.value = shopLinkPreview(link->url);
        sem.isLink = true;
        auto cardColumn = mk<tk::Column>(tk::Views{mk<tk::Text>(l.sspanelShopLink(), shopStyle(ctx, tessel::AppTextStyle::footnote, scheme->onSurfaceVariant, true)),
                                                   mk<tk::SizedBox>(-1, 8), mk<tk::Semantics>(sem, inner)});
        cardColumn->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
        cardColumn->mainAxisSize = tk::MainAxisSize::min;
        auto outer = mk<tessel::Card>(cardColumn);
        outer->inert = true;
        outer->padding = tk::EdgeInsets::all(14);
        column.push_back(outer);
        column.push_back(mk<tk::SizedBox>(-1, 16));
      }
      tk::Fn<void()> open, copy;
      if (!busy()) {
        open = [this] { start(useLink(ShopAction::open)); };
        copy = [this] { start(useLink(ShopAction::copy)); };
      }
      auto openButton = mk<tessel::FilledButton>(mk<tk::Text>(l.sspanelShopOpenBrowser()), open);
      // The || binds tighter than the ?:, so this button spins for a load as well as for an open
      // action. A copy spins only its own button, though both are disabled meanwhile.
      openButton->icon = loading_ || action_ == ShopAction::open ? spinner(scheme->onPrimary)
                                                                 : shopIcon(ShopGlyphs::externalLink(), 18, scheme->onPrimary);
      auto copyButton = mk<tessel::OutlinedButton>(mk<tk::Text>(l.copyLink()), copy);
      copyButton->icon = action_ == ShopAction::copy ? spinner(scheme->primary) : shopIcon(ShopGlyphs::copy(), 18, scheme->primary);
      auto row = mk<tk::Wrap>(tk::Views{openButton, copyButton});
      row->spacing = 12;
      row->runSpacing = 12;
      row->alignment = tk::WrapAlignment::center;
      column.push_back(row);
    }
    auto content = mk<tk::Column>(column);
    content->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    content->mainAxisSize = tk::MainAxisSize::min;
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx);
    // Centred between the bar and the bottom; the list holds the top padding itself, so that a
    // content too tall for the window scrolls under the bar.
    auto scroll = widgets::centredScroll(content, 440, tk::EdgeInsets{24, top + 24, 24, bottom + 24});
    auto switcher = mk<tessel::NullStatusSwitcher>(scroll);
    // On an active page the loading state appears only when there is nothing better to show: a
    // refresh with a valid link, or a retry after a failure, leaves the content in place.
    switcher->loading = !active_ || (loading_ && !link && !failed_);
    return switcher;
  }

  static ViewPtr spinner(tk::Color color) {
    auto s = mk<tessel::ActivityIndicator>();
    s->size = 18;
    s->color = color;
    return mk<tk::SizedBox>(18, 18, s);
  }

  QCoro::Task<Link> requestLink() {
    // After this wait only the answer is used, nothing of the state, so the test for a closed page
    // is left to the callers.
    auto load = view().loader();
    const account::ShopLink got = co_await std::move(load);
    // Only a web address without user information is used; anything else counts as no link.
    const std::optional<QUrl> url = safeShopUrl(got.url);
    if (!url || !(QDateTime::currentDateTimeUtc() < got.expiresAt.toUTC())) throw UnusableShopLink();
    co_return Link{got.expiresAt, *url};
  }

  void setLink(std::optional<Link> link) {
    // An equal link keeps its running timer. For a different one the old timer must go first, or
    // it would drop the new link at the old link's expiry.
    if (link == link_) return;
    expiry_.cancel();
    link_ = link;
    if (link_) {
      // A link with 90 seconds left gives about 90,000 ms. One that ran out just after its check
      // would give a negative count, which is raised to 0.
      const qint64 ms = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(link_->expiresAt.toUTC()));
      expiry_ = rt::Timer::once(ms, [this] {
        if (shown()) setState([&] { setLink(std::nullopt); });
      });
    }
  }

  QCoro::Task<> loadLink() {
    // An action blocks a load too: useLink may be requesting a link itself, and two answers would
    // compete for link_.
    if (!active_ || loading_ || action_) co_return;
    std::shared_ptr<bool> alive = alive_;
    const int visit = visit_;
    setState([&] { loading_ = true; });
    try {
      auto request = requestLink();
      Link link = co_await std::move(request);
      if (!*alive || !mounted()) co_return;
      // Stored even if the page has become inactive meanwhile, so that the next visit can use it.
      // The setState at the end brings the rebuild.
      setLink(link);
      failed_ = false;
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!*alive || !mounted()) co_return;
      // A failed refresh does not discard a link that still works. With five minutes left, failed_
      // is false, the link stays on show and the banner below reports the failure; with no valid
      // link, failed_ is true and the page itself shows the message, so no banner is needed.
      failed_ = !validLink();
      if (current(visit)) {
        ShopApi* api = shopApiOf(context());
        if (api && api->isSessionInvalid(failure)) api->sessionEnded(failure);
        else if (!failed_) shopBanner(context(), shopTexts(context()).sspanelShopLinkLoadFailed(), BannerLevel::error);
      }
    }
    if (*alive && mounted()) setState([&] { loading_ = false; });
  }

  QCoro::Task<> useLink(ShopAction action) {
    if (!active_ || action_ || loading_) co_return;
    std::shared_ptr<bool> alive = alive_;
    const int visit = visit_;
    const AppLocalizations& l = shopTexts(context());
    setState([&] { action_ = action; });
    std::optional<Link> link = validLink();
    // Separates failing to get a link from failing to use it. Only the first can end the session
    // or show the load error; once a link is there, an exception is reported as a failed copy or
    // open.
    bool obtained = link.has_value();
    try {
      if (!link) {
        auto request = requestLink();
        link = co_await std::move(request);
        if (!*alive || !mounted()) co_return;
        obtained = true;
        setLink(link);
      }
      if (current(visit)) {
        if (action == ShopAction::copy) {
          auto copied = tk::Clipboard::instance().setText(link->url.toString(QUrl::FullyEncoded));
          const bool ok = co_await rt::toTask(std::move(copied));
          if (!*alive || !mounted()) co_return;
          if (current(visit)) shopBanner(context(), ok ? l.copySuccess() : l.sspanelShopCopyFailed(), ok ? BannerLevel::info : BannerLevel::error);
        } else {
          sc::Container* c = tk::ProviderScope::containerOf(context());
          widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
          const bool opened = dialogs && dialogs->openExternal(link->url.toString(QUrl::FullyEncoded));
          // An opened link is given up, so the next open or copy requests a new one. A copied link
          // is kept until it expires or is replaced.
          if (opened) setLink(std::nullopt);
          else if (current(visit)) shopBanner(context(), l.unableToOpenLink(), BannerLevel::error);
        }
      }
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!*alive || !mounted()) co_return;
      if (current(visit)) {
        ShopApi* api = shopApiOf(context());
        if (!obtained && api && api->isSessionInvalid(failure)) api->sessionEnded(failure);
        else if (!obtained) shopBanner(context(), l.sspanelShopLinkLoadFailed(), BannerLevel::error);
        else shopBanner(context(), action == ShopAction::copy ? l.sspanelShopCopyFailed() : l.unableToOpenLink(), BannerLevel::error);
      }
    }
    // Reached after success and after a handled failure alike; if action_ stayed set, busy() would
    // keep both buttons disabled and loadLink would refuse to run.
    if (*alive && mounted()) setState([&] { action_.reset(); });
  }

  std::optional<Link> link_;
  rt::Timer expiry_;
  bool active_ = false;
  bool loading_ = false;
  bool failed_ = false;
  int visit_ = 0;
  std::optional<ShopAction> action_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> SspanelShopFragment::createState() const { return std::make_unique<SspanelShopState>(); }

}  // namespace ks::pages
