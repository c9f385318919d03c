/*
 * Shows one support ticket as a conversation, with a reply bar and a close button while it is
 * open. The first fetch fills ticket_ and allows polling; silentPoll then replaces the ticket at
 * each interval, and a reply is followed by a reload of its own. These three paths go through load
 * and record the message count, from which a poll tells whether to scroll down. Failures of a
 * fetch replace the page, those of a reply or a close appear as banners, and those of a poll stay
 * silent. After a wait, the alive_ flag is tested before the state is used.
 */
#include "platform/toolkit/scheduler/curves.h"
#include "verdane/widgets/glyphs.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/pages/tickets/ticket_pages.h"
#include "verdane/providers/support_panel.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/active_polling.h"

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

constexpr rt::Millis kDetailPollMs = 8'000;
constexpr rt::Millis kActionGuardMs = 2'000;

// A ticket without a message list counts as 0, so a first message arriving later is seen as
// growth.
int messageCount(const Ticket& t) { return t.messages ? int(t.messages->size()) : 0; }

ViewPtr tag(tk::BuildContext& ctx, const QString& text, tk::Color background, tk::Color foreground) {
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption1, true);
  style.color = foreground;
  tk::BoxDecoration d;
  d.color = background;
  // The radius is far beyond half the tag's height, which gives fully rounded ends at any text
  // size.
  d.borderRadius = tk::BorderRadius::circular(999);
  return mk<tk::DecoratedBox>(d, mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 4), mk<tk::Text>(text, style)));
}

// Subject with status, then priority with the creation time.
ViewPtr ticketHeader(tk::BuildContext& ctx, const Ticket& t) {
  const AppLocalizations& texts = textsOf(ctx);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  const tk::Color block = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, scheme);
  tk::TextStyle subjectStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::title3, true);
  subjectStyle.color = scheme.onSurface;
  // Status 0 means open throughout this page: polling, the close button and the reply bar depend
  // on the same test.
  const bool open = t.status == 0;
  auto status = open ? tag(ctx, t.statusText(), scheme.primary.withOpacity(0.14), scheme.primary)
                     : tag(ctx, t.statusText(), block, scheme.onSurfaceVariant);
  ViewPtr level;
  const QString levelText = texts.priority() + ":" + t.levelText();
  // Level 2 takes the error colours and level 1 the warning colours. Any other value falls back to
  // the neutral tag but still shows its text.
  if (t.level == 2) level = tag(ctx, levelText, scheme.errorContainer, scheme.onErrorContainer);
  else if (t.level == 1)
    level = tag(ctx, levelText, tessel::ColorSchemeExtension::warningContainer(scheme),
                tessel::ColorSchemeExtension::onWarningContainer(scheme));
  else level = tag(ctx, levelText, block, scheme.onSurfaceVariant);
  tk::TextStyle timeStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
  timeStyle.color = scheme.onSurfaceVariant;
  timeStyle.tabularFigures = true;
  auto subject = mk<tk::Text>(t.subject, subjectStyle);
  tk::SemanticsConfiguration heading;
  heading.isHeader = true;
  auto top = mk<tk::Row>(tk::Views{tk::Expanded(mk<tk::Semantics>(heading, subject)), mk<tk::SizedBox>(12, -1), status});
  top->crossAxisAlignment = tk::CrossAxisAlignment::start;
  auto bottom = mk<tk::Row>(tk::Views{level, tk::Spacer(), mk<tk::Text>(ticketMessageTime(t.createdAt), timeStyle)});
  auto column = mk<tk::Column>(tk::Views{top, mk<tk::SizedBox>(-1, 12), bottom});
  column->mainAxisSize = tk::MainAxisSize::min;
  auto card = mk<tessel::Card>(column);
  card->inert = true;
  card->radius = 24;
  card->padding = tk::EdgeInsets::all(16);
  return card;
}

// One message: the user's at the end side in the primary colour, the staff's at the start side,
// each with its small corner at the bottom on the sender's side, for the reading direction.
ViewPtr bubble(tk::BuildContext& ctx, const TicketMessage& m, double maxWidth) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  // Flips the side for right-to-left text. The user's own message gives true != false, the right
  // side, in a left-to-right language, and true != true, the left side, in a right-to-left one;
  // staff messages land opposite in both cases.
  const bool right = m.isMe != rtl;
  tk::TextStyle textStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
  textStyle.color = m.isMe ? scheme.onPrimary : scheme.onSurface;
  tk::BoxDecoration d;
  d.color = m.isMe ? scheme.primary : tessel::surfaceLevelColorOf(tessel::SurfaceLevel::card, scheme);
  const tk::Radius big = tk::Radius::circular(18), small = tk::Radius::circular(6);
  d.borderRadius = right ? tk::BorderRadius{big, big, small, big} : tk::BorderRadius{big, big, big, small};
  // The minimum width is 0, so a short message keeps a narrow bubble and only a long one wraps at
  // maxWidth.
  auto box = mk<tk::ConstrainedBox>(tk::BoxConstraints{0, maxWidth, 0, tk::kInfinity},
                                    mk<tk::DecoratedBox>(d, mk<tk::Padding>(tk::EdgeInsets::symmetric(14, 10),
                                                                            mk<tk::Text>(m.message, textStyle))));
  tk::TextStyle timeStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption1);
  timeStyle.color = scheme.onSurfaceVariant;
  timeStyle.tabularFigures = true;
  auto column = mk<tk::Column>(tk::Views{box, mk<tk::SizedBox>(-1, 4),
                                         mk<tk::Padding>(tk::EdgeInsets::symmetric(6, 0),
                                                         mk<tk::Text>(ticketMessageTime(m.createdAt), timeStyle))});
  column->crossAxisAlignment = right ? tk::CrossAxisAlignment::end : tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  return mk<tk::Align>(right ? tk::Alignment::centerRight() : tk::Alignment::centerLeft(), column);
}

class TicketDetailPageState : public widgets::ActivePollingState<TicketDetailPage> {
 public:
  void initState() override {
    ActivePollingState::initState();
    auto first = fetch(true);
    rt::spawn(std::move(first), QStringLiteral("ticket load"));
  }
  // The flag is shared with the running coroutines and outlives this object; they find it false
  // after their wait and leave the state alone.
  void dispose() override {
    *alive_ = false;
    ActivePollingState::dispose();
  }
  // An open ticket polls from its initial load on, and again on each return to the foreground;
  // one that closed stops.
  bool canPoll() const override { return ActivePollingState::canPoll() && pollWanted_ && ticket_ && ticket_->status == 0; }
  // pollWanted_ is set before the base class and restartPolling run, because canPoll reads it.
  void didChangeAppLifecycleState(tk::AppLifecycleState state) override {
    // Only a loaded ticket: a resume before it loads leaves its later load to decide.
    if (state == tk::AppLifecycleState::resumed && ticket_) pollWanted_ = true;
    ActivePollingState::didChangeAppLifecycleState(state);
    // A resume starts polling anew, also from a hidden window, where nothing had stopped.
    if (state == tk::AppLifecycleState::resumed) restartPolling();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = textsOf(ctx);
    auto page = mk<ui::Scaffold>(body(ctx));
    page->title = texts.ticketDetail();
    if (ticket_ && ticket_->status == 0) {
      tessel::IconButtonData close;
      close.glyph = SupportGlyphs::cross();
      close.tooltip = texts.closeTicket();
      close.onPressed = [this] { startAction(closeTicket()); };
      page->actions.push_back(close);
    }
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = texts.refresh();
    refresh.onPressed = [this] { startAction(fetch(false)); };
    page->actions.push_back(refresh);
    return page;
  }

 protected:
  // isCurrent is passed on so that silentPoll can ask it after the request, when the answer may
  // have changed.
  rt::Future<void> poll(std::function<bool()> isCurrent) override { return rt::toFuture(silentPoll(std::move(isCurrent))); }
  rt::Millis pollInterval() const override { return kDetailPollMs; }
  // initState already loads the ticket; a poll at the start would request it a second time.
  bool pollOnStart() const override { return false; }
  bool fixedPeriod() const override { return true; }
  // A page over the conversation leaves it current for the way back.
  bool pollsWhileCovered() const override { return true; }
  // Paused or inactive stops polling; a hidden window (the tray) changes nothing.
  std::optional<bool> foregroundIn(tk::AppLifecycleState state) const override {
    if (state == tk::AppLifecycleState::resumed) return true;
    if (state == tk::AppLifecycleState::paused || state == tk::AppLifecycleState::inactive) return false;
    return std::nullopt;
  }

 private:
  void startAction(QCoro::Task<> task) { rt::spawn(std::move(task), QStringLiteral("ticket action")); }
  // Null when there is no provider container. load turns a null panel into an error with a text,
  // while submitReply and closeTicket just return.
  SupportPanel* panel() {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    return c ? c->read(supportPanelProvider) : nullptr;
  }
  // The flag is read first, so mounted() is not asked once dispose has run.
  bool alive(const std::shared_ptr<bool>& guard) const { return *guard && mounted(); }
  QCoro::Task<Ticket> load() {
    SupportPanel* p = panel();
    if (!p) throw AppException(QStringLiteral("support"), textsOf(context()).notLoggedInCannotGetTicketDetail());
    auto task = p->fetchTicketDetail(view().ticketId);
    Ticket t = co_await std::move(task);
    co_return t;
  }
  void scrollToBottomAfterFrame() {
    // The callback runs later, in a frame that may come after dispose, so it checks the flag as
    // well. It waits for the frame because maxScrollExtent covers new messages only once they are
    // laid out. Without clients, as on the loading or error page, there is nothing to scroll.
    std::weak_ptr<bool> guard = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, guard](tk::Duration) {
      if (guard.expired() || !*guard.lock() || !mounted() || !scroll_.hasClients()) return;
      scroll_.animateTo(scroll_.position().maxScrollExtent(), std::chrono::milliseconds(300), tk::curves::easeOut);
    });
    // Asks for a frame explicitly, so that the callback does not wait for some other change to
    // cause one.
    tk::Scheduler::instance().scheduleFrame();
  }

  QCoro::Task<> fetch(bool initial) {
    std::shared_ptr<bool> guard = alive_;
    // Only the first load brings up the loading view; a later refresh leaves the conversation
    // visible while it runs. Clearing error_ also takes a previous error page away as soon as a
    // retry starts.
    setState([&] {
      if (initial) loading_ = true;
      error_.reset();
    });
    std::optional<Ticket> loaded;
    std::exception_ptr failure;
    try {
      auto task = load();
      loaded = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive(guard)) co_return;
    if (loaded) {
      setState([&] {
        ticket_ = *loaded;
        loading_ = false;
        lastMessageCount_ = messageCount(*loaded);
      });
      // Only the initial load sets this. When that load fails and a retry succeeds, polling waits
      // for the next return to the foreground.
      if (initial) pollWanted_ = true;
      // canPoll depends on ticket_ and pollWanted_, so this has to come after both are set.
      syncPolling();
      if (initial) scrollToBottomAfterFrame();
    } else {
      setState([&] {
        // ticket_ keeps its old value, but body looks at error_ first, so a failed refresh shows
        // the error page until the next try.
        error_ = failureText(failure);
        loading_ = false;
      });
    }
  }

  QCoro::Task<> silentPoll(std::function<bool()> isCurrent) {
    std::shared_ptr<bool> guard = alive_;
    std::optional<Ticket> loaded;
    try {
      auto task = load();
      loaded = co_await std::move(task);
    } catch (...) {
      // A poll keeps what is shown and says nothing.
    }
    // isCurrent is asked only now, after the wait: an answer that is no longer current must not
    // overwrite what a newer request has shown.
    if (!alive(guard) || !loaded || !isCurrent()) co_return;
    const int n = messageCount(*loaded);
    // Compared before setState overwrites the old count. Going from 4 messages to 5 scrolls down;
    // 5 and again 5 does not, so a reader further up is not pulled away by each poll.
    const bool grew = lastMessageCount_ < n;
    setState([&] {
      ticket_ = *loaded;
      lastMessageCount_ = n;
    });
    if (ticket_->status != 0) stopPolling();
    if (grew) scrollToBottomAfterFrame();
  }

  // submitting_ is tested before the debounce, so a press during a send does not touch the time
  // stamp. The keyboard's send action comes here directly, which is why the disabled button alone
  // would not be enough.
  QCoro::Task<> submitReply() {
    // The time stamp is taken before the text is looked at.
    if (submitting_ || !debounce_.accept()) co_return;
    const QString text = reply_.text().trimmed();
    if (text.isEmpty()) co_return;
    SupportPanel* p = panel();
    if (!p) co_return;
    std::shared_ptr<bool> guard = alive_;
    const AppLocalizations& texts = textsOf(context());
    setState([&] { submitting_ = true; });
    // Stays false on a refusal and on an exception, and in both cases the typed text is kept.
    bool sent = false;
    try {
      auto task = p->replyTicket(view().ticketId, text);
      sent = co_await std::move(task);
      // A refusal keeps the text for another try.
      if (!sent && alive(guard)) showPageBanner(context(), texts.replyFailed(), BannerLevel::error);
    } catch (...) {
      // A true result means that the ended session has been dealt with, so no banner is added. The
      // same holds for closeTicket.
      if (alive(guard) && !handOverEndedSession(p, std::current_exception()))
        showPageBanner(context(), texts.replyFailed() + ":" + failureText(std::current_exception()), BannerLevel::error);
    }
    // submitting_ stays true during this reload, so the button keeps spinning until the
    // conversation has been fetched again or the fetch has failed.
    if (sent && alive(guard)) {
      reply_.setText({});
      std::optional<Ticket> loaded;
      try {
        auto task = load();
        loaded = co_await std::move(task);
      } catch (...) {
        // The reply went through; the next poll shows it, unless the session ended meanwhile.
        if (alive(guard)) handOverEndedSession(p, std::current_exception());
      }
      if (loaded && alive(guard)) {
        // Our own message does not count as news for the next poll.
        setState([&] {
          ticket_ = *loaded;
          lastMessageCount_ = messageCount(*loaded);
        });
        scrollToBottomAfterFrame();
      }
    }
    // Every path that set submitting_ ends here while the page lives; the early returns above come
    // before it is set.
    if (alive(guard)) setState([&] { submitting_ = false; });
  }

  QCoro::Task<> closeTicket() {
    // Shares debounce_ with submitReply, so sending and closing fall under one guard time.
    // Refreshing does not use it.
    if (!debounce_.accept()) co_return;
    SupportPanel* p = panel();
    if (!p) co_return;
    std::shared_ptr<bool> guard = alive_;
    const AppLocalizations& texts = textsOf(context());
    try {
      auto task = p->closeTicket(view().ticketId);
      const bool closed = co_await std::move(task);
      if (!alive(guard)) co_return;
      // A refusal leaves the page, its ticket and its polling as they were.
      if (!closed) {
        showPageBanner(context(), texts.failedToCloseTicket(), BannerLevel::error);
        co_return;
      }
      stopPolling();
      showPageBanner(context(), texts.ticketClosed(), BannerLevel::success);
      // Pops with true as the page's result, the sign that the ticket was closed. The banner comes
      // first, while context() still belongs to a page on show.
      if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop(std::any(true));
    } catch (...) {
      if (alive(guard) && !handOverEndedSession(p, std::current_exception()))
        showPageBanner(context(), texts.failedToCloseTicket() + ":" + failureText(std::current_exception()),
                       BannerLevel::error);
    }
  }

  ViewPtr body(tk::BuildContext& ctx) {
    if (loading_) return mk<PageLoadingView>();
    if (error_) return plainPageError(*error_, tk::Fn<void()>([this] { startAction(fetch(false)); }));
    // Reached when a retry follows a failed first load: loading_ is already false and error_ has
    // just been cleared, yet there is still no ticket.
    if (!ticket_) return mk<PageLoadingView>();
    const bool open = ticket_->status == 0;
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double inset = tessel::BuildContextExtension::bottomInset(ctx);
    // The builder below runs at layout and may run again later, so it holds its own copy of the
    // ticket instead of reading ticket_.
    const Ticket ticket = *ticket_;
    auto conversation = mk<tk::LayoutBuilder>(
        tk::LayoutBuilder::BuilderFn([this, ticket, top, inset, open](tk::BuildContext& c, const tk::BoxConstraints& box) -> ViewPtr {
          const double width = std::isfinite(box.maxWidth) ? box.maxWidth : 600;
          // The 32 is the side padding of 16 on each side. A width of 400 gives (400 - 32) * 0.78,
          // about 287; a width of 120 would give about 69 and is raised to 80. An unbounded width
          // counts as 600.
          const double maxBubble = std::max(80.0, (width - 32) * 0.78);
          tk::Views items{ticketHeader(c, ticket), mk<tk::SizedBox>(-1, 20)};
          if (!ticket.messages || ticket.messages->isEmpty()) {
            const auto& scheme = *tessel::Theme::of(c)->colorScheme();
            tk::TextStyle style = tessel::AppTextStyles::of(c, tessel::AppTextStyle::subheadline);
            style.color = scheme.onSurfaceVariant;
            auto none = mk<tk::Text>(textsOf(c).noTicket(), style);
            none->textAlign = tk::TextAlign::center;
            items.push_back(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::Center>(none)));
          } else {
            for (const TicketMessage& m : *ticket.messages)
              items.push_back(mk<tk::Padding>(tk::EdgeInsets{0, 0, 0, 14}, bubble(c, m, maxBubble)));
          }
          auto column = mk<tk::Column>(items);
          column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
          column->mainAxisSize = tk::MainAxisSize::min;
          // The bottom inset is applied once. With an inset of 34, a closed ticket's list ends
          // with 50; an open one ends with 16, and the reply bar below takes 12 + 34 = 46.
          return tk::ListView::children(
              {mk<tk::Padding>(tk::EdgeInsets{16, top, 16, open ? 16.0 : 16.0 + inset}, column)}, &scroll_);
        }));
    if (!open) return conversation;
    return mk<tk::Column>(tk::Views{tk::Expanded(conversation), replyBar(ctx, inset)});
  }

  ViewPtr replyBar(tk::BuildContext& ctx, double inset) {
    const AppLocalizations& texts = textsOf(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tessel::InputDecoration decoration;
    decoration.hintText = texts.inputReplyContent();
    auto field = mk<tessel::TextField>(&reply_);
    field->decoration = decoration;
    // No line limit, so the field grows with a long reply.
    field->maxLines = std::nullopt;
    field->textInputAction = tk::TextInputAction::send;
    // The submitted string is ignored, as submitReply reads the text from reply_ itself.
    field->onSubmitted = [this](const QString&) { startAction(submitReply()); };
    ViewPtr label;
    if (submitting_) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 20;
      spinner->color = scheme.onPrimary;
      label = mk<tk::SizedBox>(20, 20, spinner);
    } else {
      label = mk<tk::Text>(texts.send());
    }
    tk::Fn<void()> onSend;
    if (!submitting_) onSend = [this] { startAction(submitReply()); };
    auto send = mk<tessel::FilledButton>(label, onSend);
    // Disabled only while sending: the primary fill keeps the on-primary spinner visible.
    tessel::ButtonStyleValues look;
    look.disabledBackgroundColor = scheme.primary;
    look.disabledForegroundColor = scheme.onPrimary;
    send->style = tessel::ButtonStyle::from(look);
    tk::SemanticsConfiguration sendSem;
    // While sending, the button holds only a spinner, so its name for screen readers has to be
    // given here.
    sendSem.label = texts.send();
    auto row = mk<tk::Row>(tk::Views{tk::Expanded(field), mk<tk::SizedBox>(12, -1), mk<tk::Semantics>(sendSem, send)});
    row->crossAxisAlignment = tk::CrossAxisAlignment::end;
    tk::BoxDecoration d;
    d.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::card, scheme);
    return mk<tk::DecoratedBox>(d, mk<tk::Padding>(tk::EdgeInsets{16, 12, 16, 12 + inset}, row));
  }

  std::optional<Ticket> ticket_;
  // Starts true, so the page has a loading view before any answer is in; once the first load has
  // ended, nothing sets it again.
  bool loading_ = true;
  std::optional<QString> error_;
  tk::TextEditingController reply_;
  tk::ScrollController scroll_;
  bool submitting_ = false;
  bool pollWanted_ = false;
  ActionDebounce debounce_{kActionGuardMs};
  // The count a poll compares with. Whatever replaces ticket_ must update it too, or the next poll
  // would take known messages for new ones.
  int lastMessageCount_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// Zero and negative times count as unknown; a time for which panelLocalMinute gives no text shows
// the error wording instead of an empty label. The header and the bubbles both use this.
QString ticketMessageTime(int64_t unixTime) {
  if (unixTime <= 0) return currentAppLocalizations().unknownTime();
  const QString text = panelLocalMinute(unixTime);
  return text.isEmpty() ? currentAppLocalizations().timeError() : text;
}

std::unique_ptr<tk::StateBase> TicketDetailPage::createState() const { return std::make_unique<TicketDetailPageState>(); }

}  // namespace ks::pages
