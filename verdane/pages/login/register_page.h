#pragma once
// The registration page ("/register"): the panel's guest settings decide the form (e-mail code,
// required invitation, a whitelist of e-mail domains, a captcha of the panel or a web captcha);
// an invitation link on the clipboard fills the invitation code; a successful registration stores
// the credentials, signs the new account in and replaces the whole stack by "/home". Its state
// owns the form's controllers and the e-mail code countdown.
#include "platform/base/json.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ks::pages {

class RegisterPage : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The invitation code of a link: "code" (else "invite") of the query inside the fragment, else of
// the link's own query; none for a bare code or an empty value.
std::optional<QString> extractInviteCode(const QString& text);
// The e-mail rule of the form: without suffixes a full address, with them a non-empty name part.
std::optional<QString> validateRegisterEmail(const QString& text, const QStringList& suffixes,
                                             const std::optional<QString>& defaultSuffix);
// "email_whitelist_suffix" as texts (an absent element is empty), empty ones dropped, order kept;
// the panel client has put "@" in front of each. Not a list: none.
QStringList whitelistSuffixes(const Json& value);

}  // namespace ks::pages
