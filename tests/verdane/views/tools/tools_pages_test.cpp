// The tools page and the pages it opens: its sections and language row, the settings rows that
// open pages of the settings family, the about page's update check and developer-mode unlock, the
// developer page's actions, and pictures of each page.
#include "platform/base/text_utils.h"
#include "tessel_ui/controls/switch.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/enum_labels.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/ui/home_shell.h"
#include "verdane/views/tools/about_view.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "verdane/views/tools/developer_view.h"
#include "verdane/views/tools/tools_glyphs.h"
#include "verdane/views/tools/tools_view.h"

#include "pages_rig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ks::views {
namespace {

using testing::PagesRig;
using testing::RecordingLinks;
using tk::test::byText;

// A stored locale is reduced to one the language list offers: "zh_Hant_TW" shows as "zh_TW",
// "fr_CA" as "fr", and "de" falls back to "en". No stored locale stays empty and does not turn
// into a language, since that is how the "Default" entry is told apart.
TEST(ToolsLanguage, ShownChoiceAndLabels) {
  struct Case {
    std::optional<QString> stored, shown;
  } cases[] = {{std::nullopt, std::nullopt},       {QString("zh_TW"), QString("zh_TW")}, {QString("zh_Hant_TW"), QString("zh_TW")},
               {QString("fr_CA"), QString("fr")}, {QString("de"), QString("en")},       {QString("ja"), QString("ja")}};
  for (const Case& c : cases) EXPECT_EQ(shownLanguageChoice(c.stored), c.shown) << c.stored.value_or("none").toStdString();
  const std::vector<std::optional<QString>> choices = languageChoices();
  // The size is asserted before the list is indexed, so a short list stops the test here. Adding
  // or dropping a language has to change this number.
  ASSERT_EQ(choices.size(), 10u);
  // The empty choice comes first and carries the "Default" label checked below.
  EXPECT_FALSE(choices.front());
  EXPECT_EQ(choices[1], QString("en"));
  EXPECT_EQ(choices.back(), QString("zh_TW"));
  EXPECT_EQ(languageChoiceLabel(currentAppLocalizations(), std::nullopt), "Default");
  EXPECT_EQ(languageChoiceLabel(currentAppLocalizations(), QString("ja")), LocaleL10n::label("ja"));
}

TEST(ToolsView, SectionsFollowDeveloperModeAndTheMorePlace) {
  PagesRig rig;
  rig.show(tk::mk<ToolsView>());
  EXPECT_TRUE(rig.shows("Settings"));
  EXPECT_TRUE(rig.shows("About"));
  // The rig starts with developer mode off, so the entry has to be missing until the setting
  // changes.
  EXPECT_FALSE(rig.shows("Developer mode"));
  for (const char* row : {"Language", "Theme", "Advanced configuration", "General"}) EXPECT_TRUE(rig.shows(row)) << row;
  // Nothing in the "more" place: the page starts with the settings section.
  EXPECT_LT(rig.topOf("Settings"), rig.topOf("Language"));
  // The order check alone would still pass with another block above the heading, so this bound
  // also pins the heading near the top.
  EXPECT_LT(rig.topOf("Settings"), 200);

  // The page is already mounted and is not shown again, so the new entry can appear only if the
  // view follows the setting.
  rig.editApp([](AppSettingProps& p) { p.developerMode = true; });
  ASSERT_TRUE(rig.shows("Developer mode"));
  EXPECT_LT(rig.topOf("Developer mode"), rig.topOf("About"));
  rig.save("tools", "tools-developer-on-light");
}

TEST(ToolsView, NavigationItemsOfTheMorePlaceComeFirst) {
  // The builder is copied into the navigation item, so the count sits behind a shared pointer that
  // the copies and the test both see.
  auto opened = std::make_shared<int>(0);
  ui::PageBuilder logsPage = [opened](tk::BuildContext&) -> tk::ViewPtr {
    ++*opened;
    return tk::mk<tk::Text>(QStringLiteral("logs page"));
  };
  MoreToolsSelectorState more;
  more.navigationItems = {ui::makeNavigationItem(PageLabel::logs, {NavigationItemMode::moreFull}, toolsGlyphs::about(), logsPage)};
  // The override hands the view a finished state, which keeps the test independent of how items
  // get assigned to the "more" place.
  PagesRig rig({800, 900}, {sc::overrideWithValue(moreToolsSelectorStateProvider, more)});
  rig.show(tk::mk<ToolsView>());
  const QString title = pageLabelTitle(PageLabel::logs);
  ASSERT_TRUE(rig.shows(title));
  EXPECT_LT(rig.topOf(title), rig.topOf("Settings"));
  rig.tapFirst(byText(title));
  // Exactly one build: together with the text check below, this rules out building the page merely
  // to list its entry.
  EXPECT_EQ(*opened, 1);
  EXPECT_TRUE(rig.shows("logs page"));
}

TEST(ToolsView, RowsOpenTheirPages) {
  // Two kinds of row are covered: those that get their page from the page links, and those that
  // open a page with no link involved, marked by a null third field.
  struct Case {
    const char* row;
    const char* shows;
    const char* linked;  // the page-links builder asked for, if any
  } cases[] = {{"Advanced configuration", "advanced page", "advanced"},
               {"General", "general page", "general"},
               {"Theme", "Theme mode", nullptr},
               {"About", "Check for updates", nullptr}};
  for (const Case& c : cases) {
    // page("advanced") gives a builder that notes its name in links.asked and shows the text
    // "advanced page".
    RecordingLinks links([](ui::PageLinks& l, const auto& page) {
      l.advancedConfig = page("advanced");
      l.generalSettings = page("general");
    });
    // Each row gets its own links and rig, so the asked list starts empty and holds only what this
    // one tap caused.
    PagesRig rig({800, 900}, {}, links.links);
    rig.show(tk::mk<ToolsView>());
    rig.tapFirst(byText(c.row));
    EXPECT_TRUE(rig.shows(c.shows)) << c.row;
    // The whole list is compared, so asking twice or asking for another page fails as well. Theme
    // and About must leave it empty.
    EXPECT_EQ(*links.asked, c.linked ? QStringList{c.linked} : QStringList{}) << c.row;
  }
}

TEST(ToolsView, LanguageRowShowsAndStoresTheLocale) {
  PagesRig rig;
  // The locale is stored before the page is shown, so the row has to read it on its first build.
  rig.editApp([](AppSettingProps& p) { p.locale = QStringLiteral("zh_TW"); });
  rig.show(tk::mk<ToolsView>());
  const QString traditional = LocaleL10n::label("zh_TW");
  ASSERT_TRUE(rig.shows(traditional));
  // The row shows the current language's label, so that label doubles as the tap target that opens
  // the choices. After French is chosen, the same row has to be found by its French label.
  rig.tapFirst(byText(traditional));
  rig.tapFirst(byText(LocaleL10n::label("fr")));
  EXPECT_EQ(rig.app().locale, std::optional<QString>("fr"));
  rig.tapFirst(byText(LocaleL10n::label("fr")));
  rig.tapFirst(byText("Default"));
  EXPECT_EQ(rig.app().locale, std::nullopt) << "Default removes the stored locale";
  EXPECT_EQ(rig.app().developerMode, AppSettingProps{}.developerMode) << "other settings keep their values";
}

// Ten taps on the mark, each within 1500 ms of the previous one, unlock developer mode.
TEST(DeveloperModeUnlock, TapsAndPauses) {
  // The first tap has no gap, so n gaps mean n + 1 taps: nine gaps make ten taps. In the third
  // case the last tap comes 1600 ms late and counts as the first of a new run. In the fourth, five
  // taps are lost to the pause and the tap after it plus eight more make nine, one short. Twenty
  // taps hold two full runs of ten, hence two banners.
  struct Case {
    const char* name;
    std::vector<int> gapsMs;  // before each tap after the first
    bool unlocked;
    int banners;
  } cases[] = {
      {"ten quick taps", std::vector<int>(9, 100), true, 1},
      {"ten taps 1400 ms apart", std::vector<int>(9, 1400), true, 1},
      {"nine taps, a pause, one tap", [] { auto g = std::vector<int>(8, 100); g.push_back(1600); return g; }(), false, 0},
      {"a pause in the middle restarts the count",
       [] { auto g = std::vector<int>(4, 100); g.push_back(1600); g.insert(g.end(), 8, 100); return g; }(), false, 0},
      {"twenty quick taps unlock twice", std::vector<int>(19, 100), true, 2},
  };
  for (const Case& c : cases) {
    PagesRig rig;
    rig.show(tk::mk<AboutView>());
    // The point is taken once and reused, so the mark must not move while it is being tapped.
    const tk::Offset mark = rig.t.center(tk::test::byType<DeveloperModeDetector>());
    rig.t.tapAt(mark);
    for (int gap : c.gapsMs) {
      // The time passes before the tap it belongs to; swapping these two lines would shift each
      // gap to the following tap.
      rig.t.pump(tk::ms(gap));
      rig.t.tapAt(mark);
    }
    rig.settle();
    EXPECT_EQ(rig.app().developerMode, c.unlocked) << c.name;
    // The count matches whole entries, so the banner must be recorded as exactly this text,
    // without a level prefix such as the "info: " seen in the message test.
    EXPECT_EQ(rig.banners.count("Developer mode is enabled."), c.banners) << c.name;
  }
}

// Answers the update check when the test says so.
struct HeldPrompts final : UpdatePrompts {
  // Counts calls as they start, so a check that is still waiting is included.
  int checks = 0;
  // Empty until the first check, so a test may complete it only after a check has begun. Each
  // check gets a new completer, which replaces the previous one.
  std::optional<rt::Completer<std::optional<Json>>> pending;
  QStringList alerts;
  QCoro::Task<std::optional<Json>> checkForUpdate() override {
    ++checks;
    pending.emplace();
    auto f = pending->future();
    // The check stays suspended here until the test completes the pending completer, which holds
    // the page in its checking state for as long as the test needs.
    co_return co_await f;
  }
  // This and the next three members finish at once and do nothing, leaving the check count and the
  // alerts as the fake's only record.
  QCoro::Task<> ensureRemoteConfigLoaded() override { co_return; }
  void showWindow() override {}
  QCoro::Task<bool> showUpdateDiscovery(QString, bool, QString) override { co_return false; }
  QCoro::Task<> handleAppUpdateDownload(QString, bool, QString) override { co_return; }
  // Title and message are joined into one string, so tests look for the message with contains and
  // not with equality.
  void showAlert(QString title, QString message) override { alerts << title + ": " + message; }
};

TEST(AboutView, OneCheckAtATimeAndUpToDateSaysSo) {
  // Declared before the rig because the override keeps a bare pointer to it; locals are destroyed
  // in reverse order, so the fake outlives the rig.
  HeldPrompts prompts;
  PagesRig rig({800, 900}, {sc::overrideWithValue(updatePromptsProvider, static_cast<UpdatePrompts*>(&prompts))});
  rig.global.setPackageInfo(PackageInfo{"Kestrova", "kestrova", "1.4.2", "42"});
  rig.show(tk::mk<AboutView>());
  EXPECT_TRUE(rig.shows("v1.4.2"));
  // The position is read before the first tap, so the second tap lands on the same spot whatever
  // the button shows during the check.
  const tk::Offset button = rig.t.center(byText("Check for updates"));
  rig.t.tapAt(button);
  rig.t.pump(tk::ms(50));
  rig.t.tapAt(button);
  rig.t.pump(tk::ms(50));
  EXPECT_EQ(prompts.checks, 1) << "the button is off while a check runs";
  EXPECT_TRUE(rig.container->read(loadingProvider(LoadingTag::checkUpdate)));
  rig.save("tools", "about-checking-light");
  // An empty answer means no update was found, which leads to the alert below.
  prompts.pending->complete(std::nullopt);
  // Twelve frames of 100 ms give the completed check 1.2 s to clear its flag and raise the alert.
  for (int i = 0; i < 12; ++i) rig.t.pump(tk::ms(100));
  EXPECT_FALSE(rig.container->read(loadingProvider(LoadingTag::checkUpdate)));
  ASSERT_EQ(prompts.alerts.size(), 1);
  EXPECT_TRUE(prompts.alerts.front().contains("The app is already up to date"));
}

// The hero's icon is the app's image asset at 68 x 68 (its blue field and white mark), in both
// themes, on the raised tile.
TEST(AboutView, TheIconIsTheAppImage) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    PagesRig rig({800, 900});
    rig.show(tk::mk<AboutView>(), b);
    // This rectangle also places the pixel reads below. They use view coordinates as pixel
    // coordinates, so they hold only while the saved picture has one pixel per unit.
    const tk::Rect icon = rig.t.globalRect(tk::test::byType<tk::RawImage>());
    EXPECT_DOUBLE_EQ(icon.width(), 68);
    EXPECT_DOUBLE_EQ(icon.height(), 68);
    const tk::Rect tile = rig.t.globalRect(tk::test::byType<DeveloperModeDetector>());
    // The tile is 28 wider than the icon, 96 in all.
    EXPECT_NEAR(tile.width(), 68 + 28, 0.5);
    const QImage img = rig.save("tools", b == tessel::Brightness::dark ? "about-icon-dark" : "about-icon-light");
    // Ten units in from the left edge and at half the icon's height (34 of 68), a spot outside the
    // mark.
    const QColor field = img.pixelColor(int(icon.left + 10), int(icon.top + 34));
    EXPECT_GT(field.blue(), field.red() + 80) << "the icon's blue field";
    // 0.34 * 68 is about 23, so this reads some 23 units from the left edge, on the mark itself.
    const QColor stem = img.pixelColor(int(icon.left + 0.34 * 68), int(icon.top + 34));
    EXPECT_GT(stem.lightness(), 230) << "the white mark";
  }
}

TEST(DeveloperView, MessageAndLogsTests) {
  PagesRig rig;
  rig.show(tk::mk<DeveloperView>());
  rig.tapFirst(byText("Message test"));
  // The list is compared whole, so the four levels must arrive in this order with nothing else
  // between them.
  EXPECT_EQ(rig.banners, (QStringList{"info: This is a message.", "success: This is a message.", "warning: This is a message.",
                                      "error: This is a message."}));
  // Each call adds 1000 entries, so six calls overfill the store by 1000.
  for (int i = 0; i < 6; ++i) addSampleLogs(*rig.container);
  const QList<LogPtr> logs = rig.container->read(logsProvider).list();
  ASSERT_EQ(logs.size(), 5000);
  // The oldest 1000 of the 6000 added are gone.
  EXPECT_TRUE(logs.first()->payload.startsWith("[0]")) << logs.first()->payload.toStdString();
  // Numbering restarts with each call. The dropped 1000 are the whole first batch, so the list
  // runs from [0] of the second batch to [999] of the sixth.
  EXPECT_TRUE(logs.last()->payload.startsWith("[999]"));
  for (const Log& l : {*logs.first(), *logs.last()}) {
    // Length of the text after the bracketed number: "[0]" followed by 20 characters has size 23
    // and its bracket at index 2, giving 23 - 2 - 1 = 20.
    const qsizetype body = l.payload.size() - l.payload.indexOf(']') - 1;
    EXPECT_GE(body, 20);
    EXPECT_LE(body, 200);
    EXPECT_EQ(l.logLevel, LogLevel::info);
  }
}

TEST(DeveloperView, SwitchesAndLinkedRows) {
  RecordingLinks links([](ui::PageLinks& l, const auto& page) { l.logLevelItem = page("log level"); });
  PagesRig rig({800, 1000}, {}, links.links);
  rig.editApp([](AppSettingProps& p) { p.developerMode = true; });
  rig.show(tk::mk<DeveloperView>());
  // Nothing has been tapped yet: the log level item is built as a part of this page, unlike the
  // linked pages that open from a row.
  EXPECT_EQ(*links.asked, QStringList{"log level"});
  EXPECT_TRUE(rig.shows("log level page"));
  EXPECT_GT(rig.topOf("Logcat"), rig.topOf("log level page"));
  EXPECT_TRUE(rig.shows("Turning off Logcat hides the logs entry."));
  rig.save("tools", "developer-light");
  rig.tapFirst(byText("Logcat"));
  // Compared with the opposite of the default, so the check holds whichever way the setting
  // starts.
  EXPECT_EQ(rig.app().openLogs, !AppSettingProps{}.openLogs);
  rig.tapFirst(byText("Developer mode"));
  EXPECT_FALSE(rig.app().developerMode);
  EXPECT_TRUE(rig.shows("Logs and diagnostics")) << "the page stays open";
}

TEST(DeveloperView, ClearDataAsksFirst) {
  PagesRig rig;
  rig.show(tk::mk<DeveloperView>());
  // Only the question and its Cancel answer are exercised; the test never confirms, so no data is
  // cleared.
  rig.tapFirst(byText("Clear data"));
  ASSERT_TRUE(rig.shows("Are you sure you want to clear all data?"));
  rig.tapFirst(byText("Cancel"));
  EXPECT_FALSE(rig.shows("Are you sure you want to clear all data?"));
}

// Pruning asks nothing and removes only what no stored item uses.
TEST(DeveloperView, PruneKeepsWhatStoredItemsUse) {
  QTemporaryDir home;
  // Set before any path is asked for, so that the test's files and the page's sweep use the same
  // temporary folder.
  qputenv("KESTROVA_HOME", home.path().toUtf8());
  storage::AppPath paths;
  Script used;
  used.id = 7;
  used.label = "kept";
  // Opening a file for writing does not create its folder, so the folder has to exist first.
  QDir().mkpath(paths.scriptsDirPath());
  const QString kept = QDir(paths.scriptsDirPath()).filePath(used.fileName());
  // The only stored script has id 7 and its own file name, so nothing refers to this file.
  const QString orphan = QDir(paths.scriptsDirPath()).filePath("99.js");
  for (const QString& p : {kept, orphan}) {
    // The file object closes at the end of each pass, so both files are fully written before the
    // sweep starts.
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // The stored items come from these overrides: one script and no profiles, with a null database.
  PagesRig rig({800, 900}, {sc::overrideWithValue(appDatabaseProvider, static_cast<db::AppDatabase*>(nullptr)),
                            sc::overrideWithValue(scriptsProvider, QList<Script>{used}),
                            sc::overrideWithValue(profilesProvider, QList<Profile>{})});
  rig.show(tk::mk<DeveloperView>());
  rig.tapFirst(byText("Prune cache"));
  // The sweep runs on a pool thread and reports through Qt's event loop.
  for (int i = 0; i < 50 && QFile::exists(orphan); ++i) {
    // A real sleep, because the pool thread runs in real time. The loop ends as soon as the orphan
    // is gone and gives up after 50 rounds, about one second of sleeping.
    QThread::msleep(20);
    QCoreApplication::processEvents();
    rig.settle();
  }
  EXPECT_FALSE(rig.shows("Tip")) << "no question asked";
  EXPECT_TRUE(QFile::exists(kept));
  EXPECT_FALSE(QFile::exists(orphan));
  // The variable belongs to the whole process, and the folder it names is deleted with the
  // QTemporaryDir, so later tests must not inherit it.
  qunsetenv("KESTROVA_HOME");
}

TEST(ToolsPages, Pictures) {
  struct Shot {
    const char* name;
    // A factory and not a view, since it is called once for each brightness and each rig needs its
    // own view.
    std::function<tk::ViewPtr()> page;
  } shots[] = {{"tools", [] { return tk::mk<ToolsView>(); }},
               {"about", [] { return tk::mk<AboutView>(); }},
               {"developer", [] { return tk::mk<DeveloperView>(); }}};
  for (const Shot& s : shots)
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      PagesRig rig({800, 900});
      // Developer mode is on so that the tools picture includes the developer entry.
      rig.editApp([](AppSettingProps& p) { p.developerMode = true; });
      rig.show(s.page(), b);
      const bool dark = b == tessel::Brightness::dark;
      const QImage img = rig.save("tools", QString(s.name) + (dark ? "-dark" : "-light"));
      // A point near the bottom left corner of the 800 x 900 page, read as plain background.
      // Content reaching this spot would upset the check.
      const QColor page = img.pixelColor(4, 880);
      if (dark) EXPECT_LT(page.lightness(), 60) << s.name;
      else EXPECT_GT(page.lightness(), 200) << s.name;
    }
}

}  // namespace
}  // namespace ks::views
