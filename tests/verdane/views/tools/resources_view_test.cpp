// The resources page: which items it lists, the file information it reads, its two dialogs'
// checks, the automatic-update rows and pictures of the page.
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/overlays/text_field.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/views/tools/resources_view.h"

#include "pages_rig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ks::views {
namespace {

using testing::PagesRig;
using tk::test::byText;

// Only the size matters to the tests, so the contents are one repeated letter. Missing parent
// folders are created first.
void writeFile(const QString& path, qsizetype size, std::optional<QDateTime> modified = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(size, 'g'));
  f.close();
  if (modified) {
    // The time is set after the contents are written and closed, so that no later write moves it.
    // ReadWrite keeps the bytes; WriteOnly alone would truncate the file to nothing.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(*modified, QFileDevice::FileModificationTime));
  }
}

// Icon sets and rule providers count as having no address when the text is empty, whereas a script
// is left out only when its optional address is absent. The kept scripts stay in the order given:
// 7 is dropped, 6 and 5 remain.
TEST(ResourceLists, OnlyItemsWithAnAddress) {
  IconSet withUrl{1, "Flags", "https://icons.example/flags.json", {}, {}, {}}, noUrl{2, "Local", "", {}, {}, {}};
  ClashProvider remote{3, "ads", "https://rules.example/ads.yaml", {}, {}, {}}, local{4, "mine", "", {}, {}, {}};
  Script fetched{5, "fetched", {}, QString("https://s.example/a.js"), {}}, emptyUrl{6, "empty", {}, QString(""), {}},
      typed{7, "typed", {}, std::nullopt, {}};
  const ResourceLists lists = resourceListsOf({noUrl, withUrl}, {local, remote}, {typed, emptyUrl, fetched});
  ASSERT_EQ(lists.iconSets.size(), 1);
  EXPECT_EQ(lists.iconSets.front().id, 1);
  ASSERT_EQ(lists.ruleProviders.size(), 1);
  EXPECT_EQ(lists.ruleProviders.front().id, 3);
  ASSERT_EQ(lists.scripts.size(), 2) << "a script whose address is the empty text is listed";
  EXPECT_EQ(lists.scripts[0].id, 6);
  EXPECT_EQ(lists.scripts[1].id, 5);
}

TEST(ResourceFiles, ReadsEachFileByItsKey) {
  QTemporaryDir root;
  ResourceFileRequest r{root.filePath("home"), root.filePath("cache"), root.filePath("scripts"), {}, {}};
  ClashProvider provider{3, "ads", "https://rules.example/ads.yaml", {}, {}, {}};
  r.ruleProviders = {provider};
  // Script 8 is asked for but gets no file, to show that a missing script is still answered.
  r.scriptIds = {7, 8};
  writeFile(QDir(r.homeDir).filePath("GEOIP.metadb"), 2048);
  writeFile(QDir(r.homeDir).filePath("GEOIP.dat"), 10, QDateTime(QDate(1965, 3, 1), QTime(12, 0)));
  QDir().mkpath(QDir(r.homeDir).filePath("GEOSITE.dat"));  // a folder, not a file
  // The provider names its own cache file, so the test follows the same naming as the reader.
  writeFile(QDir(r.ruleProviderCacheDir).filePath(provider.fileName()), 1536);
  writeFile(QDir(r.scriptsDir).filePath("7.js"), 5);
  const auto infos = readResourceFileInfos(r);
  // Four geo files, one rule provider and two scripts. A file that cannot be read keeps its key
  // with an empty value, so at() works for each requested item.
  ASSERT_EQ(infos.size(), 7u);
  ASSERT_TRUE(infos.at("geo_resource_MMDB"));
  EXPECT_EQ(infos.at("geo_resource_MMDB")->size, 2048);
  EXPECT_TRUE(infos.at("geo_resource_MMDB")->lastModified);
  EXPECT_FALSE(infos.at("geo_resource_ASN")) << "missing";
  ASSERT_TRUE(infos.at("geo_resource_GEOIP"));
  EXPECT_FALSE(infos.at("geo_resource_GEOIP")->lastModified) << "a time before 1971 is unknown";
  EXPECT_FALSE(infos.at("geo_resource_GEOSITE")) << "not a regular file";
  EXPECT_EQ(infos.at("rule_provider_3")->size, 1536);
  EXPECT_EQ(infos.at("script_7")->size, 5);
  EXPECT_FALSE(infos.at("script_8"));
}

TEST(ResourceDialogs, Checks) {
  const AppLocalizations& l = currentAppLocalizations();
  struct Case {
    const char* text;
    std::optional<QString> interval, url;
  } cases[] = {
      {"", l.emptyTip(l.autoUpdateInterval()), "cannot be empty"},
      {"abc", l.numberTip(l.autoUpdateInterval()), "must be a URL"},
      {"0", l.resourceUpdateIntervalTip(), "must be a URL"},
      {"-3", l.resourceUpdateIntervalTip(), "must be a URL"},
      {"0024", std::nullopt, "must be a URL"},
      {"https://geo.example/geoip.dat", l.numberTip(l.autoUpdateInterval()), std::nullopt},
      {"ftp://geo.example/geoip.dat", l.numberTip(l.autoUpdateInterval()), std::nullopt},
      {"https:///no-host", l.numberTip(l.autoUpdateInterval()), "must be a URL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validateUpdateInterval(l, c.text), c.interval) << c.text;
    EXPECT_EQ(validateGeoUrl(l, c.text), c.url) << c.text;
  }
}

// A PagesRig whose lists come straight from the test: the item providers are overridden with the
// given values and the database with null. The home folder is a temporary one, so a test must
// build the rig before it asks AppPath where to write.
struct ResourcesRig : PagesRig {
  QTemporaryDir home;
  ResourcesRig(QList<IconSet> icons, QList<ClashProvider> providers, QList<Script> scripts, tk::Size size = {800, 1100})
      : PagesRig(size, {sc::overrideWithValue(appDatabaseProvider, static_cast<db::AppDatabase*>(nullptr)),
                        sc::overrideWithValue(iconSetsProvider, std::move(icons)),
                        sc::overrideWithValue(clashProvidersProvider, std::move(providers)),
                        sc::overrideWithValue(scriptsProvider, std::move(scripts)),
                        sc::overrideWithValue(mitmModulesProvider, QList<MitmModule>{})}) {
    qputenv("KESTROVA_HOME", home.path().toUtf8());
  }
  // Runs before the home member is destroyed, so the variable is gone before the folder it names.
  ~ResourcesRig() { qunsetenv("KESTROVA_HOME"); }
  // Sleeps in real time as well as pumping frames, since work outside the test's loop does not
  // advance with pumped time. The ten rounds add up to at least 100 ms.
  void settleFiles() {
    for (int i = 0; i < 10; ++i) {
      QThread::msleep(10);
      settle();
    }
  }
};

TEST(ResourcesView, ListsTheSectionsAndFiles) {
  ResourcesRig rig({IconSet{1, "Flags", "https://icons.example/flags.json", {{"a", "x"}, {"b", "y"}}, QDateTime::currentDateTime(), {}}},
           {ClashProvider{3, "Ads rules", "https://rules.example/ads.yaml", {}, {}, {}}},
           {Script{5, "Rewrite", QDateTime::currentDateTime().addDays(-2), QString("https://s.example/a.js"), {}}});
  // 3 * 1024 * 1024 bytes, which the page has to show as "3MB". The other three geo files are left
  // out on purpose.
  writeFile(QDir(storage::AppPath::instance().homeDirPath()).filePath("GEOIP.metadb"), 3 * 1024 * 1024);
  rig.show(tk::mk<ResourcesView>());
  rig.settleFiles();
  for (const char* text : {"Auto update", "Auto-update interval", "24 hours", "Geo", "MMDB", "ASN", "GEOIP", "GEOSITE", "Icon sets",
                           "Flags", "Rule providers", "Ads rules", "Script", "Rewrite", "3MB", "2"})
    EXPECT_TRUE(rig.shows(text)) << text;
  // A lower bound, because the rule provider and the script have no file here either.
  EXPECT_GE(rig.t.elements(byText("Unknown")).size(), 3u) << "the missing geo files";
  rig.save("resources", "resources-light");
  EXPECT_GT(rig.topOf("Auto update"), 72) << "the first row starts below the bar";

  rig.tapFirst(byText("Auto update"));
  // The switch starts on, so one tap turns it off. Its interval row goes with it, but the stored
  // number must survive.
  EXPECT_FALSE(rig.container->read(patchClashConfigProvider).geoAutoUpdate);
  EXPECT_FALSE(rig.shows("Auto-update interval"));
  EXPECT_EQ(rig.container->read(patchClashConfigProvider).geoUpdateInterval, 24) << "the interval stays";
}

TEST(ResourcesView, OnlyGeoRowsWithoutOtherItems) {
  ResourcesRig rig({IconSet{1, "Local", "", {}, {}, {}}}, {ClashProvider{3, "mine", "", {}, {}, {}}}, {});
  rig.show(tk::mk<ResourcesView>());
  rig.settleFiles();
  EXPECT_TRUE(rig.shows("GEOSITE"));
  // A section with no item to list must not leave its heading behind.
  for (const char* text : {"Icon sets", "Rule providers", "Script", "Local", "mine"}) EXPECT_FALSE(rig.shows(text)) << text;
}

// A page whose rows fit still takes a pull, as the app's other lists do.
TEST(ResourcesView, TheListScrollsEvenWhenItsRowsFit) {
  ResourcesRig rig({}, {}, {}, {800, 900});
  rig.show(tk::mk<ResourcesView>());
  rig.settleFiles();
  // Climbs from a row to the scroll view around it, so the check is on the list that holds the
  // rows.
  const auto* list = rig.t.element(tk::test::ancestor(byText("GEOSITE"), tk::test::byType<tk::CustomScrollView>()));
  ASSERT_NE(list, nullptr);
  const auto& view = static_cast<const tk::CustomScrollView&>(list->view());
  ASSERT_TRUE(view.physics);
  EXPECT_TRUE(view.physics->alwaysScrollable);
}

// Many rule providers: their rows are built as they scroll in, the last only near the end.
TEST(ResourcesView, LongListsBuildTheirRowsAsTheyScrollIn) {
  QList<ClashProvider> many;
  for (int i = 0; i < 80; ++i)
    many << ClashProvider{100 + i, QStringLiteral("rules %1").arg(i), QStringLiteral("https://rules.example/%1.yaml").arg(i), {}, {}, {}};
  ResourcesRig rig({}, many, {}, {800, 900});
  rig.show(tk::mk<ResourcesView>());
  rig.settleFiles();
  EXPECT_TRUE(rig.shows("Rule providers"));
  EXPECT_TRUE(rig.shows("rules 0"));
  EXPECT_FALSE(rig.t.exists(byText("rules 79"))) << "far below the screen";
  // The bound of 30 steps, 18000 pixels in all, ends the test even if the last row never turns up.
  for (int i = 0; i < 30 && !rig.t.exists(byText("rules 79")); ++i) {
    rig.t.scroll({400, 450}, {0, 600});
    // Rows that came into reach are built during these frames, so the loop condition must not be
    // checked earlier.
    rig.settle();
  }
  EXPECT_TRUE(rig.t.exists(byText("rules 79")));
}

// A row's menu offers only what the item has; a script whose address is the empty text keeps
// "Sync" and "Copy link" as every listed script does.
TEST(ResourcesView, RowMenusFollowTheItem) {
  ResourcesRig rig({}, {}, {Script{5, "Fetched", {}, QString("https://s.example/a.js"), {}}, Script{6, "Typed", {}, QString(""), {}}});
  rig.show(tk::mk<ResourcesView>());
  rig.settleFiles();
  struct Case {
    const char* row;
    std::vector<const char*> shown, hidden;
  } cases[] = {{"Fetched", {"Sync", "Copy link"}, {"Edit"}}, {"Typed", {"Sync", "Copy link"}, {"Edit"}}, {"MMDB", {"Sync", "Edit", "Copy link"}, {}}};
  for (const Case& c : cases) {
    // The secondary button opens the row's menu.
    rig.t.tap(byText(c.row), tk::kSecondaryButton);
    rig.settle();
    for (const char* entry : c.shown) EXPECT_TRUE(rig.shows(entry)) << c.row << " " << entry;
    for (const char* entry : c.hidden) EXPECT_FALSE(rig.shows(entry)) << c.row << " " << entry;
    // The menu has to close before the next case, or its entries would be counted for the next
    // row.
    rig.t.sendKey(Qt::Key_Escape);
    rig.settle();
  }
}

TEST(ResourcesView, IntervalDialogStoresOnlyAValidNumber) {
  ResourcesRig rig({}, {}, {});
  rig.show(tk::mk<ResourcesView>());
  rig.settleFiles();
  rig.tapFirst(byText("Auto-update interval"));
  rig.t.enterText(tk::test::byType<tessel::TextField>(), "0024");
  rig.settle();
  rig.save("resources", "interval-dialog-light");
  rig.t.sendKey(Qt::Key_Return);
  rig.settle();
  EXPECT_EQ(rig.container->read(patchClashConfigProvider).geoUpdateInterval, 24) << "leading zeros are read as a number";
}

TEST(ResourcesView, Pictures) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    // A new rig for each brightness, so neither pass sees state left by the other.
    ResourcesRig rig({}, {ClashProvider{3, "Ads rules", "https://rules.example/ads.yaml", {}, {}, {}}}, {}, {800, 900});
    writeFile(QDir(storage::AppPath::instance().homeDirPath()).filePath("ASN.mmdb"), 512);
    rig.show(tk::mk<ResourcesView>(), b);
    rig.settleFiles();
    const bool dark = b == tessel::Brightness::dark;
    // The light picture has its own name so that it does not replace the "resources-light" one
    // saved by the listing test.
    const QImage img = rig.save("resources", dark ? "resources-dark" : "resources-light-short");
    // A point near the left edge and 20 pixels above the bottom of the 900 high view, where the
    // bare page shows.
    const QColor page = img.pixelColor(4, 880);
    // QColor lightness runs from 0 to 255. The bounds are wide because only dark or light is in
    // question, not the exact shade.
    if (dark) EXPECT_LT(page.lightness(), 60);
    else EXPECT_GT(page.lightness(), 200);
    EXPECT_TRUE(rig.shows("512B"));
    // The size chip stands out from its row: its fill, beside the figures, is not the row's.
    const tk::Rect size = rig.t.globalRect(byText("512B"));
    // 60 pixels left of the figures is past the chip and on the row; 3 pixels left is still inside
    // the chip's padding.
    const QColor row = img.pixelColor(int(size.left) - 60, int(size.center().dy));
    const QColor chip = img.pixelColor(int(size.left) - 3, int(size.center().dy));
    EXPECT_GT(std::abs(row.lightness() - chip.lightness()), 6) << (dark ? "dark" : "light");
  }
}

}  // namespace
}  // namespace ks::views
