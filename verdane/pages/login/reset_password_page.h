#pragma once
// The password reset page ("/reset_password"): e-mail, the mailed code, the new password and, on a
// PPanel panel that asks for them, the panel's image captcha or a Turnstile check; a successful
// reset shows a banner and returns to the sign-in page. Its state owns the controllers and the
// e-mail code countdown.
#include "platform/toolkit/widgets/element.h"

namespace ks::pages {

class ResetPasswordPage : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks::pages
