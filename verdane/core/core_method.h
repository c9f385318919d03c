#pragma once
// What travels on the core pipe: the method table, frame records, the call failure record and
// the classifiers of failed calls.
#include "platform/base/enums.h"
#include "platform/base/json.h"
#include "platform/base/logger.h"
#include <QByteArray>
#include <QStringList>
#include <exception>
#include <optional>

namespace ks::core {

enum class CoreMethod {
  coreInit, coreInitialized, coreGc, coreMemory, coreCrash, configSetup, configUpdate, configValidate,
  configDecrypt, configRead, profileBase, profileOutbounds, profileBuild, profileClearEffect, proxyList,
  proxySelect, proxyDefinition, proxyTestDelay, proxyValidate, proxyConvert, shareLinkEncode, shareLinkDecode,
  filterValidate, providerList, providerGet, providerUpdate, providerSideLoad, ruleList, ruleSetDump,
  ruleSetCompile, geoUpdate, trafficCurrent, trafficTotal, trafficReset, connectionList, connectionCount,
  connectionClose, connectionCloseAll, connectionReset, dnsClearCache, networkChanged, logStart, logStop,
  listenerStart, listenerStop, routeWatch, routeCheck, probeOutboundIp, probeServices, mitmCertificate,
  mitmGenerateCertificate, mitmValidate, mitmIssueCertificate, mitmRunScript, mitmExchanges, mitmQuery,
  mitmExchange, mitmBody, configValidateBytes, configReadBytes, trafficSnapshot, geoCountryCode, fileDelete,
  message,
};
const ::ks::EnumInfo<CoreMethod>& ksEnumInfo(CoreMethod*);

// The wire name ("core.init"); `coreMethodFromWireName` is its exact inverse.
QString wireName(CoreMethod m);
// Throws ArgumentError "Unknown Core method" (parameter "name") for a name not in the table.
CoreMethod coreMethodFromWireName(const QString& name);
// Every wire name, in table order.
QStringList allWireNames();

struct CoreMethodError {
  QString code;
  QString message;
  Json details;  // null when none

  static CoreMethodError fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const CoreMethodError& o) const { return code == o.code && message == o.message && details == o.details; }
};

struct CoreMethodCall {
  std::optional<QString> id;
  CoreMethod method = CoreMethod::message;
  Json arguments;  // null when the method takes none

  static CoreMethodCall fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const CoreMethodCall& o) const { return id == o.id && method == o.method && arguments == o.arguments; }
};

struct CoreMethodResponse {
  std::optional<QString> id;
  Json result;
  std::optional<CoreMethodError> error;
  std::optional<QString> file;

  static CoreMethodResponse fromJson(const Json& j);
  // The same, taking the result over instead of copying it.
  static CoreMethodResponse fromJson(Json&& j);
  Json toJson() const;
  bool operator==(const CoreMethodResponse& o) const {
    return id == o.id && result == o.result && error == o.error && file == o.file;
  }
};

// The failure of a core call.
class CoreMethodException : public AppException {
 public:
  CoreMethodException(QString code, QString message, Json details = nullptr)
      : AppException(std::move(code), std::move(message), std::move(details)) {}
  bool isCoreUnavailable() const;
  // "CoreMethodException(code, message, details)"
  QString toString() const;
};

namespace codes {
inline const QString transportDisconnected = QStringLiteral("transport_disconnected");
inline const QString transportError = QStringLiteral("transport_error");
inline const QString coreUnavailable = QStringLiteral("core_unavailable");
inline const QString noResponse = QStringLiteral("no_response");
inline const QString emptyResult = QStringLiteral("empty_result");
inline const QString spillError = QStringLiteral("spill_error");
}  // namespace codes

CoreMethodException clientClosedError();
CoreMethodException transportDisconnectedError();
CoreMethodException transportFailedError(const QString& errorText);
CoreMethodException unableToSendError(CoreMethod m, const QString& errorText);
CoreMethodException emptyResultError(CoreMethod m);
QString timeoutMessage(CoreMethod m);

LogLevel coreFailureLogLevel(std::exception_ptr error);
bool isUnansweredCoreError(std::exception_ptr error);
// The text form of any failure as the logs show it.
QString failureText(std::exception_ptr error);

// One request frame as UTF-8 JSON bytes.
QByteArray encodeFrame(const CoreMethodCall& call);
// Strict UTF-8, then JSON; throws FormatError "Core transport data is not an object" for a non-object.
Json decodeFrame(const QByteArray& bytes);
// A decoded frame that holds "method" (whatever its value) is a push.
inline bool isPushFrame(const Json& object) { return object.contains("method"); }

}  // namespace ks::core
