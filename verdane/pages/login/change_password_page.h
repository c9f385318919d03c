#pragma once
// The signed-in password change ("/change_password"): the current password, the new one twice;
// after the panel agrees the page signs in again with the stored address and the new password,
// and when that is not possible ends the local session and shows the sign-in page. Its state owns
// the three controllers.
#include "platform/toolkit/widgets/element.h"

namespace ks::pages {

class ChangePasswordPage : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks::pages
