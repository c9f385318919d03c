#pragma once
// The sign-in page ("/login"): e-mail and password (and, on a PPanel panel, its image captcha
// or a Turnstile check), the remote configuration's silent load with automatic retries after
// 2, 4, 8, 16 and 32 s and a manual retry, the saved credentials put into the fields, and on
// success the stored credentials and the login completion. Its state owns the form's controllers
// and the retry timer.
#include "platform/toolkit/widgets/element.h"

namespace ks::pages {

class LoginPage : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The pause before automatic retry number `count` (0-based): 2 << count seconds within 2..32.
int loginRetryPauseSeconds(int count);

}  // namespace ks::pages
