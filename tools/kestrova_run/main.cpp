// Runs the core road without a window: starts the core through the app's own core service,
// initialises it, applies a profile, selects a proxy, tests delays and then reports traffic
// and connections through the core's mixed listener until interrupted.
#include "hostlink/bridge.h"
#include "hostlink/platform.h"
#include "verdane/common/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/core/desktop/lifecycle.h"
#include "verdane/core/desktop/transport.h"
#include "verdane/core/rpc_client.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/database/group_build.h"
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

// The cipher secrets are shared by the app and the core through one settings file; a first
// run in a fresh data directory creates it.
QString ensureCipherSettings(const QString& home) {
  QString path = QDir(home).filePath("cipher.json");
  if (!QFile::exists(path)) {
    QByteArray secret(32, '\0');
    for (auto& b : secret) b = char(QRandomGenerator::system()->bounded(256));
    auto secrets = storage::CipherSecrets::fromBaseSecret(secret, "kestrovadsk", "kestrovaxr");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw StateError("Cannot write " + path);
    f.write(secrets.toJson());
  }
  return path;
}

const char* kSampleProfile =
    "mixed-port: %1\n"
    "mode: rule\n"
    "proxies:\n"
    "  - {name: Tokyo, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm, password: sample}\n"
    "  - {name: Frankfurt, type: ss, server: 127.0.0.1, port: 8389, cipher: aes-128-gcm, password: sample}\n"
    "proxy-groups:\n"
    "  - {name: Proxy, type: select, proxies: [Tokyo, Frankfurt, DIRECT]}\n"
    "rules:\n"
    "  - MATCH,Proxy\n";

std::unique_ptr<db::AppDatabase> database;
std::unique_ptr<CoreService> service;
std::unique_ptr<CoreController> controller;

// Closes the core (bounded, as on exit of the app) and leaves.
QCoro::Task<> shutdown() {
  if (service) {
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    bound.start(2800);
    auto closing = service->close();
    co_await closing;
    say(QStringLiteral("Core closed"));
  }
  if (database) co_await database->close();
  QCoreApplication::exit(0);
}

QCoro::Task<> run(QString home, QString profileText, int port) {
  try {
    storage::appPath().setHomeDirOverride(home);
    CoreController::setGroupsTask(build::toGroupsTask);
    QDir().mkpath(QDir(home).filePath("assets"));
    for (const auto& n : CoreController::geoFileNames()) {
      QFile g(QDir(home).filePath("assets/" + n));
      if (!g.exists() && g.open(QIODevice::WriteOnly)) g.write("geo");
    }
    CoreController::setAssetRoot(QDir(home).filePath("assets"));

    // The app's own store: the database opens (created or upgraded) on its first statement,
    // and the sample profile is a stored profile like any other.
    const qint64 profileId = 1;
    database = std::make_unique<db::AppDatabase>([] { return storage::appPath().databasePath(); },
                                                 [] { return storage::appPath().mitmModulesDirPath(); });
    const qsizetype stored = co_await database->run([profileId](db::Database& db) {
      if (!db.profilesDao().get(profileId)) db.profilesDao().put(Profile::normal(profileId, QStringLiteral("Headless run")));
      return db.profilesDao().ids().size();
    });
    say(QStringLiteral("Database %1: %2 stored profile(s)").arg(storage::appPath().databasePath()).arg(stored));
    co_await hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH));

    auto transport = std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId());
    auto resolver = std::make_shared<FixedLauncherResolver>(std::make_shared<DirectCoreLauncher>(QStringLiteral(KS_CORE_PATH)));
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, *transport);
    auto client = std::make_unique<CoreRpcClient>(*transport);
    service = std::make_unique<CoreService>(CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(client)});
    controller = std::make_unique<CoreController>(*service);

    auto started = service->start();
    co_await started;
    say(QStringLiteral("Core started (pid %1)").arg(service->lifecycle().livePid().value_or(0)));
    int os = co_await hostlink::osMajorVersion();
    co_await controller->init(os);

    QString profile = storage::appPath().getProfilePathForId(profileId);
    storage::writeEncryptedConfigFile(profile, profileText);
    SetupParams setup;
    setup.base = SetupBase{profile, QString()};
    setup.options.testUrl = QStringLiteral("http://www.gstatic.com/generate_204");
    co_await controller->setupConfig(setup);
    co_await service->startListener();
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
        measured.insert(member.name, d.value ? std::optional<int64_t>(*d.value) : std::optional<int64_t>(-1));
      }
    }
    delays.insert(setup.options.testUrl, measured);
    groups = co_await controller->getProxiesGroups(setup.options.testUrl, delays, {}, ProxiesSortType::delay);
    for (const auto& group : groups) {
      say(QStringLiteral("Group %1 (%2): now %3").arg(group.name, enumName(group.type),
                                                      group.now.value_or(QString())));
      for (const auto& member : group.all) {
        const int64_t d = measured.value(member.name).value_or(0);
        say(QStringLiteral("  %1: %2").arg(member.name, d > 0 ? QString::number(d) + " ms" : QStringLiteral("timeout")));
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
    say(QStringLiteral("Stopped: ") + currentExceptionText());
    QCoreApplication::exit(1);
  }
}

int signalPipe[2];

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString home = qEnvironmentVariable("KESTROVA_HOME", QDir::current().filePath("build/run-home"));
  QDir().mkpath(home);
  qputenv("KESTROVA_CIPHER_SETTINGS", ensureCipherSettings(home).toLocal8Bit());
  int port = qEnvironmentVariableIntValue("KESTROVA_MIXED_PORT");
  if (port <= 0) port = 7890;
  QString profileText = QString::fromLatin1(kSampleProfile).arg(port);
  if (argc > 1) {
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "Cannot read %s\n", argv[1]);
      return 1;
    }
    profileText = QString::fromUtf8(f.readAll());
  }

  // Ctrl-C closes the core before leaving.
  if (::pipe(signalPipe) == 0) {
    std::signal(SIGINT, [](int) { (void)!::write(signalPipe[1], "x", 1); });
    std::signal(SIGTERM, [](int) { (void)!::write(signalPipe[1], "x", 1); });
    auto* n = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(n, &QSocketNotifier::activated, &app, [n] {
      n->setEnabled(false);
      shutdown();
    });
  }
  say(QStringLiteral("Kestrova (headless): data directory %1").arg(home));
  auto task = run(home, profileText, port);
  return app.exec();
}
