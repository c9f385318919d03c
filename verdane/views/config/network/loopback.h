#pragma once
// The loopback-exemption row of the system-proxy section and what it needs of the desktop: the
// program's own folder, the installer signature check, the elevated start and the system's
// settings pages. The app's desktop is the update platform's (the same trust check and elevated
// start the installer passes); tests install a recording one.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <memory>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

class DesktopLauncher {
 public:
  virtual ~DesktopLauncher() = default;
  // The folder of the running executable.
  virtual QString programFolder() const = 0;
  // None when the file carries a trusted signature, else why not.
  virtual std::optional<QString> untrusted(const QString& path) const = 0;
  // Starts `command` elevated (the system asks for consent); false when refused or failed.
  virtual bool runElevated(const QString& command, const QString& arguments) = 0;
  // Opens a page of the system's settings, such as "ms-settings:privacy-location".
  virtual void openSystemPage(const QString& uri) = 0;
};
using DesktopLauncherPtr = std::shared_ptr<DesktopLauncher>;

// The app's: over `appUpdatePlatformProvider`, the folder from the app paths.
DesktopLauncherPtr appDesktopLauncher(sc::Ref ref);
inline constexpr sc::Provider<DesktopLauncherPtr> desktopLauncherProvider{"desktopLauncherProvider", sc::keepAlive,
                                                                          &appDesktopLauncher};

inline constexpr const char* kLoopbackProgram = "EnableLoopback.exe";

// Starts the loopback exemption program from the program folder, only after its signature
// check, elevated with no arguments; none when it was asked to start or is missing (a refused
// consent and a missing program are only logged), else the message to show.
std::optional<QString> startLoopbackExemption(DesktopLauncher& launcher, const AppLocalizations& l);

// The "UWP loopback exemption" row: a tap runs startLoopbackExemption and shows a refusal as an
// error banner.
class LoopbackItem : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace ks::views
