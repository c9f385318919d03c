// Cold start: from starting the product (fresh data directory, the stand-in core beside it) to the
// window showing the app's first frame; then the resident memory of the app's process after it
// has been idle for a while. Runs on a private X server.
#include "tests/support/xvfb.h"
#include "verdane/common/storage/config_cipher.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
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

void ColdStartToFirstFrame(benchmark::State& state) {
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
  double rss = 0;
  for (auto _ : state) {
    QTemporaryDir home;
    QByteArray secret(32, '\0');
    for (auto& b : secret) b = char(QRandomGenerator::global()->bounded(256));
    QFile f(QDir(home.path()).filePath("cipher.json"));
    f.open(QIODevice::WriteOnly);
    f.write(ks::storage::CipherSecrets::fromBaseSecret(secret, "disk-label1", "xor-label1").toJson());
    f.close();

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTROVA_HOME", QDir(home.path()).filePath("data"));
    env.insert("KESTROVA_CIPHER_SETTINGS", f.fileName());
    env.insert("KESTROVA_SYSTEM_PROXY_FILE", QDir(home.path()).filePath("system_proxy.state"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    app.start(QStringLiteral(KS_PRODUCT_DIR "/Kestrova"), {});
    bool shown = false;
    while (clock.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (void* w = find()) {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(WId(w), 640, 360, 1, 1).toImage();
        if (!shot.isNull() && QColor(shot.pixel(0, 0)) != QColor(Qt::black)) {
          shown = true;
          break;
        }
      }
      QThread::msleep(5);
    }
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    if (!shown) {
      state.SkipWithError("the window never showed a frame");
      app.kill();
      app.waitForFinished();
      break;
    }
    // Idle: the first frame's work (core start) has settled.
    QThread::sleep(5);
    rss = residentMegabytes(app.processId());
    app.terminate();
    if (!app.waitForFinished(10000)) {
      app.kill();
      app.waitForFinished();
    }
  }
  state.counters["idle_rss_mb"] = rss;
}

}  // namespace

BENCHMARK(ColdStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
