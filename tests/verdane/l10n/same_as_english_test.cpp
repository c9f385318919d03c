// No language may show an English text unless the key is listed in
// data/same_as_english.json (product names, technical tokens, words that are
// spelt the same in that language).
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include "verdane/l10n/message_table.h"

namespace ks {
namespace {

using l10n::Language;
using l10n::MessageForms;
using l10n::MessageId;

struct NamedLanguage {
  Language language;
  const char* code;  // as written in the data file names
};

// English is left out because it is the reference. The codes also serve as the list of language
// names the data file may use.
constexpr NamedLanguage kTranslated[] = {
    {Language::es, "es"}, {Language::fr, "fr"}, {Language::ja, "ja"},
    {Language::ko, "ko"}, {Language::ru, "ru"}, {Language::vi, "vi"},
    {Language::zh, "zh"}, {Language::zhTw, "zh_TW"},
};

bool sameText(const char* a, const char* b) {
  // With a null on either side the texts match only if both are null, so a missing plural form
  // differs from an empty one.
  if (!a || !b) return a == b;
  return qstrcmp(a, b) == 0;
}

// All four forms must match. If English fills one and other while a language fills just other with
// the same text, the null one counts as a difference and the message passes as translated.
bool sameAsEnglish(const MessageForms& own, const MessageForms& en) {
  return sameText(own.one, en.one) && sameText(own.few, en.few) && sameText(own.many, en.many) &&
         sameText(own.other, en.other);
}

// key -> languages allowed to keep the English text.
QHash<QString, QSet<QString>> loadAllowList(QString* error) {
  QFile file(QStringLiteral(KS_L10N_SAME_AS_ENGLISH));
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot open ") + file.fileName();
    // Failures come back as an empty map with *error set. The caller has to look at error first,
    // because an empty map alone reads as nothing being allowed.
    return {};
  }
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
  if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
    *error = QStringLiteral("not a JSON object: ") + parse.errorString();
    return {};
  }
  QHash<QString, QSet<QString>> out;
  const QJsonObject root = doc.object();
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (!it.value().isArray()) {
      *error = it.key() + QStringLiteral(" does not list languages");
      return {};
    }
    // Repeated languages collapse in the set. An entry that is not a string becomes an empty name,
    // which the test later reports as an unknown language.
    for (const auto& lang : it.value().toArray()) out[it.key()].insert(lang.toString());
  }
  return out;
}

TEST(SameAsEnglish, OnlyListedKeysKeepTheEnglishText) {
  QString error;
  const auto allowed = loadAllowList(&error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();

  QHash<QString, MessageId> ids;
  for (int i = 0; i < l10n::kMessageCount; ++i)
    ids.insert(QString::fromUtf8(l10n::metaOf(static_cast<MessageId>(i)).key), static_cast<MessageId>(i));

  QStringList untranslated, stale;
  for (const auto& [language, code] : kTranslated) {
    const QString lang = QString::fromLatin1(code);
    for (int i = 0; i < l10n::kMessageCount; ++i) {
      const auto id = static_cast<MessageId>(i);
      const MessageForms& own = l10n::formsOf(language, id);
      // zh-TW rows it leaves out show the zh text, checked under zh.
      if (!l10n::isDefined(own)) continue;
      const QString key = QString::fromUtf8(l10n::metaOf(id).key);
      const bool same = sameAsEnglish(own, l10n::formsOf(Language::en, id));
      // value() gives an empty set for a key that is not listed, so listed is then false.
      const bool listed = allowed.value(key).contains(lang);
      // Only a disagreement between the two flags is recorded: English text without an entry here,
      // an entry without English text on the next line.
      if (same && !listed) untranslated << lang + ':' + key;
      if (!same && listed) stale << lang + ':' + key;
    }
  }
  EXPECT_TRUE(untranslated.isEmpty()) << untranslated.size() << " texts are still English: "
                                      << untranslated.mid(0, 40).join(", ").toStdString();
  // An entry that no longer matches English would let a later regression through.
  EXPECT_TRUE(stale.isEmpty()) << "listed but translated: " << stale.join(", ").toStdString();

  QStringList unknown;
  const QSet<QString> codes = [] {
    QSet<QString> s;
    for (const auto& l : kTranslated) s.insert(QString::fromLatin1(l.code));
    return s;
  }();
  for (auto it = allowed.begin(); it != allowed.end(); ++it) {
    // The loop above asks the list only for real keys and codes, so a misspelt entry would go
    // unseen there. For example, zh-TW instead of zh_TW is caught here.
    if (!ids.contains(it.key())) unknown << it.key();
    for (const QString& lang : it.value())
      if (!codes.contains(lang)) unknown << it.key() + ':' + lang;
  }
  EXPECT_TRUE(unknown.isEmpty()) << "unknown keys or languages: " << unknown.join(", ").toStdString();
}

}  // namespace
}  // namespace ks
