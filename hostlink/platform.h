#pragma once
// Thin wrappers over the library's small operating-system services; one native call each.
#include "hostlink/bridge.h"
#include "hostlink/records.h"
#include "hostlink/wifi.h"
#include "platform/runtime/runtime.h"
#include <QList>
#include <functional>
#include <optional>

namespace ks::hostlink {

// A REG_DWORD under HKEY_LOCAL_MACHINE, or nothing when it cannot be read (synchronous).
std::optional<uint32_t> readLocalMachineDword(const QString& keyPath, const QString& valueName);
QCoro::Task<uint32_t> osMajorVersion();
// The autostart entry of the product "Kestrova" for the executable.
QCoro::Task<bool> isAutostartEnabled(const QString& executablePath);
QCoro::Task<bool> setAutostart(bool enabled, const QString& executablePath);
// Bytes of the named character set as UTF-8; none when not converted.
QCoro::Task<std::optional<QByteArray>> transcodeCharset(const QByteArray& bytes, const QString& label, bool lossy);
QCoro::Task<std::optional<QByteArray>> transcodeCharset(const QList<int>& bytes, const QString& label, bool lossy);
// Runs the user's script over the configuration JSON; a script error is the library's text.
QCoro::Task<QString> evaluateScript(const QString& script, const QString& config);
// Wire order: port, bypass list, optional PAC script.
QCoro::Task<bool> startSystemProxy(uint32_t port, const QList<QString>& bypassDomain, const std::optional<QString>& pacScript);
QCoro::Task<bool> stopSystemProxy();
// Installed font families; throws the library's text.
QCoro::Task<QList<QString>> systemFontFamilies();
// Writes the executable's icon of `sizePixels` as a PNG into `outputFolder`; the file's path,
// or none when no icon was produced. Throws the library's text.
QCoro::Task<std::optional<QString>> appIconFile(const QString& executablePath, uint32_t sizePixels,
                                                const QString& outputFolder);
// Network changes (Wi-Fi and VPN presence) until the library closes the stream.
rt::Stream<NetworkState> networkChanges();

// Function values that tests and other layers may replace; users call through them.
using ScriptEvaluator = std::function<QCoro::Task<QString>(const QString& script, const QString& config)>;
using CharsetTranscoder =
    std::function<QCoro::Task<std::optional<QByteArray>>(const QByteArray& bytes, const QString& label, bool lossy)>;
ScriptEvaluator& scriptEvaluator();
CharsetTranscoder& mitmCharsetTranscoder();
// The editor's readiness check: whether the bridge is initialised.
std::function<bool()>& editorNativeReady();

// The background-service plug-in; this platform has none, so it is always absent and reading
// it never calls the library.
class ServicePlugin;
ServicePlugin* service();

}  // namespace ks::hostlink
