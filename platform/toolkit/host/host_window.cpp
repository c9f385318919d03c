/*
 * Joins a Qt window to the binding: Qt events are turned into the toolkit's pointer and key
 * events, and rasterised frames are copied into the backing store. The constructor installs
 * callbacks on the binding, the scheduler and the text input proxy, and the destructor takes them
 * back. A scheduled frame becomes an update request, which event() answers by drawing; the
 * binding's frame callback then presents the damaged region. Nothing is drawn or reported as shown
 * until start() has set started_, which the expose, resize and life-cycle paths check.
 */
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/gestures/tablet_event.h"
#include "platform/toolkit/host/accessibility.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/widgets/binding.h"
#include <QEvent>
#include <QEventPoint>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QInputDevice>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPaintDevice>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QPointingDevice>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QResizeEvent>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <QStyleHints>
#include <QSurface>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>
#include <Qt>
#include <memory>

namespace tk {

PointerDeviceKind deviceKindOf(const QPointingDevice* d) {
  if (!d) return PointerDeviceKind::unknown;
  switch (d->type()) {
    case QInputDevice::DeviceType::Mouse: return PointerDeviceKind::mouse;
    case QInputDevice::DeviceType::TouchScreen: return PointerDeviceKind::touch;
    case QInputDevice::DeviceType::TouchPad: return PointerDeviceKind::trackpad;
    // Pens and airbrushes share a device type with their eraser end, so the pointer type decides
    // between the two kinds.
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
      return d->pointerType() == QPointingDevice::PointerType::Eraser ? PointerDeviceKind::invertedStylus : PointerDeviceKind::stylus;
    default: return PointerDeviceKind::unknown;
  }
}

static int buttonsOf(Qt::MouseButtons b) {
  int out = 0;
  if (b & Qt::LeftButton) out |= kPrimaryButton;
  if (b & Qt::RightButton) out |= kSecondaryButton;
  if (b & Qt::MiddleButton) out |= kMiddleButton;
  return out;
}

HostWindow::HostWindow(Binding& b, QWindow* parent) : QWindow(parent), binding_(b), store_(this) {
  setSurfaceType(QSurface::RasterSurface);
  setTitle("Kestrova");
  setGeometry(10, 10, 1280, 720);
  binding_.window = this;
  // A double click's second press is one gesture with the first as long as the platform says.
  if (const QStyleHints* hints = QGuiApplication::styleHints())
    GestureBinding::instance().hold.interval = ms(std::max(hints->mouseDoubleClickInterval(), 100));
  // With no screen to ask, frames are paced at 60 Hz.
  Scheduler::instance().setRefreshRate(screen() ? screen()->refreshRate() : 60.0);
  // Drawing is deferred to the update request rather than done here; Qt merges requests made
  // before it is delivered.
  Scheduler::instance().onScheduleFrame = [this] { requestUpdate(); };
  // A frame rasterised while the window is not exposed is left in the binding; exposeEvent
  // presents it whole later.
  binding_.onFrameRasterised = [this](const QImage&, const QRegion& r) {
    if (isExposed()) present(r);
  };
  binding_.onCursorChanged = [this](MouseCursor c) { setCursor(toQtCursor(c)); };
  // Qt caches which object takes input-method events, so it has to be told when focusObject()
  // would answer differently.
  TextInputProxy::instance()->onAttachmentChanged = [this] { emit focusObjectChanged(focusObject()); };
  // Keys that reach the proxy take the same route as the window's own: binding first, then typed
  // text.
  TextInputProxy::instance()->onKeyEvent = [this](QKeyEvent* e) {
    if (e->type() == QEvent::KeyPress) keyPressEvent(e);
    else keyReleaseEvent(e);
  };
  // The life-cycle and font changes the platform reports; the window bridge may report too.
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    // Minimised, or hidden in the tray (this window or the top-level one it sits in, as the
    // engine's view in the runner's window): stays hidden until restored or shown, as reported.
    if ((windowStates() & Qt::WindowMinimized) || (started_ && !shownOnScreen())) return;
    binding_.platform().setLifecycleState(lifecycleOf(s));
  });
  // Minimised, restored, hidden and shown again: what the window shows decides, so that nothing
  // animates (the theme's cross-fade) for a window no one sees.
  QObject::connect(this, &QWindow::windowStateChanged, this, [this](Qt::WindowState) { reportShown(); });
  QObject::connect(this, &QWindow::visibleChanged, this, [this](bool) { reportShown(); });
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { binding_.platform().notifyFontsChanged(); });
  syncMetrics();
}

// Combines window and application state: with the application active, a minimised window still
// reports hidden, and restoring it reports resumed.
void HostWindow::reportShown() {
  if (!started_) return;
  const bool hidden = (windowStates() & Qt::WindowMinimized) || !shownOnScreen();
  binding_.platform().setLifecycleState(hidden ? AppLifecycleState::hidden : lifecycleOf(QGuiApplication::applicationState()));
}

// A child window can be visible by its own flag while its parent is hidden, so the walk goes up to
// the top-level window.
bool HostWindow::shownOnScreen() const {
  for (const QWindow* w = this; w; w = w->parent())
    if (!w->isVisible()) return false;
  return true;
}

AppLifecycleState HostWindow::lifecycleOf(Qt::ApplicationState s) {
  switch (s) {
    case Qt::ApplicationActive: return AppLifecycleState::resumed;
    case Qt::ApplicationInactive: return AppLifecycleState::inactive;
    case Qt::ApplicationHidden: return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended: return AppLifecycleState::paused;
  }
  // Reached by a value outside the cases above.
  return AppLifecycleState::inactive;
}

void HostWindow::enableAccessibility() {
  // A second call keeps the existing bridge.
  if (!accessibility_) accessibility_ = std::make_unique<AccessibilityBridge>(binding_, this);
}

QAccessibleInterface* HostWindow::accessibleRoot() const {
  return accessibility_ ? accessibility_->rootInterface() : nullptr;
}

HostWindow::~HostWindow() {
  // Comes first, while the accessibility bridge and the callbacks are still in place for whoever
  // listens.
  emit aboutToGo();
  // The base class hides the window after this one's parts are gone: no report of that.
  QObject::disconnect(this, nullptr, this, nullptr);
  if (binding_.window == this) binding_.window = nullptr;
  // The bridge refers to both the binding and this window, so it goes while both are intact.
  accessibility_.reset();
  // These callbacks capture this window, and their holders can outlive it; left set, the next
  // frame, cursor or text input change would call into a destroyed object.
  Scheduler::instance().onScheduleFrame = nullptr;
  binding_.onFrameRasterised = nullptr;
  binding_.onCursorChanged = nullptr;
  TextInputProxy::instance()->onAttachmentChanged = nullptr;
  TextInputProxy::instance()->onKeyEvent = nullptr;
}

// While a text client is attached the proxy stands in as focus object, so Qt delivers input-method
// events to it instead of to the window.
QObject* HostWindow::focusObject() const {
  if (TextInputProxy::instance()->client()) return TextInputProxy::instance();
  return const_cast<HostWindow*>(this);
}

void HostWindow::syncMetrics() {
  binding_.setWindowSize({double(width()), double(height())}, devicePixelRatio());
}

void HostWindow::start() {
  // Set before show(), since the expose event that follows is ignored until then. The frame is
  // drawn first so that this expose finds one of the right size and can present it directly.
  started_ = true;
  syncMetrics();
  binding_.drawFrame();
  show();
  binding_.platform().setLifecycleState(lifecycleOf(QGuiApplication::applicationState()));
}

// Takes damage in device pixels and copies that part of the binding's frame to the screen. An
// empty frame or damage wholly outside the window leaves the store untouched.
void HostWindow::present(const QRegion& deviceRegion) {
  const QImage& frame = binding_.frameImage();
  if (frame.isNull()) return;
  double dpr = frame.devicePixelRatio();
  // The backing store works in logical pixels.
  QRegion logical;
  // Rounds outwards so no damaged pixel is lost: at a ratio of 1.5, x 1 and width 4 span 0.67 to
  // 3.33, which becomes 0 to 4.
  for (const QRect& r : deviceRegion)
    logical += QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr).toAlignedRect();
  logical &= QRect(QPoint(0, 0), size());
  if (logical.isEmpty()) return;
  if (store_.size() != size()) store_.resize(size());
  store_.beginPaint(logical);
  if (QPaintDevice* dev = store_.paintDevice()) {
    QPainter p(dev);
    p.setClipRegion(logical);
    // Replaces the old pixels instead of blending, so translucent areas do not build up over
    // earlier frames.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // The whole image is drawn at the origin, with the clip limiting it to the damage; its own
    // pixel ratio scales it to logical size.
    p.drawImage(QPointF(0, 0), frame);
  }
  store_.endPaint();
  store_.flush(logical);
  ++presented_;
}

bool HostWindow::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::UpdateRequest:
      binding_.drawFrame();
      return true;
    case QEvent::Close:
      if (preventClose) {
        // The base class is not reached, so the window stays open; the callback may show a prompt
        // or close it later.
        e->ignore();
        if (onCloseRequested) onCloseRequested();
        return true;
      }
      break;
    case QEvent::ApplicationFontChange:
      binding_.platform().notifyFontsChanged();
      break;
    case QEvent::ScreenChangeInternal:
      // Another screen can have another pixel ratio, which changes the frame's size in device
      // pixels even if the logical size stays.
      syncMetrics();
      requestUpdate();
      break;
    case QEvent::Leave: {
      // Tells the binding that the mouse is gone, so hover does not linger; the event then still
      // goes to the base class.
      PointerEvent pe;
      pe.type = PointerEventType::exit;
      pe.kind = PointerDeviceKind::mouse;
      binding_.handlePointerEvent(pe);
      break;
    }
    default: break;
  }
  return QWindow::event(e);
}

void HostWindow::exposeEvent(QExposeEvent*) {
  if (!isExposed()) return;
  if (!started_) return;
  const QImage& f = binding_.frameImage();
  // Compares in device pixels: 1280 x 720 at a ratio of 1.5 needs a 1920 x 1080 frame. A missing
  // or outdated one is drawn anew, and the frame callback presents it.
  if (f.isNull() || f.size() != (QSizeF(size()) * devicePixelRatio()).toSize()) {
    syncMetrics();
    binding_.drawFrame();
    return;
  }
  present(QRegion(f.rect()));
}

void HostWindow::resizeEvent(QResizeEvent*) {
  store_.resize(size());
  syncMetrics();
  // Before start() the new size is just recorded; start() draws with it.
  if (started_) requestUpdate();
}

void HostWindow::pointer(QMouseEvent* e, PointerEventType t) {
  // Mouse events made up from touch are dropped: touch arrives on its own.
  if (e->source() != Qt::MouseEventNotSynthesized) return;
  PointerEvent pe;
  pe.type = t;
  pe.pointer = 0;
  pe.kind = deviceKindOf(e->pointingDevice());
  if (pe.kind == PointerDeviceKind::unknown) pe.kind = PointerDeviceKind::mouse;
  // Qt has already taken the released button out of buttons() on release. It is put back, so
  // letting go of the left button reports an up with the primary button rather than with none.
  pe.buttons = buttonsOf(t == PointerEventType::up ? e->buttons() | e->button() : e->buttons());
  // A move with no button held is a hover.
  if (t == PointerEventType::move && pe.buttons == 0) pe.type = PointerEventType::hover;
  pe.position = Offset::fromQt(e->position());
  pe.modifiers = e->modifiers();
  pe.timeStamp = ms(int64_t(e->timestamp()));
  binding_.handlePointerEvent(pe);
}

// With left held, pressing right gives buttons left and right; without right, left remains, so
// this is a move.
void HostWindow::mousePressEvent(QMouseEvent* e) {
  // A second button while one is down is a move with new buttons, not a new pointer.
  if ((e->buttons() & ~e->button()) != Qt::NoButton) return pointer(e, PointerEventType::move);
  pointer(e, PointerEventType::down);
}

void HostWindow::mouseReleaseEvent(QMouseEvent* e) {
  // Mirrors the press: the up is sent when the last button is let go, so one down pairs with one
  // up.
  if (e->buttons() != Qt::NoButton) return pointer(e, PointerEventType::move);
  pointer(e, PointerEventType::up);
}

void HostWindow::mouseMoveEvent(QMouseEvent* e) { pointer(e, PointerEventType::move); }
void HostWindow::wheelEvent(QWheelEvent* e) {
  PointerEvent pe;
  pe.kind = deviceKindOf(e->pointingDevice());
  pe.position = Offset::fromQt(e->position());
  pe.modifiers = e->modifiers();
  pe.timeStamp = ms(int64_t(e->timestamp()));
  if (!e->pixelDelta().isNull() && e->phase() != Qt::NoScrollPhase) {
    // Trackpads send phased pixel deltas: a pan-zoom gesture.
    pe.kind = PointerDeviceKind::trackpad;
    pe.type = e->phase() == Qt::ScrollBegin ? PointerEventType::panZoomStart
              : e->phase() == Qt::ScrollEnd ? PointerEventType::panZoomEnd
                                            : PointerEventType::panZoomUpdate;
    pe.panOffset = Offset(e->pixelDelta().x(), e->pixelDelta().y());
    binding_.handlePointerEvent(pe);
    // Also as a scroll signal so lists move.
    pe.type = PointerEventType::scroll;
    // The scroll offset runs against the fingers' movement, hence the reversed signs.
    pe.scrollDelta = Offset(-e->pixelDelta().x(), -e->pixelDelta().y());
  } else {
    double lines = QGuiApplication::styleHints()->wheelScrollLines();
    double perNotch = 20.0 * lines;
    pe.type = PointerEventType::scroll;
    // A wheel notch is 120 units: at 3 lines a notch is worth 60 pixels, so turning up by one
    // gives a vertical delta of -60.
    pe.scrollDelta = Offset(-e->angleDelta().x() / 120.0 * perNotch, -e->angleDelta().y() / 120.0 * perNotch);
    // Shift turns the wheel sideways by swapping the axes: (0, -60) becomes (-60, 0).
    if (e->modifiers() & Qt::ShiftModifier) pe.scrollDelta = Offset(pe.scrollDelta.dy, pe.scrollDelta.dx);
  }
  binding_.handlePointerEvent(pe);
  e->accept();
}

static KeyEvent keyEventOf(QKeyEvent* e, bool down) {
  KeyEvent k;
  k.type = !down ? KeyEvent::Type::up : e->isAutoRepeat() ? KeyEvent::Type::repeat : KeyEvent::Type::down;
  k.key = e->key();
  k.physicalKey = e->nativeScanCode();
  k.character = down ? e->text() : QString();
  k.modifiers = e->modifiers();
  k.keypad = e->modifiers() & Qt::KeypadModifier;
  return k;
}

// A key no view took is typed into the attached editable, as a platform's text input does:
// its text is committed, Enter is a line break (multi-line) or the input's action. Command keys
// are not text; AltGr arrives as Ctrl+Alt and is. An input method's keys never get here: it
// turns them into its own events.
static bool typeIntoTextInput(QKeyEvent* e) {
  TextInputProxy* proxy = TextInputProxy::instance();
  TextInputClient* client = proxy->client();
  if (!client) return false;
  const Qt::KeyboardModifiers m = e->modifiers();
  // Ctrl+C stops here, while Ctrl+Alt with a printable text goes on as AltGr input.
  if ((m & Qt::MetaModifier) || ((m & Qt::ControlModifier) && !(m & Qt::AltModifier))) return false;
  QString text = e->text();
  // Handled ahead of the printable test, which Enter's control character would fail.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (proxy->configuration().inputAction != TextInputAction::newline) {
      client->performAction(proxy->configuration().inputAction);
      return true;
    }
    // Qt's text for Enter is a carriage return; the editable gets a line feed.
    text = QStringLiteral("\n");
  } else if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isPrint() && !c.isSurrogate(); })) {
    // Escape, Backspace and arrows end here and go on to the base class. Surrogates pass because
    // half of a pair is not printable by itself, though the whole character, such as an emoji, is.
    return false;
  }
  // Wrapped as an input-method commit so that typed keys and a real input method change the
  // editable through the same path.
  QInputMethodEvent commit;
  commit.setCommitString(text);
  proxy->handleInputMethodEvent(&commit);
  return true;
}

void HostWindow::keyPressEvent(QKeyEvent* e) {
  // The views get the key first, so a shortcut they handle is not typed as well.
  if (binding_.handleKeyEvent(keyEventOf(e, true))) return;
  if (typeIntoTextInput(e)) return;
  QWindow::keyPressEvent(e);
}

void HostWindow::keyReleaseEvent(QKeyEvent* e) {
  if (!binding_.handleKeyEvent(keyEventOf(e, false))) QWindow::keyReleaseEvent(e);
}

void HostWindow::tabletEvent(QTabletEvent* e) {
  auto pe = pointerEventFromTablet(*e);
  // A tablet event with no pointer equivalent is left to Qt's default handling.
  if (!pe) return QWindow::tabletEvent(e);
  binding_.handlePointerEvent(*pe);
  e->accept();
}

void HostWindow::touchEvent(QTouchEvent* e) {
  for (const QEventPoint& p : e->points()) {
    PointerEvent pe;
    // Offsets touch ids from the mouse's pointer 0: touch point 0 becomes 1000, so a finger and
    // the mouse never share a pointer.
    pe.pointer = 1000 + p.id();
    pe.kind = PointerDeviceKind::touch;
    pe.position = Offset::fromQt(p.position());
    pe.buttons = kPrimaryButton;
    pe.timeStamp = ms(int64_t(e->timestamp()));
    switch (p.state()) {
      case QEventPoint::Pressed: pe.type = PointerEventType::down; break;
      case QEventPoint::Released: pe.type = PointerEventType::up; break;
      case QEventPoint::Updated: pe.type = PointerEventType::move; break;
      // Continues the loop over the points: one that has not changed sends nothing.
      default: continue;
    }
    if (e->type() == QEvent::TouchCancel) pe.type = PointerEventType::cancel;
    binding_.handlePointerEvent(pe);
  }
  // An accepted touch keeps Qt from making mouse events of it.
  e->accept();
}

}  // namespace tk
