// The root's localizations hand the toolkit's text-selection labels over from the catalogue, a
// system language loads the catalogue the app resolves it to, and every language of the catalogue
// has the fonts to draw its texts.
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/text_selection_labels.h"
#include "verdane/manager/root_localizations.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/l10n/l10n.h"
#include "verdane/l10n/message_table.h"
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(RootLocalizations, TextSelectionLabelsComeFromTheCatalogueOfTheLocale) {
  struct Case {
    const char* locale;
    tk::TextSelectionLabels labels;
  };
  const Case cases[] = {
      {"en", {"Cut", "Copy", "Paste", "Select all"}},
      {"fr", {"Couper", "Copier", "Coller", "Tout sélectionner"}},
      {"zh_TW", {"剪切", "複製", "貼上", "全選"}},
  };
  const std::vector<tk::DelegatePtr> delegates = rootLocalizationsDelegates();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    std::optional<tk::TextSelectionLabels> seen;
    tk::test::Tester t;
    t.pumpView(tk::mk<tk::Localizations>(QLocale(QString::fromLatin1(c.locale)), delegates, tk::mk<tk::Builder>([&seen](tk::BuildContext& ctx) {
      seen = tk::TextSelectionLabels::of(ctx);
      return tk::SizedBox::shrink();
    })));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->cut, c.labels.cut);
    EXPECT_EQ(seen->copy, c.labels.copy);
    EXPECT_EQ(seen->paste, c.labels.paste);
    EXPECT_EQ(seen->selectAll, c.labels.selectAll);
  }
}

// Following the system, a root loads the catalogue of the system's language: Chinese of Hong Kong
// or Macau (Traditional Han to Qt, as Taiwan's) is Simplified Chinese, only the region TW is
// Traditional, and a language the app lacks is English.
TEST(RootLocalizations, TheSystemLanguageLoadsTheCatalogueTheAppResolvesItTo) {
  struct Case {
    const char* system;
    const char* catalogue;
  };
  const Case cases[] = {{"zh_HK", "zh"}, {"zh_MO", "zh"}, {"zh_CN", "zh"}, {"zh_SG", "zh"}, {"zh_TW", "zh_TW"},
                        {"en_GB", "en"}, {"fr_CA", "fr"}, {"pt_BR", "en"}, {"C", "en"}};
  const std::vector<tk::DelegatePtr> delegates = rootLocalizationsDelegates();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    QString seen;
    tk::test::Tester t;
    t.pumpView(tk::mk<tk::Localizations>(rootLocale(std::nullopt, QLocale(QString::fromLatin1(c.system))), delegates,
                                         tk::mk<tk::Builder>([&seen](tk::BuildContext& ctx) {
                                           const AppLocalizations* texts = tk::Localizations::of<AppLocalizations>(ctx);
                                           seen = texts ? texts->localeName() : QString();
                                           return tk::SizedBox::shrink();
                                         })));
    EXPECT_EQ(seen.toStdString(), c.catalogue);
  }
}

// Each letter of each message of a language is in one of the fonts the app draws that language
// with (the UI font, then the Han fonts for it), so that no text shows as boxes.
TEST(RootLocalizations, EveryLanguageHasFontsForAllItsLetters) {
  tk::test::ensureApplication();
  struct Case {
    l10n::Language language;
    const char* locale;
  };
  const Case cases[] = {{l10n::Language::en, "en"}, {l10n::Language::es, "es"}, {l10n::Language::fr, "fr"},
                        {l10n::Language::ja, "ja"}, {l10n::Language::ko, "ko"}, {l10n::Language::ru, "ru"},
                        {l10n::Language::vi, "vi"}, {l10n::Language::zh, "zh_CN"}, {l10n::Language::zhTw, "zh_TW"}};
  const QStringList installed = QFontDatabase::families();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    QList<QRawFont> fonts;
    for (const QString& family :
         tessel::appFontFamilyFallback(std::nullopt, {QLocale(QString::fromLatin1(c.locale))}, tessel::TargetPlatform::linux))
      if (installed.contains(family)) fonts << QRawFont::fromFont(QFont(family));
    fonts << QRawFont::fromFont(QFont());
    QHash<char32_t, bool> seen;
    QStringList missing;
    for (int id = 0; id < l10n::kMessageCount; ++id) {
      const l10n::MessageForms& forms = l10n::formsOf(c.language, static_cast<l10n::MessageId>(id));
      for (const char* form : {forms.one, forms.few, forms.many, forms.other}) {
        if (!form) continue;
        for (char32_t cp : QString::fromUtf8(form).toUcs4()) {
          if (!QChar::isLetter(cp) || seen.contains(cp)) continue;
          bool drawn = false;
          for (const QRawFont& f : fonts) drawn = drawn || f.supportsCharacter(cp);
          seen.insert(cp, drawn);
          if (!drawn && missing.size() < 10) missing << QString::fromUcs4(&cp, 1);
        }
      }
    }
    EXPECT_TRUE(missing.isEmpty()) << "no font for " << missing.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace ks
