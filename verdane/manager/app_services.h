#pragma once
// The app's composition root: builds each service once, hands it its collaborators through its
// constructor, and owns them all for the life of the app. Boot grows this object; tests build one
// with the parts they replace.
#include "platform/state/container.h"
#include "verdane/common/storage/script_eval.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include <functional>
#include <memory>
#include <vector>

namespace ks::db {
class AppDatabase;
}
namespace ks::files {
class HttpClient;
}

namespace ks {

class AccountPanel;

// What a caller may replace; every empty member takes the production part.
struct AppServicesOptions {
  // The core's transport, lifecycle and RPC client (default: direct and helper launchers).
  std::function<core::CoreService::Parts()> coreParts;
  // The proxy-group build the controller runs (default: the store's group build task).
  core::GroupsTask groupsTask;
  // Where the bundled "assets/data" files are (default: beside the executable).
  QString assetRoot;
  // The profile-script evaluator (default: the native bridge's evaluateScript).
  storage::ScriptEvaluator scriptEvaluator;
  // The download client (default: a network client with the standard limits).
  std::function<std::unique_ptr<files::HttpClient>()> httpClient;
  // The account panel's clients as the account state sees them (default: none, signed out).
  std::function<std::unique_ptr<AccountPanel>()> accountPanel;
};

class AppServices {
 public:
  explicit AppServices(AppServicesOptions options = {});
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  db::AppDatabase& database() { return *database_; }
  core::CoreService& coreService() { return *coreService_; }
  core::CoreController& coreController() { return *coreController_; }
  const storage::ScriptRunner& scripts() const { return scripts_; }
  files::HttpClient& http() { return *http_; }
  AccountPanel* accountPanel() { return accountPanel_.get(); }

  // The overrides that hand these services to the providers of a root container.
  std::vector<sc::Override> overrides();
  // Closes the core (when it runs) and then the database; safe to call more than once.
  QCoro::Task<> close();

 private:
  std::unique_ptr<db::AppDatabase> database_;
  std::unique_ptr<core::CoreService> coreService_;
  std::unique_ptr<core::CoreController> coreController_;
  storage::ScriptRunner scripts_;
  std::unique_ptr<files::HttpClient> http_;
  std::unique_ptr<AccountPanel> accountPanel_;
  bool closed_ = false;
};

}  // namespace ks
