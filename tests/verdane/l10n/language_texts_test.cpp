// Texts whose wording, argument order or plural form is fixed per language.
#include <gtest/gtest.h>

#include "verdane/l10n/l10n.h"

namespace ks {
namespace {

using l10n::Language;

// Pins the wording of generated messages for nine languages, where argument order, fallback or
// plural form could go wrong without a build error. Each test asks the table of a language for a
// text and compares it with a UTF-8 literal, or with another message that must read the same. Rows
// are kept in tables with a label or the expected text printed on failure. No state is shared
// between the tests, so they can run in any order.
const AppLocalizations& L(Language l) { return appLocalizationsFor(l); }

// The text is already produced when the row is built, so a row can hold the result of any message
// whatever its arguments.
struct TextCase {
  const char* what;
  QString actual;
  const char* expected;
};

// Uses EXPECT_EQ and not ASSERT_EQ, so one wrong text does not hide the rows after it. The
// literals are decoded explicitly as UTF-8 because many are outside ASCII.
void expectAll(std::initializer_list<TextCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, QString::fromUtf8(c.expected)) << c.what;
}

TEST(LanguageTexts, ArgumentOrderDiffersByLanguage) {
  // Callers pass arguments in one fixed order and the table places them: liveStatusPosition(2, 5)
  // is "2 of 5" in English, but Japanese, with the same call, puts the 5 first. An argument may
  // also appear twice, as A does in the dialer loop. Empty arguments are inserted as they are and
  // the punctuation around them stays: failedItem("a", "") keeps its colon, and an empty date
  // gives "Expires , 2 days left".
  expectAll({
      {"en position", L(Language::en).liveStatusPosition(2, 5), "2 of 5"},
      {"ja position", L(Language::ja).liveStatusPosition(2, 5), "5 件中 2 件目"},
      {"ko position", L(Language::ko).liveStatusPosition(2, 5), "5개 중 2번째"},
      {"zh position", L(Language::zh).liveStatusPosition(2, 5), "第 2 项，共 5 项"},
      {"en added", L(Language::en).addedToLocalProxies("HK"), "Added HK to local proxies"},
      {"fr added", L(Language::fr).addedToLocalProxies("HK"), "HK ajouté aux proxys locaux"},
      {"ru added", L(Language::ru).addedToLocalProxies("HK"), "«HK» добавлен в локальные прокси"},
      {"zh already", L(Language::zh).alreadyInLocalProxies("HK"), "本地代理中已有 HK"},
      {"vi geo", L(Language::vi).geoUpdated("GeoIP"), "Đã cập nhật GeoIP"},
      {"ru exists", L(Language::ru).existsTip("SSID"), "«SSID» уже существует"},
      {"en exists", L(Language::en).existsTip("SSID"), "SSID already exists"},
      {"ru empty", L(Language::ru).emptyTip("Имя"), "Поле «Имя» не может быть пустым"},
      {"en dialer loop", L(Language::en).customIssueDialerLoop("A", "B"),
       "A dials through B, which leads back to A, so the dial loops"},
      {"zh dialer loop", L(Language::zh).customIssueDialerLoop("A", "B"),
       "A 通过 B 拨号，而 B 又绕回到 A，形成拨号循环"},
      {"ko missing dialer", L(Language::ko).customIssueMissingDialer("D"), "다이얼러 프록시가 존재하지 않습니다: D"},
      {"fr failed item", L(Language::fr).failedItem("a", "b"), "a : b"},
      {"zh failed item", L(Language::zh).failedItem("a", ""), "a："},
      {"zh missing proxies", L(Language::zh).customIssueMissingProxies("x"), "以下代理或策略不存在：x"},
      {"fr file size", L(Language::fr).mitmFileTooLarge(16), "Le fichier dépasse 16 Mo"},
      {"ko file size", L(Language::ko).mitmFileTooLarge(16), "파일이 16MB보다 큽니다"},
      {"es total", L(Language::es).trafficTotal("5 GB"), "Total: 5 GB"},
      {"en total", L(Language::en).trafficTotal("5 GB"), "Total 5 GB"},
      {"ja corner quotes", L(Language::ja).campusOperatorSwitchAppliedLater("L1"),
       "「L1」に切り替えました。キャンパスモードを有効にすると適用されます。"},
      {"en exclude host", L(Language::en).mitmExcludeHostTip("a.com"),
       "Add -a.com to the top of the hostname list? The host is then never decrypted."},
      {"en expires empty date", L(Language::en).profileExpiresIn("", 2), "Expires , 2 days left"},
  });
}

TEST(LanguageTexts, FixedTablesOfTheShop) {
  // These texts do not inflect with the number: pleaseWaitSeconds(21) ends in "секунд" in Russian,
  // where secondsCount(21) gives "секунда". trafficResetDate takes a text and not a number, so "
  // 07 " keeps its spaces and zero, and "--" passes through. A message with no text of its own
  // falls back, zh-TW to zh and French to English, as rechargeMinAmount and planSoldOut show.
  expectAll({
      {"ja wait", L(Language::ja).pleaseWaitSeconds(3), "3秒待ってから更新してください"},
      {"ru wait", L(Language::ru).pleaseWaitSeconds(21), "Пожалуйста, подождите 21 секунд перед обновлением"},
      {"zh-TW wait", L(Language::zhTw).pleaseWaitSeconds(0), "請稍候 0 秒後再刷新"},
      {"ko refresh", L(Language::ko).refreshFailed("x"), "새로고침 실패: x"},
      {"en refresh empty", L(Language::en).refreshFailed(""), "Refresh failed: "},
      {"zh-TW min amount falls back to zh", L(Language::zhTw).rechargeMinAmount("¥10"), "最低充值 ¥10"},
      {"vi reset date", L(Language::vi).trafficResetDate("7"), "Lưu lượng đã sử dụng sẽ được đặt lại sau 7 ngày"},
      // One wording for every number, as the panel's own texts read.
      {"en reset date of one day", L(Language::en).trafficResetDate("1"), "Traffic will reset in 1 days"},
      {"ru reset date", L(Language::ru).trafficResetDate("21"), "Трафик сбросится через 21 дней"},
      {"zh-TW reset date", L(Language::zhTw).trafficResetDate("3"), "已用流量將在3日後重置"},
      {"en reset date keeps the text as given", L(Language::en).trafficResetDate(" 07 "), "Traffic will reset in  07  days"},
      {"ja reset date of a word", L(Language::ja).trafficResetDate("--"), "トラフィックは--日後にリセットされます"},
      {"en remaining", L(Language::en).remainingDaysPrefix("3"), "Remaining 3 days,renew now"},
      {"fr remaining", L(Language::fr).remainingDaysPrefix("3"), "Remaining 3 days,renew now"},
      {"ru remaining", L(Language::ru).remainingDaysPrefix("3"), "Ещё 3 дней"},
      {"zh no expiry", L(Language::zh).noExpired(), "无限期"},
      {"zh-TW two years", L(Language::zhTw).twoYear(), "兩年"},
      {"es infinite", L(Language::es).infiniteTime(), "No caduca"},
      {"fr infinite", L(Language::fr).infiniteTime(), "N’expire jamais"},
      {"fr sold out", L(Language::fr).planSoldOut(), "Sold out"},
      {"es cancel", L(Language::es).cancel(), "Cancelar"},
      {"en buy plan", L(Language::en).buyPlan(), "Buy a plan"},
      {"fr buy plan as English", L(Language::fr).buyPlan(), "Buy a plan"},
      {"en shop link", L(Language::en).sspanelShopLink(), "Shop link"},
      {"es shop link", L(Language::es).sspanelShopLink(), "Enlace de la tienda"},
      {"zh-TW shop link", L(Language::zhTw).sspanelShopLink(), "商店連結"},
  });
}

// The top-up page, the account page's top-up button and deposit orders say what the panel's
// top-up orders say, in every language.
TEST(LanguageTexts, TheTopUpTitleIsThePanelsTopUpOrderType) {
  // The two messages are separate keys, so a translation changed in one and not in the other fails
  // here. The language is cast to int to print it, since a scoped enum has no stream output.
  for (Language l : {Language::en, Language::es, Language::fr, Language::ja, Language::ko, Language::ru, Language::vi,
                     Language::zh, Language::zhTw})
    EXPECT_EQ(L(l).balanceRecharge(), L(l).ppanelOrderTypeRecharge()) << int(l);
  // The loop above would still pass if both keys changed together; these two rows tie the pair to
  // actual words.
  expectAll({
      {"es top-up", L(Language::es).balanceRecharge(), "Balance top-up"},
      {"zh-TW top-up", L(Language::zhTw).balanceRecharge(), "餘額充值"},
  });
}

TEST(LanguageTexts, LanguageNamesAndProductName) {
  // zh_TW is written in the script of the table it is read from, 中文繁体 in zh and 中文繁體 in zh-TW. The
  // product name stays the same in each safe-mode title while the brackets follow the language.
  // The zh-TW rows separate keys that borrow the zh text, such as search, from keys that have
  // their own, such as stop. Terms like TUN, Regex and Liquid Glass are expected untranslated in
  // the languages listed.
  expectAll({
      {"zh en", L(Language::zh).en(), "English"},
      {"zh ja", L(Language::zh).ja(), "日本語"},
      {"zh ru", L(Language::zh).ru(), "Русский"},
      {"zh zhCN", L(Language::zh).zhCN(), "中文简体"},
      {"zh zh_TW", L(Language::zh).zh_TW(), "中文繁体"},
      {"zh-TW zh_TW", L(Language::zhTw).zh_TW(), "中文繁體"},
      {"ko vi", L(Language::ko).vi(), "Tiếng Việt"},
      {"en safe mode", L(Language::en).safeModeAppTitle(), "Kestrova (Safe mode)"},
      {"ja safe mode", L(Language::ja).safeModeAppTitle(), "Kestrova（セーフモード）"},
      {"zh safe mode", L(Language::zh).safeModeAppTitle(), "Kestrova（安全模式）"},
      {"zh stop", L(Language::zh).stop(), "暂停"},
      {"zh-TW stop", L(Language::zhTw).stop(), "暫停"},
      {"zh-TW search falls back to zh", L(Language::zhTw).search(), "搜索"},
      {"zh-TW cut falls back to zh", L(Language::zhTw).cut(), "剪切"},
      // Keys whose zh-TW texts are their own: an unknown order state reads in Traditional script.
      {"zh-TW unknown order state", L(Language::zhTw).unknownStatus(), "未知狀態"},
      {"zh-TW disable UDP", L(Language::zhTw).disableUDP(), "禁用 UDP"},
      {"zh-TW appended values", L(Language::zhTw).mitmChangeAppend("a, b"), "追加 a, b"},
      {"vi tab", L(Language::vi).tab(), "Tab"},
      {"es dark keeps its own text", L(Language::es).dark(), "Oscuro"},
      {"es host", L(Language::es).host(), "Host"},
      {"ru email", L(Language::ru).email(), "Email"},
      {"fr connect", L(Language::fr).openConnect(), "Click to connect"},
      {"fr total", L(Language::fr).trafficTotal("5 GB"), "Total 5 GB"},
      {"vi liquid glass", L(Language::vi).liquidGlass(), "Liquid Glass"},
      {"ru tun", L(Language::ru).tun(), "TUN"},
      {"vi script", L(Language::vi).script(), "Script"},
      {"fr regex", L(Language::fr).regex(), "Regex"},
  });
}

// The count is 64 bits wide and is passed to the message unchanged; the expected text doubles as
// the label on failure.
struct CountCase {
  Language language;
  qint64 count;
  const char* expected;
};

TEST(LanguageTexts, PluralFormsPerLanguage) {
  // Zero is where languages part: English says "0 groups", French uses the singular, "0 groupe".
  // Russian avoids inflection here by putting the number after a colon, so 1 and 21 read alike.
  // Vietnamese, Korean and Chinese do not change the noun.
  const CountCase groups[] = {
      {Language::en, 1, "1 group"},   {Language::en, 0, "0 groups"},  {Language::en, 21, "21 groups"},
      {Language::es, 1, "1 grupo"},   {Language::es, 2, "2 grupos"},  {Language::vi, 1, "1 nhóm"},
      {Language::vi, 5, "5 nhóm"},    {Language::ru, 1, "Групп: 1"},  {Language::ru, 21, "Групп: 21"},
      {Language::ko, 1, "그룹 1개"},  {Language::zh, 1, "1 个"},      {Language::zhTw, 2, "2 個"},
      {Language::fr, 0, "0 groupe"},  {Language::fr, 1, "1 groupe"},  {Language::fr, 2, "2 groupes"},
  };
  for (const auto& c : groups)
    EXPECT_EQ(L(c.language).groupCount(c.count), QString::fromUtf8(c.expected)) << c.expected;

  // Russian needs three forms, chosen by the last digits: 1 and 21 take "элемент", 2 takes
  // "элемента", 5 and 0 take "элементов". Testing only 1, 2 and 5 would miss a rule that compares
  // the whole number with 1.
  const CountCase items[] = {
      {Language::en, 1, "1 item"},         {Language::en, 2, "2 items"},        {Language::ru, 1, "1 элемент"},
      {Language::ru, 2, "2 элемента"},     {Language::ru, 5, "5 элементов"},    {Language::ru, 21, "21 элемент"},
      {Language::ru, 0, "0 элементов"},    {Language::ko, 3, "항목 3개"},       {Language::ja, 3, "3 件"},
  };
  for (const auto& c : items)
    EXPECT_EQ(L(c.language).itemsCount(c.count), QString::fromUtf8(c.expected)) << c.expected;

  // The same Russian rule on another message, again with 21 taking the form of 1. Korean and
  // Chinese have a single form but differ in the space before the unit.
  const CountCase seconds[] = {
      {Language::ru, 1, "1 секунда"}, {Language::ru, 2, "2 секунды"}, {Language::ru, 5, "5 секунд"},
      {Language::ru, 21, "21 секунда"}, {Language::ko, 5, "5초"},    {Language::zh, 5, "5 秒"},
  };
  for (const auto& c : seconds)
    EXPECT_EQ(L(c.language).secondsCount(c.count), QString::fromUtf8(c.expected)) << c.expected;

  // The inflected word need not stand next to the number: French changes both noun and adjective,
  // "0 jour restant" against "2 jours restants".
  const CountCase days[] = {
      {Language::en, 1, "1 day left"},     {Language::en, 0, "0 days left"}, {Language::vi, 1, "Còn 1 ngày"},
      {Language::ru, 21, "Осталось дней: 21"}, {Language::fr, 0, "0 jour restant"},
      {Language::fr, 2, "2 jours restants"},
  };
  for (const auto& c : days)
    EXPECT_EQ(L(c.language).profileDaysLeft(c.count), QString::fromUtf8(c.expected)) << c.expected;

  // 22 follows 2, but 11 does not follow 1: numbers ending in 11 to 14 take the form of 5 in
  // Russian, hence "настроек".
  EXPECT_EQ(L(Language::ru).settingsCount(22), "22 настройки");
  EXPECT_EQ(L(Language::ru).settingsCount(11), "11 настроек");
  // The abbreviation itself changes with the count, "л." after 5 and "г." after 2.
  EXPECT_EQ(L(Language::ru).yearsAgoShort(5), "5 л. назад");
  EXPECT_EQ(L(Language::ru).yearsAgoShort(2), "2 г. назад");
  EXPECT_EQ(L(Language::es).minutesAgo(1), "hace 1 minuto");
  EXPECT_EQ(L(Language::ko).serviceAbnormalCount(3), "문제 3건");
  // Takes the number twice: the count chooses the plural form and the text is what gets shown, so
  // 1200 can appear as "1.2K". Callers must pass two values that belong together, since a mismatch
  // would inflect for one number and print another.
  EXPECT_EQ(L(Language::ja).rulesCount(1200, "1.2K"), "ルール 1.2K 件");
  EXPECT_EQ(L(Language::ja).proxyGroupsCount(1, "1"), "プロキシグループ 1 件");
  EXPECT_EQ(L(Language::zh).proxyGroupsCount(3, "3"), "3 个策略组");
  EXPECT_EQ(L(Language::es).proxyGroupsCount(1, "1"), "1 grupo de proxies");
  EXPECT_EQ(L(Language::ru).proxyGroupsCount(5, "5"), "5 групп прокси");
  EXPECT_EQ(L(Language::ru).rulesCount(2, "2"), "2 правила");
  EXPECT_EQ(L(Language::vi).proxiesCount(1, "1"), "1 proxy");
  EXPECT_EQ(L(Language::fr).proxiesCount(3, "3"), "3 proxys");
  EXPECT_EQ(L(Language::ja).closeActiveConnectionsTip(4),
            "アクティブな接続 4 件をすべて閉じますか？使用中のアプリは自動で再接続しますが、"
            "進行中のダウンロードや通話は途切れることがあります。");
  // Compares only the first 36 characters, enough to cover the inflected "активных соединений" for
  // 5 and the start of the next sentence.
  EXPECT_EQ(L(Language::ru).closeActiveConnectionsTip(5).left(36), "Закрыть 5 активных соединений? Прило");
}

// Spanish and French show the English text of these messages unchanged.
struct SharedCase {
  const char* what;
  // A plain function pointer is enough because the lambdas capture nothing; it lets one row be
  // evaluated against several language tables.
  QString (*text)(const AppLocalizations&);
};

TEST(LanguageTexts, SpanishAndFrenchShowTheEnglishTextOfSharedMessages) {
  // Arguments are fixed inside each lambda, so the three languages get identical input and a
  // difference can come only from the texts.
  const SharedCase cases[] = {
      {"pleaseWait", [](const AppLocalizations& t) { return t.pleaseWait(); }},
      {"exitAndInstall", [](const AppLocalizations& t) { return t.exitAndInstall(); }},
      {"updateProfileFailed", [](const AppLocalizations& t) { return t.updateProfileFailed("x"); }},
      {"noPlan", [](const AppLocalizations& t) { return t.noPlan(); }},
      {"newVersionAvailable", [](const AppLocalizations& t) { return t.newVersionAvailable(); }},
      {"getTicketListFailed", [](const AppLocalizations& t) { return t.getTicketListFailed(); }},
      {"notLoggedInCannotGetUserInfo", [](const AppLocalizations& t) { return t.notLoggedInCannotGetUserInfo(); }},
      {"retryWithCount", [](const AppLocalizations& t) { return t.retryWithCount(1, 3); }},
      {"email", [](const AppLocalizations& t) { return t.email(); }},
      {"landingProxy", [](const AppLocalizations& t) { return t.landingProxy(); }},
      {"landingProxyDeleteConfirm", [](const AppLocalizations& t) { return t.landingProxyDeleteConfirm("a"); }},
      {"sniffer", [](const AppLocalizations& t) { return t.sniffer(); }},
      {"pleaseWaitSeconds", [](const AppLocalizations& t) { return t.pleaseWaitSeconds(0); }},
      {"buySuccess", [](const AppLocalizations& t) { return t.buySuccess(); }},
      {"requestFailedRetries", [](const AppLocalizations& t) { return t.requestFailedRetries(3); }},
      {"ticketTitle", [](const AppLocalizations& t) { return t.ticketTitle(); }},
      {"monthPrice", [](const AppLocalizations& t) { return t.monthPrice(); }},
      {"refreshFailed", [](const AppLocalizations& t) { return t.refreshFailed(""); }},
  };
  for (const auto& c : cases) {
    // The reference is read from the English table and not written out, so rewording an English
    // message needs no change here. A Spanish or French translation added for one of these keys
    // does make its row fail, and the key then has to leave the list.
    const QString english = c.text(L(Language::en));
    EXPECT_EQ(c.text(L(Language::es)), english) << "es " << c.what;
    EXPECT_EQ(c.text(L(Language::fr)), english) << "fr " << c.what;
  }
}

}  // namespace
}  // namespace ks
