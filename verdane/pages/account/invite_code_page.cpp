/*
 * Draws the invite page with its withdrawal, transfer and QR dialogs, and runs the requests behind
 * them. The page loads the codes, the figures and the user at the start, and the commission
 * records when their tab is first settled on. The two commission dialogs get a DialogHost, which
 * lends them the API, a test whether the page is still up, a reload and the commission balance;
 * they report in banners and ask for the reload after a success. Each state owns a shared flag
 * that its coroutines copy before suspending, because the state may be gone when they resume.
 */
#include "verdane/pages/account/invite_code_page.h"

#include "platform/base/errors.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/intrinsic_size.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/segmented_control.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/shell/tab_view.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/money.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/account/account_api.h"
#include "verdane/pages/account/account_format.h"
#include "verdane/pages/account/account_glyphs.h"
#include "verdane/pages/account/account_views.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/qr_code_view.h"
#include "verdane/widgets/app_context.h"

#include <QBuffer>
#include <QImage>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace AppTextStyles = tessel::AppTextStyles;

namespace {

// The tab lists scroll inside a page that itself scrolls and offers unbounded height, so the tab
// view needs a height of its own; without it the Expanded parts of the tabs would have nothing to
// fill.
constexpr double kTabHeight = 380;

// Empty without a container, without a source, or while the source holds no configuration.
// copyInviteCode() reports that as an error, while showQrDialog() passes it on to the link
// function together with the API base.
std::optional<RemoteConfig> currentConfig(tk::BuildContext& ctx) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  if (!c) return std::nullopt;
  const RemoteConfigSource* source = c->read(remoteConfigSourceProvider);
  return source ? source->current() : std::nullopt;
}

// A tile's label on one line at the start, smaller where the tile is narrower than it: the tiles
// of a pair keep one height, which a second line would break.
ViewPtr fittedLine(const QString& text, tk::TextStyle style) {
  auto t = mk<tk::Text>(text, std::move(style));
  t->maxLines = 1;
  // Without wrapping the text is measured at its full length, which the box then scales down. With
  // wrapping on it would settle for the narrow width and be cut after its first line.
  t->softWrap = false;
  auto fitted = mk<tk::FittedBox>(tk::BoxFit::scaleDown, t);
  fitted->alignment = tk::Alignment::centerLeft();
  return fitted;
}

// A card: an icon well and the title over its content.
ViewPtr inviteSection(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& title, ViewPtr content) {
  const auto& scheme = schemeOf(ctx);
  tk::SemanticsConfiguration header;
  header.isHeader = true;
  header.label = title;
  auto head = mk<tk::Row>(tk::Views{mk<IconWell>(std::move(glyph), scheme.primary), mk<tk::SizedBox>(10, -1),
                                     tk::Expanded(mk<tk::Semantics>(header, oneLine(title, styleOf(ctx, AppTextStyle::headline, scheme.onSurface, true))))});
  auto column = mk<tk::Column>(tk::Views{head, mk<tk::SizedBox>(-1, 12), std::move(content)});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  auto card = mk<tessel::Card>(column);
  card->inert = true;
  card->padding = tk::EdgeInsets::all(16);
  return card;
}

// A figure on the block surface: glyph and label over the value in the accent colour.
ViewPtr metricTile(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& label, const QString& value, tk::Color accent) {
  const auto& scheme = schemeOf(ctx);
  tk::TextStyle valueStyle = styleOf(ctx, AppTextStyle::title3, accent, true);
  valueStyle.tabularFigures = true;
  auto fitted = mk<tk::FittedBox>(tk::BoxFit::scaleDown, oneLine(value, valueStyle));
  fitted->alignment = tk::Alignment::centerLeft();
  auto column = mk<tk::Column>(tk::Views{
      mk<tk::Row>(tk::Views{glyphView(std::move(glyph), 14, accent), mk<tk::SizedBox>(6, -1),
                            tk::Expanded(fittedLine(label, styleOf(ctx, AppTextStyle::caption1, scheme.onSurfaceVariant)))}),
      mk<tk::SizedBox>(-1, 6), fitted});
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  tk::BoxDecoration fill;
  fill.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, scheme);
  fill.borderRadius = tk::BorderRadius::circular(12);
  tk::SemanticsConfiguration sem;
  // Read as one phrase, the label followed by its figure; the children are excluded, or the same
  // words would be spoken again.
  sem.label = label + QStringLiteral(" ") + value;
  sem.excludeChildren = true;
  return mk<tk::Semantics>(sem, mk<tk::DecoratedBox>(fill, mk<tk::Padding>(tk::EdgeInsets::all(12), column)));
}

ViewPtr pair(ViewPtr a, ViewPtr b) {
  // Same-height tiles without stretching into the column's unbounded height.
  auto row = mk<tk::Row>(tk::Views{tk::Expanded(std::move(a)), mk<tk::SizedBox>(10, -1), tk::Expanded(std::move(b))});
  // Stretch alone would ask for an endless height here, so the outer box first measures the taller
  // child: tiles of 58 and 64 both become 64 high.
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return mk<tk::IntrinsicHeight>(row);
}

// A centred message: a 64 px circle with the glyph, the text, and Retry when given.
ViewPtr inviteMessage(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& text, std::optional<tk::Color> color = {},
                      tk::Fn<void()> onRetry = {}) {
  const auto& scheme = schemeOf(ctx);
  const tk::Color c = color.value_or(scheme.onSurfaceVariant);
  tk::BoxDecoration d;
  d.color = c.withOpacity(0.12);
  d.shape = tk::BoxShape::circle;
  auto message = mk<tk::Text>(text, styleOf(ctx, AppTextStyle::subheadline, c));
  message->textAlign = tk::TextAlign::center;
  tk::SemanticsConfiguration live;
  live.label = text;
  live.isLiveRegion = true;
  tk::Views children{mk<tk::SizedBox>(64, 64, mk<tk::DecoratedBox>(d, mk<tk::Center>(glyphView(std::move(glyph), 30, c)))),
                     mk<tk::SizedBox>(-1, 12), mk<tk::Semantics>(live, message)};
  // An empty function means there is nothing to retry, so the empty-list messages get no button.
  if (onRetry) {
    auto retry = mk<tessel::FilledButton>(mk<tk::Text>(accountTexts(ctx).retry()), onRetry);
    retry->icon = glyphView(widgets::AppGlyphs::refresh(), 18, scheme.onPrimary);
    children.push_back(mk<tk::SizedBox>(-1, 16));
    children.push_back(retry);
  }
  auto column = mk<tk::Column>(std::move(children));
  column->mainAxisSize = tk::MainAxisSize::min;
  return mk<tk::Center>(mk<tk::Padding>(tk::EdgeInsets::all(16), column));
}

ViewPtr listHeader(tk::BuildContext& ctx, const QString& title, ViewPtr button = {}) {
  tk::Views parts{tk::Expanded(oneLine(title, styleOf(ctx, AppTextStyle::subheadline, schemeOf(ctx).onSurface, true)))};
  // codesTab() hands over no button once the limit of codes is reached; the title then takes the
  // whole line.
  if (button) parts.push_back(std::move(button));
  return mk<tk::Padding>(tk::EdgeInsets{0, 0, 0, 8}, mk<tk::Row>(std::move(parts)));
}

QString commissionLine(tk::BuildContext& ctx, int64_t commission) {
  const AppLocalizations& texts = accountTexts(ctx);
  return texts.currentCommissionBalance() + u':' + formatAccountMoney(ctx, commission);
}

ViewPtr dialogSpinner() {
  auto spinner = mk<tessel::ActivityIndicator>();
  spinner->size = 22;
  return mk<tk::Padding>(tk::EdgeInsets{0, 12, 0, 0}, mk<tk::Center>(spinner));
}

// A commission dialog (withdraw, transfer): its body, a spinner below while it submits, and
// cancel and confirm buttons that do nothing meanwhile.
ViewPtr commissionDialog(const AppLocalizations& texts, const QString& title, tk::Views body, bool submitting,
                         const QString& confirm, std::function<void()> onCancel, std::function<void()> onConfirm) {
  // `body` is the function's own copy, so adding the spinner leaves nothing behind for the next
  // build.
  if (submitting) body.push_back(dialogSpinner());
  auto column = mk<tk::Column>(std::move(body));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  auto dialog = mk<tessel::AlertDialog>(title, column);
  dialog->compact = true;
  // Both actions become empty while the request runs. Cancel is included, so these buttons cannot
  // close the dialog before the answer has been handled.
  dialog->actions = {tessel::alertActionButton(texts.cancel(), submitting ? std::function<void()>() : std::move(onCancel)),
                     tessel::alertActionButton(confirm, submitting ? std::function<void()>() : std::move(onConfirm))};
  return dialog;
}

// What a dialog needs of the page that opened it.
struct DialogHost {
  AccountApi* api = nullptr;
  // Both functions must stay callable after the page is gone; dialogHost() builds them around a
  // copy of the page's flag.
  std::function<bool()> pageShown;
  std::function<void()> refetch;
  // In cents, as it stood when the dialog opened; the transfer limit is checked against this
  // figure.
  int64_t commission = 0;
};

void popDialog(tk::BuildContext& ctx) {
  if (tk::NavigatorState* nav = tk::Navigator::maybeOf(ctx)) nav->pop();
}

// --- Withdrawal dialog ------------------------------------------------------------------

class WithdrawDialog : public tk::StatefulView {
 public:
  // Asks for a method and an account and sends the request itself. `methods` is not empty:
  // handleWithdraw() opens the dialog only with at least one entry.
  WithdrawDialog(DialogHost host, QStringList methods) : host(std::move(host)), methods(std::move(methods)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  DialogHost host;
  QStringList methods;
};

class WithdrawDialogState : public tk::State<WithdrawDialog> {
 public:
  // The first method is preselected; value(0) would give an empty string for an empty list instead
  // of failing.
  void initState() override { method_ = view().methods.value(0); }
  void dispose() override { *alive_ = false; }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    const QStringList methods = view().methods;
    auto selector = mk<tessel::PopupAnchor>(
        [this, &ctx, &scheme](std::function<void()> open) -> ViewPtr {
          auto row = mk<tk::Row>(tk::Views{tk::Expanded(oneLine(method_, styleOf(ctx, AppTextStyle::body, scheme.onSurface))),
                                           glyphView(AccountGlyphs::chevronDown(), 16, scheme.onSurfaceVariant)});
          // With an empty function the menu cannot be opened from here while the request runs,
          // which keeps the method shown in step with the one sent.
          auto button = mk<tessel::OutlinedButton>(row, submitting_ ? tk::Fn<void()>() : tk::Fn<void()>(std::move(open)));
          tk::SemanticsConfiguration sem;
          sem.label = accountTexts(ctx).collectionMethod() + QStringLiteral(" ") + method_;
          return mk<tk::Semantics>(sem, button);
        },
        [this, methods](tk::BuildContext&) -> ViewPtr {
          std::vector<tessel::PopupMenuItemPtr> items;
          for (const QString& m : methods) {
            auto item = std::make_shared<tessel::PopupMenuItem>();
            item->label = m;
            item->checked = m == method_;
            item->onTap = [this, m] {
              if (!*alive_) return;
              setState([&] {
                method_ = m;
                fieldError_.reset();
              });
            };
            items.push_back(item);
          }
          return mk<tessel::PopupMenu>(std::move(items));
        });
    tessel::InputDecoration decoration;
    decoration.semanticLabel = texts.collectionAccount();
    decoration.errorText = fieldError_;
    auto field = mk<tessel::TextField>(&account_);
    field->decoration = decoration;
    field->enabled = !submitting_;
    // The error goes with the first edit after it; later edits skip the rebuild because there is
    // nothing to clear.
    field->onChanged = [this](const QString&) {
      if (fieldError_) setState([&] { fieldError_.reset(); });
    };
    tk::Views body{oneLine(commissionLine(ctx, view().host.commission), styleOf(ctx, AppTextStyle::subheadline, scheme.onSurface)),
                   mk<tk::SizedBox>(-1, 14), oneLine(texts.collectionMethod(), styleOf(ctx, AppTextStyle::footnote, scheme.onSurfaceVariant)),
                   mk<tk::SizedBox>(-1, 6), selector, mk<tk::SizedBox>(-1, 12),
                   oneLine(texts.collectionAccount(), styleOf(ctx, AppTextStyle::footnote, scheme.onSurfaceVariant)),
                   mk<tk::SizedBox>(-1, 6), field};
    return commissionDialog(texts, texts.withdraw(), std::move(body), submitting_, texts.confirmWithdraw(),
                            [this] { popDialog(context()); }, [this] { rt::spawn(confirm(), QStringLiteral("withdraw")); });
  }

 private:
  // An account that is empty after trimming stops here with a field error, before anything is
  // sent. Otherwise the dialog is locked for the length of the request, and only the outcomes that
  // leave it open unlock it again.
  QCoro::Task<> confirm() {
    const AppLocalizations& texts = accountTexts(context());
    const QString account = account_.text().trimmed();
    if (account.isEmpty()) {
      setState([&] { fieldError_ = texts.pleaseInputCollectionAccount(); });
      co_return;
    }
    std::shared_ptr<bool> guard = alive_;
    // Copied, because view() goes with the dialog while the coroutine still needs the API and the
    // page test after the wait.
    DialogHost host = view().host;
    // Whatever its name says, this is the dialog's own context, so it is used only after `shown`
    // has proved the dialog alive.
    tk::BuildContext* page = &context();
    setState([&] {
      submitting_ = true;
      fieldError_.reset();
    });
    // Tells three outcomes apart: true is accepted, false is refused by the panel, and empty means
    // the call threw and `failure` holds the reason.
    std::optional<bool> accepted;
    std::exception_ptr failure;
    try {
      auto task = host.api->submitWithdraw(account, method_);
      accepted = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    // The page is asked first, and a failure is offered to the session handling only while it is
    // up. If that takes over, the dialog is left as it is, without a banner.
    if (!host.pageShown() || (failure && handOverEndedSession(host.api, failure))) co_return;
    const bool shown = *guard && mounted();
    if (accepted == true) {
      if (!shown) co_return;
      showPageBanner(*page, texts.withdrawSubmit(), BannerLevel::success);
      // The banner and the pop both need the dialog's context, so the pop comes last, as it takes
      // the dialog away.
      host.refetch();
      popDialog(context());
      co_return;
    }
    if (shown) setState([&] { submitting_ = false; });
    if (!shown) co_return;
    // A refusal has no reason to show; only an exception brings text to add after the colon.
    if (accepted)
      showPageBanner(*page, texts.withdrawFailed(), BannerLevel::error);
    else
      showPageBanner(*page, texts.withdrawFailed() + QStringLiteral(":") + failureText(failure), BannerLevel::error);
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  tk::TextEditingController account_;
  QString method_;
  bool submitting_ = false;
  std::optional<QString> fieldError_;
};

std::unique_ptr<tk::StateBase> WithdrawDialog::createState() const { return std::make_unique<WithdrawDialogState>(); }

// --- Transfer dialog --------------------------------------------------------------------

class TransferDialog : public tk::StatefulView {
 public:
  explicit TransferDialog(DialogHost host) : host(std::move(host)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  DialogHost host;
};

class TransferDialogState : public tk::State<TransferDialog> {
 public:
  void dispose() override { *alive_ = false; }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    sc::Container* c = tk::ProviderScope::containerOf(ctx);
    tessel::InputDecoration decoration;
    decoration.semanticLabel = texts.amountToTransfer();
    decoration.prefixText = c ? c->read(currencySymbolProvider) : kDefaultCurrencySymbol;
    auto field = mk<tessel::TextField>(&amount_);
    field->decoration = decoration;
    field->enabled = !submitting_;
    field->autofocus = true;  // the dialog's one field
    field->keyboardType = tk::TextInputType::decimal;
    tk::Views body{oneLine(commissionLine(ctx, view().host.commission), styleOf(ctx, AppTextStyle::subheadline, scheme.onSurface)),
                   mk<tk::SizedBox>(-1, 14),
                   oneLine(texts.amountToTransfer(), styleOf(ctx, AppTextStyle::footnote, scheme.onSurfaceVariant)),
                   mk<tk::SizedBox>(-1, 6), field};
    return commissionDialog(texts, texts.transferToBalance(), std::move(body), submitting_, texts.confirmTransfer(),
                            [this] { popDialog(context()); }, [this] { rt::spawn(confirm(), QStringLiteral("transfer")); });
  }

 private:
  QCoro::Task<> confirm() {
    const AppLocalizations& texts = accountTexts(context());
    DialogHost host = view().host;
    tk::BuildContext* page = &context();
    const std::optional<int64_t> cents = account::parseMoneyText(amount_.text());
    bool exact = false;
    const double typed = amount_.text().trimmed().toDouble(&exact);
    // The typed amount must be above 0, not its cents: 0.004 goes to the panel as 0 cents,
    // which answers for itself.
    if (!cents || !(*cents > 0 || (exact && typed > 0))) {
      // 0.004 does not end here, because the typed number is above 0; a plain 0 fails both halves
      // of the test and gets the banner.
      showPageBanner(*page, texts.pleaseInputAmount(), BannerLevel::warning);
      co_return;
    }
    // Compared as typed with the balance in units, before rounding to cents: 12.344 is more than
    // a balance of 12.34, and 1.1 is exactly a balance of 110 cents.
    if (*cents > host.commission || (exact && typed > double(host.commission) / 100.0)) {
      showPageBanner(*page, texts.amountMoreThanBalance(), BannerLevel::warning);
      co_return;
    }
    std::shared_ptr<bool> guard = alive_;
    // Set only after the checks, so a refused amount leaves the field and the buttons usable.
    setState([&] { submitting_ = true; });
    std::optional<bool> done;
    std::exception_ptr failure;
    try {
      // The panel gets whole cents; the typed fraction served the checks only.
      auto task = host.api->transferCommission(*cents);
      done = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    // Same rule as in the withdrawal: without the page nothing is reported, and an ended session
    // is handed over before the dialog reacts.
    if (!host.pageShown() || (failure && handOverEndedSession(host.api, failure))) co_return;
    const bool shown = *guard && mounted();
    if (done == true) {
      if (!shown) co_return;
      showPageBanner(*page, texts.transferSuccess(), BannerLevel::success);
      host.refetch();
      popDialog(context());
      co_return;
    }
    if (!shown) co_return;
    // Unlocks the dialog with the typed amount still in place, so it can be corrected and sent
    // again.
    setState([&] { submitting_ = false; });
    if (done)
      showPageBanner(*page, texts.transferFailed(), BannerLevel::error);
    else
      showPageBanner(*page, texts.transferFailed() + QStringLiteral(": ") + failureText(failure), BannerLevel::error);
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  tk::TextEditingController amount_;
  bool submitting_ = false;
};

std::unique_ptr<tk::StateBase> TransferDialog::createState() const { return std::make_unique<TransferDialogState>(); }

// --- QR dialog --------------------------------------------------------------------------

class InviteQrDialog : public tk::StatefulView {
 public:
  // `page` is the context of the invite page, not of this dialog: the result of a save is shown
  // after the dialog has closed. It may be used only while pageShown() is true.
  InviteQrDialog(QString code, QString link, AccountApi* api, std::function<bool()> pageShown, tk::BuildContext* page)
      : code(std::move(code)), link(std::move(link)), api(api), pageShown(std::move(pageShown)), page(page) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString code, link;
  AccountApi* api;
  std::function<bool()> pageShown;
  tk::BuildContext* page;
};

class InviteQrDialogState : public tk::State<InviteQrDialog> {
 public:
  void dispose() override { *alive_ = false; }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto theme = tessel::Theme::of(ctx);
    const auto& scheme = *theme->colorScheme();
    tk::BoxDecoration tile;
    tile.color = theme->brightness() == tessel::Brightness::dark ? scheme.surfaceContainerHighest : tk::colors::white;
    tile.borderRadius = tk::BorderRadius::circular(16);
    // The tile is 232 on each side: the 200 of the code plus 16 of padding at both edges. The
    // padding lies inside the boundary, so the saved picture has the same margin.
    auto picture = mk<tk::RepaintBoundary>(mk<tk::SizedBox>(
        232, 232, mk<tk::DecoratedBox>(tile, mk<tk::Padding>(tk::EdgeInsets::all(16), mk<widgets::QrCodeView>(view().link, 200)))));
    // save() finds the painted tile through this key; the boundary lets the tile be captured on
    // its own, without the dialog around it.
    picture->key = tileKey_;
    tk::SemanticsConfiguration sem;
    sem.label = texts.qrcode();
    sem.isImage = true;
    auto hint = mk<tk::Text>(texts.scanQrCodeOrSaveImage(), styleOf(ctx, AppTextStyle::footnote, scheme.onSurfaceVariant));
    hint->textAlign = tk::TextAlign::center;
    auto column = mk<tk::Column>(tk::Views{mk<tk::Center>(mk<tk::Semantics>(sem, picture)), mk<tk::SizedBox>(-1, 16), hint});
    column->mainAxisSize = tk::MainAxisSize::min;
    auto dialog = mk<tessel::AlertDialog>(texts.qrcode(), column);
    dialog->actions = {tessel::alertActionButton(texts.cancel(), [this] { popDialog(context()); }),
                       tessel::alertActionButton(texts.save(), [this] { rt::spawn(save(), QStringLiteral("invite QR save")); })};
    return dialog;
  }

 private:
  QCoro::Task<> save() {
    std::shared_ptr<bool> guard = alive_;
    // The page's context and test are copied before the first suspension, because view() must not
    // be read once the dialog is gone.
    tk::BuildContext* page = view().page;
    std::function<bool()> pageShown = view().pageShown;
    co_await rt::sleep(100);
    if (!*guard || !mounted()) co_return;
    // A missing render object or one of another type gives null, and the save ends without doing
    // anything.
    auto* boundary = dynamic_cast<tk::RenderRepaintBoundary*>(tileKey_->currentRenderObject());
    if (!boundary) co_return;
    QByteArray bytes;
    try {
      // At a scale of 3 the tile of 232 becomes a picture of 696 by 696 pixels.
      const QImage image = boundary->toImageSync(3.0);
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      // Encoding can stop halfway with bytes already in the buffer, so they are dropped; an empty
      // array is the mark of failure that the test below looks for.
      if (image.isNull() || !image.save(&buffer, "PNG")) bytes.clear();
    } catch (...) {
      bytes.clear();
    }
    if (bytes.isEmpty()) co_return;
    std::optional<QUrl> where;
    std::exception_ptr failure;
    try {
      auto saving = view().api->saveFile(inviteQrFileName(view().code), bytes);
      where = co_await std::move(saving);
    } catch (...) {
      failure = std::current_exception();
    }
    // Both must be alive: the page for the banner, the dialog for its texts and the pop.
    // `pageShown` is a local copy, so it can be called even when the dialog is gone.
    if (!pageShown() || !*guard || !mounted()) co_return;
    const AppLocalizations& texts = accountTexts(context());
    popDialog(context());
    // A cancelled save dialog (no location) reads as a failed save too.
    if (failure) showPageBanner(*page, texts.saveFailedWithReason(failureText(failure)), BannerLevel::error);
    else if (where) showPageBanner(*page, texts.saveSucceeded(), BannerLevel::success);
    else showPageBanner(*page, texts.saveFailed(), BannerLevel::error);
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<tk::GlobalKey<>> tileKey_ = tk::globalKey(QStringLiteral("invite QR tile"));
};

std::unique_ptr<tk::StateBase> InviteQrDialog::createState() const { return std::make_unique<InviteQrDialogState>(); }

// --- The page ---------------------------------------------------------------------------

class InviteCodePageState : public tk::TickerProviderState<InviteCodePage> {
 public:
  void initState() override {
    // Two tabs, with this state as the source of ticks for their animation. The listener's token
    // is kept because dispose() has to hand it back.
    tabs_ = std::make_unique<tessel::TabController>(2, this);
    tabListener_ = tabs_->addListener([this] { handleTabChange(); });
    rt::spawn(fetchData(), QStringLiteral("invite data load"));
  }
  void dispose() override {
    *alive_ = false;
    // The listener goes before the controller, and the base class last, since the controller's
    // animation ticks come from it.
    tabs_->removeListener(tabListener_);
    tabs_->dispose();
    TickerProviderState::dispose();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = accountTexts(ctx);
    auto page = mk<ui::Scaffold>(body(ctx));
    page->title = texts.inviteCodeManagement();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = texts.refresh();
    // Left without an action while either load runs, so refreshAll() cannot start a second copy of
    // one.
    if (!loading_ && !commissionLoading_) refresh.onPressed = [this] { refreshAll(); };
    page->actions = {refresh};
    return page;
  }

 private:
  bool shown() const { return *alive_ && mounted(); }
  AccountApi* api() { return accountApiOf(context()); }
  // Also false while no user is loaded; it decides whether Transfer and Withdraw can be pressed.
  bool hasCommission() const { return user_ && user_->commissionBalance != 0; }

  // The two functions capture the flag next to the page's pointer and test it first, so a dialog
  // that outlives the page gets false from pageShown() and no reload from refetch(), without
  // touching the page.
  DialogHost dialogHost() {
    DialogHost host;
    host.api = api();
    std::shared_ptr<bool> guard = alive_;
    host.pageShown = [guard, this] { return *guard && mounted(); };
    host.refetch = [guard, this] {
      if (*guard) rt::spawn(fetchData(), QStringLiteral("invite data reload"));
    };
    host.commission = user_ ? user_->commissionBalance : 0;
    return host;
  }

  void refreshAll() {
    rt::spawn(fetchData(), QStringLiteral("invite data refresh"));
    // Records not loaded yet are left to the first visit of their tab, which fetches them anyway.
    if (commission_) rt::spawn(fetchCommissionRecords(), QStringLiteral("commission refresh"));
  }

  void handleTabChange() {
    if (!shown()) return;
    // The segments follow the controller at once; the first load waits until the tab has settled.
    setState([] {});
    // While the controller is still moving only the redraw above happens; the settled index is
    // judged on a later notification.
    if (tabs_->indexIsChanging()) return;
    // Records in hand or a running load stop another one. After a failed first load neither is
    // there, so settling on the tab again makes another attempt.
    if (tabs_->index() == 1 && !commission_ && !commissionLoading_) rt::spawn(fetchCommissionRecords(), QStringLiteral("commission load"));
  }

  // --- Data and actions ---

  QCoro::Task<> fetchData() {
    if (!shown()) co_return;
    std::shared_ptr<bool> guard = alive_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    AccountApi* a = api();
    try {
      if (!a) throw AppException(QStringLiteral("account"), accountTexts(context()).notLoggedInCannotGetInviteCode());
      // The codes and then the user are fetched one after the other, and a single setState()
      // stores both. If the second request fails, the codes of this round are dropped too, so the
      // page does not mix new codes with an old balance.
      auto invites = a->fetchInviteCodes();
      InviteCodeResponse data = co_await std::move(invites);
      auto user = a->fetchUserInfo();
      UserInfo info = co_await std::move(user);
      if (!*guard || !mounted()) co_return;
      // The page keeps the answer for itself; the app's user information is not touched.
      setState([&] {
        invites_ = std::move(data);
        user_ = std::move(info);
        loading_ = false;
      });
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!*guard || !mounted()) co_return;
      if (handOverEndedSession(a, failure)) co_return;
      setState([&] {
        error_ = failureText(failure);
        loading_ = false;
      });
    }
  }

  QCoro::Task<> fetchCommissionRecords() {
    if (!shown()) co_return;
    std::shared_ptr<bool> guard = alive_;
    setState([&] {
      commissionLoading_ = true;
      commissionError_.reset();
    });
    AccountApi* a = api();
    // Exactly one of `records` and `failure` is filled after the block, so the one setState()
    // below needs no third case.
    std::optional<CommissionRecordsResponse> records;
    std::exception_ptr failure;
    try {
      if (!a) throw AppException(QStringLiteral("account"), accountTexts(context()).notLoggedInCannotGetInviteCode());
      auto task = a->fetchCommissionDetails();
      records = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*guard || !mounted()) co_return;
    setState([&] {
      // Earlier records survive a failed reload, but commissionTab() draws the error before it
      // looks at them.
      if (records) commission_ = std::move(records);
      else commissionError_ = failureText(failure);
      commissionLoading_ = false;
    });
  }

  QCoro::Task<> createInviteCode() {
    const AppLocalizations& texts = accountTexts(context());
    // Presses that come too soon are turned away before anything changes; the interval is the
    // page's constant.
    if (!createGuard_.accept()) {
      showPageBanner(context(), texts.createInviteCodeBusy(), BannerLevel::warning);
      co_return;
    }
    std::shared_ptr<bool> guard = alive_;
    // The whole page shows the loading view from here on, which also removes the create button
    // until the answer is in.
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    AccountApi* a = api();
    try {
      if (!a) throw AppException(QStringLiteral("account"), texts.notLoggedInCannotCreateInviteCode());
      auto creating = a->createInviteCode();
      co_await std::move(creating);
      if (!*guard || !mounted()) co_return;
      // The reload fetches the list anew and also ends the loading state set above, so this path
      // has no reset of its own.
      auto reload = fetchData();
      co_await std::move(reload);
      if (*guard && mounted()) showPageBanner(context(), texts.createInviteCodeSuccess(), BannerLevel::success);
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!*guard || !mounted() || handOverEndedSession(a, failure)) co_return;
      const QString text = failureText(failure);
      // error_ replaces the page with a message and Retry, and the banner adds that it was the
      // creation that failed. Retry only reloads the data; it does not create a code.
      setState([&] {
        error_ = text;
        loading_ = false;
      });
      showPageBanner(context(), texts.createInviteCodeFailed() + QStringLiteral(": ") + text, BannerLevel::error);
    }
  }

  // `code` is taken by value so the coroutine keeps its own string: a reference could dangle after
  // the first wait, when the row that started it has been rebuilt.
  QCoro::Task<> copyInviteCode(QString code) {
    const AppLocalizations& texts = accountTexts(context());
    std::shared_ptr<bool> guard = alive_;
    try {
      const std::optional<RemoteConfig> config = currentConfig(context());
      // No configuration is an error, while one with an empty link is not: then the bare code is
      // copied.
      if (!config) throw AppException(QStringLiteral("account"), texts.cannotGetConfigError());
      // Copying uses the configured link only; the API-base link is for the QR code.
      const QString text = config->inviteLink.isEmpty() ? code : inviteLinkFor(code, config, api() ? api()->apiBase() : std::nullopt);
      const bool ok = co_await rt::toTask(tk::Clipboard::instance().setText(text));
      if (!ok) throw AppException(QStringLiteral("clipboard"), texts.copyInviteCodeFailed());
      if (*guard && mounted()) showPageBanner(context(), texts.copyInviteCodeSuccess(), BannerLevel::success);
    } catch (...) {
      if (*guard && mounted())
        showPageBanner(context(), texts.copyInviteCodeFailed() + QStringLiteral(": ") + failureText(std::current_exception()),
                       BannerLevel::error);
    }
  }

  void showQrDialog(const QString& code) {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
    AccountApi* a = api();
    if (!dialogs || !a) return;
    // Unlike in copying, a missing configuration does not stop this; the link function also gets
    // the API base.
    const QString link = inviteLinkFor(code, currentConfig(context()), a->apiBase());
    std::shared_ptr<bool> guard = alive_;
    // The dialog is not waited for, because nothing on the page is locked meanwhile. Its test and
    // the page's context travel together: the context is valid only while the test gives true.
    auto shown = dialogs->showCommonDialog(
        mk<InviteQrDialog>(code, link, a, [guard, this] { return *guard && mounted(); }, &context()), &context());
    (void)shown;
  }

  QCoro::Task<> handleWithdraw() {
    const AppLocalizations& texts = accountTexts(context());
    // Two locks with different spans: accept() turns away presses that follow too quickly, with a
    // banner; the busy flag lasts until the dialog has closed and ignores presses silently.
    if (!withdrawGuard_.accept()) {
      showPageBanner(context(), texts.operationTooFrequent(), BannerLevel::warning);
      co_return;
    }
    if (withdrawBusy_.value()) co_return;
    std::shared_ptr<bool> guard = alive_;
    // A notifier instead of setState(), so only the button swaps its glyph for a spinner.
    withdrawBusy_.setValue(true);
    AccountApi* a = api();
    sc::Container* c = tk::ProviderScope::containerOf(context());
    widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
    try {
      if (!a || !dialogs) throw AppException(QStringLiteral("account"), texts.notLoggedInCannotGetWithdrawConfig());
      auto loading = a->fetchWithdrawConfig();
      const Json config = co_await std::move(loading);
      if (!*guard || !mounted()) co_return;
      // `list` points into `config`, which stays in the coroutine's frame. The contains() test
      // comes first, since reading a missing key of a constant JSON object is not allowed.
      const Json* list = config.is_object() && config.contains("withdraw_methods") ? &config["withdraw_methods"] : nullptr;
      // An absent list or one that is no array is a failure; an empty array is a valid answer and
      // is reported as withdrawing being switched off.
      if (!list || !list->is_array()) throw AppException(QStringLiteral("account"), texts.getWithdrawConfigFailed());
      QStringList methods;
      // An entry that is not a string is taken as its JSON text, so the number 3 becomes a method
      // called 3; asking it for a string would throw.
      for (const Json& m : *list) methods << (m.is_string() ? QString::fromStdString(m.get<std::string>()) : QString::fromStdString(m.dump()));
      if (methods.isEmpty()) {
        showPageBanner(context(), texts.disableWithdraw(), BannerLevel::warning);
      } else {
        auto shown = dialogs->showCommonDialog(mk<WithdrawDialog>(dialogHost(), methods), &context());
        // Waiting for the dialog to close keeps the busy flag set for its whole life, so a second
        // one cannot be opened from the button.
        co_await rt::toTask(std::move(shown));
      }
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (*guard && mounted() && !handOverEndedSession(a, failure))
        showPageBanner(context(), texts.getWithdrawConfigFailed() + QStringLiteral(":") + failureText(failure), BannerLevel::error);
    }
    // Reached after a closed dialog, an empty list and a caught failure alike. The early return
    // above skips it only when the page is gone and no button is left to free.
    if (*guard && mounted()) withdrawBusy_.setValue(false);
  }

  // The same two locks as for withdrawing, on a guard and a flag of their own, so one action does
  // not block the other.
  QCoro::Task<> handleTransfer() {
    const AppLocalizations& texts = accountTexts(context());
    if (!transferGuard_.accept()) {
      showPageBanner(context(), texts.operationTooFrequent(), BannerLevel::warning);
      co_return;
    }
    if (transferBusy_.value()) co_return;
    std::shared_ptr<bool> guard = alive_;
    transferBusy_.setValue(true);
    sc::Container* c = tk::ProviderScope::containerOf(context());
    widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
    if (dialogs && api()) {
      auto shown = dialogs->showCommonDialog(mk<TransferDialog>(dialogHost()), &context());
      co_await rt::toTask(std::move(shown));
    }
    if (*guard && mounted()) transferBusy_.setValue(false);
  }

  // --- Screen ---

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    // The order decides: loading hides an old error, and an error hides data from an earlier load.
    // The cards below may dereference invites_ without a test, as the last of these returns leaves
    // when it is empty.
    if (loading_) return mk<PageLoadingView>();
    if (error_) return inviteMessage(ctx, SupportGlyphs::errorCircle(), *error_, scheme.error, [this] { rt::spawn(fetchData()); });
    if (!invites_) return inviteMessage(ctx, AccountGlyphs::inbox(), texts.noMessage());
    tk::Views children;
    // accountCard() reads user_ unchecked and relies on this test.
    if (user_) children.push_back(accountCard(ctx));
    children.push_back(statCard(ctx));
    children.push_back(tabCard(ctx));
    auto column = mk<tk::Column>(std::move(children));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    column->spacing = 12;
    // No bar stands below this list, so it adds the bottom inset itself and its last card can
    // scroll clear of it.
    return tk::ListView::children({mk<tk::Padding>(
        tk::EdgeInsets{16, tessel::BuildContextExtension::contentTopPadding(ctx), 16, tessel::BuildContextExtension::bottomInset(ctx) + 16},
        column)});
  }

  // Builds a button that redraws itself when its busy flag changes. `enabled` is fixed when the
  // page builds, which is enough because user_ changes only through setState(). The closure copies
  // its arguments, as it runs again after this call has returned; of the notifier, a member of the
  // page, it keeps just the pointer.
  ViewPtr busyButton(tk::ValueNotifier<bool>* busy, bool filled, QString label, tessel::GlyphPtr glyph, std::function<void()> action) {
    const bool enabled = hasCommission();
    return tk::ValueListenableBuilder<bool>(busy, [=](tk::BuildContext& ctx, const bool&, const ViewPtr&) -> ViewPtr {
      const auto& scheme = schemeOf(ctx);
      const bool isBusy = busy->value();
      ViewPtr icon;
      if (isBusy) {
        auto spinner = mk<tessel::ActivityIndicator>();
        spinner->size = 14;
        icon = spinner;
      } else {
        icon = glyphView(glyph, 18, filled ? scheme.onPrimary : scheme.primary);
      }
      tk::Fn<void()> press = enabled && !isBusy ? tk::Fn<void()>(action) : tk::Fn<void()>();
      std::shared_ptr<tessel::LabelButton> button;
      if (filled) button = mk<tessel::FilledButton>(oneLine(label, {}), press);
      else button = mk<tessel::OutlinedButton>(oneLine(label, {}), press);
      button->icon = icon;
      return button;
    });
  }

  ViewPtr accountCard(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    auto figures = pair(metricTile(ctx, AccountGlyphs::wallet(), texts.balance(), formatAccountMoney(ctx, user_->balance), scheme.primary),
                        metricTile(ctx, AccountGlyphs::percent(), texts.commissionBalance(),
                                   formatAccountMoney(ctx, user_->commissionBalance), scheme.tertiary));
    ViewPtr transfer = busyButton(&transferBusy_, false, texts.transfer(), AccountGlyphs::swap(),
                                  [this] { rt::spawn(handleTransfer(), QStringLiteral("transfer")); });
    ViewPtr withdraw = busyButton(&withdrawBusy_, true, texts.withdraw(), AccountGlyphs::bank(),
                                  [this] { rt::spawn(handleWithdraw(), QStringLiteral("withdraw")); });
    auto column = mk<tk::Column>(tk::Views{figures, mk<tk::SizedBox>(-1, 12), pair(transfer, withdraw)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return inviteSection(ctx, AccountGlyphs::wallet(), texts.accountInfo(), column);
  }

  // The positions in `stat` carry the meaning: 0 is the number of invites, 1 the total commission,
  // 2 the pending commission, 3 the rate. Positions 1 and 2 are cents, the others plain numbers:
  // 4, 1500, 300, 10 reads as 4 invites, 15.00 in total, 3.00 pending and 10 %.
  ViewPtr statCard(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    // A panel that sends fewer figures shows 0 for the missing ones.
    const auto stat = [this](int i) { return invites_->stat.value(i, 0); };
    auto top = pair(metricTile(ctx, AccountGlyphs::people(), texts.inviteCount(), QString::number(stat(0)), scheme.primary),
                    metricTile(ctx, AccountGlyphs::percent(), texts.commissionRate(), QString::number(stat(3)) + QStringLiteral("%"),
                               scheme.secondary));
    auto bottom = pair(metricTile(ctx, AccountGlyphs::barChart(), texts.totalCommission(), formatAccountMoney(ctx, stat(1)), scheme.tertiary),
                       metricTile(ctx, AccountGlyphs::receipt(), texts.pendingCommission(), formatAccountMoney(ctx, stat(2)), scheme.error));
    auto column = mk<tk::Column>(tk::Views{top, mk<tk::SizedBox>(-1, 10), bottom});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return inviteSection(ctx, AccountGlyphs::barChart(), texts.inviteStatistics(), column);
  }

  ViewPtr tabCard(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    // A pressed segment only asks the controller to move. The controller's index is the one record
    // of the current tab, and handleTabChange() redraws the segments from it, so the control and
    // the tab view cannot disagree.
    auto segments = mk<tessel::SegmentedControl<int>>(
        std::vector<std::pair<int, QString>>{{0, texts.inviteCodeList()}, {1, texts.commissionRecords()}}, tabs_->index(),
        [this](const int& i) { tabs_->animateTo(i); });
    // Both tabs are built on each page build, also the hidden one, so commissionTab() has to cope
    // with records not yet loaded.
    auto tabView = mk<tessel::TabBarView>(tabs_.get(), tk::Views{codesTab(ctx), commissionTab(ctx)});
    // The control spans the card's whole width; the tabs' lists keep off its edges.
    auto column = mk<tk::Column>(tk::Views{segments, mk<tk::SizedBox>(-1, 12),
                                           mk<tk::Padding>(tk::EdgeInsets{16, 0, 16, 16}, mk<tk::SizedBox>(-1, kTabHeight, tabView))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    auto card = mk<tessel::Card>(column);
    card->inert = true;
    return card;
  }

  ViewPtr codesTab(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    const QList<InviteCode>& codes = invites_->codes;
    ViewPtr create;
    // At the limit the button is left out rather than disabled.
    if (codes.size() < InviteCodePage::kMaxCodes) {
      auto button = mk<tessel::FilledButton>(mk<tk::Text>(texts.createInviteCode()),
                                             loading_ ? tk::Fn<void()>() : tk::Fn<void()>([this] { rt::spawn(createInviteCode()); }));
      button->icon = glyphView(AccountGlyphs::plus(), 16, scheme.onPrimary);
      create = button;
    }
    auto header = listHeader(ctx, texts.inviteCodeList() + QStringLiteral(" (") + QString::number(codes.size()) + QStringLiteral(")"), create);
    if (codes.isEmpty()) {
      auto column = mk<tk::Column>(tk::Views{header, tk::Expanded(inviteMessage(ctx, AccountGlyphs::codeBrackets(), texts.noInviteCode()))});
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      return column;
    }
    tk::Views rows;
    // Keyed by id, so a row stays matched to its code when a reload adds or reorders others.
    for (const InviteCode& code : codes) rows.push_back(tk::mk<tk::KeyedSubtree>(tk::valueKey(code.id), codeRow(ctx, code)));
    auto list = mk<tk::Column>(std::move(rows));
    list->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    list->mainAxisSize = tk::MainAxisSize::min;
    list->spacing = 8;
    auto column = mk<tk::Column>(tk::Views{header, tk::Expanded(tk::ListView::children({list}))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return column;
  }

  ViewPtr codeRow(tk::BuildContext& ctx, const InviteCode& code) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    tk::TextStyle codeStyle = styleOf(ctx, AppTextStyle::subheadline, scheme.onSurface, true);
    codeStyle.families = QStringList{QStringLiteral("monospace")};
    codeStyle.letterSpacing = 0.3;
    // The presses come later, when `code` may refer into a list that a reload has replaced, so
    // each closure holds its own string.
    const QString value = code.code;
    auto qr = mk<tessel::IconButton>(glyphView(AccountGlyphs::qr(), 20, scheme.onSurfaceVariant), [this, value] { showQrDialog(value); });
    qr->tooltip = texts.qrcode();
    auto copy = mk<tessel::IconButton>(glyphView(AccountGlyphs::copy(), 20, scheme.onSurfaceVariant),
                                       [this, value] { rt::spawn(copyInviteCode(value)); });
    copy->tooltip = texts.copy();
    auto text = mk<tk::Column>(tk::Views{oneLine(value, codeStyle),
                                         oneLine(panelLocalMinute(code.createdAt), styleOf(ctx, AppTextStyle::caption1, scheme.onSurfaceVariant))});
    text->crossAxisAlignment = tk::CrossAxisAlignment::start;
    text->mainAxisSize = tk::MainAxisSize::min;
    auto row = mk<tk::Row>(tk::Views{mk<IconWell>(SupportGlyphs::link(), scheme.primary), mk<tk::SizedBox>(10, -1), tk::Expanded(text), qr, copy});
    auto surface = mk<tessel::PressSurface>(row);
    surface->color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, scheme);
    surface->customBorder = std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(12));
    surface->padding = tk::EdgeInsets{12, 8, 4, 8};
    // The whole row copies, the same as its copy button; only the QR button does something else.
    surface->onPressed = [this, value] { rt::spawn(copyInviteCode(value)); };
    tk::SemanticsConfiguration sem;
    sem.label = value;
    sem.isButton = true;
    sem.onTapHint = texts.copy();
    return mk<tk::Semantics>(sem, surface);
  }

  ViewPtr commissionTab(tk::BuildContext& ctx) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    if (commissionLoading_) return mk<PageLoadingView>();
    if (commissionError_)
      return inviteMessage(ctx, SupportGlyphs::errorCircle(), *commissionError_, scheme.error,
                           [this] { rt::spawn(fetchCommissionRecords()); });
    // Records not loaded yet count as an empty list here and give the same message.
    const QList<CommissionRecord> records = commission_ ? commission_->data : QList<CommissionRecord>{};
    if (records.isEmpty()) return inviteMessage(ctx, AccountGlyphs::receipt(), texts.noCommissionRecords());
    tk::Views rows;
    for (const CommissionRecord& r : records) rows.push_back(tk::mk<tk::KeyedSubtree>(tk::valueKey(r.id), commissionRow(ctx, r)));
    auto list = mk<tk::Column>(std::move(rows));
    list->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    list->mainAxisSize = tk::MainAxisSize::min;
    list->spacing = 8;
    auto column = mk<tk::Column>(tk::Views{
        listHeader(ctx, texts.commissionRecords() + QStringLiteral(" (") + QString::number(records.size()) + QStringLiteral(")")),
        tk::Expanded(tk::ListView::children({list}))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return column;
  }

  ViewPtr amountCell(tk::BuildContext& ctx, const QString& label, const QString& value, tk::Color color) {
    const auto& scheme = schemeOf(ctx);
    tk::TextStyle valueStyle = styleOf(ctx, AppTextStyle::subheadline, color, true);
    valueStyle.tabularFigures = true;
    auto column = mk<tk::Column>(tk::Views{oneLine(label, styleOf(ctx, AppTextStyle::caption1, scheme.onSurfaceVariant)),
                                           mk<tk::SizedBox>(-1, 2), oneLine(value, valueStyle)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    column->mainAxisSize = tk::MainAxisSize::min;
    tk::BoxDecoration fill;
    fill.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::inset, scheme);
    fill.borderRadius = tk::BorderRadius::circular(10);
    return mk<tk::DecoratedBox>(fill, mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 8), column));
  }

  ViewPtr commissionRow(tk::BuildContext& ctx, const CommissionRecord& r) {
    const AppLocalizations& texts = accountTexts(ctx);
    const auto& scheme = schemeOf(ctx);
    auto when = mk<tk::Row>(tk::Views{glyphView(SupportGlyphs::clock(), 14, scheme.onSurfaceVariant), mk<tk::SizedBox>(6, -1),
                                      tk::Expanded(oneLine(panelLocalMinute(r.createdAt), styleOf(ctx, AppTextStyle::footnote, scheme.onSurface, true)))});
    auto cells = pair(amountCell(ctx, texts.orderAmount(), formatAccountMoney(ctx, r.orderAmount), scheme.onSurface),
                      amountCell(ctx, texts.commissionAmount(), formatAccountMoney(ctx, r.getAmount), scheme.primary));
    auto column = mk<tk::Column>(tk::Views{when, mk<tk::SizedBox>(-1, 8), cells});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    tk::BoxDecoration fill;
    fill.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, scheme);
    fill.borderRadius = tk::BorderRadius::circular(12);
    return mk<tk::DecoratedBox>(fill, mk<tk::Padding>(tk::EdgeInsets::all(12), column));
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Created in initState() and not here, as it needs the state as its ticker source.
  std::unique_ptr<tessel::TabController> tabs_;
  int tabListener_ = 0;
  // True from the start, so the first build shows the loading view and not the empty message; the
  // commission flag starts false because that load waits for its tab.
  bool loading_ = true;
  std::optional<QString> error_;
  std::optional<InviteCodeResponse> invites_;
  // The page's own copy: the balances on the cards come from here and not from the app's user
  // state.
  std::optional<UserInfo> user_;
  bool commissionLoading_ = false;
  std::optional<QString> commissionError_;
  // Empty until a load has succeeded once; refreshAll() and handleTabChange() both read that from
  // it.
  std::optional<CommissionRecordsResponse> commission_;
  // One guard for each action, so creating a code does not delay a withdrawal or a transfer.
  ActionDebounce createGuard_{InviteCodePage::kCreateIntervalMs};
  ActionDebounce withdrawGuard_{InviteCodePage::kAccountActionIntervalMs};
  ActionDebounce transferGuard_{InviteCodePage::kAccountActionIntervalMs};
  // busyButton() hands out pointers to these two, so they have to live as long as the page's
  // views.
  tk::ValueNotifier<bool> withdrawBusy_{false};
  tk::ValueNotifier<bool> transferBusy_{false};
};

}  // namespace

std::unique_ptr<tk::StateBase> InviteCodePage::createState() const { return std::make_unique<InviteCodePageState>(); }

}  // namespace ks::pages
