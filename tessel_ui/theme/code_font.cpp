#include "tessel_ui/theme/code_font.h"

#include "platform/toolkit/painting/font_registry.h"

#include <QDir>

namespace tessel {

namespace {
const QString kInstalledFamily = QStringLiteral("JetBrains Mono");
}  // namespace

tk::TextStyle FontFamilyTextStyle::toJetBrainsMono(tk::TextStyle style) {
  style.families = QStringList{QString::fromLatin1(kCodeFontFamily), QStringLiteral("Consolas"),
                               QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")};
  return style;
}

QString registerCodeFont(const QString& bundledDir) {
  QString family;
  if (tk::FontRegistry::isInstalled(kInstalledFamily)) {
    family = kInstalledFamily;
  } else if (!bundledDir.isEmpty()) {
    const QDir dir(bundledDir);
    for (const QString& name : dir.entryList({QStringLiteral("JetBrainsMono-*.ttf")}, QDir::Files, QDir::Name)) {
      const QStringList added = tk::FontRegistry::addFontFile(dir.filePath(name));
      if (family.isEmpty() && !added.isEmpty()) family = added.first();
    }
  }
  if (!family.isEmpty()) {
    tk::FontRegistry::setAlias(QString::fromLatin1(kCodeFontFamily), family);
    tk::FontRegistry::fontsChanged();
  }
  return family;
}

}  // namespace tessel
