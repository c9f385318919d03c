/*
 * Keeps font aliases, fallbacks, a generation count and change listeners for the whole process in
 * function-local statics, each created at its first use. Adding a font file only raises the count,
 * while a system font change raises it and then calls the listeners.
 */
#include "platform/toolkit/painting/font_registry.h"
#include <QFontDatabase>
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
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

std::map<int, std::function<void()>>& systemFontsListeners() {
  static std::map<int, std::function<void()>> l;
  return l;
}
}  // namespace

void FontRegistry::setAlias(const QString& logical, const QString& installed) { aliases()[logical] = installed; }
// A single lookup, not a chain: with A aliased to B and B to C, A gives B. A name without an alias
// comes back as it is.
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
  // A font that fails to load leaves the generation as it was.
  if (id < 0) return {};
  fontsChanged();
  return QFontDatabase::applicationFontFamilies(id);
}

int FontRegistry::generation() { return generationSlot(); }
void FontRegistry::fontsChanged() { ++generationSlot(); }

void FontRegistry::systemFontsChanged() {
  // Raised before the calls, so a listener that asks for the generation sees the new one.
  fontsChanged();
  // A listener may remove itself (or another) while it is told.
  const auto listeners = systemFontsListeners();
  // Walks the copy but checks the live map: a listener removed by an earlier one is skipped, and
  // one added meanwhile waits for the next change.
  for (const auto& [token, listener] : listeners)
    if (systemFontsListeners().count(token)) listener();
}

int FontRegistry::addSystemFontsListener(std::function<void()> listener) {
  static int next = 0;
  // Tokens count up from 1 and the map is ordered by them, so listeners are called in the order
  // they were added.
  systemFontsListeners()[++next] = std::move(listener);
  return next;
}

void FontRegistry::removeSystemFontsListener(int token) { systemFontsListeners().erase(token); }

// A logical name counts as installed when the family it is aliased to is.
bool FontRegistry::isInstalled(const QString& family) { return QFontDatabase::hasFamily(resolve(family)); }
void FontRegistry::setDefaultFallbacks(QStringList f) { fallbacks() = std::move(f); }
const QStringList& FontRegistry::defaultFallbacks() { return fallbacks(); }

}  // namespace tk
