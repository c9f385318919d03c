/*
 * Shows a payment's QR code or a hint and checks the order when either button is pressed. Both
 * buttons start a coroutine that sets checking_, awaits checkStatus and then acts on the returned
 * number: paid orders close the dialog and run onPaid, while the cancel path otherwise asks for
 * confirmation before it closes and calls onCancel. The dialog can go away during an await, so a
 * coroutine holds its own copy of the alive_ flag and looks at it before it touches the state
 * again. The first press on the paid button also starts a ten-second countdown that blocks that
 * button.
 */
#include "verdane/widgets/payment_checkout_dialog.h"

#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/qr_code_view.h"

namespace ks::widgets {

namespace {

using tk::mk;
using tk::ViewPtr;

tessel::GlyphPtr pointingHand() {
  // Built on first use and shared by later builds.
  static const tessel::GlyphPtr g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphPolyline>(
          std::vector<tessel::GlyphVertex>{{9, 13, 0}, {9, 4.5, 1.5}, {12, 4.5, 1.5}, {12, 11, 0}}, false),
      std::make_shared<tessel::GlyphPolyline>(
          std::vector<tessel::GlyphVertex>{{12, 10, 0}, {15, 10, 1.5}, {18, 11, 1.5}, {18, 16, 3}, {15, 20.5, 2},
                                           {10, 20.5, 2}, {6, 15.5, 1}, {7.5, 13.5, 1}, {9, 14.5, 0}},
          false)});
  return g;
}

class PaymentCheckoutDialogState : public tk::State<PaymentCheckoutDialog> {
 public:
  void dispose() override {
    // The timer's callback captures this state, so it is stopped here; the flag then tells
    // coroutines still waiting that the state must not be used.
    timer_.cancel();
    *alive_ = false;
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = AppContextExtension::appLocalizations(ctx);
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const tk::Color tile = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), *scheme);
    tk::Views body;
    // Without a code to draw, a QR payment falls back to the same hint as the other kinds.
    if (view().qrKind && view().data && !view().data->isEmpty()) {
      tk::BoxDecoration white;
      white.color = tk::colors::white;
      white.borderRadius = tk::BorderRadius::circular(16);
      // The padding of 8 leaves 204 of the 220, enough for the code's 200 with a white margin
      // around it.
      body.push_back(mk<tk::Center>(mk<tk::SizedBox>(
          220, 220, mk<tk::DecoratedBox>(white, mk<tk::Padding>(tk::EdgeInsets::all(8), mk<tk::Center>(mk<QrCodeView>(*view().data, 200)))))));
    } else {
      body.push_back(hint(ctx, tile, l.paymentConfirmDescription()));
    }
    body.push_back(mk<tk::SizedBox>(-1, 16));
    // One tile at most stands below the code: a running check hides the last status, and a status
    // replaces the scan hint. status_ is not cleared by a later check, so its text returns when
    // the spinner goes.
    if (checking_) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 20;
      spinner->color = scheme->primary;
      body.push_back(tileOf(tile, tk::EdgeInsets::symmetric(16, 12), centred({mk<tk::SizedBox>(20, 20, spinner), mk<tk::SizedBox>(12, -1),
                                                                               textOf(ctx, l.checkpaymentstatus(), scheme->onSurfaceVariant)})));
    } else if (status_) {
      auto info = mk<tessel::GlyphIcon>(AppGlyphs::info());
      info->size = 20;
      info->color = tessel::ColorSchemeExtension::warning(*scheme);
      tk::SemanticsConfiguration live;
      // Marks the tile as a live region, so assistive technology announces the status when it
      // appears.
      live.isLiveRegion = true;
      body.push_back(mk<tk::Semantics>(
          live, tileOf(tile, tk::EdgeInsets::all(16),
                       mk<tk::Row>(tk::Views{info, mk<tk::SizedBox>(12, -1), tk::Expanded(textOf(ctx, *status_, scheme->onSurface))}))));
    } else if (view().qrKind) {
      auto hand = mk<tessel::GlyphIcon>(pointingHand());
      hand->size = 20;
      hand->color = scheme->onSurfaceVariant;
      body.push_back(tileOf(tile, tk::EdgeInsets::symmetric(16, 12),
                            centred({hand, mk<tk::SizedBox>(8, -1), textOf(ctx, l.scancodetopay(), scheme->onSurfaceVariant)})));
    }
    auto column = mk<tk::Column>(body);
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

    auto dialog = mk<tessel::AlertDialog>(view().qrKind ? l.scanCodeToPay() : l.paymentConfirmTitle(), column);
    dialog->compact = true;
    tk::Fn<void()> cancel, confirm;
    // During a check both callbacks stay empty; the paid button also waits for the countdown to
    // reach 0.
    if (!checking_) cancel = [this] { start(cancelPressed()); };
    if (!checking_ && countdown_ <= 0) confirm = [this] { start(confirmPressed()); };
    auto thinkAgain = mk<tessel::TextButton>(mk<tk::Text>(l.thinkAgain()), cancel);
    auto paid = mk<tessel::TextButton>(mk<tk::Text>(countdown_ > 0 ? l.iHavePaidCountdown(countdown_) : l.iHavePaid()), confirm);
    dialog->actions = {thinkAgain, paid};
    return dialog;
  }

 private:
  static ViewPtr textOf(tk::BuildContext& ctx, const QString& text, tk::Color color) {
    tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    style.color = color;
    return mk<tk::Text>(text, style);
  }
  // The icon and its text in the middle; a text longer than the tile wraps inside it.
  static ViewPtr centred(tk::Views children) {
    // The last child is the one allowed to shrink and wrap, so callers must put the text at the
    // end.
    if (!children.empty()) children.back() = tk::Flexible(children.back());
    auto row = mk<tk::Row>(std::move(children));
    row->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::Center>(row);
  }
  static ViewPtr tileOf(tk::Color color, tk::EdgeInsets padding, ViewPtr child) {
    tk::BoxDecoration d;
    d.color = color;
    d.borderRadius = tk::BorderRadius::circular(16);
    return mk<tk::DecoratedBox>(d, mk<tk::Padding>(padding, std::move(child)));
  }
  ViewPtr hint(tk::BuildContext& ctx, tk::Color tile, const QString& text) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    auto info = mk<tessel::GlyphIcon>(AppGlyphs::info());
    info->size = 20;
    info->color = scheme->onSurfaceVariant;
    tk::BoxDecoration disc;
    // The disc lies one level above the tile, which is itself on the raised level, so the two can
    // be told apart.
    disc.color = tessel::surfaceLevelColorOf(tessel::raisedLevel(tessel::SurfaceScope::raisedOf(ctx)), *scheme);
    disc.shape = tk::BoxShape::circle;
    auto icon = mk<tk::DecoratedBox>(disc, mk<tk::Padding>(tk::EdgeInsets::all(8), info));
    auto column = mk<tk::Column>(tk::Views{icon, mk<tk::SizedBox>(-1, 12), textOf(ctx, text, scheme->onSurface)});
    column->mainAxisSize = tk::MainAxisSize::min;
    return tileOf(tile, tk::EdgeInsets::all(16), column);
  }

  // Reads members, so it serves callers that know the state still exists, like the timer; a
  // coroutine back from an await must use its own copy of the flag.
  bool shown() const { return *alive_ && mounted(); }
  void start(QCoro::Task<> task) { rt::spawn(std::move(task), QStringLiteral("checkout dialog")); }
  void banner(const QString& text, BannerLevel level) {
    if (sc::Container* c = tk::ProviderScope::containerOf(context())) {
      // A banner is a courtesy: if the provider cannot be read, the message is dropped and the
      // caller's flow goes on.
      try {
        c->read(appDialogsProvider)->showBanner(text, level);
      } catch (...) {
      }
    }
  }
  // Pops the dialog's route, then runs `after` (the dialog's state is gone by then).
  void close(std::function<void()> after = {}) {
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop();
    if (after) after();
  }

  void startCountdownOnce() {
    // Later presses find the flag set, so the wait is imposed once for the life of the dialog.
    if (countdownStarted_) return;
    countdownStarted_ = true;
    countdown_ = 10;
    // Ten ticks bring the count from 10 to 0; the last one stops the timer, and that rebuild
    // enables the button unless a check is still running.
    timer_ = rt::Timer::periodic(1000, [this] {
      if (!shown() || countdown_ <= 0) return;
      setState([&] { --countdown_; });
      if (countdown_ <= 0) timer_.cancel();
    });
  }

  QCoro::Task<> confirmPressed() {
    // Catches a second press that arrives before the rebuild has taken the callback away.
    if (checking_) co_return;
    // The copy lives in the coroutine's frame and stays readable after the state is destroyed.
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = currentAppLocalizations();
    setState([&] {
      startCountdownOnce();
      checking_ = true;
    });
    int status = -1;
    std::exception_ptr failure;
    try {
      auto check = view().checkStatus(view().tradeNo, true);
      status = co_await std::move(check);
    } catch (...) {
      // The exception is kept and handled below, after the check that the dialog still exists,
      // which both outcomes need.
      failure = std::current_exception();
    }
    // The flag comes first: if it is false, `this` may be gone and mounted() must not be called.
    if (!*alive || !mounted()) co_return;
    setState([&] { checking_ = false; });
    if (failure) {
      banner(l.checkOrderStatusFailed() + QStringLiteral(": ") + rt::errorText(failure), BannerLevel::error);
      co_return;
    }
    switch (status) {
      // The dialog stays open with this text, and the user can check again after the countdown.
      case 0: setState([&] { status_ = l.orderPaidWaiting(); }); break;
      case 1:
      // 1 and 3 are handled alike: the dialog goes away before onPaid runs.
      case 3: close(view().onPaid); break;
      case 2:
        // The banner comes before close() because it finds its container through the dialog's
        // context.
        banner(l.orderCanceled(), BannerLevel::info);
        close();
        break;
      case 4: banner(l.orderDeduction(), BannerLevel::info); break;
      // Any other number, including the initial -1 should checkStatus return it, leaves the dialog
      // open.
      default: banner(l.orderStatusUpdated(), BannerLevel::info); break;
    }
  }

  QCoro::Task<> cancelPressed() {
    if (checking_) co_return;
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = currentAppLocalizations();
    setState([&] { checking_ = true; });
    int status = -2;
    try {
      auto check = view().checkStatus(view().tradeNo, true);
      status = co_await std::move(check);
    } catch (...) {
      // A failed check counts as not paid, so the user can still cancel when the status cannot be
      // read.
      status = -2;
    }
    if (!*alive || !mounted()) co_return;
    setState([&] { checking_ = false; });
    if (status == 1 || status == 3) {
      // An order that turns out to be paid is finished instead of cancelled, with no question
      // asked.
      close(view().onPaid);
      co_return;
    }
    sc::Container* c = tk::ProviderScope::containerOf(context());
    Dialogs* dialogs = c ? dialogsOf(*c) : nullptr;
    // With no way to ask, nothing is cancelled and the dialog stays.
    if (!dialogs) co_return;
    MessageOptions options;
    options.title = l.cancelOrderConfirm();
    options.confirmText = l.continueCancel();
    options.cancelText = l.confirmReturn();
    options.destructive = true;
    auto asked = dialogs->showMessage(l.cancelOrderDesc(), options);
    const std::optional<bool> answer = co_await std::move(asked);
    // The question was a second wait, so the state is checked again. Dismissing it gives no value,
    // which counts as no, the same as returning to the payment.
    if (!*alive || !mounted() || answer != true) co_return;
    // Copied before close(), since the view may go with the dialog. The copy also stays in this
    // frame while the task runs, which keeps alive the captures of a coroutine lambda.
    std::function<QCoro::Task<bool>()> onCancel = view().onCancel;
    close();
    if (onCancel) {
      auto cancelled = onCancel();
      co_await std::move(cancelled);
    }
  }

  bool checking_ = false;
  std::optional<QString> status_;
  int countdown_ = 0;
  bool countdownStarted_ = false;
  rt::Timer timer_;
  // Shared with the coroutines, which may outlive this state; dispose turns it to false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> PaymentCheckoutDialog::createState() const { return std::make_unique<PaymentCheckoutDialogState>(); }

}  // namespace ks::widgets
