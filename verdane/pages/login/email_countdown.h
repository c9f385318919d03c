#pragma once
// The e-mail code of registration and password reset: the 60-second countdown that blocks a new
// request, its send button, the code field beside it, and the request itself.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "verdane/pages/login/auth_page_ui.h"

#include <functional>
#include <memory>
#include <optional>

namespace ks::pages {

class SignInPort;

// Owned by its page (one per page state); counts 60 to 1 on rt timers once started.
class EmailCountdownController {
 public:
  static constexpr int kSeconds = 60;
  // Starts, or restarts at 60 with one timer.
  void start();
  bool isActive() const { return active.value(); }
  // Stops the timer; the page calls it when it closes.
  void dispose() { timer_.cancel(); }

  tk::ValueNotifier<int> remaining{0};
  tk::ValueNotifier<bool> active{false};

 private:
  void tick();
  rt::Timer timer_;
};

// Enabled while not counting and nothing is sent; shows the remaining seconds with "s" while
// counting, else "Send".
class EmailCountdownSendButton : public tk::StatelessView {
 public:
  EmailCountdownSendButton(EmailCountdownController* countdown, bool sending, std::function<void()> onSend)
      : countdown(countdown), sending(sending), onSend(std::move(onSend)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  EmailCountdownController* countdown;
  bool sending;
  std::function<void()> onSend;
};

// The code field with the send button 10 to its right.
tk::ViewPtr authVerificationCodeField(tk::TextEditingController* controller, QString label,
                                      EmailCountdownController* countdown, bool sending, std::function<void()> onSend,
                                      FieldValidator validator, tk::TextInputAction action, std::function<void()> onSubmitted);

// What sendAuthEmailVerificationCode reports back to its page.
struct EmailCodeCallbacks {
  std::function<void(std::optional<QString>)> onError;  // none clears
  std::function<void(bool)> onSending;
  std::function<bool()> mounted;         // the page is still shown
  std::function<void(QString)> onSent;   // the success banner
};

// Asks the panel to mail a code unless the countdown runs; an empty address reports
// emptyEmailMessage ("Please input email address" when none). Never throws.
QCoro::Task<> sendAuthEmailVerificationCode(SignInPort* port, EmailCountdownController* countdown, QString email,
                                           EmailCodeCallbacks callbacks, std::optional<QString> emptyEmailMessage = {},
                                           bool forPasswordReset = false);

}  // namespace ks::pages
