#include "hostlink/platform.h"
#include "hostlink/calls.h"
#include "native/hostlink/function_ids.h"

namespace ks::hostlink {

namespace fn = ::hostlink::fn;

namespace {
const QString kProductName = QStringLiteral("Kestrova");

QCoro::Task<bool> boolCall(int32_t function, Writer w, ErrorType et = ErrorType::none) {
  auto call = HostLink::instance().callAsync(function, std::move(w), et);
  QByteArray p = co_await std::move(call);
  Reader r(p);
  co_return r.boolean();
}
}  // namespace

std::optional<uint32_t> readLocalMachineDword(const QString& keyPath, const QString& valueName) {
  auto& link = HostLink::instance();
  Writer w = link.newWriter();
  w.text(keyPath).text(valueName);
  return link.callSync(fn::readLocalMachineDword, std::move(w), ErrorType::none, [](Reader& r) { return r.optU32(); });
}

QCoro::Task<uint32_t> osMajorVersion() {
  return callDecoded<uint32_t>(fn::osMajorVersion, HostLink::instance().newWriter(), ErrorType::none,
                               [](Reader& r) { return r.u32(); });
}


QCoro::Task<bool> isAutostartEnabled(const QString& executablePath) {
  Writer w = HostLink::instance().newWriter();
  w.text(kProductName).text(executablePath);
  return boolCall(fn::isAutostartEnabled, std::move(w));
}

QCoro::Task<bool> setAutostart(bool enabled, const QString& executablePath) {
  Writer w = HostLink::instance().newWriter();
  w.text(kProductName).text(kProductName).text(executablePath).boolean(enabled);
  return boolCall(fn::setAutostart, std::move(w));
}

QCoro::Task<std::optional<QByteArray>> transcodeCharset(const QByteArray& bytes, const QString& label, bool lossy) {
  Writer w = HostLink::instance().newWriter();
  w.bytes(bytes).text(label).boolean(lossy);
  return callDecoded<std::optional<QByteArray>>(fn::transcodeCharset, std::move(w), ErrorType::none,
                                                [](Reader& r) -> std::optional<QByteArray> {
                                                  if (!r.boolean()) return std::nullopt;
                                                  return r.bytes();
                                                });
}

QCoro::Task<std::optional<QByteArray>> transcodeCharset(const QList<int>& bytes, const QString& label, bool lossy) {
  QByteArray b;
  b.reserve(bytes.size());
  for (int v : bytes) b.append(char(uint8_t(v)));
  return transcodeCharset(b, label, lossy);
}

QCoro::Task<QString> evaluateScript(const QString& script, const QString& config) {
  Writer w = HostLink::instance().newWriter();
  w.text(script).text(config);
  return callDecoded<QString>(fn::evaluateScript, std::move(w), ErrorType::text, [](Reader& r) { return r.text(); });
}

QCoro::Task<bool> startSystemProxy(uint32_t port, const QList<QString>& bypassDomain, const std::optional<QString>& pacScript) {
  Writer w = HostLink::instance().newWriter();
  w.u32(port).textList(bypassDomain).optText(pacScript);
  return boolCall(fn::startSystemProxy, std::move(w));
}

QCoro::Task<bool> stopSystemProxy() { return boolCall(fn::stopSystemProxy, HostLink::instance().newWriter()); }

QCoro::Task<QList<QString>> systemFontFamilies() {
  return callDecoded<QList<QString>>(fn::systemFontFamilies, HostLink::instance().newWriter(), ErrorType::text,
                                     &readTextList);
}

QCoro::Task<std::optional<QString>> appIconFile(const QString& executablePath, uint32_t sizePixels,
                                                const QString& outputFolder) {
  Writer w = HostLink::instance().newWriter();
  w.text(executablePath).u32(sizePixels).text(outputFolder);
  return callDecoded<std::optional<QString>>(fn::appIconFile, std::move(w), ErrorType::text,
                                             [](Reader& r) { return r.optText(); });
}

rt::Stream<NetworkState> networkChanges() {
  auto native = HostLink::instance().callStream(fn::networkChanges, [](Writer&) {});
  return typedStream<NetworkState>(std::move(native), &NetworkState::read);
}

ScriptEvaluator& scriptEvaluator() {
  static ScriptEvaluator evaluator = [](const QString& script, const QString& config) {
    return evaluateScript(script, config);
  };
  return evaluator;
}

CharsetTranscoder& mitmCharsetTranscoder() {
  static CharsetTranscoder transcoder = [](const QByteArray& bytes, const QString& label, bool lossy) {
    return transcodeCharset(bytes, label, lossy);
  };
  return transcoder;
}

std::function<bool()>& editorNativeReady() {
  static std::function<bool()> ready = [] { return isHostLinkInitialized(); };
  return ready;
}

ServicePlugin* service() { return nullptr; }

}  // namespace ks::hostlink
