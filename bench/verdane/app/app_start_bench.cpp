// The product started as the run command starts it: the runner from its installed layout with the
// stand-in core beside it and the stand-in panel on loopback, a fresh data directory and the demo
// account signed in at start-up. Measured: start to the window's first frame, start to the
// subscription's groups applied to the core (read from the core stand-in's state port), and the
// resident memory of the app's process once it has been idle for 5 s. Runs on a private X server;
// skips without Xvfb.
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"
#include "tests/tools/canned_server.h"
#include "tests/tools/panel_standin/standin_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

namespace {

using FindFn = void* (*)();

double residentMegabytes(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

// The groups the core stand-in holds, as its state port reports them; empty while it is silent.
QJsonObject coreGroups(QNetworkAccessManager& net, quint16 port) {
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/state").arg(port)));
  request.setTransferTimeout(500);
  QNetworkReply* reply = net.get(request);
  kstest::waitFor([&] { return reply->isFinished(); }, 1000);
  const QJsonObject state = QJsonDocument::fromJson(reply->readAll()).object();
  reply->deleteLater();
  return state.value(QStringLiteral("groups")).toObject();
}

QProcessEnvironment productEnvironment(const QTemporaryDir& home, const kstest::PanelStandin& panel, quint16 statePort) {
  QFile cipher(home.filePath("cipher.json"));
  cipher.open(QIODevice::WriteOnly);
  cipher.write(R"({"piece1":"00112233445566778899","piece2":"99887766554433221100","piece3":"aabbccddeeff001122334455","diskLabel":"kestrovadsk","xorLabel":"kestrovaxr"})");
  cipher.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("KESTROVA_HOME", home.filePath("data"));
  qputenv("KESTROVA_HOME", home.filePath("data").toLocal8Bit());  // the finder looks for this folder's window
  env.insert("KESTROVA_CIPHER_SETTINGS", cipher.fileName());
  env.insert("KESTROVA_SYSTEM_PROXY_FILE", home.filePath("system_proxy.state"));
  env.insert("KESTROVA_REMOTE_CONFIG_SOURCES", panel.httpOrigin() + "/oss/config.json");
  env.insert("KESTROVA_PANEL_HOST", panel.httpsOrigin() + "/api/v1");
  env.insert("KESTROVA_TRUSTED_ROOTS", panel.caPath());
  env.insert("KESTROVA_SIGN_IN_EMAIL", "user@example.com");
  env.insert("KESTROVA_SIGN_IN_PASSWORD", " s3cret pass ");
  env.insert("KESTROVA_STANDIN_STATE_PORT", QString::number(statePort));
  return env;
}

void RunCommandToFirstFrameAndGroups(benchmark::State& state) {
  const QString exe = QStandardPaths::findExecutable("Xvfb");
  if (exe.isEmpty()) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  kstest::Xvfb server(exe);
  qputenv("DISPLAY", server.displayName());
  qputenv("QT_QPA_PLATFORM", "xcb");
  static int argc = 1;
  static char name[] = "app-bench";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  void* lib = dlopen(KS_PRODUCT_DIR "/libhostlink.so", RTLD_NOW | RTLD_LOCAL);
  auto find = lib ? reinterpret_cast<FindFn>(dlsym(lib, "verdane_find_running_window")) : nullptr;
  if (!find) {
    state.SkipWithError("the product's native library is missing");
    return;
  }
  kstest::PanelStandin panel(QStringLiteral(KS_PANEL_STANDIN_PATH));
  if (!panel.ok()) {
    state.SkipWithError("the panel stand-in did not start");
    return;
  }
  QNetworkAccessManager net;
  net.setProxy(QNetworkProxy::NoProxy);
  double rss = 0, groupsMs = 0, groupsTotal = 0;
  int runs = 0;
  for (auto _ : state) {
    QTemporaryDir home;
    const quint16 statePort = kstest::freePort();
    QProcess app;
    app.setProcessEnvironment(productEnvironment(home, panel, statePort));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    app.start(QStringLiteral(KS_PRODUCT_DIR "/Kestrova"), {});
    const bool shown = kstest::waitFor(
        [&] {
          void* w = find();
          if (!w) return false;
          const QImage shot = QGuiApplication::primaryScreen()->grabWindow(WId(w), 400, 300, 1, 1).toImage();
          return !shot.isNull() && QColor(shot.pixel(0, 0)) != QColor(Qt::black);
        },
        60000);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    bool grouped = false;
    if (shown) {
      grouped = kstest::waitFor([&] { return !coreGroups(net, statePort).isEmpty(); }, 60000);
      groupsMs = double(clock.elapsed());
    }
    if (!shown || !grouped) {
      state.SkipWithError(shown ? "the subscription's groups never reached the core" : "the window never showed a frame");
      app.kill();
      app.waitForFinished();
      break;
    }
    groupsTotal += groupsMs;
    ++runs;
    // Idle: the loader's run and the first delay test have settled.
    kstest::waitFor([] { return false; }, 5000);
    rss = residentMegabytes(app.processId());
    app.terminate();
    if (!app.waitForFinished(10000)) {
      app.kill();
      app.waitForFinished();
    }
  }
  state.counters["groups_ms"] = runs ? groupsTotal / runs : 0;
  state.counters["idle_rss_mb"] = rss;
}

}  // namespace

BENCHMARK(RunCommandToFirstFrameAndGroups)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
