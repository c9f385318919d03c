#pragma once
// A dialog that the code which opened it closes (a loading dialog over a request), also when the
// request ends before the dialog was first built.
#include "platform/toolkit/widgets/element.h"

#include <functional>
#include <memory>

namespace ks::widgets {

// Shared by the opener and the dialog; `request` closes the dialog, now or after its first frame.
struct DialogCloser {
  std::function<void()> close;  // set by the dialog while it is shown
  bool requested = false;
  void request() {
    requested = true;
    if (close) close();
  }
};

// Shows `child`; a request of `closer` removes the dialog's own route.
class ClosableDialog : public tk::StatefulView {
 public:
  ClosableDialog(tk::ViewPtr child, std::shared_ptr<DialogCloser> closer) : child(std::move(child)), closer(std::move(closer)) {}
  tk::ViewPtr child;
  std::shared_ptr<DialogCloser> closer;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks::widgets
