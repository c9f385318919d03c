/*
 * Hosts nested form pages in a sheet and decides, when the user tries to leave, whether to close,
 * ask or save first. The state takes a change test from `remember`, and pages inside reach the
 * state through bindSave and leave, which look it up among their ancestors. Both ways out, onPop
 * and onDismiss, lead to handleDismiss and then handleExit, while flags hold off a second question
 * and let a close begun by a save or by leave go through.
 */
#include "verdane/features/form/nested_form_sheet.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/overlays/paged_sheet.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/theme/context.h"
#include "verdane/l10n/l10n.h"
#include "verdane/ui/profile_id_provider.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"

namespace ks::features {

namespace {

class NestedFormSheetState : public tk::State<NestedFormSheet> {
 public:
  void didChangeDependencies() override {
    // The first change test obtained is kept, so a later dependency change cannot swap it in the
    // middle of an edit. While there is no container or no test, the next call tries again.
    if (changedTest_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (container_) changedTest_ = view().remember(*container_);
  }
  // Callbacks and coroutines hold their own pointer to this flag, so they can still read false
  // once the state itself is gone.
  void dispose() override { *alive_ = false; }

  tk::ViewPtr build(tk::BuildContext&) override {
    auto sheet = tk::mk<tessel::NestedPagedSheet>(view().builder);
    auto alive = alive_;
    sheet->onPop = [this, alive] {
      if (!*alive) return;
      // The bound save, or a form that stored or deleted its record, closes the sheet through the
      // same way out: that close is no new question.
      if (saving_ || left_) return close();
      // A pop passes false, so an unchanged form closes without a question.
      rt::spawn(handleDismiss(false), QStringLiteral("leave the form sheet"));
    };
    sheet->onDismiss = [this, alive](bool pagesPushed) -> rt::Future<void> {
      if (*alive && !left_) return rt::toFuture(handleDismiss(pagesPushed));
      if (*alive) close();
      // The caller expects a future in each case, so the path without questions returns one that
      // is already complete.
      rt::Completer<void> done;
      done.complete();
      return done.future();
    };
    return sheet;
  }

  void bind(NestedFormSave save) { save_ = std::move(save); }
  void markLeft() { left_ = true; }

 private:
  bool shown() const { return *alive_ && mounted(); }
  bool changed() const { return changedTest_ && changedTest_(); }
  widgets::Dialogs* dialogs() const { return container_ ? widgets::dialogsOf(*container_) : nullptr; }

  // At most one question is asked per attempt. With pages pushed and no changes, the user confirms
  // the exit; with changes that step is skipped, because handleExit asks about saving instead.
  QCoro::Task<void> handleDismiss(bool pagesPushed) {
    if (dismissing_) co_return;  // one question at a time
    dismissing_ = true;
    std::shared_ptr<bool> alive = alive_;
    try {
      if (pagesPushed && !changed()) {
        widgets::Dialogs* d = dialogs();
        std::optional<bool> answer;
        if (d) {
          auto asking = d->showMessage(widgets::AppContextExtension::appLocalizations(context()).confirmExitWindow());
          answer = co_await std::move(asking);
        }
        // An unset answer, including the case without dialogs, counts as a refusal just like
        // false, and the sheet stays.
        if (answer != true) {
          if (*alive) dismissing_ = false;
          co_return;
        }
      }
      if (*alive && mounted()) {
        auto exiting = handleExit();
        co_await std::move(exiting);
      }
    } catch (...) {
      // Without this reset a failed save would leave dismissing_ set, and each later attempt to
      // leave would end at the guard above.
      if (*alive) dismissing_ = false;
      throw;
    }
    if (*alive) dismissing_ = false;
  }

  QCoro::Task<void> handleExit() {
    std::shared_ptr<bool> alive = alive_;
    if (changed()) {
      widgets::Dialogs* d = dialogs();
      // With no way to ask, the sheet stays open and the changes are kept.
      if (!d) co_return;
      auto asking = d->showSaveChanges();
      const std::optional<bool> answer = co_await std::move(asking);
      // No answer means stay. An answer of false passes this line, skips the save and reaches the
      // close at the end, which drops the changes.
      if (!answer || !*alive || !mounted()) co_return;
      if (*answer) {
        // The save closes the sheet itself; without one the sheet stays.
        NestedFormSave save = save_;
        // `save` is a copy in this coroutine's frame, so the callable outlives a state that is
        // disposed while the save runs.
        if (save) {
          saving_ = true;
          try {
            auto saving = save();
            co_await std::move(saving);
          } catch (...) {
            if (*alive) saving_ = false;
            throw;
          }
          if (*alive) saving_ = false;
        }
        co_return;
      }
    }
    if (*alive && mounted()) close();
  }

  void close() {
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop();
  }

  sc::Container* container_ = nullptr;
  std::function<bool()> changedTest_;
  NestedFormSave save_;
  bool dismissing_ = false, saving_ = false, left_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

};

}  // namespace

std::unique_ptr<tk::StateBase> NestedFormSheet::createState() const { return std::make_unique<NestedFormSheetState>(); }

void NestedFormSheet::bindSave(tk::BuildContext& ctx, NestedFormSave save) {
  if (auto* state = ctx.findAncestorState<NestedFormSheetState>()) state->bind(std::move(save));
}

// The mark has to come before the pop: if the pop comes back through onPop, left_ is what makes it
// close instead of asking about changes.
void NestedFormSheet::leave(tk::BuildContext& ctx) {
  if (auto* state = ctx.findAncestorState<NestedFormSheetState>()) state->markLeft();
  tessel::BuildContextExtension::safeNestedPop(ctx);
}

namespace detail {

// A provider found above the opener overrides the profileId argument, which counts only when there
// is none. The returned future tells that the sheet has settled and carries no result.
rt::Future<void> showNestedFormSheetOf(tk::BuildContext& ctx, std::shared_ptr<NestedFormSheet> sheet,
                                       std::vector<sc::Override> overrides, std::optional<int64_t> profileId) {
  // The sheet's editors edit the profile of the editor that opened it.
  if (const auto* scope = ctx.find<ui::ProfileIdProvider>()) profileId = scope->profileId;
  tessel::SheetProps props;
  props.backgroundColor = tessel::Color();
  props.detents = {0.5625, 0.9};
  auto shown = tessel::showFormSheet(
      [sheet, overrides, profileId](tk::BuildContext&) -> tk::ViewPtr {
        tk::ViewPtr content = tk::mk<tk::ProviderScope>(sheet, overrides);
        if (profileId) content = tk::mk<ui::ProfileIdProvider>(*profileId, content);
        return content;
      },
      ctx, props);
  rt::Completer<void> closed;
  // The lambda completes its own copy of the completer, which works because copies share the state
  // behind the returned future.
  shown.onSettled([closed]() mutable { closed.complete(); });
  return closed.future();
}

}  // namespace detail

}  // namespace ks::features
