// Completeness and consistency of the nine message tables, and plural choice.
#include <gtest/gtest.h>
#include <limits>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <QRegularExpression>
#include <QSet>
#include <memory>

#include "verdane/l10n/l10n.h"

namespace ks {
namespace {

using l10n::Language;
using l10n::MessageForms;
using l10n::MessageId;

// Walks the message tables by id and compares them with the English table, with ICU's plural rules
// and with expected texts. The table checks gather their findings in lists and report them
// together, so a single run names them all. They look rows up through shownRow, which applies the
// fallback from zh-TW to zh; the later tests mostly call the message functions and compare
// finished texts. A language's locale name is found by its enum value, so the name list has to
// follow the order of the enum.
constexpr Language kAll[] = {Language::en, Language::es, Language::fr, Language::ja, Language::ko,
                             Language::ru, Language::vi, Language::zh, Language::zhTw};
// Indexed by the enum's value, not by the position in kAll. The names are ICU locale ids and also
// end up in test names, where GoogleTest accepts letters, digits and underscores but no hyphen.
constexpr const char* kIcu[] = {"en", "es", "fr", "ja", "ko", "ru", "vi", "zh", "zh_TW"};

const char* name(Language l) { return kIcu[static_cast<int>(l)]; }

// Collects the placeholder numbers of all forms together. A "one" form with a fixed 1 is therefore
// fine as long as another form has the placeholder: "1 item" and "{0} items" give {0}. Being a
// set, it ignores order and repetition, so a translation may move or repeat an argument.
QSet<int> placeholders(const MessageForms& f) {
  QSet<int> out;
  static const QRegularExpression re(QStringLiteral("\\{(\\d)\\}"));
  for (const char* t : {f.one, f.few, f.many, f.other}) {
    // Forms a language does not use are null.
    if (!t) continue;
    auto it = re.globalMatch(QString::fromUtf8(t));
    while (it.hasNext()) out.insert(it.next().captured(1).toInt());
  }
  return out;
}

// The row a language shows: its own, or the zh row for zh-TW.
const MessageForms* shownRow(Language l, MessageId id) {
  // The language's own row wins; zh is tried for zh-TW only. Null means that neither exists, and
  // callers must check for it.
  const MessageForms& own = l10n::formsOf(l, id);
  if (l10n::isDefined(own)) return &own;
  if (l == Language::zhTw && l10n::isDefined(l10n::formsOf(Language::zh, id)))
    return &l10n::formsOf(Language::zh, id);
  return nullptr;
}

class Completeness : public ::testing::TestWithParam<Language> {};

TEST_P(Completeness, EveryKeyExistsWithTheSamePlaceholders) {
  const Language l = GetParam();
  QStringList missing, problems;
  for (int i = 0; i < l10n::kMessageCount; ++i) {
    const auto id = static_cast<MessageId>(i);
    const auto& meta = l10n::metaOf(id);
    const MessageForms* row = shownRow(l, id);
    // Noted and skipped, since the checks below dereference the row.
    if (!row) {
      missing << meta.key;
      continue;
    }
    if (placeholders(*row) != placeholders(l10n::formsOf(Language::en, id)))
      problems << QStringLiteral("placeholders of %1 differ from English").arg(meta.key);
    // A negative `pluralArg` marks a message without a count, and such a message may fill only
    // `other`.
    if (meta.pluralArg < 0 && (row->one || row->few || row->many))
      problems << QStringLiteral("%1 has plural forms but is not a plural message").arg(meta.key);
  }
  EXPECT_TRUE(problems.isEmpty()) << name(l) << ":\n" << problems.join('\n').toStdString();
  EXPECT_TRUE(missing.isEmpty()) << name(l) << ": " << missing.size() << " missing, first ones: "
                                 << missing.mid(0, 40).join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, Completeness, ::testing::ValuesIn(kAll),
                         [](const auto& info) { return std::string(name(info.param)); });

TEST(Catalogue, PluralFormsAreOnesTheLanguageCanSelect) {
  QStringList problems;
  for (Language l : kAll) {
    // ICU functions do nothing when handed a status that already holds an error, so it must start
    // at zero for each language.
    UErrorCode status = U_ZERO_ERROR;
    // The caller owns the rules that forLocale returns.
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(name(l)), status));
    ASSERT_TRUE(U_SUCCESS(status));
    // Counts other than 1 that fall into "one" (French 0, Russian 21...).
    bool oneCoversOthers = false;
    bool hasFew = false, hasMany = false;
    // Finds the categories a language uses by trying the whole numbers from 0 to 1000. Russian,
    // for instance, reaches "few" at 2 and "many" at 5, while English reaches neither.
    for (int n = 0; n <= 1000; ++n) {
      const icu::UnicodeString k = rules->select(n);
      if (k == u"one" && n != 1) oneCoversOthers = true;
      // MessageForms has no slot for "two", so it is counted as "few".
      if (k == u"few" || k == u"two") hasFew = true;
      if (k == u"many") hasMany = true;
    }
    for (int i = 0; i < l10n::kMessageCount; ++i) {
      const auto id = static_cast<MessageId>(i);
      const auto& meta = l10n::metaOf(id);
      if (meta.pluralArg < 0) continue;
      const MessageForms* row = shownRow(l, id);
      if (!row) continue;  // reported by the completeness test
      // Every language has the category "other", so a plural message cannot do without that form.
      if (!row->other) problems << QStringLiteral("%1: %2 lacks the other form").arg(name(l), meta.key);
      if (row->few && !hasFew) problems << QStringLiteral("%1: %2 has an unreachable few form").arg(name(l), meta.key);
      if (row->many && !hasMany) problems << QStringLiteral("%1: %2 has an unreachable many form").arg(name(l), meta.key);
      // A one form shown for counts other than 1 must say the count, not a fixed "1".
      if (row->one && oneCoversOthers && placeholders(MessageForms{row->one, nullptr, nullptr, nullptr}).isEmpty())
        problems << QStringLiteral("%1: one form of %2 is fixed text but the category holds other counts")
                        .arg(name(l), meta.key);
    }
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST(Catalogue, KeysAreUniqueAndArgumentsNamed) {
  QSet<QString> seen;
  for (int i = 0; i < l10n::kMessageCount; ++i) {
    const auto& meta = l10n::metaOf(static_cast<MessageId>(i));
    EXPECT_FALSE(seen.contains(meta.key)) << meta.key;
    seen.insert(meta.key);
    // `pluralArg` is an index into the arguments, so it has to be below their number. For messages
    // without a count it is negative, which passes even with no arguments.
    EXPECT_LT(meta.pluralArg, meta.argCount) << meta.key;
  }
}

struct PluralCase {
  Language language;
  qint64 count;
  const char* expected;
};

TEST(Catalogue, PluralChoiceFollowsCldr) {
  // Russian goes by the last digits: 21 takes the form of 1, but 11 is an exception and takes that
  // of 5. Japanese has one form for every count, and English uses the plural for 0.
  const PluralCase cases[] = {
      {Language::en, 1, "1 minute ago"},
      {Language::en, 2, "2 minutes ago"},
      {Language::en, 0, "0 minutes ago"},
      {Language::ru, 1, "1 минуту назад"},
      {Language::ru, 2, "2 минуты назад"},
      {Language::ru, 5, "5 минут назад"},
      {Language::ru, 21, "21 минуту назад"},
      {Language::ru, 11, "11 минут назад"},
      {Language::ja, 1, "1 分前"},
      {Language::ja, 7, "7 分前"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(appLocalizationsFor(c.language).minutesAgo(c.count), QString::fromUtf8(c.expected))
        << name(c.language) << " " << c.count;
  }
}

TEST(Catalogue, CountTextIsInsertedAndOneFormIgnoresIt) {
  const auto& en = appLocalizationsFor(Language::en);
  // The number picks the form and the text is what gets shown. Here the "one" form has a fixed 1,
  // so the "x" does not appear.
  EXPECT_EQ(en.proxyGroupsCount(1, "x"), "1 proxy group");
  EXPECT_EQ(en.proxyGroupsCount(0, "0"), "0 proxy groups");
  // 1200 picks the plural, and its shortened text "1.2K" is inserted.
  EXPECT_EQ(en.rulesCount(1200, "1.2K"), "1.2K rules");
  EXPECT_EQ(en.rulesCount(1, "1"), "1 rule");
  EXPECT_EQ(en.mitmModulesTurnedOffDesc(1),
            "1 modules got updates with scripts or network changes you have not agreed to");
}

// Counts past 32 bits pick their form by their own digits, not by what a 32-bit cut leaves
// (2^32 + 1 is not 1, 2^60 + 1 ends in 7).
TEST(Catalogue, LargeCountsPickTheirOwnForm) {
  const auto& en = appLocalizationsFor(Language::en);
  const auto& ru = appLocalizationsFor(Language::ru);
  struct Case {
    qint64 count;
    QString en, ru;
  } cases[] = {
      {1, "1 day ago", "1 день назад"},
      {2, "2 days ago", "2 дня назад"},
      {21, "21 days ago", "21 день назад"},
      {25, "25 days ago", "25 дней назад"},
      {4294967297, "4294967297 days ago", "4294967297 дней назад"},
      {1152921504606846977, "1152921504606846977 days ago", "1152921504606846977 дней назад"},
      {1152921504606846981, "1152921504606846981 days ago", "1152921504606846981 день назад"},
  };
  // In Russian 4294967297 ends in 97 and takes the form of 7, although its low 32 bits are 1.
  // 1152921504606846981 ends in 81 and takes the form of 1. English keeps its singular for exactly
  // 1.
  for (const Case& c : cases) {
    EXPECT_EQ(en.daysAgo(c.count), c.en) << c.count;
    EXPECT_EQ(ru.daysAgo(c.count), c.ru) << c.count;
  }
  // The positive value of the smallest qint64 does not fit in the type, so plain negation would
  // overflow. The category must still follow the last digits, 08, as for 8.
  EXPECT_EQ(ru.pluralCategory(std::numeric_limits<qint64>::min()), ru.pluralCategory(8));  // ...808
  EXPECT_EQ(ru.pluralCategory(std::numeric_limits<qint64>::max()), ru.pluralCategory(7));  // ...807
}

// A label and its value are kept apart the language's way.
TEST(Catalogue, LabelAndValueTakeTheLanguagesSeparator) {
  // French puts a space before the colon as well; Japanese and Chinese use the full-width colon
  // with no space at all.
  struct Case {
    Language language;
    const char* joined;
  } cases[] = {{Language::en, "A: 5"}, {Language::fr, "A : 5"}, {Language::ja, "A：5"}, {Language::zh, "A：5"},
               {Language::zhTw, "A：5"}, {Language::ru, "A: 5"}};
  for (const Case& c : cases) EXPECT_EQ(appLocalizationsFor(c.language).labelValue("A", "5"), QString::fromUtf8(c.joined));
}

// French puts 0 in "one": the one form must show the count, not a fixed 1.
TEST(Catalogue, FrenchZeroShowsZeroNotOne) {
  const auto& fr = appLocalizationsFor(Language::fr);
  // The rest rests on this: only if 0 falls into "one" do the texts below come from that form.
  ASSERT_EQ(fr.pluralCategory(0), l10n::PluralCategory::one);
  struct Case { QString text; const char* digit; };
  const Case cases[] = {
      {fr.groupCount(0), "0"},           {fr.profileDaysLeft(0), "0"},
      {fr.itemsCount(0), "0"},           {fr.secondsCount(0), "0"},
      {fr.proxyGroupsCount(0, "0"), "0"}, {fr.rulesCount(0, "0"), "0"},
      {fr.minutesAgo(0), "0"},           {fr.settingsCount(0), "0"},
  };
  for (const auto& c : cases) {
    // The spaces around the digit keep a 0 inside a longer number, such as 10, from counting.
    EXPECT_TRUE(c.text.startsWith(QLatin1String(c.digit)) || c.text.contains(QStringLiteral(" 0 ")))
        << c.text.toStdString();
    // A 1 anywhere would come from a form with fixed text.
    EXPECT_FALSE(c.text.contains(u'1')) << c.text.toStdString();
  }
  // Other counts still have a form of their own: 2 must not read like 1.
  EXPECT_NE(fr.groupCount(2), fr.groupCount(1));
}

TEST(Catalogue, ArgumentsAreInsertedAsGiven) {
  const auto& en = appLocalizationsFor(Language::en);
  EXPECT_EQ(en.daysAgoShort(3), "3d ago");
  EXPECT_EQ(en.mitmGrpcOverLimit(8), "Inflates past 8 MB; shown compressed");
  // An empty argument leaves the rest of the sentence as it is, including the space before it.
  EXPECT_EQ(en.refreshFailed(""), "Refresh failed: ");
  EXPECT_EQ(en.landingProxyDeleteConfirm(""), "Are you sure you want to delete \"\"?");
  // An argument may be used more than once; "a" appears three times here.
  EXPECT_EQ(en.customIssueDialerLoop("a", "b"), "a dials through b, which leads back to a, so the dial loops");
  EXPECT_EQ(en.retryWithCount(1, 3), "Retry (1/3)");
  EXPECT_EQ(en.connectionRuleIndex(12), "#12");
  EXPECT_EQ(en.iHavePaidCountdown(5), "I have paid (5s)");
  // Numbers go in as bare digits, without separators for the thousands.
  EXPECT_EQ(en.networkServerError(1234567), "The server ran into a problem (HTTP 1234567). Try again later");
  // A text argument holding brace sequences is not expanded again.
  EXPECT_EQ(en.existsTip("{0}"), "{0} already exists");
  EXPECT_EQ(en.checkinDesc().count(u'\n'), 1);
}

TEST(Catalogue, ZhTwFallsBackToZhForUndefinedKeys) {
  const auto& tw = appLocalizationsFor(Language::zhTw);
  const auto& zh = appLocalizationsFor(Language::zh);
  int fallbacks = 0;
  for (int i = 0; i < l10n::kMessageCount; ++i) {
    const auto id = static_cast<MessageId>(i);
    // Counts only keys that zh has and zh-TW lacks; for these both languages must give the same
    // text.
    if (!l10n::isDefined(l10n::formsOf(Language::zhTw, id)) && l10n::isDefined(l10n::formsOf(Language::zh, id))) {
      EXPECT_EQ(tw.text(id), zh.text(id));
      ++fallbacks;
    }
  }
  // Without this, the loop would pass even if it had compared nothing.
  EXPECT_GT(fallbacks, 0);
  EXPECT_EQ(tw.search(), zh.search());
  // The settings texts without a zh-TW form of their own are these; the rest have one.
  for (const auto id : {MessageId::dnsHijacking, MessageId::domain, MessageId::go, MessageId::landingProxyPort,
                        MessageId::landingProxyPortHint, MessageId::landingProxyServerHint, MessageId::local,
                        MessageId::reset, MessageId::seconds, MessageId::secondsCount, MessageId::sniffer,
                        MessageId::sync})
    EXPECT_FALSE(l10n::isDefined(l10n::formsOf(Language::zhTw, id))) << int(id);
  EXPECT_TRUE(l10n::isDefined(l10n::formsOf(Language::zhTw, MessageId::disableKeepAlive)));
  // The opposite case: a key with its own zh-TW form must show that one and not the zh text.
  EXPECT_NE(tw.disableKeepAlive(), zh.disableKeepAlive());
  EXPECT_NE(tw.zh_TW(), zh.zh_TW());
}

TEST(Catalogue, SpecialTexts) {
  for (Language l : kAll) {
    const auto& c = appLocalizationsFor(l);
    EXPECT_EQ(c.url(), "URL") << name(l);
    EXPECT_EQ(c.geoResources(), "Geo") << name(l);
    EXPECT_EQ(c.ipAsn(), "ASN") << name(l);
    EXPECT_TRUE(c.portTip("P").contains("1024") && c.portTip("P").contains("49151")) << name(l);
    EXPECT_TRUE(c.safeModeAppTitle().startsWith("Kestrova")) << name(l);
    EXPECT_TRUE(c.mitmModuleInvalid().contains("Quantumult X")) << name(l);
    EXPECT_TRUE(c.invalidListenContent().contains("0.0.0.0:1053")) << name(l);
    // The next-period question names its confirm button's word.
    EXPECT_TRUE(c.advanceNextPeriodMessage().contains("\"" + c.advanceNextPeriodConfirm() + "\"")) << name(l);
  }
}

}  // namespace
}  // namespace ks
