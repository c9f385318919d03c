#include "platform/toolkit/painting/font_registry.h"
#include <QFontDatabase>
#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>

namespace tk {
namespace {
QHash<QString, QString>& aliases() {
  static QHash<QString, QString> a;
  return a;
}

QStringList& fallbacks() {
  static QStringList f;
  return f;
}

int& generationSlot() {
  static int g = 0;
  return g;
}
}  // namespace

void FontRegistry::setAlias(const QString& logical, const QString& installed) { aliases()[logical] = installed; }
QString FontRegistry::resolve(const QString& f) { return aliases().value(f, f); }
QStringList FontRegistry::resolve(const QStringList& fs) {
  QStringList out;
  for (auto& f : fs) out << resolve(f);
  for (auto& f : fallbacks())
    if (!out.contains(f)) out << resolve(f);
  return out;
}

QStringList FontRegistry::addFontFile(const QString& path) {
  int id = QFontDatabase::addApplicationFont(path);
  if (id < 0) return {};
  fontsChanged();
  return QFontDatabase::applicationFontFamilies(id);
}

int FontRegistry::generation() { return generationSlot(); }
void FontRegistry::fontsChanged() { ++generationSlot(); }

bool FontRegistry::isInstalled(const QString& family) { return QFontDatabase::hasFamily(resolve(family)); }
void FontRegistry::setDefaultFallbacks(QStringList f) { fallbacks() = std::move(f); }
const QStringList& FontRegistry::defaultFallbacks() { return fallbacks(); }

}  // namespace tk
