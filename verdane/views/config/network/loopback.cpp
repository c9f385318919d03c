#include "verdane/views/config/network/loopback.h"

#include "platform/base/logger.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_common.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/views/config/chevron_row.h"

#include <QDir>
#include <QFileInfo>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

class UpdatePlatformLauncher final : public DesktopLauncher {
 public:
  explicit UpdatePlatformLauncher(AppUpdatePlatform* platform) : platform_(platform) {}
  QString programFolder() const override { return storage::appPath().executableDirPath(); }
  std::optional<QString> untrusted(const QString& path) const override { return platform_->trust().check(path); }
  bool runElevated(const QString& command, const QString& arguments) override { return platform_->runElevated(command, arguments); }
  void openSystemPage(const QString& uri) override { platform_->openUrl(uri); }

 private:
  AppUpdatePlatform* platform_;
};

}  // namespace

DesktopLauncherPtr appDesktopLauncher(sc::Ref ref) {
  return std::make_shared<UpdatePlatformLauncher>(ref.read(appUpdatePlatformProvider));
}

std::optional<QString> startLoopbackExemption(DesktopLauncher& launcher, const AppLocalizations& l) {
  const QString path = QDir(launcher.programFolder()).filePath(QString::fromLatin1(kLoopbackProgram));
  // A missing program is only logged: the row shows no result of its own.
  if (!QFileInfo(path).isFile()) {
    commonPrint().log(QStringLiteral("loopback exemption: missing ") + path, LogLevel::warning);
    return std::nullopt;
  }
  // The program runs with the administrator's rights: only a file the installer's check trusts.
  if (const std::optional<QString> why = launcher.untrusted(path)) {
    commonPrint().log(QStringLiteral("loopback exemption: not started, ") + *why, LogLevel::warning);
    return l.loopbackUntrusted();
  }
  const QString quoted = QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
  // A refused consent is the user's answer: logged, never shown.
  if (!launcher.runElevated(quoted, QString()))
    commonPrint().log(QStringLiteral("loopback exemption: refused or not started"), LogLevel::info);
  return std::nullopt;
}

ViewPtr LoopbackItem::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  return chevronRow(ctx, mk<tk::Text>(l.loopback()), [](sc::Container& c, tk::BuildContext& at) {
    const DesktopLauncherPtr launcher = c.read(desktopLauncherProvider);
    if (!launcher) return;
    const std::optional<QString> refused =
        startLoopbackExemption(*launcher, widgets::AppContextExtension::appLocalizations(at));
    if (refused)
      if (AppDialogs* dialogs = c.read(appDialogsProvider)) dialogs->showBanner(*refused, BannerLevel::error);
  });
}

}  // namespace ks::views
