#pragma once
// The sheet in which the profile editors edit one record (a rule, a custom proxy, a proxy group):
// a nested paged sheet whose form can push pages of its own, with one guarded way out that
// compares the record with how it was at opening, asks to save or discard, and runs the save the
// form bound.
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ks::features {

using NestedFormSave = std::function<QCoro::Task<void>()>;

// The sheet's content. `remember` takes the record as it is when the sheet opens and returns the
// test of whether it differs now; `builder` makes the first page, the form.
class NestedFormSheet : public tk::StatefulView {
 public:
  using Remember = std::function<std::function<bool()>(sc::Container&)>;
  NestedFormSheet(Remember remember, std::function<tk::ViewPtr(tk::BuildContext&)> builder)
      : remember(std::move(remember)), builder(std::move(builder)) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  // The sheet for a record of type R (compared with ==) that `valueOf` reads from the container.
  template <class R>
  static std::shared_ptr<NestedFormSheet> of(std::function<R(sc::Container&)> valueOf,
                                             std::function<tk::ViewPtr(tk::BuildContext&)> builder) {
    Remember remember = [valueOf](sc::Container& c) -> std::function<bool()> {
      auto origin = std::make_shared<const R>(valueOf(c));
      sc::Container* container = &c;
      return [valueOf, origin, container] { return !(*origin == valueOf(*container)); };
    };
    return std::make_shared<NestedFormSheet>(std::move(remember), std::move(builder));
  }

  // Makes `save` the save of the nearest enclosing sheet above `ctx` (replacing an earlier one);
  // nothing without one. The save validates, stores and closes the sheet, or says why not.
  static void bindSave(tk::BuildContext& ctx, NestedFormSave save);
  // Closes the nearest enclosing sheet above `ctx` without asking: its form has stored or deleted
  // the record, so the difference from the opening is no unsaved change.
  static void leave(tk::BuildContext& ctx);

  Remember remember;
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
};

// Shows `builder`'s form in a form sheet over a nested container scope made with `overrides`,
// under a profile-id scope of the opening context's id (else of `profileId`, when given);
// completes when the sheet closes.
template <class R>
rt::Future<void> showNestedFormSheet(tk::BuildContext& ctx, std::function<R(sc::Container&)> valueOf,
                                     std::function<tk::ViewPtr(tk::BuildContext&)> builder,
                                     std::vector<sc::Override> overrides = {}, std::optional<int64_t> profileId = std::nullopt);

namespace detail {
rt::Future<void> showNestedFormSheetOf(tk::BuildContext& ctx, std::shared_ptr<NestedFormSheet> sheet,
                                       std::vector<sc::Override> overrides, std::optional<int64_t> profileId);
}

template <class R>
rt::Future<void> showNestedFormSheet(tk::BuildContext& ctx, std::function<R(sc::Container&)> valueOf,
                                     std::function<tk::ViewPtr(tk::BuildContext&)> builder, std::vector<sc::Override> overrides,
                                     std::optional<int64_t> profileId) {
  return detail::showNestedFormSheetOf(ctx, NestedFormSheet::of<R>(std::move(valueOf), std::move(builder)), std::move(overrides),
                                       profileId);
}

}  // namespace ks::features
