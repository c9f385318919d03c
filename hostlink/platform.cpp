#include "hostlink/platform.h"
#include "native/hostlink/function_ids.h"

namespace ks::hostlink {

namespace fn = ::hostlink::fn;

namespace {
const QString kProductName = QStringLiteral("Kestrova");

QCoro::Task<WifiSsidPermission> permissionCall(int32_t function) {
  auto& link = HostLink::instance();
  QByteArray p = co_await link.callAsync(function, link.newWriter(), ErrorType::none);
  Reader r(p);
  co_return WifiSsidPermission(r.enumIndex(3));
}

QCoro::Task<bool> boolCall(int32_t function, Writer w, ErrorType et = ErrorType::none) {
  QByteArray p = co_await HostLink::instance().callAsync(function, std::move(w), et);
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
  auto& link = HostLink::instance();
  QByteArray p = co_await link.callAsync(fn::osMajorVersion, link.newWriter(), ErrorType::none);
  Reader r(p);
  co_return r.u32();
}

QCoro::Task<WifiSsidPermission> checkWifiSsidPermission() { return permissionCall(fn::checkWifiSsidPermission); }
QCoro::Task<WifiSsidPermission> requestWifiSsidPermission() { return permissionCall(fn::requestWifiSsidPermission); }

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
  auto& link = HostLink::instance();
  Writer w = link.newWriter();
  w.bytes(bytes).text(label).boolean(lossy);
  QByteArray p = co_await link.callAsync(fn::transcodeCharset, std::move(w), ErrorType::none);
  Reader r(p);
  if (!r.boolean()) co_return std::nullopt;
  co_return r.bytes();
}

QCoro::Task<QString> evaluateScript(const QString& script, const QString& config) {
  auto& link = HostLink::instance();
  Writer w = link.newWriter();
  w.text(script).text(config);
  QByteArray p = co_await link.callAsync(fn::evaluateScript, std::move(w), ErrorType::text);
  Reader r(p);
  co_return r.text();
}

QCoro::Task<bool> startSystemProxy(uint32_t port, const QList<QString>& bypassDomain, const std::optional<QString>& pacScript) {
  Writer w = HostLink::instance().newWriter();
  w.u32(port).textList(bypassDomain).optText(pacScript);
  return boolCall(fn::startSystemProxy, std::move(w));
}

QCoro::Task<bool> stopSystemProxy() { return boolCall(fn::stopSystemProxy, HostLink::instance().newWriter()); }

}  // namespace ks::hostlink
