/*
 * Carries out window calls on the app's main QWindow and reports that window's changes as signals.
 * runWindowCall reads the arguments on the calling thread; onUi then runs the body on the GUI
 * thread, where it finds the window, attaches the shared Watcher and builds the reply. Watching
 * therefore starts with the first call that finds a window. Replies are built with 0 for success,
 * or 1 and a text for failure. Geometry crosses the wire in physical pixels while Qt counts
 * device-independent ones, so it is scaled by the device pixel ratio both ways.
 */
#include "native/hostlink/window_calls.h"
#include "native/hostlink/function_ids.h"
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <xcb/xcb.h>

namespace hostlink {

namespace {

using wire::In;
using wire::Out;

// Window signals in the library's numbering.
enum Signal : int32_t {
  // The values run from 0 to 12 and are what the sinks receive, so a name inserted in the middle
  // would renumber those after it.
  sClose = 0, sMaximize, sUnmaximize, sMinimize, sRestore, sGeometryChanged, sEnterFullScreen, sLeaveFullScreen,
  sShouldTerminate, sActivate, sLifecycleHidden, sLifecycleInactive, sLifecycleResumed
};

// The app's GUI application; none in a process without one (qGuiApp would be a bad cast there).
QGuiApplication* guiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

// Thrown while onUi runs its body, this becomes a failure reply with this text.
struct NoWindow : std::runtime_error {
  NoWindow() : std::runtime_error("the app has no main window") {}
};

// Watches the window and forwards its signals to every sink; refuses closing while asked to. On
// X11 a second start's activation message (kActivateMessage) becomes the activate signal.
class Watcher : public QObject, public QAbstractNativeEventFilter {
 public:
  // The latest post function replaces the earlier one and serves all ports, old and new.
  void addSink(int64_t port, const PostFn& post) {
    std::lock_guard lock(mu_);
    post_ = post;
    sinks_.push_back(port);
  }
  void attach(QWindow* w) {
    // onUi comes through here on each call, so the window already watched returns at once. After a
    // change of window the old one keeps its filter, but eventFilter ignores its events.
    if (window_ == w) return;
    window_ = w;
    w->installEventFilter(this);
    // The application-wide hooks are installed once, even if the window changes; connecting again
    // would double the life-cycle signals.
    if (!appHooked_) {
      appHooked_ = true;
      // The offscreen platform answers the X11 interface too, without a connection.
      auto* x11 = guiApp()->nativeInterface<QNativeInterface::QX11Application>();
      if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) {
        const char* name = kActivateMessage;
        // The 0 asks the server to create the atom if it does not exist yet. Without a reply
        // activateAtom_ stays none and the native filter is not installed.
        if (auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr)) {
          activateAtom_ = reply->atom;
          // The caller owns an xcb reply and releases it with free.
          std::free(reply);
          guiApp()->installNativeEventFilter(this);
        }
      }
      QObject::connect(guiApp(), &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (window_ && !window_->isVisible()) return;  // stays hidden until shown
        // Active becomes resumed and inactive stays inactive; the remaining states, hidden and
        // suspended, are both reported as hidden.
        emitSignal(s == Qt::ApplicationActive     ? sLifecycleResumed
                   : s == Qt::ApplicationInactive ? sLifecycleInactive
                                                  : sLifecycleHidden);
      });
    }
  }
  // Written in runWindowCall's body and read in eventFilter, both on the GUI thread, so mu_ does
  // not cover it.
  bool preventClose = false;
  bool skipTaskbar = false;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !window_) return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client. A sent client message arrives as
    // 161, and 161 & 0x7f gives 33, which is XCB_CLIENT_MESSAGE.
    if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
    // Both the message type and the target window must match; anything else goes on to Qt.
    if (m->type != activateAtom_ || m->window != xcb_window_t(window_->winId())) return false;
    emitSignal(sActivate);
    return true;
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != window_) return false;
    switch (e->type()) {
      case QEvent::Close:
        // Sent before the decision, so the app learns of the attempt even when closing is refused.
        emitSignal(sClose);
        if (preventClose) {
          e->ignore();
          // True stops the event here, so the window never handles the close.
          return true;
        }
        return false;
      case QEvent::WindowStateChange: {
        // Old and new states are compared flag by flag, so only a flag that flipped sends a
        // signal. Going from maximised to full screen sends sEnterFullScreen, and sUnmaximize as
        // well only if the maximised flag was dropped.
        auto before = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        auto now = window_->windowStates();
        if ((now & Qt::WindowFullScreen) && !(before & Qt::WindowFullScreen)) emitSignal(sEnterFullScreen);
        if (!(now & Qt::WindowFullScreen) && (before & Qt::WindowFullScreen)) emitSignal(sLeaveFullScreen);
        if ((now & Qt::WindowMaximized) && !(before & Qt::WindowMaximized)) emitSignal(sMaximize);
        if (!(now & Qt::WindowMaximized) && (before & Qt::WindowMaximized)) emitSignal(sUnmaximize);
        if ((now & Qt::WindowMinimized) && !(before & Qt::WindowMinimized)) emitSignal(sMinimize);
        if (!(now & Qt::WindowMinimized) && (before & Qt::WindowMinimized)) emitSignal(sRestore);
        return false;
      }
      case QEvent::Move:
      case QEvent::Resize:
        // The signal carries no numbers; a receiver that needs them asks with windowGetBounds.
        emitSignal(sGeometryChanged);
        return false;
      // Hidden (in the tray) is the app's life-cycle state until the window is shown again, as
      // the Windows library reports it; Qt's application state alone says only "inactive".
      case QEvent::Hide:
        emitSignal(sLifecycleHidden);
        return false;
      case QEvent::Show:
        // A window can be shown without the app becoming active, so the state is looked up instead
        // of assuming resumed.
        emitSignal(guiApp()->applicationState() == Qt::ApplicationActive ? sLifecycleResumed : sLifecycleInactive);
        return false;
      case QEvent::FocusIn:
        emitSignal(sActivate);
        return false;
      default:
        return false;
    }
  }

 private:
  // mu_ stays locked while posting, so post_ must not call back into addSink or emitSignal. Before
  // the first addSink the loop has no ports, and the empty post_ is not called.
  void emitSignal(int32_t s) {
    std::lock_guard lock(mu_);
    Out out(0);
    out.i32(s);
    for (auto port : sinks_) post_(port, out.data());
  }
  std::mutex mu_;
  PostFn post_;
  std::vector<int64_t> sinks_;
  // Becomes null by itself when the window is destroyed, which the filters and the state handler
  // rely on.
  QPointer<QWindow> window_;
  bool appHooked_ = false;
  xcb_atom_t activateAtom_ = XCB_ATOM_NONE;
};

// Called only from code that onUi runs on the GUI thread, so creating the object needs no lock.
Watcher* watcher() {
  static Watcher* w = nullptr;
  if (!w) {
    w = new Watcher();
    w->moveToThread(guiApp()->thread());
  }
  return w;
}

// A window with the exact title wins wherever it stands in the list. Otherwise the first one
// without a transient parent is taken, which passes over dialogs that belong to another window.
QWindow* mainWindow() {
  if (!guiApp()) throw NoWindow();
  QWindow* found = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->title() == QStringLiteral("Kestrova")) return w;
    if (!found && !w->transientParent()) found = w;
  }
  if (!found) throw NoWindow();
  return found;
}

// Runs `f` on the UI thread and waits for it; the UI thread never waits on a pool thread, so
// this cannot deadlock.
template <class F>
std::vector<uint8_t> onUi(F f) {
  if (!guiApp()) throw NoWindow();
  std::vector<uint8_t> reply;
  std::string failure;
  // Capturing by reference works because either branch below finishes run before onUi returns.
  // Exceptions are caught inside, since they must not travel through Qt's event dispatch.
  auto run = [&] {
    try {
      QWindow* w = mainWindow();
      watcher()->attach(w);
      reply = f(w);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  };
  // A blocking queued call to the current thread would wait for itself, so the GUI thread runs the
  // body directly.
  if (QThread::currentThread() == guiApp()->thread()) run();
  else QMetaObject::invokeMethod(guiApp(), run, Qt::BlockingQueuedConnection);
  if (!failure.empty()) {
    Out out(1);
    out.text(failure);
    return std::move(out.data());
  }
  return reply;
}

std::vector<uint8_t> ok() { return {0}; }
std::vector<uint8_t> flag(bool v) {
  Out out(0);
  out.boolean(v);
  return std::move(out.data());
}
// Sends the bit pattern of the double as a 64-bit integer: 1.0 goes out as 0x3FF0000000000000.
void writeF64(Out& out, double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  out.u64(b);
}
void writeRect(Out& out, const QRectF& r) {
  writeF64(out, r.x());
  writeF64(out, r.y());
  writeF64(out, r.width());
  writeF64(out, r.height());
}
// A presence flag comes before the value; when it is false, no number follows it on the wire.
std::optional<double> optF64(In& in) {
  if (!in.boolean()) return std::nullopt;
  return in.f64();
}

}  // namespace

std::optional<std::vector<uint8_t>> runWindowCall(int function, In& in, const PostFn& post) {
  // Relies on the window ids lying together between these two. An id outside the range gives none,
  // not a failure reply.
  if (function < fn::windowEnsureInitialized || function > fn::windowUnmaximize) return std::nullopt;
  if (!guiApp()) {
    Out out(1);
    out.text("the app has no main window");
    return std::move(out.data());
  }
  switch (function) {
    case fn::windowEnsureInitialized:
      // The empty body still has an effect: onUi finds the window and attaches the watcher, or
      // reports that there is none.
      return onUi([](QWindow*) { return ok(); });
    case fn::windowFocus:
      // Activating the active window again would hand X the focus anew while keys are arriving.
      return onUi([](QWindow* w) {
        if (!w->isActive()) w->requestActivate();
        return ok();
      });
    case fn::windowGetBounds:
      return onUi([](QWindow* w) {
        // Physical pixels of the desktop.
        double dpr = w->devicePixelRatio();
        QRect g = w->geometry();
        Out out(0);
        // At a ratio of 1.5 a window at 100, 40 sized 800 x 600 is reported as 150, 60 and 1200 x
        // 900.
        writeRect(out, QRectF(g.x() * dpr, g.y() * dpr, g.width() * dpr, g.height() * dpr));
        return std::move(out.data());
      });
    case fn::windowGetCursorPosition:
      return onUi([](QWindow* w) {
        QPointF p = QPointF(QCursor::pos(w->screen())) * w->devicePixelRatio();
        Out out(0);
        writeF64(out, p.x());
        writeF64(out, p.y());
        return std::move(out.data());
      });
    case fn::windowGetDisplays:
      return onUi([](QWindow*) {
        auto screens = QGuiApplication::screens();
        Out out(0);
        // The count comes first, then for each screen the full area, the area left free by panels,
        // the scale and the primary flag.
        out.u32(uint32_t(screens.size()));
        for (QScreen* s : screens) {
          double dpr = s->devicePixelRatio();
          QRect g = s->geometry(), a = s->availableGeometry();
          writeRect(out, QRectF(g.x() * dpr, g.y() * dpr, g.width() * dpr, g.height() * dpr));
          writeRect(out, QRectF(a.x() * dpr, a.y() * dpr, a.width() * dpr, a.height() * dpr));
          writeF64(out, dpr);
          out.boolean(s == QGuiApplication::primaryScreen());
        }
        return std::move(out.data());
      });
    case fn::windowHide:
      return onUi([](QWindow* w) { w->hide(); return ok(); });
    case fn::windowIsAlwaysOnTop:
      return onUi([](QWindow* w) { return flag(w->flags() & Qt::WindowStaysOnTopHint); });
    case fn::windowIsEffectSupported: {
      int32_t effect = in.i32();
      return onUi([effect](QWindow*) { return flag(effect == 0); });
    }
    case fn::windowIsFullScreen:
      return onUi([](QWindow* w) { return flag(w->windowStates() & Qt::WindowFullScreen); });
    case fn::windowIsMaximized:
      return onUi([](QWindow* w) { return flag(w->windowStates() & Qt::WindowMaximized); });
    case fn::windowIsMinimized:
      return onUi([](QWindow* w) { return flag(w->windowStates() & Qt::WindowMinimized); });
    case fn::windowIsVisible:
      return onUi([](QWindow* w) { return flag(w->isVisible()); });
    case fn::windowMaximize:
      return onUi([](QWindow* w) { w->showMaximized(); return ok(); });
    case fn::windowMinimize:
      return onUi([](QWindow* w) { w->showMinimized(); return ok(); });
    case fn::windowSetAlwaysOnTop: {
      bool on = in.boolean();
      return onUi([on](QWindow* w) { w->setFlag(Qt::WindowStaysOnTopHint, on); return ok(); });
    }
    case fn::windowSetBounds: {
      // Declarators are evaluated from left to right, which keeps the reads in wire order.
      auto x = optF64(in), y = optF64(in), width = optF64(in), height = optF64(in);
      return onUi([=](QWindow* w) {
        double dpr = w->devicePixelRatio();
        QRect g = w->geometry();
        // moveLeft and moveTop keep the size, setWidth and setHeight keep the corner, so an absent
        // value changes nothing. At a ratio of 2, x = 301 alone moves the left edge to 150, as the
        // fraction is dropped.
        if (x) g.moveLeft(int(*x / dpr));
        if (y) g.moveTop(int(*y / dpr));
        if (width) g.setWidth(int(*width / dpr));
        if (height) g.setHeight(int(*height / dpr));
        w->setGeometry(g);
        return ok();
      });
    }
    case fn::windowSetEffect:
      // No backdrop effects here; "none" is the only one and always in place.
      return onUi([](QWindow*) { return ok(); });
    case fn::windowSetFullScreen: {
      bool on = in.boolean();
      return onUi([on](QWindow* w) {
        // Only the full-screen bit changes, so a maximised flag survives entering and leaving.
        w->setWindowStates(on ? (w->windowStates() | Qt::WindowFullScreen) : (w->windowStates() & ~Qt::WindowFullScreen));
        return ok();
      });
    }
    case fn::windowSetMinimumSize: {
      double width = in.f64(), height = in.f64();
      // Physical pixels, like every size of these calls.
      return onUi([=](QWindow* w) {
        const double dpr = w->devicePixelRatio();
        // The ratio is the one at the time of the call: a width of 800 at 1.25 becomes 640.
        w->setMinimumSize(QSize(int(width / dpr), int(height / dpr)));
        return ok();
      });
    }
    case fn::windowSetPreventClose: {
      bool on = in.boolean();
      return onUi([on](QWindow*) { watcher()->preventClose = on; return ok(); });
    }
    case fn::windowSetRoundedCorners:
      (void)in.boolean();
      return onUi([](QWindow*) { return ok(); });
    case fn::windowSetSkipTaskbar: {
      bool on = in.boolean();
      return onUi([on](QWindow*) { watcher()->skipTaskbar = on; return ok(); });
    }
    case fn::windowSetTitleBarStyle: {
      int32_t style = in.i32();
      return onUi([style](QWindow* w) { w->setFlag(Qt::FramelessWindowHint, style == 0); return ok(); });
    }
    case fn::windowShow:
      // A shown window is not mapped again and an active one not raised: either would disturb
      // the input it is taking.
      return onUi([](QWindow* w) {
        // A minimised window can still count as visible, so its state is tested separately.
        if (!w->isVisible() || (w->windowStates() & Qt::WindowMinimized)) w->show();
        if (!w->isActive()) w->raise();
        return ok();
      });
    case fn::windowSignals: {
      // The port travels as decimal text; text without leading digits gives 0.
      int64_t port = std::strtoll(in.text().c_str(), nullptr, 10);
      return onUi([port, post](QWindow*) { watcher()->addSink(port, post); return ok(); });
    }
    case fn::windowStartDragging:
      // Hands the move over to the window system, which follows the pointer from there.
      return onUi([](QWindow* w) { w->startSystemMove(); return ok(); });
    case fn::windowUnmaximize:
      // Returns to the normal state, so it also ends full screen or minimising.
      return onUi([](QWindow* w) { w->showNormal(); return ok(); });
    default:
      return std::nullopt;
  }
}

}  // namespace hostlink
