// Runs the core road without a window: starts the core through the app's own core service,
// initialises it, imports a profile the way the app does (validated by the core before it is
// stored), applies it, tests delays and then reports traffic and connections through the core's
// mixed listener until interrupted. One copy runs per data directory.
#include "hostlink/bridge.h"
#include "hostlink/platform.h"
#include "platform/base/logger.h"
#include "platform/base/redact.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/instance_lock.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/core/desktop/lifecycle.h"
#include "verdane/core/desktop/transport.h"
#include "verdane/core/rpc_client.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/manager/app_services.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/files/profile_files.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <unistd.h>

using namespace ks;
using namespace ks::core;

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

QString human(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB"};
  int u = 0;
  while (bytes >= 1024 && u < 3) {
    bytes /= 1024;
    ++u;
  }
  return QString::number(bytes, 'f', u ? 1 : 0) + " " + units[u];
}

// What the user reads for a failure: the catalogue's text. The lifecycle's failure record only
// wraps what went wrong, so its cause is told; the whole record goes to the log.
QString userText(std::exception_ptr error) {
  const AppLocalizations& l10n = currentAppLocalizations();
  for (;;) {
    try {
      std::rethrow_exception(error);
    } catch (const DesktopCoreFailure& failure) {
      if (!failure.cause()) return l10n.coreStoppedDesc();
      error = failure.cause();
      continue;
    } catch (...) {
      // an unknown error type has no text of its own: the generic one below is shown
    }
    return userFacingErrorMessage(error, l10n);
  }
}

void reportFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (...) {
    commonPrint().log(QStringLiteral("Run stopped: ") + currentExceptionText(), LogLevel::error);
  }
  say(QStringLiteral("Stopped: ") + userText(error));
}

// The cipher secrets are shared by the app and the core through one settings file; a first
// run in a fresh data directory creates it.
QString ensureCipherSettings(const QString& home) {
  QString path = QDir(home).filePath("cipher.json");
  if (!QFile::exists(path)) {
    QByteArray secret(32, '\0');
    for (auto& b : secret) b = char(QRandomGenerator::system()->bounded(256));
    auto secrets = storage::CipherSecrets::fromBaseSecret(secret, "kestrovadsk", "kestrovaxr");
    storage::writeAtomically(path, secrets.toJson());
  }
  return path;
}

// The stand-in core's own mixed listener doubles as an HTTP and a SOCKS5 proxy, so the sample
// has proxies that answer on loopback; nothing listens on the third one's port.
const char* kSampleProfile =
    "mixed-port: %1\n"
    "mode: rule\n"
    "proxies:\n"
    "  - {name: Loopback HTTP, type: http, server: 127.0.0.1, port: %1}\n"
    "  - {name: Loopback SOCKS5, type: socks5, server: 127.0.0.1, port: %1}\n"
    "  - {name: Tokyo, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm, password: sample}\n"
    "proxy-groups:\n"
    "  - {name: Proxy, type: select, proxies: [Loopback HTTP, Loopback SOCKS5, Tokyo, DIRECT]}\n"
    "rules:\n"
    "  - MATCH,Proxy\n";

// The core's listener port when a profile names none.
constexpr int kDefaultMixedPort = 7890;

// Built by the app's start-up object; the pointers below are into it.
std::unique_ptr<AppServices> services;
db::AppDatabase* database = nullptr;
CoreService* service = nullptr;
CoreController* controller = nullptr;

// Closes the core (bounded, as on exit of the app) and leaves with the code.
QCoro::Task<> shutdown(int code) {
  static bool closing = false;
  if (closing) co_return;
  closing = true;
  if (services) {
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [code] { QCoreApplication::exit(code); });
    bound.start(2800);
    co_await services->close();
    say(QStringLiteral("Core closed"));
  }
  QCoreApplication::exit(code);
}

QCoro::Task<> run(QString home, QByteArray profileBytes) {
  std::exception_ptr failure;
  try {
    QDir().mkpath(QDir(home).filePath("assets"));
    for (const auto& n : CoreController::geoFileNames()) {
      QFile g(QDir(home).filePath("assets/" + n));
      if (!g.exists() && g.open(QIODevice::WriteOnly)) g.write("geo");
    }
    co_await hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH));

    // The app's services as the app builds them, with the core started directly from the build.
    AppServicesOptions options;
    options.assetRoot = QDir(home).filePath("assets");
    options.coreParts = [home] {
      auto transport = std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId());
      auto resolver = std::make_shared<FixedLauncherResolver>(std::make_shared<DirectCoreLauncher>(
          QStringLiteral(KS_CORE_PATH), std::chrono::seconds(10), QDir(home).filePath("KestrovaCore.pid")));
      auto lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, *transport);
      auto client = std::make_unique<CoreRpcClient>(*transport);
      return CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(client)};
    };
    // The database opens (created or upgraded) on its first statement.
    services = std::make_unique<AppServices>(std::move(options));
    database = &services->database();
    service = &services->coreService();
    controller = &services->coreController();

    auto started = service->start();
    co_await started;
    say(QStringLiteral("Core started (pid %1)").arg(service->lifecycle().livePid().value_or(0)));
    int os = co_await hostlink::osMajorVersion();
    co_await controller->init(os);

    // The profile is imported as the app imports one: checked by the core in a temporary file
    // and stored only then, so a refused file leaves the stored profile as it was.
    const qint64 profileId = 1;
    auto readStored = [profileId](db::Database& db) { return db.profilesDao().get(profileId); };
    const std::optional<Profile> stored = co_await database->run(readStored);
    Profile profile = stored.value_or(Profile::normal(profileId, QStringLiteral("Headless run")));
    files::ProfileValidator validate = [](QString path, QString ageSecretKey) {
      return controller->validateProfile(std::move(path), std::move(ageSecretKey));
    };
    profile = co_await files::saveProfileFile(profile, profileBytes, validate, std::nullopt);
    auto storeRow = [profile](db::Database& db) {
      db.profilesDao().put(profile);
      return db.profilesDao().ids().size();
    };
    const qsizetype count = co_await database->run(storeRow);
    say(QStringLiteral("Database %1: %2 stored profile(s)").arg(storage::appPath().databasePath()).arg(count));

    const QString path = files::profileFile(profile, false);
    SetupParams setup;
    setup.base = SetupBase{path, QString()};
    setup.options.testUrl = qEnvironmentVariable("KESTROVA_TEST_URL", QStringLiteral("http://www.gstatic.com/generate_204"));
    co_await controller->setupConfig(setup);
    co_await service->startListener();
    // The port in force is the profile's own.
    const Json config = co_await service->readConfig(path);
    const auto mixedPort = config.find("mixed-port");
    const int port = mixedPort != config.end() && mixedPort->is_number_integer() ? mixedPort->get<int>() : kDefaultMixedPort;
    say(QStringLiteral("Profile applied; mixed HTTP/SOCKS5 listener on 127.0.0.1:%1").arg(port));

    // The groups as the proxies page lists them: the real group build, then members by delay.
    QList<Group> groups = co_await controller->getProxiesGroups(setup.options.testUrl, {}, {}, ProxiesSortType::none);
    OrderedMap<QString, OrderedMap<QString, std::optional<int64_t>>> delays;
    OrderedMap<QString, std::optional<int64_t>> measured;
    for (const auto& group : groups) {
      for (const auto& member : group.all) {
        if (measured.contains(member.name)) continue;
        TestDelayParams params{member.name, setup.options.testUrl, 5000};
        Delay d = co_await service->testDelay(params);
        measured.insert(member.name, d.value.value_or(0));
      }
    }
    delays.insert(setup.options.testUrl, measured);
    groups = co_await controller->getProxiesGroups(setup.options.testUrl, delays, {}, ProxiesSortType::delay);
    const AppLocalizations& l10n = currentAppLocalizations();
    for (const auto& group : groups) {
      say(QStringLiteral("Group %1 (%2): now %3").arg(group.name, enumName(group.type),
                                                      group.now.value_or(QString())));
      for (const auto& member : group.all) {
        const int64_t d = measured.value(member.name).value_or(0);
        say(QStringLiteral("  %1: %2").arg(member.name, d >= 1 ? QString::number(d) + " ms" : delayFailureText(int(d), l10n)));
      }
    }
    say(QStringLiteral("Try: curl -x http://127.0.0.1:%1 http://example.com/  (Ctrl-C stops)").arg(port));

    QTimer tick;
    tick.setInterval(2000);
    tick.start();
    for (;;) {
      co_await qCoro(tick).waitForTimeout();
      Traffic total = co_await service->getTotalTraffic(false);
      auto connections = co_await service->getConnections();
      say(QStringLiteral("Traffic up %1, down %2; %3 open connections")
              .arg(human(total.upValue()), human(total.downValue()))
              .arg(connections.size()));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  reportFailure(failure);
  co_await shutdown(1);
}

int signalPipe[2];

}  // namespace

int main(int argc, char** argv) {
  installLogRedaction();
  QCoreApplication app(argc, argv);
  QString home = qEnvironmentVariable("KESTROVA_HOME", QDir::current().filePath("build/run-home"));
  storage::appPath().setHomeDirOverride(home);

  // Before any file of the data directory is touched: a copy already running keeps it.
  storage::InstanceLock lock(storage::appPath().lockFilePath());
  try {
    if (!lock.tryAcquire()) {
      const auto pid = lock.holderPid();
      say(QStringLiteral("Kestrova is already running with the data directory %1%2; this copy leaves it alone.")
              .arg(home, pid ? QStringLiteral(" (process %1)").arg(*pid) : QString()));
      return 0;
    }
    storage::appPath().prepareHomeDir();
  } catch (...) {
    reportFailure(std::current_exception());
    return 1;
  }

  int port = qEnvironmentVariableIntValue("KESTROVA_MIXED_PORT");
  if (port <= 0) port = kDefaultMixedPort;
  QByteArray profileBytes = QString::fromLatin1(kSampleProfile).arg(port).toUtf8();
  try {
    qputenv("KESTROVA_CIPHER_SETTINGS", ensureCipherSettings(home).toLocal8Bit());
    if (argc > 1) {
      profileBytes = files::readProfileImportFile(QString::fromLocal8Bit(argv[1]));
      // Said before the core starts: the import would refuse it as well.
      if (storage::decryptConfigBytes(profileBytes).isEmpty())
        throw files::MessageException(currentAppLocalizations().importConfigInvalid());
    }
  } catch (...) {
    reportFailure(std::current_exception());
    return 1;
  }

  // Ctrl-C closes the core before leaving.
  if (::pipe(signalPipe) == 0) {
    std::signal(SIGINT, [](int) { (void)!::write(signalPipe[1], "x", 1); });
    std::signal(SIGTERM, [](int) { (void)!::write(signalPipe[1], "x", 1); });
    auto* n = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(n, &QSocketNotifier::activated, &app, [n] {
      n->setEnabled(false);
      shutdown(0);
    });
  }
  say(QStringLiteral("Kestrova (headless): data directory %1").arg(home));
  auto task = run(home, profileBytes);
  return app.exec();
}
