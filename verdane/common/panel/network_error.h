#pragma once
// One localized sentence for a network failure of the app's HTTP clients or of a request made
// inside the core, instead of a raw exception text.
#include <QString>
#include <exception>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::panel {

// None when the error is neither an HTTP client failure nor a core request failure.
std::optional<QString> networkErrorMessage(const std::exception& error, const AppLocalizations& l10n);

}  // namespace ks::panel
