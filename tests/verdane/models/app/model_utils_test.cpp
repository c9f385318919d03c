/*
 * Tests the helpers behind the app's pages: icon matching, labels and storage, the choice of
 * groups and proxies for delay tests, script labels, file information, toggling in sets, customer
 * service texts and Unix times. Most are plain functions checked on tables of input and result.
 * Icon labels carry hidden state, since an icon remembers the label worked out for its name. Some
 * expected texts come from the current localizations.
 */
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/panel_values.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;

TEST(IconMatching, ScoresAndRanking) {
  struct Case { const char* wanted; QStringList candidates; QList<IconNameMatch> want; };
  // A match holds the candidate's index, the length of its name without extension and separators,
  // and a grade. The grade is 3 for an equal name, 2 when the wanted name contains the candidate,
  // and 1 when the candidate contains the wanted name: "netflixlogo" has 11 letters and grade 1.
  // The short "HK" and "US" do not match "hk_flag" or "usa" by containment.
  const Case cases[] = {
      {"HK", {"hk.png", "hong_kong.svg", "hk_flag.png"}, {{0, 2, 3}}},
      {"Hong Kong 01", {"hongkong.png", "kong.png"}, {{0, 8, 2}, {1, 4, 2}}},
      {"US", {"us.png", "usa.png"}, {{0, 2, 3}}},
      {"Netflix", {"netflix_logo.png"}, {{0, 11, 1}}},
      {"香港", {"hk.png"}, {}},
      {"x", {".png", "png"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(matchIconNames(c.candidates, c.wanted), c.want) << c.wanted;
  QList<IconSetIcon> icons{{"hongkong.png", "u1"}, {"kong.png", "u2"}};
  // Both icons have grade 2, and the shorter name, kong with 4 letters against 8, is ranked first.
  auto ranked = rankIconMatches(scoreFor(icons, "Hong Kong 01"));
  ASSERT_EQ(ranked.size(), 2);
  EXPECT_EQ(ranked[0].url, "u2");
  // Two icons with the same url collapse into one entry.
  QList<ScoredIcon> dup{{{"a", "same"}, 5, 1}, {{"b", "same"}, 1, 3}};
  ASSERT_EQ(rankIconMatches(dup).size(), 1);
  EXPECT_EQ(rankIconMatches(dup)[0].name, "a");
  QList<ScoredIcon> many;
  for (int i = 0; i < 30; ++i) many.append({{"n", QString::number(i)}, 1, 1});
  // The ranking is cut at 24 entries, so six of the thirty are left out.
  EXPECT_EQ(rankIconMatches(many).size(), 24);
  // The last extension goes and underscores become spaces. An earlier dot stays, and a name that
  // merely starts with a dot is not taken for an extension.
  EXPECT_EQ(iconLabel({"hong_kong.png", ""}), "hong kong");
  EXPECT_EQ(iconLabel({"a.b_c.png", ""}), "a.b c");
  EXPECT_EQ(iconLabel({".hidden", ""}), ".hidden");
  // One icon object works its label out once; a new name gives a new label, and a copy is an
  // icon of its own with an equal value.
  IconSetIcon icon{"new_york.svg", "u"};
  const QString first = iconLabel(icon);
  EXPECT_EQ(first, "new york");
  // Equal data pointers show that the second call handed back the stored text instead of building
  // it again.
  EXPECT_EQ(iconLabel(icon).constData(), first.constData());
  const IconSetIcon copy = icon;
  EXPECT_EQ(copy, icon);
  EXPECT_EQ(iconLabel(copy), "new york");
  icon.name = "los_angeles.svg";
  EXPECT_EQ(iconLabel(icon), "los angeles");
  // This edits the name in place and keeps its length, so a stored label checked by length alone
  // would wrongly survive.
  icon.name.replace("los", "las");
  EXPECT_EQ(iconLabel(icon), "las angeles");
  QList<IconSetIcon> stored{{"a", "https://x/a"}, {"b", "https://x/b"}};
  EXPECT_EQ(iconsToSql(stored), R"([{"name":"a","url":"https://x/a"},{"name":"b","url":"https://x/b"}])");
  EXPECT_EQ(iconsFromSql(iconsToSql(stored).toStdString()), stored);
  // A missing url is refused, and so is a single icon that is not inside a list.
  EXPECT_ANY_THROW(iconsFromSql(R"([{"name":"a"}])"));
  EXPECT_ANY_THROW(iconsFromSql(R"({"name":"a"})"));
}

// The stored icons read back as a parsed document gives them; what is not a list of icons with a
// text name and url is refused.
TEST(StoredIcons, ReadBackAsWrittenAndRefuseOtherShapes) {
  // Quotes, backslashes, tabs, letters outside ASCII and empty texts must all survive the round
  // trip.
  const QList<IconSetIcon> odd{{"quote \" back\\ tab\t", "https://x/\u00e9"}, {"\u9999\u6e2f", "https://x/hk"}, {"", ""}};
  EXPECT_EQ(iconsFromSql(iconsToSql(odd).toStdString()), odd);
  struct Case {
    const char* text;
    std::optional<QList<IconSetIcon>> icons;  // none: refused
  } cases[] = {
      {R"([])", QList<IconSetIcon>{}},
      {R"([{"url":"u","extra":{"a":[1,{"b":null}]},"name":"n"}])", QList<IconSetIcon>{{"n", "u"}}},
      {R"([{"name":1,"url":"u","name":"later"}])", QList<IconSetIcon>{{"later", "u"}}},
      {"[{\"name\":\"caf\xc3\xa9 \xff\",\"url\":\"u\"}]", QList<IconSetIcon>{{QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd"), "u"}}},
      {R"([{"name":"n","url":"u","url":["list"]}])", std::nullopt},
      {R"([{"name":{"a":"b"},"url":"u"}])", std::nullopt},
      {R"([{"name":"n","url":"u"},["n","u"]])", std::nullopt},
      {R"([{"name":"n","url":"u"},"n"])", std::nullopt},
      {R"({"name":"n","url":"u"})", std::nullopt},
      {R"("text")", std::nullopt},
      {R"([{"name":"n","url":"u"})", std::nullopt},
  };
  for (const Case& c : cases) {
    if (!c.icons) {
      EXPECT_THROW(iconsFromSql(c.text), FormatError) << c.text;
      continue;
    }
    EXPECT_EQ(iconsFromSql(c.text), *c.icons) << c.text;
  }
}

TEST(DelayTestSelection, GroupsAndMembers) {
  QList<Group> groups{{GroupType::URLTest, {}, {}, {}, {}, {}, "Auto"}, {GroupType::Selector, {}, {}, {}, {}, {}, "Proxy"}};
  // The named group is used when it exists, otherwise the first one in the list; an empty list
  // gives none.
  EXPECT_EQ(preferredDelayTestGroup(QString("Proxy"), groups)->name, "Proxy");
  EXPECT_EQ(preferredDelayTestGroup(QString(), groups)->name, "Auto");
  EXPECT_EQ(preferredDelayTestGroup(QString("none"), groups)->name, "Auto");
  EXPECT_FALSE(preferredDelayTestGroup(QString("Proxy"), {}).has_value());
  QList<Proxy> members{{"DIRECT", "Direct", {}, {}}, {"reject", "Reject", {}, {}}, {"Auto", "URLTest", {}, {}},
                       {"HK 01", "Shadowsocks", {}, {}}, {"Sel", "selector", {}, {}}};
  // DIRECT and reject are left out, and so is the member of type URLTest, since it stands for a
  // group.
  auto sel = selectableDelayTestProxies(members);
  ASSERT_EQ(sel.size(), 2);
  EXPECT_EQ(sel[0].name, "HK 01");
  EXPECT_EQ(sel[1].name, "Sel");  // lower-case type is not a group
  // The name is compared by exact case: only "GLOBAL" is translated.
  EXPECT_EQ(groupDisplayName("Global"), "Global");
  EXPECT_EQ(groupDisplayName("GLOBAL"), currentAppLocalizations().global());
}

TEST(ScriptsAndFiles, LabelsInfoAndSets) {
  QList<Script> scripts{createScript(1, "Tidy"), createScript(2, "Other")};
  EXPECT_TRUE(scriptsHaveLabel(scripts, "Tidy"));
  EXPECT_FALSE(scriptsHaveLabel(scripts, "tidy"));
  EXPECT_FALSE(scriptsHaveLabel(scripts, " Tidy "));
  // Passing a script leaves it out of the comparison, so a script being edited does not clash with
  // its own label.
  EXPECT_FALSE(scriptsHaveLabel(scripts, "Tidy", scripts[0]));
  // A taken label gets a number in brackets, and a blank one is replaced by the default.
  EXPECT_EQ(uniqueScriptLabel(scripts, "Tidy", "Script"), "Tidy(1)");
  EXPECT_EQ(uniqueScriptLabel(scripts, "  ", "Script"), "Script");

  QTemporaryDir dir;
  EXPECT_FALSE(getFileInfoSync(dir.path()).has_value());
  EXPECT_FALSE(getFileInfoSync(dir.filePath("missing")).has_value());
  QFile f(dir.filePath("s.js"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("abc");
  f.close();
  // The file is opened again because setting its time needs an open handle, and doing so after the
  // content was closed keeps that write from replacing the time.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.setFileTime(QDateTime(QDate(1970, 1, 1), QTime(12, 0)), QFileDevice::FileModificationTime);
  f.close();
  auto info = getFileInfoSync(f.fileName());
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->size, 3);
  // A time on the first day of 1970 counts as unknown, while the size is still reported.
  EXPECT_FALSE(info->lastModified.has_value());

  QSet<int> s{1};
  // The first call adds 2 and the second takes it out again.
  addOrRemove(s, 2);
  addOrRemove(s, 2);
  EXPECT_EQ(s, QSet<int>{1});
  // The unfolded groups of the proxies page are an ordered set.
  OrderedSet<QString> unfold{"a"};
  addOrRemove(unfold, QStringLiteral("b"));
  EXPECT_TRUE(valueEquals(unfold, OrderedSet<QString>{"a", "b"}));
  addOrRemove(unfold, QStringLiteral("a"));
  EXPECT_TRUE(valueEquals(unfold, OrderedSet<QString>{"b"}));
}

TEST(CustomerService, KeysAndFormatters) {
  // A missing user shares its key with the user named "anonymous".
  EXPECT_EQ(buildCustomerServiceCacheKey("site", std::nullopt), buildCustomerServiceCacheKey("site", QString("anonymous")));
  EXPECT_NE(buildCustomerServiceCacheKey("site", QString("a")), buildCustomerServiceCacheKey("site", QString("b")));
  EXPECT_TRUE(buildCustomerServiceCacheKey("s", std::nullopt).startsWith("customer_service_cache_"));
  struct T { int64_t bytes; const char* want; };
  // One GB is 1073741824 bytes here, so 536870912 bytes are 0.50, and a negative amount keeps its
  // sign.
  for (auto c : {T{0, "0.00 GB"}, T{536870912, "0.50 GB"}, T{1073741824, "1.00 GB"}, T{1610612736, "1.50 GB"},
                 T{-536870912, "-0.50 GB"}})
    EXPECT_EQ(formatCustomerServiceTraffic(c.bytes), c.want) << c.bytes;
  const QDateTime local(QDate(2025, 3, 5), QTime(12, 0));
  const int64_t secs = local.toSecsSinceEpoch();
  EXPECT_EQ(formatCustomerServiceExpiredAt(secs), "2025-03-05");
  // The same moment in seconds and in milliseconds must give the same date. The local noon chosen
  // above is well away from either edge of the day.
  EXPECT_EQ(formatCustomerServiceExpiredAt(secs * 1000), "2025-03-05");
  EXPECT_EQ(formatCustomerServiceExpiredAt(std::nullopt), currentAppLocalizations().noExpired());
  EXPECT_EQ(customerServiceWebViewSettings().preferredContentMode, "mobile");
}

TEST(UnixTimes, SecondsOrMillisecondsByMagnitude) {
  // The limit is a magnitude of 100000000000. One below it is still seconds and is multiplied by
  // 1000; the limit itself is already milliseconds. Negative values are judged by magnitude too.
  const std::pair<int64_t, int64_t> cases[] = {{1700000000, 1700000000000},     {1700000000000, 1700000000000},
                                               {-5, -5000},                     {99999999999, 99999999999000},
                                               {100000000000, 100000000000},    {-100000000000, -100000000000}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(panel::unixEpochToMillis(in), out) << in;
    EXPECT_EQ(dateTimeFromUnixEpoch(in).toMSecsSinceEpoch(), out) << in;
  }
  // Beyond what a date can hold, the date stops at the edge instead of wrapping.
  EXPECT_EQ(dateTimeFromUnixEpoch(INT64_MAX).toMSecsSinceEpoch(), 8640000000000000LL);
}
