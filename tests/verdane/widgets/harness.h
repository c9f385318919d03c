#pragma once
// Shared pieces of the shared-component tests: a pinned theme, a page to put views on, the
// gallery the pictures go to, and running a command-line reader.
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/l10n/ui_localizations.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>

namespace ks::widgets::testing {

inline tessel::ThemeDataPtr pinnedTheme(tessel::Brightness b) {
  tessel::ThemeDataOptions o;
  o.brightness = b;
  o.fontFamily = "DejaVu Sans";
  o.fontFamilyFallback = QStringList{};
  return tessel::ThemeData::create(o);
}

// `child` at the top left of a page of `page` colour under the theme.
inline tk::ViewPtr onPage(tk::ViewPtr child, tessel::ThemeDataPtr theme, tk::Color page) {
  auto align = tk::mk<tk::Align>(tk::Alignment::topLeft(), std::move(child));
  return tk::mk<tessel::Theme>(std::move(theme), tk::mk<tk::ColoredBox>(page, align));
}

// The app's English messages for the views below.
class EnglishMessages : public tk::LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const QLocale&) const override { return true; }
  std::shared_ptr<const void> load(const QLocale&) const override {
    const AppLocalizations& t = appLocalizationsFor(l10n::Language::en);
    return std::shared_ptr<const void>(std::shared_ptr<const void>(), &t);
  }
};

// English messages and kit labels, the theme, and one navigator whose page is `home` on the
// page surface.
inline tk::ViewPtr appAround(tk::ViewPtr home, tessel::Brightness b = tessel::Brightness::light,
                             std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key = {}) {
  auto theme = pinnedTheme(b);
  tk::Color page = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, *theme->colorScheme());
  auto nav = tk::mk<tk::Navigator>();
  nav->onGenerateRoute = [home, page](const tk::RouteSettings& s) -> tk::RoutePtr {
    return std::make_shared<tk::PageRouteBuilder>(
        [home, page](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr { return tk::mk<tk::ColoredBox>(page, home); }, s);
  };
  tk::ViewPtr navigator = key ? tk::keyed(key, nav) : tk::ViewPtr(nav);
  static const std::vector<tk::DelegatePtr> delegates{std::make_shared<EnglishMessages>(),
                                                      tessel::uiLocalizationsDelegate(kitLabelsFor),
                                                      tk::widgetsLocalizationsDelegate()};
  auto measure = tessel::Measure::withPainter(tk::TextScaler{}, theme, QLocale("en"));
  auto measured = tk::mk<tessel::MeasureScope>(measure, navigator);
  return tk::mk<tk::Localizations>(QLocale(QLocale::English), delegates, tk::mk<tessel::Theme>(theme, measured));
}

inline QString galleryDir() {
  QString dir = qEnvironmentVariable("KS_GALLERY_DIR");
  if (dir.isEmpty()) dir = QDir::temp().filePath("kestrova-gallery");
  QDir().mkpath(dir);
  return dir;
}

// Saves the picture under the gallery and returns its path.
inline QString saveToGallery(const QImage& img, const QString& name) {
  QString path = galleryDir() + "/" + name + ".png";
  img.save(path);
  return path;
}

// The standard output of a program, or a null text when it could not run or failed.
inline QString runProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace ks::widgets::testing
