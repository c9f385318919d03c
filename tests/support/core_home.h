#pragma once
// A data directory for tests that start the stand-in core: fresh cipher secrets in a settings
// file both processes read, the app's data folder and geo assets under `dir`, the native
// library loaded once per program.
#include "tests/support/cipher_home.h"
#include "hostlink/bridge.h"
#include "hostlink/platform.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include "verdane/core/desktop/launchers.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kstest {

// Wrap calls in ASSERT_NO_FATAL_FAILURE: a failed write ends the helper, not the test.
inline void prepareCoreHome(const QString& dir, const char* hostlinkPath) {
  using namespace ks;
  storage::CipherSecrets secrets;
  ASSERT_NO_FATAL_FAILURE(writeFreshCipherSecrets(dir, &secrets));
  const QString settings = QDir(dir).filePath("cipher.json");
  qputenv("KESTROVA_CIPHER_SETTINGS", settings.toLocal8Bit());
  storage::setCipherSecrets(secrets);
  storage::appPath().setHomeDirOverride(QDir(dir).filePath("data"));
  QDir().mkpath(QDir(dir).filePath("assets"));
  for (const auto& n : core::CoreController::geoFileNames()) {
    QFile g(QDir(dir).filePath("assets/" + n));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("geo");
  }
  if (!hostlink::isHostLinkInitialized())
    kstest::syncWait(hostlink::HostLink::instance().init(QString::fromUtf8(hostlinkPath)));
}

// The core service's parts over the real pipe with the stand-in core at `corePath` as a process.
inline ks::core::CoreService::Parts standInCoreParts(const QString& corePath) {
  using namespace ks::core;
  auto transport = std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId());
  auto resolver = std::make_shared<FixedLauncherResolver>(std::make_shared<DirectCoreLauncher>(corePath));
  auto lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, *transport);
  auto client = std::make_unique<CoreRpcClient>(*transport);
  return CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(client)};
}

// The asset folder prepareCoreHome fills, to hand to the core controller.
inline QString coreAssetRoot(const QString& dir) { return QDir(dir).filePath("assets"); }

}  // namespace kstest
