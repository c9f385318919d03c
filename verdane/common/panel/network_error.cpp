#include "verdane/common/panel/network_error.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/l10n/error_texts.h"

namespace ks::panel {

namespace {

struct Failure {
  Failure(NetworkFailureKind k, int s = 0, QString d = {}) : kind(k), status(s), detail(std::move(d)) {}
  NetworkFailureKind kind;
  int status;
  QString detail;
};

std::optional<Failure> fromTransportText(const QString& message) {
  if (message.startsWith(QLatin1String("Failed host lookup"))) return Failure{NetworkFailureKind::hostLookup};
  return std::nullopt;
}

std::optional<Failure> fromClient(HttpErrorKind kind, int status, bool hasReply, const QString& message, const QString& cause) {
  switch (kind) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
    case HttpErrorKind::transformTimeout:
      return Failure{NetworkFailureKind::timeout};
    case HttpErrorKind::badCertificate: return Failure{NetworkFailureKind::tls};
    case HttpErrorKind::cancelled: return Failure{NetworkFailureKind::cancelled};
    case HttpErrorKind::badResponse:
      if (hasReply && status) return Failure{NetworkFailureKind::badStatus, status};
      return Failure{NetworkFailureKind::other};
    case HttpErrorKind::connectionError:
    case HttpErrorKind::unknown: {
      if (auto f = fromTransportText(message)) return f;
      const QString detail = !message.trimmed().isEmpty() ? message.trimmed() : cause;
      return Failure{kind == HttpErrorKind::connectionError ? NetworkFailureKind::connection : NetworkFailureKind::other, 0,
                     detail};
    }
  }
  return std::nullopt;
}

std::optional<Failure> fromCore(const AppException& e) {
  const bool badResponse = e.code() == QLatin1String(error_codes::kRequestBadResponse);
  if (!badResponse && e.code() != QLatin1String(error_codes::kRequestError)) return std::nullopt;
  const Json& details = e.details();
  QString reason;
  std::optional<int> status;
  if (details.is_object()) {
    auto r = details.find("reason");
    if (r != details.end() && r->is_string()) reason = toQ(r->get_ref<const std::string&>());
    auto s = details.find("statusCode");
    if (s != details.end() && s->is_number_integer()) status = s->get<int>();
  }
  if (!status) {
    bool ok = false;
    const int v = e.message().section(u' ', 0, 0).toInt(&ok);
    if (ok) status = v;
  }
  if (badResponse && status) return Failure{NetworkFailureKind::badStatus, *status};
  if (reason == QLatin1String("timeout")) return Failure{NetworkFailureKind::timeout};
  if (reason == QLatin1String("dns")) return Failure{NetworkFailureKind::hostLookup};
  if (reason == QLatin1String("tls")) return Failure{NetworkFailureKind::tls};
  if (reason == QLatin1String("connection")) return Failure{NetworkFailureKind::connection};
  return Failure{NetworkFailureKind::other, 0, e.message()};
}

}  // namespace

std::optional<QString> networkErrorMessage(const std::exception& error, const AppLocalizations& l10n) {
  std::optional<Failure> f;
  if (const auto* api = dynamic_cast<const ApiError*>(&error)) {
    f = fromClient(api->kind(), api->status(), api->reply().has_value(), api->message(), api->cause());
  } else if (const auto* http = dynamic_cast<const files::HttpError*>(&error)) {
    f = fromClient(http->kind(), http->status(), http->reply().has_value() || http->status(), http->message(), {});
  } else if (const auto* app = dynamic_cast<const AppException*>(&error)) {
    f = fromCore(*app);
  }
  if (!f) return std::nullopt;
  return networkFailureText(f->kind, f->status, f->detail, l10n);
}

}  // namespace ks::panel
