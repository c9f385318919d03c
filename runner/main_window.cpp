#include "runner/main_window.h"
#include "runner/title_bar.h"
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#ifdef _WIN32
#include <windows.h>
#endif

namespace ks::runner {

const std::vector<std::string>& MainWindow::pluginNames() { return enginePluginNames(); }

MainWindow::MainWindow(const KestrovaEngineApi* engine, EngineProject project, WindowMessageHook hook)
    : engine_(engine), project_(std::move(project)), hook_(hook) {
  cProject_ = engineProjectView(project_, argv_);
  QCoreApplication::instance()->installEventFilter(this);
}

MainWindow::~MainWindow() {
  QCoreApplication::instance()->removeEventFilter(this);
  releaseViewController();
}

bool MainWindow::create(const QString& title, QPoint origin, QSize size) {
  releaseViewController();
  destroy();
  QScreen* screen = QGuiApplication::screenAt(origin);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) setScreen(screen);
  // Qt places windows in logical pixels and scales sizes by the screen itself: the origin is
  // given in physical pixels, so it is divided back.
  const double dpr = screen ? screen->devicePixelRatio() : 1.0;
  setTitle(title);
  setGeometry(QRect(QPoint(int(origin.x() / dpr), int(origin.y() / dpr)), size));
  QWindow::create();
  if (!handle()) return false;
  applyTitleBarTheme(reinterpret_cast<void*>(winId()));
  return createViewController();
}

bool MainWindow::createViewController() {
  if (!engine_ || engine_->version != KESTROVA_ENGINE_API_VERSION) return false;
  controller_ = engine_->create(&cProject_, width(), height(), this);
  if (!controller_) return false;
  view_ = static_cast<QWindow*>(engine_->view(controller_));
  if (!view_) {
    releaseViewController();
    return false;
  }
  for (const auto& name : pluginNames()) engine_->registerPlugin(controller_, name.c_str());
  view_->setParent(this);
  layOutView(size());
  view_->setVisible(true);
  view_->requestActivate();
  // The application shows the window once it has placed it; the frame is only asked for here.
  engine_->setNextFrameCallback(controller_, [](void*) {}, nullptr);
  view_->requestUpdate();
  return true;
}

void MainWindow::releaseViewController() {
  if (!controller_) return;
  KestrovaViewController* c = controller_;
  controller_ = nullptr;
  view_ = nullptr;
  engine_->destroy(c);
}

QAccessibleInterface* MainWindow::accessibleRoot() const { return view_ ? view_->accessibleRoot() : nullptr; }

void MainWindow::layOutView(QSize clientSize) {
  if (view_) view_->setGeometry(QRect(QPoint(0, 0), clientSize));
}

#ifdef _WIN32
bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  if (hook_ && controller_ && eventType == "windows_generic_MSG") {
    const MSG* m = static_cast<const MSG*>(message);
    intptr_t handled = 0;
    if (hook_(m->hwnd, m->message, uintptr_t(m->wParam), intptr_t(m->lParam), &handled)) {
      *result = qintptr(handled);
      return true;
    }
  }
  return QWindow::nativeEvent(eventType, message, result);
}
#endif

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  // The system fonts changed: only an engine that still runs lays its text out again.
  if (watched == QCoreApplication::instance() && e->type() == QEvent::ApplicationFontChange && controller_)
    engine_->reloadSystemFonts(controller_);
  return false;
}

bool MainWindow::event(QEvent* e) {
  if (controller_) {
    if (e->type() == QEvent::Show || e->type() == QEvent::Hide || e->type() == QEvent::Resize)
      engine_->processExternalWindowEvent(controller_, e);
    if (engine_->handleTopLevelEvent(controller_, e)) return true;
#ifndef _WIN32
    // Here the library's hook reads Qt events; on Windows it reads the window's messages
    // (nativeEvent), where an event's number would be taken for another message.
    if (hook_) {
      intptr_t result = 0;
      if (hook_(reinterpret_cast<void*>(winId()), uint32_t(e->type()), 0, reinterpret_cast<intptr_t>(e), &result)) return true;
    }
#endif
  }
  switch (e->type()) {
    case QEvent::Resize: {
      const bool handled = QWindow::event(e);
      layOutView(static_cast<QResizeEvent*>(e)->size());
      return handled;
    }
    case QEvent::WindowActivate:
      if (view_) view_->requestActivate();
      return QWindow::event(e);
    case QEvent::ThemeChange:
      applyTitleBarTheme(reinterpret_cast<void*>(winId()));
      return QWindow::event(e);
    case QEvent::Close: {
      const bool handled = QWindow::event(e);
      if (e->isAccepted()) {
        releaseViewController();
        if (quitOnClose_) QCoreApplication::exit(0);
      }
      return handled;
    }
    default:
      return QWindow::event(e);
  }
}

}  // namespace ks::runner
