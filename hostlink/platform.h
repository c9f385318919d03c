#pragma once
// Thin wrappers over the library's small operating-system services; one native call each.
#include "hostlink/bridge.h"
#include <QList>
#include <optional>

namespace ks::hostlink {

enum class WifiSsidPermission { granted, denied, permanentlyDenied };
KS_ENUM(WifiSsidPermission, KS_E(granted), KS_E(denied), KS_E(permanentlyDenied))

// A REG_DWORD under HKEY_LOCAL_MACHINE, or nothing when it cannot be read (synchronous).
std::optional<uint32_t> readLocalMachineDword(const QString& keyPath, const QString& valueName);
QCoro::Task<uint32_t> osMajorVersion();
QCoro::Task<WifiSsidPermission> checkWifiSsidPermission();
QCoro::Task<WifiSsidPermission> requestWifiSsidPermission();
QCoro::Task<bool> isAutostartEnabled(const QString& executablePath);
QCoro::Task<bool> setAutostart(bool enabled, const QString& executablePath);
QCoro::Task<std::optional<QByteArray>> transcodeCharset(const QByteArray& bytes, const QString& label, bool lossy);
QCoro::Task<QString> evaluateScript(const QString& script, const QString& config);
// Wire order: port, bypass list, optional PAC script.
QCoro::Task<bool> startSystemProxy(uint32_t port, const QList<QString>& bypassDomain, const std::optional<QString>& pacScript);
QCoro::Task<bool> stopSystemProxy();

}  // namespace ks::hostlink
