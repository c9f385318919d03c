// The product started as the run command starts it: the runner from its installed layout with the
// stand-in core beside it and the stand-in panel on loopback, a fresh data directory and the demo
// account signed in on the sign-in page by a typing hand. Measured: start to the window's first
// frame, start to the subscription's groups applied to the core (read from the core stand-in's
// state port; the sign-in's typing included), and the
// resident memory of the app's process once it has been idle for 5 s; the memory over a tour of
// the pages by pointer and back to the dashboard; what an idle dashboard costs over 30 s of no
// traffic, connected and not; and a later start over a large stored icon set. Runs on a private X
// server; skips without Xvfb.
#include "tests/support/session_bus.h"
#include "tests/support/sign_in_page.h"
#include "tests/support/stored_icon_set.h"
#include "tests/support/stored_settings.h"
#include "tests/support/wait_for.h"
#include "tests/support/web_renderers.h"
#include "tests/support/xvfb.h"
#include "tests/tools/canned_server.h"
#include "tests/tools/panel_standin/standin_process.h"

#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

using FindFn = void* (*)();

// The product measured: the build's, or another build's folder named by KS_BENCH_PRODUCT_DIR (the
// code before a change, run alternately with this one).
QString productDir() {
  const QString other = qEnvironmentVariable("KS_BENCH_PRODUCT_DIR");
  return other.isEmpty() ? QStringLiteral(KS_PRODUCT_DIR) : other;
}

// A line of /proc/<pid>/status in megabytes ("VmRSS", "RssAnon", "RssFile").
double statusMegabytes(qint64 pid, const QByteArray& field) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray key = field + ':';
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

double residentMegabytes(qint64 pid) { return statusMegabytes(pid, "VmRSS"); }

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

QProcessEnvironment productEnvironment(const QTemporaryDir& home, const kstest::PanelStandin& panel, quint16 statePort,
                                       const QString& sessionBus) {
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
  env.insert("DBUS_SESSION_BUS_ADDRESS", sessionBus);
  env.insert("KESTROVA_STANDIN_STATE_PORT", QString::number(statePort));
  return env;
}

// A fresh home for one benchmark's product: its stored settings (`config` over the defaults) and a
// free port for the core stand-in's state.
struct BenchHome {
  explicit BenchHome(const QJsonObject& config = {}) { kstest::storeSettings(dir.filePath("data"), config); }
  QProcessEnvironment environment(const kstest::PanelStandin& panel, const QString& sessionBus) const {
    return productEnvironment(dir, panel, statePort, sessionBus);
  }
  QTemporaryDir dir;
  const quint16 statePort = kstest::freePort();
};

// The product's surroundings in a benchmark: a private X server, the panel stand-in, a private
// session bus with a screen reader on it (the sign-in page's fields are found by their names), the
// finder of the product's window; `why` says what is missing when it cannot run.
struct Rig {
  Rig() {
    const QString exe = QStandardPaths::findExecutable("Xvfb");
    if (exe.isEmpty()) {
      why = "Xvfb is not installed";
      return;
    }
    server = std::make_unique<kstest::Xvfb>(exe);
    qputenv("DISPLAY", server->displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "app-bench";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    void* lib = dlopen(QFile::encodeName(productDir() + "/libhostlink.so").constData(), RTLD_NOW | RTLD_LOCAL);
    find = lib ? reinterpret_cast<FindFn>(dlsym(lib, "verdane_find_running_window")) : nullptr;
    if (!find) {
      why = "the product's native library is missing";
      return;
    }
    panel = std::make_unique<kstest::PanelStandin>(QStringLiteral(KS_PANEL_STANDIN_PATH));
    if (!panel->ok()) {
      why = "the panel stand-in did not start";
      return;
    }
    if (bus.address().isEmpty()) {
      why = "no session bus";
      return;
    }
    reader = std::make_unique<kstest::ScreenReader>(bus.address());
    if (!reader->error().isEmpty()) {
      why = "no screen reader";
      return;
    }
    net.setProxy(QNetworkProxy::NoProxy);
  }
  // Signs the demo account in on the sign-in page (a stored session opens the shell by itself);
  // whether the shell shows.
  bool signIn() { return kstest::signInOnPage(*reader).isEmpty(); }
  // Whether the product's window shows a frame (a pixel of its middle is no longer black).
  bool shown() {
    void* w = find();
    if (!w) return false;
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(WId(w), 400, 300, 1, 1).toImage();
    return !shot.isNull() && QColor(shot.pixel(0, 0)) != QColor(Qt::black);
  }
  static void stop(QProcess& app) {
    app.terminate();
    if (!app.waitForFinished(10000)) {
      app.kill();
      app.waitForFinished();
    }
  }

  const char* why = nullptr;
  std::unique_ptr<kstest::Xvfb> server;
  FindFn find = nullptr;
  std::unique_ptr<kstest::PanelStandin> panel;
  kstest::SessionBus bus;
  std::unique_ptr<kstest::ScreenReader> reader;
  QNetworkAccessManager net;
};

void RunCommandToFirstFrameAndGroups(benchmark::State& state) {
  Rig rig;
  if (rig.why) {
    state.SkipWithError(rig.why);
    return;
  }
  double rss = 0, groupsMs = 0, groupsTotal = 0;
  int runs = 0;
  for (auto _ : state) {
    QTemporaryDir home;
    const quint16 statePort = kstest::freePort();
    QProcess app;
    app.setProcessEnvironment(productEnvironment(home, *rig.panel, statePort, rig.bus.address()));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    app.start(productDir() + "/Kestrova", {});
    const bool shown = kstest::waitFor([&] { return rig.shown(); }, 60000);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    bool grouped = false;
    if (shown && rig.signIn()) {
      grouped = kstest::waitFor([&] { return !coreGroups(rig.net, statePort).isEmpty(); }, 60000);
      groupsMs = double(clock.elapsed());
    }
    if (!shown || !grouped) {
      state.SkipWithError(shown ? "no sign-in, or the subscription's groups never reached the core" : "the window never showed a frame");
      app.kill();
      app.waitForFinished();
      break;
    }
    groupsTotal += groupsMs;
    ++runs;
    // Idle: the loader's run and the first delay test have settled.
    kstest::waitFor([] { return false; }, 5000);
    rss = residentMegabytes(app.processId());
    Rig::stop(app);
  }
  state.counters["groups_ms"] = runs ? groupsTotal / runs : 0;
  state.counters["idle_rss_mb"] = rss;
}

// A press like a hand's at a place of the 800 x 600 window (centred on the 1600 x 900 screen),
// then `ms` for the page to come; whether the window's picture changed.
bool pressAt(Rig& rig, QPoint p, int ms) {
  const auto picture = [&] { return QGuiApplication::primaryScreen()->grabWindow(WId(rig.find())).toImage(); };
  const QImage before = picture();
  QProcess::execute("xdotool", {"mousemove", QString::number(400 + p.x()), QString::number(150 + p.y())});
  QProcess::execute("xdotool", {"click", "1"});
  kstest::waitFor([] { return false; }, ms);
  return picture() != before;
}

// The window's picture as `name`.png in the folder KS_BENCH_SHOTS names (none: not kept), to find
// a tour's places again when the pages move.
void keepShot(Rig& rig, const QString& name) {
  const QString dir = qEnvironmentVariable("KS_BENCH_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  QGuiApplication::primaryScreen()->grabWindow(WId(rig.find())).save(dir + "/" + name + ".png");
}

// Starts the product in `env`, signs in on its page and waits until it shows its window with the
// subscription's groups in the core, then 5 s for the start to settle; false (the benchmark
// skipped) when it never does.
bool startWithGroups(benchmark::State& state, Rig& rig, QProcess& app, const QProcessEnvironment& env, quint16 statePort) {
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(productDir() + "/Kestrova", {});
  if (!kstest::waitFor([&] { return rig.shown(); }, 60000) || !rig.signIn() ||
      !kstest::waitFor([&] { return !coreGroups(rig.net, statePort).isEmpty(); }, 60000)) {
    state.SkipWithError("the product never came up with its groups");
    app.kill();
    app.waitForFinished();
    return false;
  }
  kstest::waitFor([] { return false; }, 5000);
  return true;
}

// Every page a user reaches and back to the home shell: resident and anonymous memory after the
// start, at the peak of the tour, and 30 s after coming back. What the pages, their caches and
// pictures hold should go with them: `anon_back_mb` near `anon_start_mb`.
void EveryPageAndBack(benchmark::State& state) {
  Rig rig;
  if (rig.why) {
    state.SkipWithError(rig.why);
    return;
  }
  BenchHome home;
  QProcess app;
  if (!startWithGroups(state, rig, app, home.environment(*rig.panel, rig.bus.address()), home.statePort)) return;
  const qint64 pid = app.processId();
  const double rssStart = statusMegabytes(pid, "VmRSS"), anonStart = statusMegabytes(pid, "RssAnon");
  double rssPeak = rssStart, anonPeak = anonStart;
  auto sample = [&] {
    rssPeak = std::max(rssPeak, statusMegabytes(pid, "VmRSS"));
    anonPeak = std::max(anonPeak, statusMegabytes(pid, "RssAnon"));
  };
  // The rail's entries (profiles, plans, more, account), with the first plan's detail from its buy
  // button (the shop short of a payment); on the account page, scrolled to its end, the orders and
  // the invite management, then the tools page (its settings row) and each of the tools' rows,
  // back each time by the back button's place (a side sheet closes by its barrier there). On the
  // advanced configuration the rule providers, whose add menu's "Start from scratch" opens the
  // code editor on an empty file.
  const QPoint rail[] = {{24, 162}, {24, 208}, {24, 256}, {24, 302}};
  const QPoint account[] = {{420, 154}, {420, 322}};
  const QPoint tools[] = {{420, 142}, {420, 195}, {420, 364}, {420, 415}, {420, 468}};
  const QPoint back(90, 67), settingsRow(420, 464), dashboard(24, 117), planBuy(240, 542);
  const QPoint ruleProviders(420, 470), add(757, 68), fromScratch(700, 70);
  const int advanced = 3;
  int pages = 0;  // presses that changed the window: a tour that missed its pages shows here
  for (auto _ : state) {
    for (QPoint p : rail) {
      pages += pressAt(rig, p, 1500);
      sample();
      if (p != rail[1]) continue;
      pages += pressAt(rig, planBuy, 2500);
      sample();
      pressAt(rig, back, 1200);
    }
    QProcess::execute("xdotool", {"mousemove", "820", "550"});
    for (int i = 0; i < 15; ++i) QProcess::execute("xdotool", {"click", "5"});
    kstest::waitFor([] { return false; }, 800);
    for (QPoint p : account) {
      pages += pressAt(rig, p, 2000);
      sample();
      pressAt(rig, back, 1200);
    }
    pages += pressAt(rig, settingsRow, 1500);
    for (QPoint p : tools) {
      pages += pressAt(rig, p, 2000);
      sample();
      if (p == tools[advanced]) {
        pages += pressAt(rig, ruleProviders, 1500);
        pages += pressAt(rig, add, 1000);
        pages += pressAt(rig, fromScratch, 2500);
        sample();
        pressAt(rig, back, 1200);
        pressAt(rig, back, 1200);
      }
      pressAt(rig, back, 1200);
    }
    pressAt(rig, back, 1200);
    pages += pressAt(rig, dashboard, 1500);
    sample();
    kstest::waitFor([] { return false; }, 30000);
  }
  state.counters["pages"] = pages;
  state.counters["rss_start_mb"] = rssStart;
  state.counters["anon_start_mb"] = anonStart;
  state.counters["rss_peak_mb"] = rssPeak;
  state.counters["anon_peak_mb"] = anonPeak;
  state.counters["rss_back_mb"] = statusMegabytes(pid, "VmRSS");
  state.counters["anon_back_mb"] = statusMegabytes(pid, "RssAnon");
  state.counters["file_back_mb"] = statusMegabytes(pid, "RssFile");
  Rig::stop(app);
}

// A web page opened and closed: the live chat (the stand-in's Crisp page on loopback) from the
// account page's "Online customer service" row, shown for 10 s, then closed by its barrier.
// Resident, anonymous and file-backed memory before it, while it is open (the highest) and 30 s
// after it closed, and the engine's renderer processes open and after. What the page's engine
// objects hold should go with it: `rss_after_mb` near `rss_before_mb`.
void WebPageAndBack(benchmark::State& state) {
  Rig rig;
  if (rig.why) {
    state.SkipWithError(rig.why);
    return;
  }
  rig.panel->control(R"({"crisp":"site-1"})");
  BenchHome home;
  QProcessEnvironment env = home.environment(*rig.panel, rig.bus.address());
  env.insert("KESTROVA_CRISP_EMBED_URL", rig.panel->httpOrigin() + "/chat/embed/");
  env.insert("KESTROVA_CRISP_LOADER_URL", rig.panel->httpOrigin() + "/crisp/l.js");
  QProcess app;
  if (!startWithGroups(state, rig, app, env, home.statePort)) return;
  const qint64 pid = app.processId();
  struct Memory {
    double rss, anon, file;
  };
  const auto memory = [&] {
    return Memory{statusMegabytes(pid, "VmRSS"), statusMegabytes(pid, "RssAnon"), statusMegabytes(pid, "RssFile")};
  };
  const QPoint account(24, 302), chatRow(420, 148), back(90, 67);
  Memory before{}, open{}, after{};
  int renderersOpen = 0, renderersAfter = 0;
  bool shown = false;
  for (auto _ : state) {
    pressAt(rig, account, 2000);
    QProcess::execute("xdotool", {"mousemove", "820", "550"});
    for (int i = 0; i < 15; ++i) QProcess::execute("xdotool", {"click", "5"});
    kstest::waitFor([] { return false; }, 1500);
    keepShot(rig, "account-end");
    before = memory();
    pressAt(rig, chatRow, 0);
    shown = kstest::waitFor([&] { return kstest::webRendererProcesses(pid) > 0; }, 20000);
    open = memory();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
      kstest::waitFor([] { return false; }, 500);
      const Memory now = memory();
      if (now.rss > open.rss) open = now;
      renderersOpen = std::max(renderersOpen, kstest::webRendererProcesses(pid));
    }
    keepShot(rig, "chat-open");
    pressAt(rig, back, 1000);
    keepShot(rig, "chat-closed");
    kstest::waitFor([] { return false; }, 30000);
    after = memory();
    renderersAfter = kstest::webRendererProcesses(pid);
  }
  if (!shown) state.SkipWithError("the chat page never started its renderer");
  state.counters["rss_before_mb"] = before.rss;
  state.counters["rss_open_mb"] = open.rss;
  state.counters["rss_after_mb"] = after.rss;
  state.counters["anon_before_mb"] = before.anon;
  state.counters["anon_open_mb"] = open.anon;
  state.counters["anon_after_mb"] = after.anon;
  state.counters["file_before_mb"] = before.file;
  state.counters["file_after_mb"] = after.file;
  state.counters["renderers_open"] = renderersOpen;
  state.counters["renderers_after"] = renderersAfter;
  Rig::stop(app);
}

// CPU seconds the process has used (all its threads).
double cpuSeconds(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = f.readAll();
  // The fields after the command name, which may hold spaces, in its brackets.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Context switches of each thread, by thread id: each time a thread slept and was woken, or was
// put aside; with the thread's name.
std::map<QString, std::pair<QString, double>> switchesByThread(qint64 pid) {
  std::map<QString, std::pair<QString, double>> out;
  for (const QString& tid : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString dir = QStringLiteral("/proc/%1/task/%2/").arg(pid).arg(tid);
    QFile comm(dir + "comm"), status(dir + "status");
    if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) continue;
    double n = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
        n += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    out[tid] = {QString::fromUtf8(comm.readAll().trimmed()), n};
  }
  return out;
}

// The frames a window shows: the X server's damage reports on it, one per frame at most (each
// report is taken back before the next can come), so a frame that repaints unchanged pixels
// counts too.
class FrameCounter {
 public:
  explicit FrameCounter(WId window) {
    display_ = XOpenDisplay(nullptr);
    int error = 0;
    if (!display_ || !XDamageQueryExtension(display_, &event_, &error)) return;
    damage_ = XDamageCreate(display_, Window(window), XDamageReportNonEmpty);
    XFlush(display_);
  }
  ~FrameCounter() {
    if (damage_) XDamageDestroy(display_, damage_);
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return damage_ != 0; }
  // Takes the reports that came; the frames seen since the start.
  int take() {
    while (display_ && XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type != event_ + XDamageNotify) continue;
      ++frames_;
      XDamageSubtract(display_, damage_, None, None);
    }
    if (display_) XFlush(display_);
    return frames_;
  }

 private:
  Display* display_ = nullptr;
  Damage damage_ = 0;
  int event_ = 0;
  int frames_ = 0;
};

// The product on the dashboard with no traffic for 30 s: its CPU use, its frames and how often its
// threads woke. Connected (argument 1: the proxy started at launch, `autoRun`) and not (0).
void IdleDashboard(benchmark::State& state) {
  const bool connected = state.range(0) != 0;
  Rig rig;
  if (rig.why) {
    state.SkipWithError(rig.why);
    return;
  }
  const BenchHome home(QJsonObject{{"appSettingProps", QJsonObject{{"autoRun", connected}}}});
  const quint16 statePort = home.statePort;
  QProcess app;
  app.setProcessEnvironment(home.environment(*rig.panel, rig.bus.address()));
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(productDir() + "/Kestrova", {});
  const auto listening = [&] {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/state").arg(statePort)));
    request.setTransferTimeout(500);
    QNetworkReply* reply = rig.net.get(request);
    kstest::waitFor([&] { return reply->isFinished(); }, 1000);
    const bool on = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("listening")).toBool();
    reply->deleteLater();
    return on;
  };
  if (!kstest::waitFor([&] { return rig.shown(); }, 60000) || !rig.signIn() ||
      !kstest::waitFor([&] { return !coreGroups(rig.net, statePort).isEmpty(); }, 60000) || (connected && !kstest::waitFor(listening, 30000))) {
    state.SkipWithError(connected ? "the product never came up connected" : "the product never came up with its groups");
    app.kill();
    app.waitForFinished();
    return;
  }
  // The start's work settles: the loader, the first delay test, the exit address.
  kstest::waitFor([] { return false; }, 8000);
  const qint64 pid = app.processId();
  FrameCounter frames(WId(rig.find()));
  if (!frames.ok()) {
    state.SkipWithError("the X server has no damage reports");
    Rig::stop(app);
    return;
  }
  double cpu = 0, wakes = 0;
  int framed = 0;
  std::map<QString, std::pair<QString, double>> threads;
  for (auto _ : state) {
    frames.take();
    const int frames0 = frames.take();
    const auto before = switchesByThread(pid);
    const double cpu0 = cpuSeconds(pid);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
      QThread::msleep(5);
      frames.take();
    }
    cpu = (cpuSeconds(pid) - cpu0) / (double(clock.elapsed()) / 1000.0) * 100.0;
    framed = frames.take() - frames0;
    wakes = 0;
    threads.clear();
    for (const auto& [tid, now] : switchesByThread(pid)) {
      const auto was = before.find(tid);
      const double n = now.second - (was == before.end() ? 0 : was->second.second);
      wakes += n;
      threads[tid] = {now.first, n};
    }
  }
  // Which threads woke, for the reader after a waker.
  for (const auto& [tid, t] : threads)
    if (t.second > 0) fprintf(stderr, "  %s (%s): %.0f switches\n", qPrintable(t.first), qPrintable(tid), t.second);
  state.counters["cpu_percent"] = cpu;
  state.counters["frames_30s"] = framed;
  state.counters["wakeups_30s"] = wakes;
  Rig::stop(app);
}

// Whether the product's window answers: it is sent the window manager's ping (_NET_WM_PING), which
// Qt answers from the UI thread's event loop, again as soon as the last one came back. The longest
// wait for an answer is the longest stretch in which the window did not answer.
class PingProbe {
 public:
  explicit PingProbe(WId window) : window_(Window(window)) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    root_ = DefaultRootWindow(display_);
    // Qt sends the answer to the root window, to those that listen for its changes.
    XSelectInput(display_, root_, StructureNotifyMask | SubstructureNotifyMask);
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    ping_ = XInternAtom(display_, "_NET_WM_PING", False);
    clock_.start();
  }
  ~PingProbe() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  // Takes the answers that came and sends the next ping once the last one was answered.
  void poll() {
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type != ClientMessage || e.xclient.message_type != protocols_ || Atom(e.xclient.data.l[0]) != ping_) continue;
      if (waiting_ && e.xclient.data.l[1] == serial_) waiting_ = false;
    }
    if (waiting_) {
      longestMs_ = std::max(longestMs_, clock_.elapsed() - sentAt_);
      return;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = protocols_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(ping_);
    e.xclient.data.l[1] = ++serial_;
    e.xclient.data.l[2] = long(window_);
    XSendEvent(display_, window_, False, NoEventMask, &e);
    XFlush(display_);
    waiting_ = true;
    sentAt_ = clock_.elapsed();
    ++sent_;
  }
  qint64 longestMs() const { return longestMs_; }
  int answered() const { return sent_ - (waiting_ ? 1 : 0); }

 private:
  Display* display_ = nullptr;
  Window root_ = 0, window_ = 0;
  Atom protocols_ = 0, ping_ = 0;
  QElapsedTimer clock_;
  long serial_ = 0;
  bool waiting_ = false;
  qint64 sentAt_ = 0, longestMs_ = 0;
  int sent_ = 0;
};

qint64 fileBytes(const QString& path) { return QFileInfo(path).exists() ? QFileInfo(path).size() : 0; }

// A later start of the product (signed in once before, then an icon set of 1.1 million icons
// stored, about 85 MB) for 30 s from its launch: its highest resident memory, its processor time,
// the longest stretch its window did not answer and what it wrote to the database (the WAL's size
// at the end, and whether the database file itself changed).
void StartOverLargeIconSet(benchmark::State& state) {
  Rig rig;
  if (rig.why) {
    state.SkipWithError(rig.why);
    return;
  }
  BenchHome home;
  const QProcessEnvironment env = home.environment(*rig.panel, rig.bus.address());
  {
    QProcess first;
    if (!startWithGroups(state, rig, first, env, home.statePort)) return;
    Rig::stop(first);
  }
  const QString file = home.dir.filePath("data/database.sqlite");
  const double storedMb = double(kstest::storeIconSet(file, 1100000)) / (1024 * 1024);
  const QDateTime fileTime = QFileInfo(file).lastModified();
  const qint64 fileSize = fileBytes(file), walBefore = fileBytes(file + "-wal");
  double peakMb = 0, cpu = 0;
  qint64 longestMs = 0;
  int answered = 0;
  for (auto _ : state) {
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    app.start(productDir() + "/Kestrova", {});
    if (!kstest::waitFor([&] { return rig.shown(); }, 60000)) {
      state.SkipWithError("the window never showed a frame");
      app.kill();
      app.waitForFinished();
      return;
    }
    PingProbe probe(WId(rig.find()));
    while (clock.elapsed() < 30000) {
      probe.poll();
      peakMb = std::max(peakMb, residentMegabytes(app.processId()));
      QThread::msleep(5);
    }
    longestMs = probe.longestMs();
    answered = probe.answered();
    cpu = cpuSeconds(app.processId());
    Rig::stop(app);
  }
  state.counters["stored_mb"] = storedMb;
  state.counters["peak_rss_mb"] = peakMb;
  state.counters["cpu_s"] = cpu;
  state.counters["longest_unanswered_ms"] = double(longestMs);
  state.counters["pings_answered"] = answered;
  state.counters["wal_mb"] = double(fileBytes(file + "-wal") - walBefore) / (1024 * 1024);
  state.counters["database_changed"] = QFileInfo(file).lastModified() != fileTime || fileBytes(file) != fileSize;
}

}  // namespace

BENCHMARK(RunCommandToFirstFrameAndGroups)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EveryPageAndBack)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WebPageAndBack)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(IdleDashboard)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(StartOverLargeIconSet)->Unit(benchmark::kMillisecond)->Iterations(1);
