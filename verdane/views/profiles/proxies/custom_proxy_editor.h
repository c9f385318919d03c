#pragma once
// The form that edits one custom proxy held by `customProxyProvider` (the opening sheet overrides
// it): basic information, the EasyTier network, authentication, the options the user added, and
// delete. The core checks the definition 400 ms after the last change (a newer answer wins); a
// save checks names and the core's verdict and stores only then.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/custom_proxy.h"

#include <set>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

class EditCustomProxyView : public tk::StatefulView {
 public:
  EditCustomProxyView() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The longest value a field takes, in characters.
int proxyFieldMaxLength(ProxyField field);
// The row title of a field.
QString proxyFieldLabel(const AppLocalizations& l, ProxyField field);
bool isCredentialField(ProxyField field);

// The option fields to show for a proxy: offered ones that hold a value or were left empty.
QList<ProxyField> shownFieldsOf(const CustomProxy& proxy);
// `proxy` with its empty options: the shown fields without a value that were never filled.
CustomProxy withShownOptions(const CustomProxy& proxy, const QList<ProxyField>& shown, const std::set<ProxyField>& untouched);
// Whether a proxy read from a link takes the edited proxy's name: the link gave none (or an empty
// one) and the proxy has one. Any other name, blanks included, goes through the import naming.
bool linkTakesCurrentName(const Json& definition, const QString& currentName);

}  // namespace ks::views
