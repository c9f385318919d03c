#pragma once
// Fixes the Tab order of parts of one view whose focus nodes would attach out of reading order
// (a part built at layout time attaches after one built earlier): every node under slot i comes
// before those under slot i + 1. The owner (a view's state) holds one and seats it from
// `didChangeDependencies`; the slots are plain nodes that never take focus themselves.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"

#include <memory>
#include <vector>

namespace ks::ui {

class FocusOrder {
 public:
  explicit FocusOrder(int count);
  ~FocusOrder();
  FocusOrder(const FocusOrder&) = delete;
  FocusOrder& operator=(const FocusOrder&) = delete;

  // Puts the slots, in order, under the focus node nearest to `ctx`; slots already seated there
  // in order stay (a slot holding the focus is never moved).
  void seat(tk::BuildContext& ctx);
  // `child` with its focus nodes under slot `i`.
  tk::ViewPtr wrap(int i, tk::ViewPtr child) const;

 private:
  std::vector<std::unique_ptr<tk::FocusNode>> slots_;
};

}  // namespace ks::ui
