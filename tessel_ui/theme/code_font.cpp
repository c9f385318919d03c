#include "tessel_ui/theme/code_font.h"

#include "platform/toolkit/painting/font_registry.h"

#include <QDir>

namespace tessel {

namespace {
const QString kInstalledFamily = QStringLiteral("JetBrains Mono");
}  // namespace

tk::TextStyle FontFamilyTextStyle::toJetBrainsMono(tk::TextStyle style) {
  // Only the family changes: the style's fallback list (the reader's Han fonts) stays behind the
  // monospace faces, which have no Han letters, and before the generic family, which may.
  QStringList families{QString::fromLatin1(kCodeFontFamily), QStringLiteral("Consolas"),
                       QStringLiteral("DejaVu Sans Mono")};
  if (style.families && style.families->size() > 1) families += style.families->mid(1);
  families << QStringLiteral("monospace");
  style.families = families;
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
