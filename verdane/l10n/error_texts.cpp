#include "verdane/l10n/error_texts.h"

#include <QRegularExpression>

#include "platform/base/regex.h"
#include <mutex>
#include <system_error>

#include "platform/base/errors.h"
#include "platform/base/wrapped_failure.h"

namespace ks {

namespace {

std::mutex& hooksMutex() {
  static std::mutex m;
  return m;
}
ErrorTextHooks& hooksSlot() {
  static ErrorTextHooks hooks;
  return hooks;
}
ErrorTextHooks hooks() {
  std::lock_guard lock(hooksMutex());
  return hooksSlot();
}

std::optional<int> jsonInt(const Json& details, const char* key) {
  if (!details.is_object()) return std::nullopt;
  auto it = details.find(key);
  if (it == details.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int>();
  if (it->is_string()) {
    bool ok = false;
    const int v = QString::fromStdString(it->get<std::string>()).toInt(&ok);
    if (ok) return v;
  }
  return std::nullopt;
}

std::optional<QString> builtInNetworkMessage(const std::exception& error, const AppLocalizations& l10n) {
  const auto* app = dynamic_cast<const AppException*>(&error);
  if (!app) return std::nullopt;
  if (app->code() == QLatin1String(error_codes::kRequestBadResponse)) {
    const int status = jsonInt(app->details(), "statusCode").value_or(0);
    return networkFailureText(NetworkFailureKind::badStatus, status, app->message(), l10n);
  }
  if (app->code() == QLatin1String(error_codes::kRequestError))
    return networkFailureText(NetworkFailureKind::other, 0, app->message(), l10n);
  return std::nullopt;
}

}  // namespace

QString stripExceptionPrefix(const QString& text) {
  // Any white space after the prefix goes, a no-break or ideographic space included.
  static const QRegularExpression prefix(withEcmaScriptSpaces(u"^Exception:\\s*"));
  QString out = text;
  return out.replace(prefix, QString());
}

QString networkFailureText(NetworkFailureKind kind, int statusCode, const QString& detail,
                           const AppLocalizations& l10n) {
  switch (kind) {
    case NetworkFailureKind::timeout: return l10n.networkTimeoutError();
    case NetworkFailureKind::hostLookup: return l10n.networkHostLookupError();
    case NetworkFailureKind::connection: return l10n.networkConnectionError();
    case NetworkFailureKind::tls: return l10n.networkTlsError();
    case NetworkFailureKind::cancelled: return l10n.networkCancelledError();
    case NetworkFailureKind::badStatus:
      if (statusCode == 401 || statusCode == 403 || statusCode == 407)
        return l10n.networkAccessDeniedError(statusCode);
      if (statusCode == 404 || statusCode == 410) return l10n.networkNotFoundError(statusCode);
      if (statusCode == 429) return l10n.networkRateLimitedError();
      if (statusCode >= 500 && statusCode <= 599) return l10n.networkServerError(statusCode);
      return l10n.networkBadResponseError(statusCode);
    case NetworkFailureKind::other: break;
  }
  return detail.isEmpty() ? l10n.unknownNetworkError() : l10n.networkRequestFailed(detail);
}

SmartAppControlState smartAppControlStateFromValue(std::optional<int> value) {
  if (!value) return SmartAppControlState::undetermined;
  switch (*value) {
    case 0: return SmartAppControlState::off;
    case 1: return SmartAppControlState::on;
    case 2: return SmartAppControlState::evaluation;
    default: return SmartAppControlState::undetermined;
  }
}

void setErrorTextHooks(ErrorTextHooks newHooks) {
  std::lock_guard lock(hooksMutex());
  hooksSlot() = std::move(newHooks);
}

std::optional<int> defaultLaunchOsError(const std::exception& error) {
  if (const auto* app = dynamic_cast<const AppException*>(&error)) {
    if (app->code() == QLatin1String(error_codes::kProcessLaunchFailed)) {
      if (auto code = jsonInt(app->details(), "osError")) return code;
      static const QRegularExpression phrase(QStringLiteral("os error (\\d+)"));
      const auto m = phrase.match(app->message());
      if (m.hasMatch()) return m.captured(1).toInt();
      return std::nullopt;
    }
    if (app->code() == QLatin1String(error_codes::kProcessStart)) {
      const std::optional<int> code = jsonInt(app->details(), "osError");
      if (code && *code != 0) return code;
      return std::nullopt;
    }
  } else if (const auto* sys = dynamic_cast<const std::system_error*>(&error)) {
    if (sys->code().value() != 0) return sys->code().value();
  }
  // A wrapping failure (a lifecycle failure, a nested one) carries the refused start as its cause.
  std::exception_ptr cause;
  if (const auto* wrapping = dynamic_cast<const WrapsFailure*>(&error)) cause = wrapping->wrappedFailure();
  if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error); !cause && nested) cause = nested->nested_ptr();
  if (!cause) return std::nullopt;
  try {
    std::rethrow_exception(cause);
  } catch (const std::exception& inner) {
    return defaultLaunchOsError(inner);
  } catch (...) {
    // a cause that is no std::exception has no text: the launch error's own text is used
  }
  return std::nullopt;
}

std::optional<QString> coreLaunchBlockedMessage(const std::exception& error,
                                                const AppLocalizations& l10n) {
  const ErrorTextHooks h = hooks();
  const std::optional<int> code = h.launchOsError ? h.launchOsError(error) : defaultLaunchOsError(error);
  if (!code) return std::nullopt;
  const bool blocked =
      h.isPolicyBlockedLaunch ? h.isPolicyBlockedLaunch(error) : (*code == 225 || *code == 577 || *code == 1260);
  if (!blocked) return std::nullopt;
  const SmartAppControlState state =
      h.smartAppControlState ? h.smartAppControlState() : SmartAppControlState::undetermined;
  if (state == SmartAppControlState::on || state == SmartAppControlState::evaluation)
    return l10n.coreBlockedBySmartAppControlTip();
  return l10n.coreBlockedByPolicyTip(*code);
}

QString userFacingErrorMessage(const std::exception& error, const AppLocalizations& l10n) {
  const ErrorTextHooks h = hooks();
  if (h.networkErrorMessage) {
    if (auto text = h.networkErrorMessage(error, l10n)) return *text;
  }
  if (auto text = builtInNetworkMessage(error, l10n)) return *text;
  if (auto text = coreLaunchBlockedMessage(error, l10n)) return *text;
  if (const auto* app = dynamic_cast<const AppException*>(&error)) {
    const QString& code = app->code();
    if (code == QLatin1String(error_codes::kAgeSecretKeyRequired)) return l10n.ageSecretKeyRequiredTip();
    if (code == QLatin1String(error_codes::kRuleSetEmpty)) return l10n.ruleSetEmptyTip();
    if (code == QLatin1String(error_codes::kRuleSetMixed)) return l10n.ruleSetMixedTip();
    if (code == QLatin1String(error_codes::kRuleSetInvalid)) return l10n.ruleSetInvalidTip();
    if (code == QLatin1String(error_codes::kUpdateDownloadFailed)) return l10n.updateDownloadFailed();
    return app->message();
  }
  return stripExceptionPrefix(QString::fromUtf8(error.what()));
}

QString userFacingErrorMessage(const QString& error, const AppLocalizations&) { return error; }

QString userFacingErrorMessage(const std::exception_ptr& error, const AppLocalizations& l10n) {
  if (!error) return l10n.unknown();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return userFacingErrorMessage(e, l10n);
  } catch (const QString& text) {
    return text;
  } catch (const char* text) {
    return QString::fromUtf8(text);  // a thrown text is shown as it is, like a QString
  } catch (...) {
    return l10n.unknown();
  }
}

QString coreSessionLostMessage(const std::exception_ptr& cause, const AppLocalizations& l10n) {
  const QString reason = cause ? userFacingErrorMessage(cause, l10n) : QString();
  return reason.isEmpty() ? l10n.coreStoppedDesc() : l10n.coreStoppedWithReason(reason);
}

QString delayFailureText(int delay, const AppLocalizations& l10n) {
  return delay == -1 ? l10n.timeout() : l10n.delayFailed();
}

}  // namespace ks
