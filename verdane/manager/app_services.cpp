#include "verdane/manager/app_services.h"
#include "hostlink/platform.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/core_provider.h"
#include "verdane/database/app_database.h"
#include "verdane/database/build/group_build.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/services.h"
#include <qcoro/qcorofuture.h>

namespace ks {

namespace {
storage::ScriptEvaluator bridgeEvaluator() {
  return [](QString script, QString config) -> QCoro::Task<QString> {
    const QString answer = co_await hostlink::evaluateScript(script, config);
    co_return answer;
  };
}
}  // namespace

AppServices::AppServices(AppServicesOptions options)
    : database_(std::make_unique<db::AppDatabase>([] { return storage::appPath().databasePath(); },
                                                  [] { return storage::appPath().mitmModulesDirPath(); })),
      coreService_(std::make_unique<core::CoreService>(options.coreParts ? options.coreParts()
                                                                         : core::CoreService::createDefaultParts())),
      coreController_(std::make_unique<core::CoreController>(
          *coreService_, options.groupsTask ? std::move(options.groupsTask) : core::GroupsTask(&build::toGroupsTask),
          std::move(options.assetRoot))),
      scripts_(options.scriptEvaluator ? std::move(options.scriptEvaluator) : bridgeEvaluator()),
      http_(options.httpClient ? options.httpClient() : std::make_unique<files::NetworkHttpClient>()),
      accountPanel_(options.accountPanel ? options.accountPanel() : nullptr) {}

AppServices::~AppServices() = default;

std::vector<sc::Override> AppServices::overrides() {
  return {sc::overrideWithValue(appDatabaseProvider, database_.get()),
          sc::overrideWithValue(core::coreHandlerProvider, coreController_.get()),
          sc::overrideWithValue(coreServiceProvider, coreService_.get()),
          sc::overrideWithValue(httpClientProvider, http_.get()),
          sc::overrideWithValue(scriptRunnerProvider, static_cast<const storage::ScriptRunner*>(&scripts_)),
          sc::overrideWithValue(accountPanelProvider, accountPanel_.get())};
}

QCoro::Task<> AppServices::close() {
  if (closed_) co_return;
  closed_ = true;
  co_await coreService_->close();
  co_await database_->close();
}

}  // namespace ks
