#pragma once
// The one mapping from an error to the text a user sees, and the small texts
// built beside it (refused core launch, lost core session, failed delay).
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "verdane/l10n/l10n.h"

namespace ks {

// Error codes (ks::AppException::code()) that the mapping tells apart. The
// exceptions of the core, helper and update code derive from AppException.
namespace error_codes {
inline constexpr char kAgeSecretKeyRequired[] = "age_secret_key_required";
inline constexpr char kRuleSetEmpty[] = "rule_set_empty";
inline constexpr char kRuleSetMixed[] = "rule_set_mixed";
inline constexpr char kRuleSetInvalid[] = "rule_set_invalid";
inline constexpr char kRequestBadResponse[] = "request_bad_response";  // details: statusCode
inline constexpr char kRequestError[] = "request_error";
inline constexpr char kProcessLaunchFailed[] = "processLaunchFailed";  // details: osError
inline constexpr char kProcessStart[] = "process_start";  // a direct start; details: osError
inline constexpr char kUpdateDownloadFailed[] = "update_download_failed";
}  // namespace error_codes

// The kinds of a failed network request, as the HTTP client reports them.
enum class NetworkFailureKind { timeout, hostLookup, connection, tls, cancelled, badStatus, other };

// The network text for a failure kind; badStatus picks by the HTTP status, other
// uses the detail (an empty detail gives unknownNetworkError).
QString networkFailureText(NetworkFailureKind kind, int statusCode, const QString& detail,
                           const AppLocalizations& localizations);

enum class SmartAppControlState { off, on, evaluation, undetermined };
// Registry value 0, 1, 2; anything else (or missing) is undetermined.
SmartAppControlState smartAppControlStateFromValue(std::optional<int> value);

// Seams filled by the subsystems that own the error types and the platform.
struct ErrorTextHooks {
  // The HTTP client's failure mapper; returns nothing for errors it does not know.
  std::function<std::optional<QString>(const std::exception&, const AppLocalizations&)>
      networkErrorMessage;
  // The Windows error code of a refused program start carried by an error.
  std::function<std::optional<int>(const std::exception&)> launchOsError;
  // Whether that refusal is an application-control policy's.
  std::function<bool(const std::exception&)> isPolicyBlockedLaunch;
  std::function<SmartAppControlState()> smartAppControlState;
};
// Replaces the hooks; an empty member keeps the built-in behaviour.
void setErrorTextHooks(ErrorTextHooks hooks);

// Built-in: a processLaunchFailed AppException (osError detail or "os error N"
// in its message), a refused direct start (process_start, a non-zero osError), a
// std::system_error with a non-zero code, searched through wrapped failures
// (WrapsFailure) and nested causes.
std::optional<int> defaultLaunchOsError(const std::exception& error);

// The text without one leading "Exception:" and the white space after it.
QString stripExceptionPrefix(const QString& text);

// Total: any error value gives a text. The error may be any thrown value
// (std::exception, ks::AppException, QString, const char*).
QString userFacingErrorMessage(const std::exception_ptr& error, const AppLocalizations& localizations);
QString userFacingErrorMessage(const std::exception& error, const AppLocalizations& localizations);
QString userFacingErrorMessage(const QString& error, const AppLocalizations& localizations);

// The text for a core start refused by an application-control policy, or nothing.
std::optional<QString> coreLaunchBlockedMessage(const std::exception& error,
                                                const AppLocalizations& localizations);

// The text of a lost core connection; the cause may be absent.
QString coreSessionLostMessage(const std::exception_ptr& cause, const AppLocalizations& localizations);

// The text shown instead of a delay figure below 1 ms (-1 is a timeout).
QString delayFailureText(int delay, const AppLocalizations& localizations);

}  // namespace ks
