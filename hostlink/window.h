#pragma once
// The library's control of the app's main window: one asynchronous call each, errors are the
// library's text (HostLinkTextError); `windowSignals` is the stream of window signals.
#include "hostlink/records.h"
#include "platform/runtime/runtime.h"
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::hostlink {

QCoro::Task<> windowEnsureInitialized();
QCoro::Task<> windowFocus();
QCoro::Task<WindowBounds> windowGetBounds();
QCoro::Task<WindowPoint> windowGetCursorPosition();
QCoro::Task<QList<WindowDisplay>> windowGetDisplays();
QCoro::Task<> windowHide();
QCoro::Task<bool> windowIsAlwaysOnTop();
QCoro::Task<bool> windowIsEffectSupported(WindowEffect effect);
QCoro::Task<bool> windowIsFullScreen();
QCoro::Task<bool> windowIsMaximized();
QCoro::Task<bool> windowIsMinimized();
QCoro::Task<bool> windowIsVisible();
QCoro::Task<> windowMaximize();
QCoro::Task<> windowMinimize();
QCoro::Task<> windowSetAlwaysOnTop(bool onTop);
// Absent parts stay as they are.
QCoro::Task<> windowSetBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                              std::optional<double> height);
QCoro::Task<> windowSetEffect(WindowEffect effect, std::optional<uint32_t> argbColor,
                              std::optional<WindowBrightness> brightness);
QCoro::Task<> windowSetFullScreen(bool fullScreen);
QCoro::Task<> windowSetMinimumSize(double width, double height);
QCoro::Task<> windowSetPreventClose(bool prevent);
QCoro::Task<> windowSetRoundedCorners(bool rounded);
QCoro::Task<> windowSetSkipTaskbar(bool skip);
QCoro::Task<> windowSetTitleBarStyle(TitleBarStyle style);
QCoro::Task<> windowShow();
QCoro::Task<> windowStartDragging();
QCoro::Task<> windowUnmaximize();
// Signals of the main window until the library closes the stream.
rt::Stream<WindowSignal> windowSignals();

// The argument bytes of windowSetBounds and windowSetEffect (also what the library reads).
void writeSetBounds(Writer& w, std::optional<double> x, std::optional<double> y, std::optional<double> width,
                    std::optional<double> height);
void writeSetEffect(Writer& w, WindowEffect effect, std::optional<uint32_t> argbColor,
                    std::optional<WindowBrightness> brightness);

}  // namespace ks::hostlink
