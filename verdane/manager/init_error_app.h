#pragma once
// The app shown in place of the normal one when start-up fails: the error and its stack trace,
// with copying both, clearing the app data (after a confirmation, then exiting) and exiting.
// It needs no state container, no database and no core.
#include "hostlink/records.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace ks::desktop {
class Window;
class WindowSignalHub;
}

namespace ks {

struct InitFailure {
  QString error;
  QString stack;
  // Deletes the app's data (preferences, database, profiles); a failure is shown on the screen.
  std::function<QCoro::Task<void>()> clearData;
  // Ends the process.
  std::function<void()> exit;
};

// The text the screen shows first and the log line carries: "Startup failed: " + the error.
QString startupFailedText(const QString& error);
// Replaces the toolkit's error handler for the app's life: each reported failure is logged on the
// next turn of the event loop as "exception: " + the failure + " stack: " + where it was reported,
// at warning level. A spawned task's failure that nobody awaited is reported to it too.
void installToolkitErrorLog();
// What the copy action puts on the clipboard.
QString initFailureReport(const QString& error, const QString& stack);

// The whole failure app: a kit root of its own with light and dark themes seeded from the
// default accent colour, following the system brightness.
tk::ViewPtr buildInitErrorApp(InitFailure failure);

// The failure app's window: a close of it ends the process through `exit` (heard for the rest of
// the process), then the window is prepared and shown (desktop::Window::showInitFailure). The
// window is shared with the listener; `hub` defaults to the native window's.
QCoro::Task<void> showInitFailureWindow(std::shared_ptr<desktop::Window> window, std::function<void()> exit,
                                        std::shared_ptr<desktop::WindowSignalHub> hub = {});

}  // namespace ks
