/*
 * Maps enumeration values and locale codes to the names shown in the interface. Each function
 * fetches the current localizations when called, so a label follows a change of language only if
 * it is asked for again. A value outside an enumeration gives an empty text, or no label in the
 * case of an end reason.
 */
#include "verdane/models/app/enum_labels.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"

namespace ks {

QString ModeL10n::label(Mode m) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (m) {
    case Mode::rule: return l.rule();
    case Mode::global: return l.global();
    case Mode::direct: return l.direct();
  }
  return {};
}

QString ColorStyleL10n::label(ColorStyle s) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (s) {
    case ColorStyle::vivid: return l.vividStyle();
    case ColorStyle::tinted: return l.tintedStyle();
    case ColorStyle::soft: return l.softStyle();
    case ColorStyle::monochrome: return l.monochromeScheme();
  }
  return {};
}

QString ConnectionFailureKindL10n::label(ConnectionFailureKind k) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (k) {
    // Shares its text with ConnectionEndReason::timeout, so a change of that translation shows in
    // both places.
    case ConnectionFailureKind::timeout: return l.timeout();
    case ConnectionFailureKind::refused: return l.failureRefused();
    case ConnectionFailureKind::unreachable: return l.failureUnreachable();
    case ConnectionFailureKind::dns: return l.failureDns();
    case ConnectionFailureKind::handshake: return l.failureHandshake();
    case ConnectionFailureKind::other: return l.failureOther();
  }
  return {};
}

// Callers must handle the missing label: `failed` has none on purpose, and the last return gives
// the same answer for a value outside the enumeration.
std::optional<QString> ConnectionEndReasonL10n::label(ConnectionEndReason r) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (r) {
    case ConnectionEndReason::local: return l.connectionEndLocal();
    case ConnectionEndReason::remote: return l.connectionEndRemote();
    case ConnectionEndReason::finished: return l.connectionEndFinished();
    case ConnectionEndReason::timeout: return l.timeout();
    case ConnectionEndReason::reset: return l.connectionEndReset();
    case ConnectionEndReason::core: return l.connectionEndCore();
    case ConnectionEndReason::error: return l.error();
    case ConnectionEndReason::failed: return std::nullopt;
  }
  return std::nullopt;
}

// Compares the whole text, with case and underscore: "zh_TW" is found, while "zh_tw" and "zh-TW"
// match nothing and come back as they are.
QString LocaleL10n::label(const QString& locale) {
  const AppLocalizations& l = currentAppLocalizations();
  if (locale == QLatin1String("en")) return l.en();
  if (locale == QLatin1String("es")) return l.es();
  if (locale == QLatin1String("fr")) return l.fr();
  if (locale == QLatin1String("ja")) return l.ja();
  if (locale == QLatin1String("ko")) return l.ko();
  if (locale == QLatin1String("ru")) return l.ru();
  // A literal here, where the other languages take their names from the localizations.
  if (locale == QLatin1String("vi")) return QStringLiteral("Tiếng Việt");
  // The bare "zh" counts as simplified Chinese, the same as "zh_CN".
  if (locale == QLatin1String("zh") || locale == QLatin1String("zh_CN")) return l.zhCN();
  if (locale == QLatin1String("zh_TW")) return l.zh_TW();
  return locale;
}

QString ProxyCardTypeL10n::label(ProxyCardType t) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (t) {
    case ProxyCardType::loose: return l.loose();
    case ProxyCardType::standard: return l.standard();
    case ProxyCardType::compact: return l.compact();
  }
  return {};
}

QString ProxiesTypeL10n::label(ProxiesType t) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (t) {
    case ProxiesType::tab: return l.tab();
    case ProxiesType::list: return l.list();
  }
  return {};
}

}  // namespace ks
