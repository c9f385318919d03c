/*
 * Loads the signed-in user's traffic records and shows them as cards, with separate views for
 * loading, failure and an empty list. Opening the page, the retry button and the refresh action
 * lead to fetch(), which raises the loading mark, asks the account API and stores either the list
 * or an error text; body() picks the view from those fields. The work runs in coroutines that can
 * outlast the page, so they hold a shared flag that dispose() clears and test it before they touch
 * the state again.
 */
#include "verdane/pages/account/traffic_detail_page.h"

#include "platform/base/errors.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/account/account_api.h"
#include "verdane/pages/account/account_format.h"
#include "verdane/pages/account/account_glyphs.h"
#include "verdane/pages/account/account_views.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/glyphs.h"

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace AppTextStyles = tessel::AppTextStyles;

namespace {

// How long the refresh button stays busy after the reload has ended; without it a fast answer
// would make the busy mark flash by.
constexpr rt::Millis kRefreshTailMs = 500;

// One column of a record's body: glyph and label over the value, in the column's colour.
ViewPtr trafficItem(tk::BuildContext& ctx, tk::Color color, const tessel::ColorScheme& scheme, tessel::GlyphPtr glyph,
                    const QString& label, const QString& value) {
  tk::TextStyle labelStyle = AppTextStyles::of(ctx, AppTextStyle::footnote);
  labelStyle.fontSize = 12;
  labelStyle.color = scheme.onSurfaceVariant;
  tk::TextStyle valueStyle = AppTextStyles::of(ctx, AppTextStyle::headline);
  valueStyle.fontSize = 15;
  valueStyle.fontWeight = 600;
  valueStyle.color = color;
  auto head = mk<tk::Row>(tk::Views{glyphView(std::move(glyph), 18, color), mk<tk::SizedBox>(6, -1),
                                     tk::Flexible(wrapped(label, labelStyle))});
  head->mainAxisAlignment = tk::MainAxisAlignment::center;
  head->mainAxisSize = tk::MainAxisSize::min;
  auto column = mk<tk::Column>(tk::Views{head, mk<tk::SizedBox>(-1, 8), oneLine(value, valueStyle)});
  column->mainAxisSize = tk::MainAxisSize::min;
  tk::SemanticsConfiguration sem;
  // Label and value are joined into one phrase, so a screen reader names the amount together with
  // what it measures.
  sem.label = label + QStringLiteral(" ") + value;
  return mk<tk::Semantics>(sem, column);
}

// One record as a card: a tinted header with date and rate over three equal columns. The total is
// not a field of the record; it is the sum of both directions, so 300 bytes up and 700 down give a
// total of 1000.
ViewPtr recordCard(tk::BuildContext& ctx, const TrafficLog& log) {
  const AppLocalizations& texts = accountTexts(ctx);
  const auto theme = tessel::Theme::of(ctx);
  const auto& scheme = *theme->colorScheme();
  const bool dark = theme->brightness() == tessel::Brightness::dark;
  tk::TextStyle dateStyle = AppTextStyles::of(ctx, AppTextStyle::headline);
  dateStyle.fontWeight = 600;
  dateStyle.color = scheme.onPrimaryContainer;
  tk::TextStyle chipStyle = AppTextStyles::of(ctx, AppTextStyle::footnote);
  chipStyle.fontWeight = 600;
  chipStyle.color = scheme.onPrimaryContainer;
  tk::BoxDecoration chipFill;
  chipFill.color = scheme.primary.withOpacity(0.15);
  chipFill.borderRadius = tk::BorderRadius::circular(12);
  auto chip = mk<tk::DecoratedBox>(
      chipFill, mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 4),
                                oneLine(texts.magnification() + u':' + log.serverRate + u'x', chipStyle)));
  tk::BoxDecoration headerFill;
  headerFill.color = scheme.primaryContainer.withOpacity(dark ? 0.3 : 0.5);
  // Two corners are rounded to match the card's radius of 12; the other two stay square because
  // the body joins there.
  headerFill.borderRadius = tk::BorderRadius{tk::Radius::circular(12), tk::Radius::circular(12), {}, {}};
  // One row: the date takes the width the glyph and the chip leave.
  auto line = mk<tk::Row>(tk::Views{glyphView(AccountGlyphs::calendar(), 18, scheme.onPrimaryContainer), mk<tk::SizedBox>(8, -1),
                                    tk::Expanded(oneLine(formatLogDate(log.recordAt), dateStyle)), chip});
  line->crossAxisAlignment = tk::CrossAxisAlignment::center;
  auto header = mk<tk::DecoratedBox>(headerFill, mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 10), line));
  // Makes a new view at each call, because the row holds two dividers.
  auto divider = [&] {
    return mk<tk::SizedBox>(1, 50, mk<tk::ColoredBox>(scheme.surfaceContainerHighest));
  };
  auto body = mk<tk::Padding>(
      tk::EdgeInsets::all(16),
      mk<tk::Row>(tk::Views{
          tk::Expanded(trafficItem(ctx, scheme.primary, scheme, AccountGlyphs::upload(), texts.upload(), formatLogBytes(log.u))),
          divider(),
          tk::Expanded(trafficItem(ctx, scheme.secondary, scheme, SupportGlyphs::download(), texts.download(), formatLogBytes(log.d))),
          divider(),
          tk::Expanded(trafficItem(ctx, scheme.tertiary, scheme, AccountGlyphs::pie(), texts.total(), formatLogBytes(log.u + log.d)))}));
  auto column = mk<tk::Column>(tk::Views{header, body});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  tk::BoxDecoration fill;
  fill.color = scheme.surfaceContainerLow;
  fill.borderRadius = tk::BorderRadius::circular(12);
  // The clip uses the same radius as the fill, so the header's tint cannot show past the card's
  // corners. The padding of 12 is the gap to the next card.
  return mk<tk::Padding>(tk::EdgeInsets{0, 0, 0, 12},
                         tk::ClipRRect(tk::BorderRadius::circular(12), mk<tk::DecoratedBox>(fill, column)));
}

// Holds the loaded list and the marks that choose the view. The loading_ and error_ marks belong
// to fetch(), refreshing_ to handleRefresh().
class TrafficDetailPageState : public tk::State<TrafficDetailPage> {
 public:
  void initState() override { rt::spawn(fetch(), QStringLiteral("traffic log load")); }
  // Running coroutines hold their own reference to this flag, so they can still read it when the
  // state itself has been destroyed.
  void dispose() override { *alive_ = false; }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = accountTexts(ctx);
    auto page = mk<ui::Scaffold>(body(ctx));
    page->title = texts.trafficDetail();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = texts.refresh();
    refresh.isLoading = refreshing_;
    // The callback stays unset while a refresh runs, so the button has nothing to call until
    // handleRefresh() lowers the mark.
    if (!refreshing_) refresh.onPressed = [this] { rt::spawn(handleRefresh(), QStringLiteral("traffic log refresh")); };
    page->actions = {refresh};
    return page;
  }

 private:
  // Reads members, so it serves code that runs while the state surely exists; after a suspension
  // the coroutines test their own copy of the flag first.
  bool alive() const { return *alive_ && mounted(); }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    // The order of the tests matters: loading hides an earlier error or list, and an error hides a
    // list kept from an earlier load. Only a finished load without error reaches the empty view or
    // the cards.
    if (loading_) return mk<PageLoadingView>();
    if (error_) {
      tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::callout);
      style.color = scheme.error;
      auto message = mk<tk::Text>(*error_, style);
      message->textAlign = tk::TextAlign::center;
      tk::SemanticsConfiguration live;
      live.label = *error_;
      // As a live region the error text is announced when it appears, without the user having to
      // move to it.
      live.isLiveRegion = true;
      auto retry = mk<tessel::FilledButton>(mk<tk::Text>(texts.retry()), [this] { rt::spawn(fetch(), QStringLiteral("traffic log retry")); });
      retry->icon = glyphView(widgets::AppGlyphs::refresh(), 18, scheme.onPrimary);
      tessel::ButtonStyle retryStyle;
      retryStyle.backgroundColor = tessel::StateValue<tk::Color>::all(scheme.primary);
      retryStyle.foregroundColor = tessel::StateValue<tk::Color>::all(scheme.onPrimary);
      retryStyle.padding = tessel::ButtonPadding(tk::EdgeInsets::symmetric(24, 12));
      retry->style = retryStyle;
      auto column = mk<tk::Column>(tk::Views{glyphView(SupportGlyphs::errorCircle(), 64, scheme.error), mk<tk::SizedBox>(-1, 16),
                                             mk<tk::Semantics>(live, message), mk<tk::SizedBox>(-1, 24), retry});
      column->mainAxisSize = tk::MainAxisSize::min;
      return mk<tk::Center>(mk<tk::Padding>(tk::EdgeInsets::all(24), column));
    }
    if (logs_.isEmpty()) {
      tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::callout);
      style.color = scheme.onSurfaceVariant;
      auto column = mk<tk::Column>(tk::Views{glyphView(AccountGlyphs::pie(), 64, scheme.onSurfaceVariant.withOpacity(0.5)),
                                             mk<tk::SizedBox>(-1, 16), mk<tk::Text>(texts.noTrafficRecord(), style)});
      column->mainAxisSize = tk::MainAxisSize::min;
      return mk<tk::Center>(column);
    }
    tessel::TesselListConfig config;
    config.itemCount = int(logs_.size());
    config.estimatedExtent = 64;
    // The builder runs later, when rows are needed, and so keeps its own copy of the list. Its
    // indexes then always fit the itemCount set above, even if logs_ has been replaced meanwhile;
    // QList shares its data, so the copy is cheap.
    const QList<TrafficLog> logs = logs_;
    config.itemBuilder = [logs](tk::BuildContext& c, int i) { return recordCard(c, logs[i]); };
    auto list = mk<tessel::TesselListView>(config);
    list->physics = tk::alwaysScrollablePhysics();
    list->padding = tk::EdgeInsets{16, tessel::BuildContextExtension::contentTopPadding(ctx), 16,
                                   tessel::BuildContextExtension::bottomInset(ctx) + 16};
    return list;
  }

  // One load from start to end. Failures are caught here and turned into error_, so callers such
  // as handleRefresh() can wait for it without handling exceptions.
  QCoro::Task<> fetch() {
    if (!alive()) co_return;
    // The coroutine's own reference to the flag; after the wait alive_ may be gone together with
    // the state.
    std::shared_ptr<bool> guard = alive_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    AccountApi* api = accountApiOf(context());
    std::optional<QList<TrafficLog>> logs;
    std::exception_ptr failure;
    try {
      // A missing API is thrown inside the try, so being signed out takes the same way to the
      // error view as a failed request.
      if (!api) throw AppException(QStringLiteral("account"), accountTexts(context()).notLoggedInCannotGetTrafficLog());
      auto task = api->fetchTrafficLogs();
      logs = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    // The flag is tested first, because mounted() already reads the state, which may no longer
    // exist.
    if (!*guard || !mounted()) co_return;
    setState([&] {
      if (logs) {
        // An empty list is a success and leads to the view without records. After a failure logs_
        // keeps its old content, hidden behind the error.
        logs_ = *logs;
      } else {
        // A failure without a text of its own gets the general message, so the error view is never
        // blank.
        const QString text = failureText(failure);
        error_ = text.isEmpty() ? accountTexts(context()).getTrafficLogFailed() : text;
      }
      loading_ = false;
    });
  }

  // Reloads through fetch(), which also brings back the full loading view, then holds the busy
  // mark for the tail time.
  QCoro::Task<> handleRefresh() {
    // Stops a second press that arrives before the rebuild has taken the callback off the button.
    if (refreshing_) co_return;
    std::shared_ptr<bool> guard = alive_;
    setState([&] { refreshing_ = true; });
    auto loading = fetch();
    co_await std::move(loading);
    co_await rt::sleep(kRefreshTailMs);
    if (*guard && mounted()) setState([&] { refreshing_ = false; });
  }

  // True until dispose(); shared so that it outlives the state for as long as a coroutine needs
  // it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QList<TrafficLog> logs_;
  // Starts as true so that the first build shows the loading view and not the empty one.
  bool loading_ = true;
  std::optional<QString> error_;
  bool refreshing_ = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> TrafficDetailPage::createState() const { return std::make_unique<TrafficDetailPageState>(); }

}  // namespace ks::pages
