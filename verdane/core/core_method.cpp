/*
 * Ties the CoreMethod enum to its wire names and converts calls, responses and errors between
 * structs and Json. One name table, indexed by the enum's value, feeds the lookups in both
 * directions. An outgoing call goes through toJson into encodeFrame; incoming bytes go through
 * decodeFrame, which yields an object for the fromJson functions. The rest builds exceptions with
 * fixed codes and sorts caught ones by type and code, for logging and for telling whether the core
 * answered at all.
 */
#include "verdane/core/core_method.h"
#include "platform/base/async.h"
#include "platform/base/plain_text.h"
#include <QHash>
#include <QByteArrayView>

namespace ks::core {

namespace {
// The position is the enum value, so a new name must go in at the same place as its enumerator.
// The count 64 is repeated in the loops below and has to change with it; with too few names the
// tail would hold null pointers.
constexpr const char* kWireNames[64] = {
    "core.init", "core.initialized", "core.gc", "core.memory", "core.crash", "config.setup", "config.update",
    "config.validate", "config.decrypt", "config.read", "profile.base", "profile.outbounds", "profile.build",
    "profile.clearEffect", "proxy.list", "proxy.select", "proxy.definition", "proxy.testDelay", "proxy.validate",
    "proxy.convert", "shareLink.encode", "shareLink.decode", "filter.validate", "provider.list", "provider.get",
    "provider.update", "provider.sideLoad", "rule.list", "ruleSet.dump", "ruleSet.compile", "geo.update",
    "traffic.current", "traffic.total", "traffic.reset", "connection.list", "connection.count",
    "connection.close", "connection.closeAll", "connection.reset", "dns.clearCache", "network.changed",
    "log.start", "log.stop", "listener.start", "listener.stop", "route.watch", "route.check",
    "probe.outboundIp", "probe.services", "mitm.certificate", "mitm.generateCertificate", "mitm.validate",
    "mitm.issueCertificate", "mitm.runScript", "mitm.exchanges", "mitm.query", "mitm.exchange", "mitm.body",
    "config.validateBytes", "config.readBytes", "traffic.snapshot", "geo.countryCode", "file.delete", "message",
};

// "core.init" -> "coreInit"
std::string memberName(const char* wire) {
  std::string out;
  bool upper = false;
  for (const char* p = wire; *p; ++p) {
    // The dot is dropped and only the letter after it is raised; other capitals stay, so
    // "shareLink.encode" becomes "shareLinkEncode".
    if (*p == '.') { upper = true; continue; }
    out.push_back(upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p);
    upper = false;
  }
  return out;
}

const QHash<QString, CoreMethod>& lookupTable() {
  // Built once on first use, which the language makes thread-safe for a local static, and only
  // read afterwards.
  static const QHash<QString, CoreMethod> table = [] {
    QHash<QString, CoreMethod> t;
    for (int i = 0; i < 64; ++i) t.insert(QString::fromLatin1(kWireNames[i]), CoreMethod(i));
    return t;
  }();
  return table;
}

// A missing key and a null mean the same. Any other type throws, so a numeric id is reported
// instead of being taken for no id.
std::optional<QString> readOptionalText(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw FormatError(QStringLiteral("Core frame key \"%1\" must be a text or null").arg(QLatin1String(key)));
  return toQ(it->get_ref<const std::string&>());
}
}  // namespace

const ::ks::EnumInfo<CoreMethod>& ksEnumInfo(CoreMethod*) {
  static const ::ks::EnumInfo<CoreMethod> info = [] {
    // The entries keep c_str() pointers into these strings, so the vector must live as long as the
    // info and must not move them. That is why it is static, reserved up front and completely
    // filled before the first pointer is taken.
    static std::vector<std::string> names;
    names.reserve(64);
    ::ks::EnumInfo<CoreMethod> i{"CoreMethod", {}};
    for (int k = 0; k < 64; ++k) names.push_back(memberName(kWireNames[k]));
    for (int k = 0; k < 64; ++k) i.entries.push_back({CoreMethod(k), names[size_t(k)].c_str(), kWireNames[k]});
    return i;
  }();
  return info;
}

// There is no range check: the value must be one of the table's 64 positions.
QString wireName(CoreMethod m) { return QString::fromLatin1(kWireNames[int(m)]); }

QStringList allWireNames() {
  QStringList names;
  for (const char* n : kWireNames) names << QString::fromLatin1(n);
  return names;
}

// An unknown name throws with the name attached, so a call frame with a foreign method fails as a
// whole while it is read.
CoreMethod coreMethodFromWireName(const QString& name) {
  auto it = lookupTable().find(name);
  if (it == lookupTable().end())
    throw ArgumentError(QStringLiteral("Unknown Core method"), Json{{"name", "name"}, {"value", toStd(name)}});
  return *it;
}

// Code and message are required texts. The details may have any shape and become null when absent.
CoreMethodError CoreMethodError::fromJson(const Json& j) {
  auto code = j.find("code");
  auto message = j.find("message");
  if (code == j.end() || !code->is_string() || message == j.end() || !message->is_string())
    throw FormatError(QStringLiteral("Core error must hold a text code and a text message"));
  CoreMethodError e;
  e.code = toQ(code->get_ref<const std::string&>());
  e.message = toQ(message->get_ref<const std::string&>());
  auto d = j.find("details");
  e.details = d == j.end() ? Json(nullptr) : *d;
  return e;
}

Json CoreMethodError::toJson() const {
  Json j = Json::object();
  j["code"] = toStd(code);
  j["message"] = toStd(message);
  j["details"] = details;
  return j;
}

CoreMethodCall CoreMethodCall::fromJson(const Json& j) {
  CoreMethodCall c;
  c.id = readOptionalText(j, "id");
  auto m = j.find("method");
  if (m == j.end() || !m->is_string()) throw FormatError(QStringLiteral("Core frame key \"method\" must be a text"));
  c.method = coreMethodFromWireName(toQ(m->get_ref<const std::string&>()));
  auto a = j.find("arguments");
  c.arguments = a == j.end() ? Json(nullptr) : *a;
  return c;
}

Json CoreMethodCall::toJson() const {
  Json j = Json::object();
  // An absent id is left out rather than written as null; arguments are written even when null.
  // Reading accepts either form for both.
  if (id) j["id"] = toStd(*id);
  j["method"] = kWireNames[int(method)];
  j["arguments"] = arguments;
  return j;
}

CoreMethodResponse CoreMethodResponse::fromJson(const Json& j) {
  CoreMethodResponse r;
  r.id = readOptionalText(j, "id");
  auto res = j.find("result");
  r.result = res == j.end() ? Json(nullptr) : *res;
  auto err = j.find("error");
  // Only an object counts as an error, so an explicit "error": null reads as success.
  if (err != j.end() && err->is_object()) r.error = CoreMethodError::fromJson(*err);
  r.file = readOptionalText(j, "file");
  return r;
}

// Takes the result out of the frame by moving it, which spares a copy of what may be a large tree.
// The frame is changed in the process, even if a later key makes the call throw.
CoreMethodResponse CoreMethodResponse::fromJson(Json&& j) {
  auto res = j.find("result");
  Json result = res == j.end() ? Json(nullptr) : std::move(*res);
  // The other overload copies whatever stands under "result", so the slot must be null before it
  // runs; the real value is put in afterwards.
  if (res != j.end()) *res = nullptr;
  CoreMethodResponse r = fromJson(static_cast<const Json&>(j));
  r.result = std::move(result);
  return r;
}

Json CoreMethodResponse::toJson() const {
  Json j = Json::object();
  if (id) j["id"] = toStd(*id);
  j["result"] = result;
  if (error) j["error"] = error->toJson();
  if (file) j["file"] = toStd(*file);
  return j;
}

// These codes mean the core could not be reached. A missing response is not among them;
// isUnansweredCoreError adds that case.
bool CoreMethodException::isCoreUnavailable() const {
  return code() == codes::transportDisconnected || code() == codes::transportError || code() == codes::coreUnavailable;
}

QString CoreMethodException::toString() const {
  return QStringLiteral("CoreMethodException(%1, %2, %3)").arg(code(), message(), plainJsonText(details()));
}

CoreMethodException clientClosedError() {
  return {codes::transportDisconnected, QStringLiteral("Core RPC client is closed")};
}
CoreMethodException transportDisconnectedError() {
  return {codes::transportDisconnected, QStringLiteral("Core transport disconnected")};
}
// The message stays fixed and the cause goes into the details, where toString shows it.
CoreMethodException transportFailedError(const QString& errorText) {
  return {codes::transportError, QStringLiteral("Core transport failed"), toStd(errorText)};
}
CoreMethodException unableToSendError(CoreMethod m, const QString& errorText) {
  return {codes::transportError, QStringLiteral("Unable to send ") + wireName(m) + QStringLiteral(" to Core"),
          toStd(errorText)};
}
CoreMethodException emptyResultError(CoreMethod m) {
  return {codes::emptyResult, QStringLiteral("Core answered ") + wireName(m) + QStringLiteral(" with nothing")};
}
QString timeoutMessage(CoreMethod m) { return QStringLiteral("Core method ") + wireName(m) + QStringLiteral(" timed out"); }

// Rethrowing is how the type behind the pointer is found, so the pointer must not be null.
// Timeouts and an unreachable core are logged at debug level, everything else as a warning.
LogLevel coreFailureLogLevel(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TimeoutError&) {
    return LogLevel::debug;
  } catch (const CoreMethodException& e) {
    return e.isCoreUnavailable() ? LogLevel::debug : LogLevel::warning;
  } catch (...) {
    return LogLevel::warning;
  }
}

// True for a timeout, an unreachable core or a missing response. An empty result gives false,
// because there the core did answer.
bool isUnansweredCoreError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TimeoutError&) {
    return true;
  } catch (const CoreMethodException& e) {
    return e.isCoreUnavailable() || e.code() == codes::noResponse;
  } catch (...) {
    return false;
  }
}

QString failureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CoreMethodException& e) {
    // Caught ahead of the general handler so that the code and details get into the text, not just
    // the message.
    return e.toString();
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QByteArray encodeFrame(const CoreMethodCall& call) { return jsonBytes(call.toJson()); }

Json decodeFrame(const QByteArray& bytes) {
  // Checked in place: decoding into a text only to look for errors cost a copy of every frame.
  if (!QByteArrayView(bytes).isValidUtf8()) throw FormatError(QStringLiteral("Core transport data is not valid UTF-8"));
  Json j = parseJson(bytes);
  // Valid JSON such as [] or 7 is refused here, so the readers of a frame can look up keys without
  // testing its type.
  if (!j.is_object()) throw FormatError(QStringLiteral("Core transport data is not an object"));
  return j;
}

}  // namespace ks::core
