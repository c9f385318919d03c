#include "platform/toolkit/state/state_binding.h"
#include "verdane/widgets/glyphs.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/segmented_control.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/text_form_field.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/widgets/failure_text.h"
#include "verdane/pages/tickets/ticket_pages.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/support_panel.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/active_polling.h"
#include "verdane/widgets/dialogs.h"

#include <QSet>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

constexpr rt::Millis kListPollMs = 15'000;
constexpr rt::Millis kActionGuardMs = 2'000;

struct LevelColors {
  tk::Color container, content;
};
LevelColors levelColors(const tessel::ColorScheme& s, int64_t level) {
  if (level == 2) return {s.errorContainer, s.onErrorContainer};
  if (level == 1) return {s.secondaryContainer, s.onSecondaryContainer};
  return {s.primaryContainer, s.onPrimaryContainer};
}

// The new-ticket form of the create dialog; closes its route with true once valid, the fields
// saved into the shared draft.
struct TicketDraft {
  QString title, content;
  int64_t level = 0;
};

class CreateTicketForm : public tk::StatefulView {
 public:
  explicit CreateTicketForm(std::shared_ptr<TicketDraft> draft) : draft(std::move(draft)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::shared_ptr<TicketDraft> draft;
};

class CreateTicketFormState : public tk::State<CreateTicketForm> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = textsOf(ctx);
    tessel::InputDecoration titleDecoration;
    titleDecoration.hintText = texts.ticketTitle();
    auto title = mk<tessel::TextFormField>(titleDecoration);
    title->controller = &titleController_;
    title->validator = [empty = texts.pleaseInputTicketTitle()](const QString& v) -> std::optional<QString> {
      if (v.trimmed().isEmpty()) return empty;
      return std::nullopt;
    };
    tessel::InputDecoration contentDecoration;
    contentDecoration.hintText = texts.ticketContent();
    auto content = mk<tessel::TextFormField>(contentDecoration);
    content->controller = &contentController_;
    content->maxLines = std::nullopt;
    content->minLines = 3;
    content->validator = [empty = texts.pleaseInputTicketContent()](const QString& v) -> std::optional<QString> {
      if (v.trimmed().isEmpty()) return empty;
      return std::nullopt;
    };
    tk::TextStyle label = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    label.color = tessel::Theme::of(ctx)->colorScheme()->onSurfaceVariant;
    auto levels = mk<tessel::SegmentedControl<int64_t>>(
        std::vector<std::pair<int64_t, QString>>{{0, texts.low()}, {1, texts.medium()}, {2, texts.high()}}, view().draft->level,
        [this](const int64_t& v) { setState([&] { view().draft->level = v; }); });
    levels->expanded = true;
    // At the start side of the reading direction.
    const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    auto column = mk<tk::Column>(tk::Views{title, mk<tk::SizedBox>(-1, 14),
                                           mk<tk::Align>(rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft(),
                                                         mk<tk::Text>(texts.priority(), label)),
                                           mk<tk::SizedBox>(-1, 8), levels, mk<tk::SizedBox>(-1, 14), content});
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto form = tk::keyed(formKey_, mk<tk::Form>(column));

    auto dialog = mk<tessel::AlertDialog>(texts.createTicket(), form);
    dialog->actions = {tessel::alertActionButton(texts.cancel(), [this] { close(false); }),
                       tessel::alertActionButton(texts.create(), [this] { submit(); })};
    return dialog;
  }

 private:
  void submit() {
    tk::FormState* form = formKey_->currentState();
    if (!form || !form->validate()) return;
    view().draft->title = titleController_.text().trimmed();
    view().draft->content = contentController_.text().trimmed();
    close(true);
  }
  void close(bool created) {
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop(std::any(created));
  }
  std::shared_ptr<tk::GlobalKey<tk::FormState>> formKey_ = tk::globalKey<tk::FormState>("new ticket");
  tk::TextEditingController titleController_;
  tk::TextEditingController contentController_;
};

std::unique_ptr<tk::StateBase> CreateTicketForm::createState() const { return std::make_unique<CreateTicketFormState>(); }

class TicketListPageState : public widgets::ActivePollingState<TicketListPage> {
 public:
  void initState() override {
    ActivePollingState::initState();
    auto first = fetch(true);
    rt::spawn(std::move(first), QStringLiteral("ticket list load"));
  }
  void dispose() override {
    *alive_ = false;
    ActivePollingState::dispose();
  }
  // Polls once the initial load has succeeded (a failed refresh keeps it going); back in the
  // foreground only when the last load left no error and at least one ticket.
  bool canPoll() const override { return ActivePollingState::canPoll() && pollWanted_; }
  void didChangeAppLifecycleState(tk::AppLifecycleState state) override {
    // Paused or inactive stops; a resume starts again (the timer anew) only with tickets shown
    // and no error, and otherwise leaves a running timer alone (a window back from the tray).
    if (state == tk::AppLifecycleState::paused || state == tk::AppLifecycleState::inactive) pollWanted_ = false;
    const bool start = state == tk::AppLifecycleState::resumed && !error_ && !tickets_.isEmpty();
    if (start) pollWanted_ = true;
    ActivePollingState::didChangeAppLifecycleState(state);
    if (start) restartPolling();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = textsOf(ctx);
    auto page = mk<ui::Scaffold>(body(ctx));
    page->title = texts.myTickets();
    tessel::IconButtonData create;
    create.glyph = SupportGlyphs::plusCircle();
    create.tooltip = texts.createTicket();
    create.isLoading = creating_;
    if (!creating_) create.onPressed = [this] { startAction(createTicket()); };
    page->primaryAction = create;
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = texts.refresh();
    refresh.isLoading = refreshing_;
    if (!refreshing_) refresh.onPressed = [this] { startAction(fetch(false)); };
    page->actions = {refresh};
    return page;
  }

 protected:
  rt::Future<void> poll(std::function<bool()> isCurrent) override { return rt::toFuture(silentPoll(std::move(isCurrent))); }
  rt::Millis pollInterval() const override { return kListPollMs; }
  bool pollOnStart() const override { return false; }
  bool fixedPeriod() const override { return true; }
  // An open conversation over the list leaves the list current for the way back.
  bool pollsWhileCovered() const override { return true; }
  // Paused or inactive stops polling; a hidden window (the tray) changes nothing.
  std::optional<bool> foregroundIn(tk::AppLifecycleState state) const override {
    if (state == tk::AppLifecycleState::resumed) return true;
    if (state == tk::AppLifecycleState::paused || state == tk::AppLifecycleState::inactive) return false;
    return std::nullopt;
  }

 private:
  bool alive() const { return *alive_ && mounted(); }
  void startAction(QCoro::Task<> task) { rt::spawn(std::move(task), QStringLiteral("ticket list action")); }
  SupportPanel* panel() {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    return c ? c->read(supportPanelProvider) : nullptr;
  }
  void publishUnread(const QList<Ticket>& tickets) {
    if (sc::Container* c = tk::ProviderScope::containerOf(context())) c->notifier(ticketUnreadProvider)->update(tickets);
  }
  void markUnread(const QList<Ticket>& tickets) {
    for (const Ticket& t : tickets)
      if (ticketIsUnread(t)) unreadIds_.insert(t.id);
  }

  QCoro::Task<> fetch(bool initial) {
    if (refreshing_ || fetching_) co_return;
    std::shared_ptr<bool> guard = alive_;
    fetching_ = true;
    setState([&] {
      if (initial) loading_ = true;
      else refreshing_ = true;
      error_.reset();
    });
    std::optional<QList<Ticket>> list;
    std::exception_ptr failure;
    SupportPanel* p = panel();
    try {
      if (!p) throw AppException(QStringLiteral("support"), textsOf(context()).notLoggedInCannotGetTicketList());
      auto task = p->fetchTickets();
      list = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*guard || !mounted()) co_return;
    fetching_ = false;
    if (list) {
      setState([&] {
        tickets_ = *list;
        loading_ = refreshing_ = false;
        if (initial) unreadIds_.clear();
        markUnread(tickets_);
      });
      publishUnread(*list);
      if (initial) pollWanted_ = true;
    } else {
      // The failure's own text form, as it came: the list's load keeps an "Exception: " in it.
      setState([&] {
        error_ = widgets::failureText(failure);
        loading_ = refreshing_ = false;
      });
    }
    syncPolling();
  }

  QCoro::Task<> silentPoll(std::function<bool()> isCurrent) {
    if (fetching_ || !alive()) co_return;
    std::shared_ptr<bool> guard = alive_;
    SupportPanel* p = panel();
    if (!p) co_return;
    std::optional<QList<Ticket>> list;
    try {
      auto task = p->fetchTickets();
      list = co_await std::move(task);
    } catch (...) {
      // A poll keeps the last good list and says nothing.
    }
    if (!*guard || !mounted() || !list || !isCurrent() || fetching_) co_return;
    setState([&] {
      tickets_ = *list;
      markUnread(tickets_);
    });
    publishUnread(*list);
  }

  QCoro::Task<> openTicket(int64_t id) {
    std::shared_ptr<bool> guard = alive_;
    if (unreadIds_.contains(id)) setState([&] { unreadIds_.remove(id); });
    auto closed = showSupportExtend(context(), mk<TicketDetailPage>(id));
    co_await rt::toTask(std::move(closed));
    if (!*guard || !mounted()) co_return;
    auto reload = fetch(false);
    co_await std::move(reload);
  }

  QCoro::Task<> closeTicket(Ticket ticket) {
    if (!debounce_.accept() || closing_) co_return;
    std::shared_ptr<bool> guard = alive_;
    const AppLocalizations& texts = textsOf(context());
    sc::Container* container = tk::ProviderScope::containerOf(context());
    widgets::Dialogs* dialogs = container ? widgets::dialogsOf(*container) : nullptr;
    SupportPanel* p = panel();
    if (!dialogs || !p) co_return;
    widgets::MessageOptions options;
    options.title = texts.closeTicket();
    auto asked = dialogs->showMessage(texts.confirmCloseTicket(), options);
    const std::optional<bool> answer = co_await std::move(asked);
    if (!*guard || !mounted() || !answer.value_or(false)) co_return;
    setState([&] { closing_ = true; });
    try {
      auto task = p->closeTicket(ticket.id);
      const bool closed = co_await std::move(task);
      if (closed && *guard && mounted()) {
        unreadIds_.remove(ticket.id);
        auto reload = fetch(false);
        co_await std::move(reload);
        if (*guard && mounted()) showPageBanner(context(), texts.ticketClosed(), BannerLevel::success);
      }
    } catch (...) {
      if (*guard && mounted() && !handOverEndedSession(p, std::current_exception()))
        showPageBanner(context(), failureText(std::current_exception()), BannerLevel::error);
    }
    if (*guard && mounted()) setState([&] { closing_ = false; });
  }

  QCoro::Task<> createTicket() {
    if (creating_ || !debounce_.accept()) co_return;
    std::shared_ptr<bool> guard = alive_;
    const AppLocalizations& texts = textsOf(context());
    sc::Container* container = tk::ProviderScope::containerOf(context());
    widgets::Dialogs* dialogs = container ? widgets::dialogsOf(*container) : nullptr;
    SupportPanel* p = panel();
    if (!dialogs || !p) co_return;
    setState([&] { creating_ = true; });
    auto draft = std::make_shared<TicketDraft>();
    bool confirmed = false;
    try {
      auto shown = dialogs->showCommonDialog(mk<CreateTicketForm>(draft), &context(), true);
      const std::any result = co_await rt::toTask(std::move(shown));
      confirmed = result.has_value() && result.type() == typeid(bool) && std::any_cast<bool>(result);
    } catch (...) {
      commonPrint().log(QStringLiteral("the new-ticket dialog failed: ") + failureText(std::current_exception()),
                        LogLevel::warning);
    }
    if (confirmed && *guard && mounted()) {
      try {
        auto task = p->createTicket(draft->title, draft->level, draft->content);
        const bool created = co_await std::move(task);
        if (created && *guard && mounted()) {
          auto reload = fetch(false);
          co_await std::move(reload);
          if (*guard && mounted()) showPageBanner(context(), texts.ticketCreatedSuccessfully(), BannerLevel::success);
        }
      } catch (...) {
        if (*guard && mounted() && !handOverEndedSession(p, std::current_exception()))
          showPageBanner(context(), failureText(std::current_exception()), BannerLevel::error);
      }
    }
    if (*guard && mounted()) setState([&] { creating_ = false; });
  }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& texts = textsOf(ctx);
    if (loading_) return mk<PageLoadingView>();
    if (error_) return plainPageError(*error_, tk::Fn<void()>([this] { startAction(fetch(false)); }));
    if (tickets_.isEmpty()) return plainPageEmpty(texts.noTicket());
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx) + 16;
    tessel::TesselListConfig config;
    config.itemCount = int(tickets_.size());
    config.itemBuilder = [this](tk::BuildContext& c, int i) { return card(c, tickets_[i]); };
    auto list = mk<tessel::TesselListView>(std::move(config));
    list->padding = tk::EdgeInsets{16, top, 16, bottom};
    list->physics = tk::alwaysScrollablePhysics();
    return list;
  }

  ViewPtr card(tk::BuildContext& ctx, const Ticket& t) {
    const AppLocalizations& texts = textsOf(ctx);
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const LevelColors lc = levelColors(*scheme, t.level);

    // Header band: priority and creation time on the level's tint.
    auto headset = mk<tessel::GlyphIcon>(SupportGlyphs::headset());
    headset->size = 20;
    headset->color = lc.content;
    tk::TextStyle levelStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    levelStyle.color = lc.content;
    tk::TextStyle timeStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
    timeStyle.color = lc.content.withAlphaScaled(0.8);
    timeStyle.tabularFigures = true;
    tk::BoxDecoration band;
    band.color = lc.container.withAlphaScaled(0.5);
    band.borderRadius = tk::BorderRadius{tk::Radius::circular(12), tk::Radius::circular(12), {}, {}};
    auto header = mk<tk::DecoratedBox>(
        band, mk<tk::Padding>(tk::EdgeInsets::symmetric(14, 9),
                              mk<tk::Row>(tk::Views{headset, mk<tk::SizedBox>(8, -1),
                                                    tk::Expanded(mk<tk::Text>(texts.priority() + ":" + t.levelText(), levelStyle)),
                                                    mk<tk::Text>(panelLocalMinute(t.createdAt), timeStyle)})));

    // Body: subject, unread dot and the status or the close button.
    tk::TextStyle subjectStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::headline);
    subjectStyle.fontWeight = 700;
    subjectStyle.color = scheme->onSurface;
    auto subject = mk<tk::Text>(t.subject, subjectStyle);
    // The subject takes the free width; the unread dot stands at its end, before the status.
    tk::Views row{tk::Expanded(subject)};
    const bool unread = unreadIds_.contains(t.id);
    if (unread) {
      tk::BoxDecoration d;
      d.color = scheme->error;
      d.shape = tk::BoxShape::circle;
      row.push_back(mk<tk::SizedBox>(6, -1));
      row.push_back(mk<tk::SizedBox>(8, 8, mk<tk::DecoratedBox>(d)));
    }
    row.push_back(mk<tk::SizedBox>(12, -1));
    row.push_back(trailing(ctx, t));
    tk::Views body{mk<tk::Row>(row)};
    if (t.messages && !t.messages->isEmpty()) {
      tk::TextStyle preview = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
      preview.color = scheme->onSurfaceVariant;
      auto last = mk<tk::Text>(t.messages->last().message, preview);
      last->maxLines = 2;
      last->overflow = tk::TextOverflow::ellipsis;
      body.push_back(mk<tk::SizedBox>(-1, 8));
      body.push_back(last);
    }
    auto bodyColumn = mk<tk::Column>(body);
    bodyColumn->crossAxisAlignment = tk::CrossAxisAlignment::start;
    bodyColumn->mainAxisSize = tk::MainAxisSize::min;
    auto content = mk<tk::Column>(tk::Views{header, mk<tk::Padding>(tk::EdgeInsets::symmetric(14, 12), bodyColumn)});
    content->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    content->mainAxisSize = tk::MainAxisSize::min;

    auto card = mk<tessel::Card>(content);
    card->radius = 12;
    card->padding = tk::EdgeInsets{};
    const int64_t id = t.id;
    card->onPressed = [this, id] { startAction(openTicket(id)); };
    tk::SemanticsConfiguration sem;
    sem.label = t.subject;
    sem.value = t.statusText();
    return mk<tk::Padding>(tk::EdgeInsets{0, 0, 0, 12}, mk<tk::Semantics>(sem, card));
  }

  ViewPtr trailing(tk::BuildContext& ctx, const Ticket& t) {
    const AppLocalizations& texts = textsOf(ctx);
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    if (t.status != 0) {
      auto check = mk<tessel::GlyphIcon>(SupportGlyphs::checkCircle());
      check->size = 16;
      check->color = scheme->onSurfaceVariant;
      tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
      style.color = scheme->onSurfaceVariant;
      tk::BoxDecoration pill;
      pill.color = scheme->surfaceContainer;
      pill.borderRadius = tk::BorderRadius::circular(999);
      auto row = mk<tk::Row>(tk::Views{check, mk<tk::SizedBox>(4, -1), mk<tk::Text>(t.statusText(), style)});
      row->mainAxisSize = tk::MainAxisSize::min;
      return mk<tk::DecoratedBox>(pill, mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 5), row));
    }
    if (closing_) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 20;
      return mk<tk::SizedBox>(20, 20, spinner);
    }
    auto icon = mk<tessel::GlyphIcon>(SupportGlyphs::checkCircle());
    icon->size = 16;
    Ticket copy = t;
    auto button = mk<tessel::OutlinedButton>(mk<tk::Text>(texts.closeTicket()),
                                             tk::Fn<void()>([this, copy] { startAction(closeTicket(copy)); }));
    button->icon = icon;
    return button;
  }

  QList<Ticket> tickets_;
  bool loading_ = true;
  std::optional<QString> error_;
  bool creating_ = false;
  bool closing_ = false;
  bool refreshing_ = false;
  ActionDebounce debounce_{kActionGuardMs};
  bool fetching_ = false;
  bool pollWanted_ = false;
  QSet<int64_t> unreadIds_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> TicketListPage::createState() const { return std::make_unique<TicketListPageState>(); }

}  // namespace ks::pages
