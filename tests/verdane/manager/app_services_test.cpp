#include "verdane/manager/app_services.h"
#include "platform/base/redact.h"
#include "tests/support/core_home.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/common/desktop/picker.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/checks_ip_quality.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/services.h"
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

CoreService::Parts standInCore() { return kstest::standInCoreParts(QStringLiteral(KS_CORE_PATH)); }

class StartUpServices : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::app();
    ASSERT_TRUE(home.isValid());
    ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));
  }
  QTemporaryDir home;
};

// Every provider the root container reads gets the object the start-up object built, and the
// collaborators handed in are the ones used.
TEST_F(StartUpServices, ProvidersReadTheServicesItBuilt) {
  QStringList scripts;
  AppServicesOptions options;
  options.coreParts = standInCore;
  options.assetRoot = kstest::coreAssetRoot(home.path());
  options.scriptEvaluator = [&scripts](QString script, QString config) -> QCoro::Task<QString> {
    scripts << script;
    co_return config;
  };
  AppServices services(std::move(options));
  sc::Container root(services.overrides());

  EXPECT_EQ(root.read(appDatabaseProvider), &services.database());
  EXPECT_EQ(root.read(coreHandlerProvider), &services.coreController());
  EXPECT_EQ(root.read(coreServiceProvider), &services.coreService());
  EXPECT_EQ(root.read(httpClientProvider), &services.http());
  EXPECT_NE(root.read(ipQualityLookupProvider), nullptr);
  const Json changed = kstest::syncWait(root.read(scriptRunnerProvider)->handleEvaluate("main", Json{{"mode", "rule"}}));
  EXPECT_EQ(changed["proxy-providers"], Json::object());
  EXPECT_EQ(scripts, QStringList{"main"});

  // The database opens in the data directory once it exists.
  services.coreController().ensureHomeDir();
  auto count = [](db::Database& db) { return db.profilesDao().ids().size(); };
  auto counted = services.database().run(count);
  counted.waitForFinished();
  EXPECT_EQ(counted.result(), 0);
  EXPECT_TRUE(QFile::exists(storage::appPath().databasePath()));
  kstest::syncWait(services.close());
}

// Every import asks the app's one open-file dialog, the platform's, started in the download
// folder (the platform's Downloads); a cancelled dialog picks nothing.
TEST_F(StartUpServices, ImportsOpenThePlatformDialogInTheDownloadFolder) {
  struct Dialogs final : desktop::FileDialogHost {
    QStringList folders;
    std::optional<QString> answer;
    QCoro::Task<std::optional<QString>> openFile(QString folder) override {
      folders << folder;
      co_return answer;
    }
    QCoro::Task<std::optional<QUrl>> saveFile(QString, QString, QByteArray) override { co_return std::nullopt; }
  };
  auto dialogs = std::make_shared<Dialogs>();
  AppServicesOptions options;
  options.coreParts = standInCore;
  options.fileDialogs = dialogs;
  AppServices services(std::move(options));
  sc::Container root(services.overrides());
  ProfileFilePicker* picker = root.read(profileFilePickerProvider);
  sc::Container bare;
  ASSERT_NE(picker, bare.read(profileFilePickerProvider)) << "start-up left the dialog that never opens";

  const QString file = home.filePath("office.yaml");
  dialogs->answer = file;
  const std::optional<ProfileFilePicker::Picked> picked = kstest::syncWait(picker->pickFile());
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->name, QStringLiteral("office.yaml"));
  EXPECT_EQ(picked->path, QFileInfo(file).absoluteFilePath());
  // The picked file comes with the platform picker's reader of its bytes.
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("proxies: []\n");
  }
  ASSERT_TRUE(picked->readBytes);
  EXPECT_EQ(kstest::syncWait(picked->readBytes()), QByteArray("proxies: []\n"));
  dialogs->answer.reset();
  EXPECT_FALSE(kstest::syncWait(picker->pickFile()));

  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  ASSERT_EQ(dialogs->folders.size(), 2);
  // The download folder, else the home folder while that does not exist.
  EXPECT_EQ(dialogs->folders[0], !downloads.isEmpty() && QDir(downloads).exists() ? downloads : QDir::homePath());
  EXPECT_EQ(dialogs->folders[1], dialogs->folders[0]);
  kstest::syncWait(services.close());
}

// The road the app takes: start the core, init it with the geo files from the asset folder
// handed in, list groups through the default group build, then close core and database.
TEST_F(StartUpServices, StartsInitsListsGroupsAndCloses) {
  AppServicesOptions options;
  options.coreParts = standInCore;
  options.assetRoot = kstest::coreAssetRoot(home.path());
  AppServices services(std::move(options));
  EXPECT_EQ(kstest::syncWait(rt::toTask(services.coreService().start())).outcome, CoreLifecycleOutcome::applied);
  kstest::syncWait(services.coreController().init(11));
  for (const auto& n : CoreController::geoFileNames())
    EXPECT_TRUE(QFile::exists(QDir(storage::appPath().homeDirPath()).filePath(n))) << n.toStdString();
  const QList<Group> groups =
      kstest::syncWait(services.coreController().getProxiesGroups("http://t", {}, {}, ProxiesSortType::none));
  EXPECT_FALSE(groups.isEmpty());

  kstest::syncWait(services.close());
  EXPECT_EQ(services.coreService().lifecycle().state()->phase, DesktopCorePhase::closed);
  kstest::syncWait(services.close());  // a second close is a no-op
}

// The core's refusal names the method it refused; redacted lines mask that name as they mask every
// dotted name, in what the core answers and in the app's own lines about its calls.
TEST_F(StartUpServices, RedactedLinesMaskTheCoresMethodNames) {
  AppServicesOptions options;
  options.coreParts = standInCore;
  options.assetRoot = kstest::coreAssetRoot(home.path());
  AppServices services(std::move(options));
  EXPECT_EQ(kstest::syncWait(rt::toTask(services.coreService().start())).outcome, CoreLifecycleOutcome::applied);
  QString refused;
  try {
    kstest::syncWait(services.coreService().invokeMethod(CoreMethod::geoCountryCode));
  } catch (const CoreMethodException& e) {
    refused = e.message();
  }
  // Redaction masks every dotted name, the core's method names among them.
  EXPECT_EQ(Utils::filterSensitiveDomains(refused), "method **** is not supported by this core");
  EXPECT_EQ(Utils::filterSensitiveDomains("Core method proxy.select timed out after 200ms"),
            "Core method **** timed out after 200ms");
  kstest::syncWait(services.close());
}

}  // namespace
