#pragma once
// The stand-in core started as the app starts it (direct launcher, the pipe, the controller),
// over a home that kstest::prepareCoreHome filled. Needs KS_CORE_PATH.
#include "platform/runtime/runtime.h"
#include "tests/support/core_home.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include <QTemporaryDir>
#include <memory>

namespace kstest {

struct StandinCoreProcess {
  explicit StandinCoreProcess(const QString& home) {
    using namespace ks::core;
    auto transport = std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId());
    auto resolver = std::make_shared<FixedLauncherResolver>(std::make_shared<DirectCoreLauncher>(QStringLiteral(KS_CORE_PATH)));
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, *transport);
    auto client = std::make_unique<CoreRpcClient>(*transport);
    service = std::make_unique<CoreService>(CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(client)});
    controller = std::make_unique<CoreController>(*service, GroupsTask{}, coreAssetRoot(home));
  }
  std::unique_ptr<ks::core::CoreService> service;
  std::unique_ptr<ks::core::CoreController> controller;
};

// The stand-in core over a fresh home of its own, started and initialised.
struct StartedStandinCore {
  StartedStandinCore() : core((kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH), home.path())) {
    syncWait(rt::toTask(core.service->start()));
    syncWait(core.controller->init(11));
  }
  QTemporaryDir home;
  StandinCoreProcess core;
};

}  // namespace kstest
