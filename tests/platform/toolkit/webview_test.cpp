// The web view on the real engine, offscreen: the bridge, its origin rule, navigation and the
// host window's end.
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/webview/engine/zoom_blocker.h"
#include "platform/toolkit/webview/web_engine.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/binding.h"
#include "tests/support/web_renderers.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QThread>
#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/mman.h>
#include <memory>

using namespace tk;

namespace {

// Declared as the app declares its own: before the process shows its first page.
[[maybe_unused]] const bool kTestSchemeDeclared = (declareWebScheme(QStringLiteral("kestrova-test")), true);

// Serves fixed pages on loopback; each server is an origin of its own.
class PageServer {
 public:
  PageServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          buffer_[s] += s->readAll();
          const QByteArray& req = buffer_[s];
          if (!req.contains("\r\n\r\n")) return;
          const QByteArray path = req.split(' ').value(1);
          buffer_.erase(s);
          auto it = pages_.find(path);
          QByteArray body = it == pages_.end() ? QByteArray("not found") : it->second;
          QByteArray head = it == pages_.end() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n";
          s->write(head + "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body);
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  void page(const QByteArray& path, const QByteArray& html) { pages_[path] = html; }
  QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path)); }

 private:
  QTcpServer server_;
  std::map<QByteArray, QByteArray> pages_;
  std::map<QTcpSocket*, QByteArray> buffer_;
};

// Runs the event loop until `done` holds; the engine works in real time (no figure is checked).
bool waitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

ks::Json await(rt::Future<ks::Json> f) {
  if (!waitFor([&] { return f.isDone(); })) throw std::runtime_error("script timed out");
  return f.get();
}

struct Loaded {
  std::shared_ptr<WebSurface> surface;
  bool loaded = false;
  std::vector<QUrl> outside;
};

std::unique_ptr<Loaded> open(const QUrl& url) {
  auto l = std::make_unique<Loaded>();
  WebViewEvents e;
  auto* raw = l.get();
  e.onLoadStop = [raw](const QUrl&) { raw->loaded = true; };
  e.onOpenOutside = [raw](const QUrl& u) { raw->outside.push_back(u); };
  WebViewConfig c;
  c.url = url;
  l->surface = qtWebPlatform().create(c, e);
  EXPECT_TRUE(waitFor([raw] { return raw->loaded; }));
  return l;
}

int rendererProcesses() { return kstest::webRendererProcesses(QCoreApplication::applicationPid()); }

// What the engine's code handed back to the system's file cache (madvise MADV_PAGEOUT, which only
// that release asks for) saw: how many such calls came, and whether the UI thread ran an event
// posted from the first while it was under way (it waits for that up to 10 s).
std::atomic<int> pageOuts{0};
std::atomic<bool> answeredDuringPageOut{false};

}  // namespace

// The engine module calls madvise through the program's symbol (exported by the build for this).
extern "C" int madvise(void* address, size_t length, int advice) noexcept {
  using Madvise = int (*)(void*, size_t, int);
  static const auto real = reinterpret_cast<Madvise>(dlsym(RTLD_NEXT, "madvise"));
#ifdef MADV_PAGEOUT
  if (advice == MADV_PAGEOUT && pageOuts++ == 0 && qApp) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
    QElapsedTimer t;
    t.start();
    while (!*answered && t.elapsed() < 10000) QThread::msleep(1);
    answeredDuringPageOut = answered->load();
  }
#endif
  return real(address, length, advice);
}

TEST(QtWebEngine, ScriptsReturnTheirValuesAndHandlersAnswerThePage) {
  PageServer server;
  server.page("/", "<html><body>main</body></html>");
  auto page = open(server.url("/"));
  std::vector<ks::Json> calls;
  page->surface->addHandler("echo", [&](ks::Json args) -> QCoro::Task<ks::Json> {
    calls.push_back(args);
    co_return ks::Json{{"got", args}};
  });

  EXPECT_EQ(await(page->surface->runScript("return 6 * 7;")), 42);
  EXPECT_EQ(await(page->surface->runScript("await new Promise(r => setTimeout(r, 10)); return {a: [1, 'b']};")),
            (ks::Json{{"a", {1, "b"}}}));
  EXPECT_TRUE(await(page->surface->runScript("var x = 1;")).is_null());
  ks::Json reply = await(page->surface->runScript("return await kestrova.callHandler('echo', 1, 'two');"));
  EXPECT_EQ(reply, (ks::Json{{"got", {1, "two"}}}));
  ASSERT_EQ(calls.size(), 1u);

  // Failures: a throwing body, a body that does not parse, an unknown handler.
  EXPECT_THROW(await(page->surface->runScript("throw new Error('broken');")), ks::StateError);
  EXPECT_THROW(await(page->surface->runScript("return )(;")), ks::StateError);
  EXPECT_EQ(await(page->surface->runScript("try { await kestrova.callHandler('nope'); return 'answered'; } catch (e) { return 'refused'; }")),
            "refused");
  page->surface->removeHandler("echo");
  EXPECT_EQ(await(page->surface->runScript("try { await kestrova.callHandler('echo'); return 'answered'; } catch (e) { return 'refused'; }")),
            "refused");
  EXPECT_EQ(calls.size(), 1u);
}

TEST(QtWebEngine, AFrameOfAnotherOriginCannotCallHandlers) {
  PageServer main, other;
  // The frame tries every way it has: its own bridge, the parent's, and the events the bridge uses.
  other.page("/frame", R"(<html><body><script>
    var tried = [];
    try { kestrova.callHandler('secret', 'frame-own'); tried.push('own'); } catch (e) { tried.push('no own'); }
    try { parent.kestrova.callHandler('secret', 'frame-parent'); tried.push('parent'); } catch (e) { tried.push('no parent'); }
    try { document.dispatchEvent(new CustomEvent('__kestrova_call', { detail: JSON.stringify({ id: 1, kind: 'call', name: 'secret', payload: '["frame-event"]' }) })); } catch (e) {}
    try { parent.document.dispatchEvent(new CustomEvent('__kestrova_call', { detail: '{}' })); tried.push('parent doc'); } catch (e) { tried.push('no parent doc'); }
    try { qt.webChannelTransport.send('x'); tried.push('transport'); } catch (e) { tried.push('no transport'); }
    parent.postMessage(JSON.stringify(tried), '*');
  </script></body></html>)");
  main.page("/", QByteArray(R"(<html><body><script>
    window.addEventListener('message', function (e) { window.__tried = e.data; });
  </script><iframe src=")") + other.url("/frame").toString().toUtf8() + R"("></iframe></body></html>)");
  auto page = open(main.url("/"));
  std::vector<ks::Json> calls;
  page->surface->addHandler("secret", [&](ks::Json args) -> QCoro::Task<ks::Json> {
    calls.push_back(args);
    co_return ks::Json();
  });
  ks::Json tried;
  ASSERT_TRUE(waitFor([&] {
    tried = await(page->surface->runScript("return window.__tried || null;"));
    return !tried.is_null();
  }));
  EXPECT_EQ(tried, "[\"no own\",\"no parent\",\"no parent doc\",\"no transport\"]");
  // The main frame's own call still goes through, and arrives after anything the frame sent.
  await(page->surface->runScript("return await kestrova.callHandler('secret', 'main');"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], ks::Json::array({"main"}));
}

// Main-frame navigations to web addresses load in the page, another origin's too; a new window
// goes to the system.
TEST(QtWebEngine, WebAddressesOfAnyOriginLoadInThePageNewWindowsGoOutside) {
  PageServer main, other;
  main.page("/", "<html><body>main</body></html>");
  main.page("/second", "<html><body>second</body></html>");
  other.page("/", "<html><body>other</body></html>");
  auto page = open(main.url("/"));
  page->loaded = false;
  await(page->surface->runScript(QStringLiteral("setTimeout(function () { location.href = '%1'; }, 0);").arg(main.url("/second").toString())));
  ASSERT_TRUE(waitFor([&] { return page->loaded; }));
  EXPECT_EQ(page->surface->url(), main.url("/second"));
  await(page->surface->runScript(QStringLiteral("window.open('%1', '_blank');").arg(other.url("/").toString())));
  ASSERT_TRUE(waitFor([&] { return page->outside.size() == 1; }));
  EXPECT_EQ(page->outside[0], other.url("/"));
  EXPECT_EQ(page->surface->url(), main.url("/second"));
  page->loaded = false;
  await(page->surface->runScript(QStringLiteral("setTimeout(function () { location.href = '%1'; }, 0);").arg(other.url("/").toString())));
  ASSERT_TRUE(waitFor([&] { return page->loaded && page->surface->url() == other.url("/"); }));
  EXPECT_EQ(page->outside.size(), 1u);
}

// A scheme declared before the first page is known to every page (here by how an address of it
// parses); one never declared is not.
TEST(QtWebEngine, DeclaredSchemesAreKnownToThePages) {
  PageServer main;
  main.page("/", "<html><body>main</body></html>");
  auto page = open(main.url("/"));
  EXPECT_EQ(await(page->surface->runScript(QStringLiteral("return new URL('kestrova-test://abc/x').host;"))), "abc");
  EXPECT_EQ(await(page->surface->runScript(QStringLiteral("return new URL('kestrova-other://abc/x').host;"))), "");
}

namespace {
// Counts the wheels and gestures that reach it.
class InputCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int wheels = 0, gestures = 0;

 protected:
  void wheelEvent(QWheelEvent*) override { ++wheels; }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::NativeGesture) ++gestures;
    return QWidget::event(e);
  }
};
}  // namespace

// A view with zoom off drops Ctrl + wheel and pinches, also on the widgets it adds later (the
// engine draws into one); plain wheels and other gestures still arrive.
TEST(WebViewZoom, OffDropsZoomingInputOnTheViewAndItsLaterChildren) {
  QWidget view;
  new tk::engine::ZoomBlocker(&view);
  auto* drawn = new InputCounter(&view);  // added after the blocker, as the engine's child is
  auto* inner = new InputCounter(drawn);
  struct Case {
    Qt::KeyboardModifiers mods;
    int reached;
  } wheels[] = {{Qt::ControlModifier, 0}, {Qt::NoModifier, 1}, {Qt::ShiftModifier, 1}, {Qt::ControlModifier | Qt::ShiftModifier, 0}};
  for (InputCounter* w : {drawn, inner})
    for (const Case& c : wheels) {
      w->wheels = 0;
      QWheelEvent ev(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, c.mods, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(w, &ev);
      EXPECT_EQ(w->wheels, c.reached) << int(c.mods);
    }
  const QPointingDevice* touchpad = QPointingDevice::primaryPointingDevice();
  for (auto [type, reached] : {std::pair{Qt::ZoomNativeGesture, 0}, std::pair{Qt::SmartZoomNativeGesture, 0},
                               std::pair{Qt::PanNativeGesture, 1}, std::pair{Qt::RotateNativeGesture, 1}}) {
    drawn->gestures = 0;
    QNativeGestureEvent ev(type, touchpad, 0, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), 0.5, QPointF());
    QCoreApplication::sendEvent(drawn, &ev);
    EXPECT_EQ(drawn->gestures, reached) << int(type);
  }
}

TEST(QtWebEngine, TheSurfaceLeavesTheHostWindowBeforeItGoes) {
  Binding binding;
  auto host = std::make_unique<HostWindow>(binding);
  host->resize(400, 300);
  host->show();
  PageServer server;
  server.page("/", "<html><body style='background:#00ff00'>x</body></html>");
  auto page = open(server.url("/"));
  PlatformViewPlacement at{Rect::fromLTWH(0, 0, 200, 100), Rect::fromLTWH(0, 20, 200, 80), false};
  page->surface->place(at);
  auto* window = [&]() -> QWindow* {
    for (QWindow* w : QGuiApplication::allWindows())
      if (w->parent() == host.get()) return w;
    return nullptr;
  }();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), QRect(0, 20, 200, 80));
  // Covered: hidden, still in the host.
  page->surface->place(PlatformViewPlacement{at.rect, at.visible, true});
  EXPECT_FALSE(window->isVisible());
  page->surface->place(at);
  host.reset();
  EXPECT_EQ(window->parent(), nullptr);
  EXPECT_FALSE(window->isVisible());
  page->surface.reset();
}

TEST(QtWebEngine, AnEnvironmentKeepsItsDataInItsFolder) {
  QTemporaryDir dir;
  PageServer server;
  server.page("/", "<html><body>x</body></html>");
  auto env = qtWebPlatform().environment(dir.filePath("chat_profile"));
  EXPECT_EQ(env, qtWebPlatform().environment(dir.filePath("chat_profile")));  // one per folder
  EXPECT_EQ(env->folder(), dir.filePath("chat_profile"));
  WebViewConfig c;
  c.url = server.url("/");
  c.environment = env;
  bool loaded = false;
  WebViewEvents e;
  e.onLoadStop = [&](const QUrl&) { loaded = true; };
  auto surface = qtWebPlatform().create(c, e);
  ASSERT_TRUE(waitFor([&] { return loaded; }));
  EXPECT_EQ(await(surface->runScript("localStorage.setItem('k', 'kept'); return localStorage.getItem('k');")), "kept");
  surface.reset();
  EXPECT_TRUE(waitFor([&] { return !QDir(dir.filePath("chat_profile")).isEmpty(); }));
}

// A closed page's browser goes with it, a few seconds later: an off-the-record page's storage is
// gone, while a folder's data stays for the next page; one that comes at once shares the browser.
// The page's renderer process ends with it, and a page still runs after the engine's code left
// the resident memory, which it does while the UI thread keeps answering.
TEST(QtWebEngine, AClosedPagesBrowserGoesWithItAndAFolderKeepsItsData) {
  QTemporaryDir dir;
  PageServer server;
  server.page("/", "<html><body>x</body></html>");
  const auto page = [&](std::shared_ptr<WebEnvironment> env) {
    WebViewConfig c;
    c.url = server.url("/");
    c.environment = std::move(env);
    auto loaded = std::make_shared<bool>(false);
    WebViewEvents e;
    e.onLoadStop = [loaded](const QUrl&) { *loaded = true; };
    auto surface = qtWebPlatform().create(c, e);
    EXPECT_TRUE(waitFor([&] { return *loaded; }));
    return surface;
  };
  const QString set = "localStorage.setItem('k', 'kept'); return localStorage.getItem('k');";
  const QString get = "return localStorage.getItem('k');";
  auto folder = qtWebPlatform().environment(dir.filePath("kept_profile"));
  for (auto env : {std::shared_ptr<WebEnvironment>(), folder}) {
    SCOPED_TRACE(env ? "a folder's page" : "an off-the-record page");
    auto surface = page(env);
    EXPECT_EQ(await(surface->runScript(set)), "kept");
    EXPECT_GT(rendererProcesses(), 0);
    // Closed and opened again at once: the same browser, the same data.
    surface.reset();
    surface = page(env);
    EXPECT_EQ(await(surface->runScript(get)), "kept");
    surface.reset();
    EXPECT_TRUE(waitFor([] { return rendererProcesses() == 0; }));
    // Closed for longer than the browser waits for another page.
    waitFor([] { return false; }, 5000);
    surface = page(env);
    EXPECT_EQ(await(surface->runScript(get)), env ? ks::Json("kept") : ks::Json());
    surface.reset();
  }
  // With no page for a while the engine's code leaves the resident memory; the next page runs.
  ASSERT_TRUE(waitFor([] { return pageOuts > 0; }, kstest::kGuardMs)) << "the engine's code was never handed back";
  EXPECT_TRUE(waitFor([] { return answeredDuringPageOut.load(); }, kstest::kGuardMs)) << "the UI thread did not answer meanwhile";
  auto again = page(nullptr);
  EXPECT_EQ(await(again->runScript("return 6 * 7;")), 42);
}

TEST(QtWebEngine, TheSwitchSaysTheEngineDoesNotStart) {
  qputenv("KESTROVA_WEB_ENGINE", "off");
  qtWebPlatform().forgetAvailability();
  auto no = qtWebPlatform().available();
  ASSERT_TRUE(no.isDone());
  EXPECT_FALSE(no.get());
  qunsetenv("KESTROVA_WEB_ENGINE");
  // Remembered until forgotten.
  EXPECT_FALSE(qtWebPlatform().available().get());
  qtWebPlatform().forgetAvailability();
  EXPECT_TRUE(qtWebPlatform().available().get());
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Test machines may lack the namespaces the engine's sandbox needs.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  prepareWebEngine();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
