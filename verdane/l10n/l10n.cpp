/*
 * Turns message ids and counts into finished texts in the catalogue's language, and picks the
 * catalogue for a locale. A request goes through formsFor, which settles the language row, and
 * fill then puts the arguments in; formatPlural chooses a plural form in between, with the help of
 * ICU's rules. Locale lookup casts a position in a code table to Language, so the tables here must
 * keep the enum's order. Catalogues, rules and the delegate are function-local statics, built on
 * first use and shared from then on.
 */
#include "verdane/l10n/l10n.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <array>
#include <memory>

#include "platform/base/errors.h"
#include "verdane/l10n/ui_localizations.h"

namespace ks {

namespace {

using l10n::Language;
using l10n::MessageForms;
using l10n::MessageId;
using l10n::PluralCategory;

// Indexed by the Language value, so a new language needs the same position here and in the enum;
// zhTw has value 8 and reads "zh_TW".
const char* const kIcuLocale[l10n::kLanguageCount] = {"en", "es", "fr", "ja", "ko",
                                                      "ru", "vi", "zh", "zh_TW"};

// One set of plural rules per language, built on first use (thread-safe static init).
const icu::PluralRules* pluralRules(Language language) {
  static const auto rules = [] {
    std::array<std::unique_ptr<icu::PluralRules>, l10n::kLanguageCount> all;
    for (int i = 0; i < l10n::kLanguageCount; ++i) {
      UErrorCode status = U_ZERO_ERROR;
      all[i].reset(icu::PluralRules::forLocale(icu::Locale(kIcuLocale[i]), status));
      // A language whose rules cannot be built keeps a null entry, and pluralCategory then falls
      // back to a plain one/other split.
      if (U_FAILURE(status)) all[i].reset();
    }
    return all;
  }();
  return rules[static_cast<int>(language)].get();
}

// Replaces {N} by argument N; the generator guarantees no other braces.
QString fill(const char* text, std::initializer_list<QString> args) {
  const QString pattern = QString::fromUtf8(text);
  if (args.size() == 0) return pattern;
  QString out;
  out.reserve(pattern.size() + 16);
  const QString* argv = args.begin();
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    // Just one digit fits between the braces, so arguments run from {0} to {9}. With "{1} / {0}"
    // and the arguments a, b the result is "b / a"; the step of 2 plus the loop's own covers the
    // three characters.
    if (c == u'{' && i + 2 < pattern.size() && pattern[i + 1].isDigit() && pattern[i + 2] == u'}') {
      const auto index = static_cast<size_t>(pattern[i + 1].digitValue());
      // A placeholder without a matching argument vanishes from the result.
      if (index < args.size()) out += argv[index];
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

const MessageForms& AppLocalizations::formsFor(MessageId id) const {
  const MessageForms& own = l10n::formsOf(language_, id);
  if (l10n::isDefined(own)) return own;
  if (language_ == Language::zhTw) {
    const MessageForms& zh = l10n::formsOf(Language::zh, id);
    if (l10n::isDefined(zh)) return zh;
  }
  return l10n::formsOf(Language::en, id);
}

QString AppLocalizations::text(MessageId id) const {
  // Null here means that even the English row lacks the message; the result is then a null
  // QString.
  const char* t = formsFor(id).other;
  return t ? QString::fromUtf8(t) : QString();
}

QString AppLocalizations::format(MessageId id, std::initializer_list<QString> args) const {
  const char* t = formsFor(id).other;
  return t ? fill(t, args) : QString();
}

namespace {
// The count as ICU reads it, without losing the digits its rules look at: a double holds every
// integer up to 2^53; beyond, the last six digits (the rules' widest modulus is a million) on a
// large base keep the category.
double pluralOperand(qint64 count) {
  constexpr qint64 kExact = qint64(1) << 53;
  if (count > -kExact && count < kExact) return double(count);
  // Subtracting in unsigned arithmetic gives the right magnitude even for the smallest qint64,
  // whose negation would overflow. A count of 9007199254740993 ends in 740993 and becomes
  // 1000000740993.
  const quint64 magnitude = count < 0 ? quint64(0) - quint64(count) : quint64(count);
  return 1e12 + double(magnitude % 1000000);
}
}  // namespace

PluralCategory AppLocalizations::pluralCategory(qint64 count) const {
  const icu::PluralRules* rules = pluralRules(language_);
  if (!rules) return count == 1 ? PluralCategory::one : PluralCategory::other;
  const icu::UnicodeString keyword = rules->select(pluralOperand(count));
  if (keyword == u"zero") return PluralCategory::zero;
  if (keyword == u"one") return PluralCategory::one;
  if (keyword == u"two") return PluralCategory::two;
  if (keyword == u"few") return PluralCategory::few;
  if (keyword == u"many") return PluralCategory::many;
  return PluralCategory::other;
}

QString AppLocalizations::formatPlural(MessageId id, qint64 count,
                                       std::initializer_list<QString> args) const {
  const MessageForms& forms = formsFor(id);
  const char* chosen = nullptr;
  // An exact 1 takes the one form whenever the row has it, even where the language's rules file 1
  // under other, as Japanese does. Other counts go by category: in Russian 21 is one, 3 is few and
  // 5 is many.
  if (count == 1 && forms.one) {
    chosen = forms.one;
  } else {
    switch (pluralCategory(count)) {
      case PluralCategory::one: chosen = forms.one; break;
      case PluralCategory::two:
      case PluralCategory::few: chosen = forms.few; break;
      case PluralCategory::many: chosen = forms.many; break;
      default: break;
    }
  }
  // The category comes from this catalogue's language but the row may be the English fallback, so
  // the chosen form can be null; other then stands in, as it does for zero.
  if (!chosen) chosen = forms.other;
  return chosen ? fill(chosen, args) : QString();
}

const AppLocalizations& AppLocalizations::of(const LocalizationsContext& context) {
  const AppLocalizations* found = context.findAppLocalizations();
  if (!found) throw StateError("No localizations scope above this view");
  return *found;
}

const AppLocalizations& appLocalizationsFor(Language language) {
  static const AppLocalizationsEn en;
  static const AppLocalizationsEs es;
  static const AppLocalizationsFr fr;
  static const AppLocalizationsJa ja;
  static const AppLocalizationsKo ko;
  static const AppLocalizationsRu ru;
  static const AppLocalizationsVi vi;
  static const AppLocalizationsZh zh;
  static const AppLocalizationsZhTw zhTw;
  switch (language) {
    case Language::en: return en;
    case Language::es: return es;
    case Language::fr: return fr;
    case Language::ja: return ja;
    case Language::ko: return ko;
    case Language::ru: return ru;
    case Language::vi: return vi;
    case Language::zh: return zh;
    case Language::zhTw: return zhTw;
  }
  return en;
}

namespace {
// In the order of the first eight Language values, because lookupAppLocalizations casts the
// position to Language.
const char* const kLanguageCodes[] = {"en", "es", "fr", "ja", "ko", "ru", "vi", "zh"};
}

bool isSupportedAppLocale(const AppLocale& locale) {
  const QString language = locale.canonicalLanguage();
  for (const char* code : kLanguageCodes)
    if (language == QLatin1String(code)) return true;
  return false;
}

bool isTraditionalChinese(const AppLocale& locale) {
  // Only the region decides; the script is not consulted.
  return locale.canonicalLanguage() == u"zh" && locale.countryCode == u"TW";
}

const AppLocalizations& lookupAppLocalizations(const AppLocale& locale) {
  // Must come before the loop: zh_TW also has the language zh and would end at position 7, the
  // Simplified Chinese catalogue.
  if (isTraditionalChinese(locale)) return appLocalizationsFor(Language::zhTw);
  const QString language = locale.canonicalLanguage();
  for (int i = 0; i < 8; ++i)
    if (language == QLatin1String(kLanguageCodes[i]))
      return appLocalizationsFor(static_cast<Language>(i));
  throw ArgumentError(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                                     "This is a fault of the app; please report it.")
                          .arg(locale.toString()));
}

namespace {
class CatalogueDelegate : public LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const AppLocale& locale) const override { return isSupportedAppLocale(locale); }
  const AppLocalizations& load(const AppLocale& locale) const override {
    return lookupAppLocalizations(locale);
  }
};
}  // namespace

const LocalizationsDelegate<AppLocalizations>& AppLocalizations::delegate() {
  static const CatalogueDelegate instance;
  return instance;
}

}  // namespace ks
