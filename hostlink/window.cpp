#include "hostlink/window.h"
#include "hostlink/calls.h"
#include "native/hostlink/function_ids.h"

namespace ks::hostlink {

namespace fn = ::hostlink::fn;

namespace {
Writer args() { return HostLink::instance().newWriter(); }
QCoro::Task<> unit(int32_t function) { return callUnit(function, args(), ErrorType::text); }
QCoro::Task<bool> flag(int32_t function) { return callBool(function, args(), ErrorType::text); }
QCoro::Task<> withBool(int32_t function, bool value) {
  Writer w = args();
  w.boolean(value);
  return callUnit(function, std::move(w), ErrorType::text);
}
void optF64(Writer& w, std::optional<double> v) {
  w.boolean(bool(v));
  if (v) w.f64(*v);
}
}  // namespace

void writeSetBounds(Writer& w, std::optional<double> x, std::optional<double> y, std::optional<double> width,
                    std::optional<double> height) {
  optF64(w, x);
  optF64(w, y);
  optF64(w, width);
  optF64(w, height);
}

void writeSetEffect(Writer& w, WindowEffect effect, std::optional<uint32_t> argbColor,
                    std::optional<WindowBrightness> brightness) {
  writeEnum(w, effect);
  w.optU32(argbColor);
  w.boolean(bool(brightness));
  if (brightness) writeEnum(w, *brightness);
}

QCoro::Task<> windowEnsureInitialized() { return unit(fn::windowEnsureInitialized); }
QCoro::Task<> windowFocus() { return unit(fn::windowFocus); }
QCoro::Task<WindowBounds> windowGetBounds() {
  return callDecoded<WindowBounds>(fn::windowGetBounds, args(), ErrorType::text, &WindowBounds::read);
}
QCoro::Task<WindowPoint> windowGetCursorPosition() {
  return callDecoded<WindowPoint>(fn::windowGetCursorPosition, args(), ErrorType::text, &WindowPoint::read);
}
QCoro::Task<QList<WindowDisplay>> windowGetDisplays() {
  return callDecoded<QList<WindowDisplay>>(fn::windowGetDisplays, args(), ErrorType::text,
                                           [](Reader& r) { return readList<WindowDisplay>(r); });
}
QCoro::Task<> windowHide() { return unit(fn::windowHide); }
QCoro::Task<bool> windowIsAlwaysOnTop() { return flag(fn::windowIsAlwaysOnTop); }
QCoro::Task<bool> windowIsEffectSupported(WindowEffect effect) {
  Writer w = args();
  writeEnum(w, effect);
  return callBool(fn::windowIsEffectSupported, std::move(w), ErrorType::text);
}
QCoro::Task<bool> windowIsFullScreen() { return flag(fn::windowIsFullScreen); }
QCoro::Task<bool> windowIsMaximized() { return flag(fn::windowIsMaximized); }
QCoro::Task<bool> windowIsMinimized() { return flag(fn::windowIsMinimized); }
QCoro::Task<bool> windowIsVisible() { return flag(fn::windowIsVisible); }
QCoro::Task<> windowMaximize() { return unit(fn::windowMaximize); }
QCoro::Task<> windowMinimize() { return unit(fn::windowMinimize); }
QCoro::Task<> windowSetAlwaysOnTop(bool onTop) { return withBool(fn::windowSetAlwaysOnTop, onTop); }
QCoro::Task<> windowSetBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                              std::optional<double> height) {
  Writer w = args();
  writeSetBounds(w, x, y, width, height);
  return callUnit(fn::windowSetBounds, std::move(w), ErrorType::text);
}
QCoro::Task<> windowSetEffect(WindowEffect effect, std::optional<uint32_t> argbColor,
                              std::optional<WindowBrightness> brightness) {
  Writer w = args();
  writeSetEffect(w, effect, argbColor, brightness);
  return callUnit(fn::windowSetEffect, std::move(w), ErrorType::text);
}
QCoro::Task<> windowSetFullScreen(bool fullScreen) { return withBool(fn::windowSetFullScreen, fullScreen); }
QCoro::Task<> windowSetMinimumSize(double width, double height) {
  Writer w = args();
  w.f64(width).f64(height);
  return callUnit(fn::windowSetMinimumSize, std::move(w), ErrorType::text);
}
QCoro::Task<> windowSetPreventClose(bool prevent) { return withBool(fn::windowSetPreventClose, prevent); }
QCoro::Task<> windowSetRoundedCorners(bool rounded) { return withBool(fn::windowSetRoundedCorners, rounded); }
QCoro::Task<> windowSetSkipTaskbar(bool skip) { return withBool(fn::windowSetSkipTaskbar, skip); }
QCoro::Task<> windowSetTitleBarStyle(TitleBarStyle style) {
  Writer w = args();
  writeEnum(w, style);
  return callUnit(fn::windowSetTitleBarStyle, std::move(w), ErrorType::text);
}
QCoro::Task<> windowShow() { return unit(fn::windowShow); }
QCoro::Task<> windowStartDragging() { return unit(fn::windowStartDragging); }
QCoro::Task<> windowUnmaximize() { return unit(fn::windowUnmaximize); }

rt::Stream<WindowSignal> windowSignals() {
  auto native = HostLink::instance().callStream(fn::windowSignals, [](Writer&) {});
  return typedStream<WindowSignal>(std::move(native), [](Reader& r) { return readEnum<WindowSignal>(r); });
}

}  // namespace ks::hostlink
