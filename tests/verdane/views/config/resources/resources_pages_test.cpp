// The resource pages over a real database: the chain-proxy list and form, the filters page and its
// form, the scripts page with its change review, the rule providers with their options form, and
// the global added rules; each drawn in every look.
#include "resources_rig.h"

#include "platform/toolkit/widgets/text.h"
#include "tests/support/piped_file.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/models/app/files/profile_files.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/database/daos.h"
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "verdane/features/form/rule_item.h"
#include "verdane/features/form/rule_presets.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/list_rules.h"
#include "verdane/views/config/resources/added_rules_view.h"
#include "verdane/views/config/resources/filters_view.h"
#include "verdane/views/config/resources/landing_proxy_view.h"
#include "verdane/views/config/resources/rule_providers_view.h"
#include "verdane/views/config/resources/resource_glyphs.h"
#include "verdane/views/config/resources/scripts_view.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/small_shared.h"
#include "tessel_ui/surfaces/loading.h"
#include "verdane/ui/scaffold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ks::views {
namespace {

using features::testing::allLooks;
using features::testing::Look;
using testing::ResourcesRig;

tk::test::Finder nth(tk::test::Tester& t, const tk::test::Finder& f, size_t n) {
  auto found = t.elements(f);
  tk::Element* e = n < found.size() ? found[n] : nullptr;
  return tk::test::byPredicate([e](tk::Element* x) { return x == e; });
}

// ---- chain proxies ----

struct LandingPage {
  ResourcesRig& rig;
  int reapplied = 0;
  explicit LandingPage(ResourcesRig& rig) : rig(rig) {
    auto page = tk::mk<LandingProxyView>();
    page->reapply = [this](sc::Container&) { ++reapplied; };
    rig.push(page);
  }
  LandingProxies stored() { return readLandingProxies(rig.landing.text.value_or("{}"), 1).value; }
  // Fills the add form: name, server, port, then saves.
  void add(const QString& name, const QString& server, const QString& port) {
    ASSERT_TRUE(rig.press("Add"));
    ASSERT_TRUE(rig.shows("Add chain proxy"));
    rig.enterNth(0, name);
    rig.enterNth(1, server);
    rig.enterNth(2, port);
    ASSERT_TRUE(rig.press("Save"));
  }
};

TEST(LandingProxyPage, EmptyStoredDamagedOrMissingShowsTheEmptyState) {
  for (const std::optional<QString>& stored : {std::optional<QString>(), std::optional<QString>(R"({"items":{"bad":1}})")}) {
    ResourcesRig rig({800, 700}, {});
    rig.landing.text = stored;
    LandingPage page(rig);
    EXPECT_TRUE(rig.shows("No chain proxy configured"));
    EXPECT_EQ(rig.landing.writes, 0) << "reading never writes";
  }
}

// The form refuses what the setup could not use; what it accepts is trimmed and appended, and
// nothing is re-applied for a new item.
TEST(LandingProxyPage, AddValidatesThenAppendsATrimmedItem) {
  ResourcesRig rig({800, 760}, {});
  rig.landing.text = R"({"activeId":null,"items":[{"id":"1","ip":"a.example","port":"1080"},{"id":"2","ip":"b","port":"x"}]})";
  LandingPage page(rig);
  EXPECT_TRUE(rig.shows("a.example:1080"));
  ASSERT_TRUE(rig.press("Add"));
  rig.picture("landing_form_empty");
  // Validated as the user types: an edited field's message shows before any save, another's not.
  rig.enterNth(2, "0");
  EXPECT_TRUE(rig.shows("Please enter valid port (1-65535)"));
  EXPECT_FALSE(rig.shows("Please enter server address"));
  // Each edited field keeps its own message beside the other's.
  rig.enterNth(1, "h");
  rig.enterNth(1, "");
  EXPECT_TRUE(rig.shows("Please enter server address"));
  EXPECT_TRUE(rig.shows("Please enter valid port (1-65535)"));
  struct Case {
    const char* server;
    const char* port;
    const char* message;
  } cases[] = {{"", "1080", "Please enter server address"}, {"h", "", "Please enter port"}, {"h", "0", "Please enter valid port (1-65535)"},
               {"h", "65536", "Please enter valid port (1-65535)"}, {"h", "80a", "Please enter valid port (1-65535)"}};
  for (const Case& c : cases) {
    rig.enterNth(1, c.server);
    rig.enterNth(2, c.port);
    ASSERT_TRUE(rig.press("Save"));
    EXPECT_TRUE(rig.shows(c.message)) << c.server << "/" << c.port;
    EXPECT_TRUE(rig.shows("Add chain proxy")) << "the form stays open";
  }
  rig.picture("landing_form_invalid");
  rig.enterNth(0, "  US  ");
  rig.enterNth(1, " 10.0.0.9 ");
  rig.enterNth(2, "  8080  ");  // blanks around take no room from the digits
  ASSERT_TRUE(rig.press("Save"));
  EXPECT_FALSE(rig.shows("Add chain proxy"));
  const LandingProxies s = page.stored();
  ASSERT_EQ(s.items.size(), 2) << "the damaged item is gone, the readable one kept";
  EXPECT_EQ(s.items[0].ip, "a.example");
  EXPECT_EQ(s.items[1].label, "US");
  EXPECT_EQ(s.items[1].ip, "10.0.0.9");
  EXPECT_EQ(s.items[1].port, 8080);
  EXPECT_NE(s.items[1].id, s.items[0].id);
  EXPECT_EQ(page.reapplied, 0);
  EXPECT_TRUE(rig.shows("US"));

  // A new form's port starts at 1080: a save of the untouched form shows only the server's
  // message; with the port emptied too, each invalid field shows its own.
  ASSERT_TRUE(rig.press("Add"));
  ASSERT_TRUE(rig.press("Save"));
  ASSERT_TRUE(rig.shows("Please enter server address"));
  EXPECT_FALSE(rig.shows("Please enter port"));
  rig.enterNth(2, "");
  ASSERT_TRUE(rig.press("Save"));
  EXPECT_TRUE(rig.shows("Please enter server address"));
  EXPECT_TRUE(rig.shows("Please enter port"));
}

TEST(LandingProxyPage, ActivationAndDeleteRewriteTheDocumentAndReapply) {
  ResourcesRig rig({800, 700}, {});
  rig.landing.text = R"({"activeId":null,"items":[{"id":"1","label":"US","ip":"10.0.0.1","username":"u"},{"id":"2","ip":"10.0.0.2"}]})";
  LandingPage page(rig);
  rig.tapText("US");
  EXPECT_EQ(page.stored().activeId, "1");
  EXPECT_EQ(page.reapplied, 1);
  EXPECT_TRUE(rig.shows("SOCKS5 · 10.0.0.1:1080 · Requires auth · In use"));
  rig.tapText("10.0.0.2:1080");
  EXPECT_EQ(page.stored().activeId, "2");
  rig.tapText("10.0.0.2:1080");
  EXPECT_EQ(page.stored().activeId, std::nullopt) << "tapping the active row turns it off";
  EXPECT_EQ(page.reapplied, 3);
  rig.tapText("US");
  ASSERT_EQ(page.reapplied, 4);
}

TEST(LandingProxyPage, Pictures) {
  for (const auto& look : allLooks()) {
    {
      ResourcesRig rig({800, 600}, look);
      LandingPage page(rig);
      rig.picture("landing_empty");
    }
    ResourcesRig rig({800, 600}, look);
    rig.landing.text =
        R"({"activeId":"1","items":[{"id":"1","label":"US landing","ip":"203.0.113.7","port":1080,"username":"me"},)"
        R"({"id":"2","ip":"proxy.example.net","port":3128,"protocol":"http"}]})";
    LandingPage page(rig);
    rig.picture("landing_list");
    // The active row: the kit's check mark and the selected look; its menu turns it off with a
    // cross, the other's turns it on with a link.
    ASSERT_EQ(rig.t.elements(tk::test::byType<tessel::SelectionCheck>()).size(), 1u);
    int selected = 0;
    for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::DecorationListItem>()))
      selected += static_cast<const tessel::DecorationListItem&>(e->view()).selected.value_or(false);
    EXPECT_EQ(selected, 1);
    std::map<QString, tessel::GlyphPtr> glyphs;
    for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::ContextMenuRegion>()))
      for (const auto& item : static_cast<const tessel::ContextMenuRegion&>(e->view()).items.value_or(std::vector<tessel::PopupMenuItemPtr>{}))
        glyphs[item->label] = item->icon;
    EXPECT_EQ(glyphs["Disable"], resourceGlyphs::cross());
    EXPECT_EQ(glyphs["Enable"], resourceGlyphs::link());
  }
}

// The form opens as its own extended sheet: beside the list on a wide window, as a page on a
// narrow one; either way it hands its item back to the list.
TEST(LandingProxyPage, TheFormIsAnExtendedSheetOfItsOwn) {
  struct Case {
    tk::Size size;
    tessel::SheetType type;
  } cases[] = {{{1200, 800}, tessel::SheetType::sideSheet}, {{390, 800}, tessel::SheetType::page}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.width);
    ResourcesRig rig(c.size, {});
    LandingPage page(rig);
    ASSERT_TRUE(rig.press("Add"));
    ASSERT_TRUE(rig.shows("Add chain proxy"));
    auto providers =
        rig.t.elements(tk::test::ancestor(tk::test::byType<LandingProxyEditPage>(), tk::test::byType<tessel::SheetProvider>()));
    const tessel::SheetProvider* nearest = nullptr;
    int depth = -1;
    for (tk::Element* e : providers) {
      auto* v = dynamic_cast<const tessel::SheetProvider*>(&e->view());
      if (v && e->depth() > depth) nearest = v, depth = e->depth();
    }
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->sheetType, c.type);
    rig.enterNth(1, "10.0.0.9");
    ASSERT_TRUE(rig.press("Save"));
    EXPECT_FALSE(rig.shows("Add chain proxy"));
    ASSERT_EQ(page.stored().items.size(), 1);
    EXPECT_EQ(page.stored().items[0].ip, "10.0.0.9");
  }
}

// The form: a small label above each of the name, protocol, server and port inputs, each field's
// message under its own input, then the authentication heading over two inputs named by their hints.
TEST(LandingProxyPage, FormLabelsSitAboveTheirInputs) {
  for (const auto& look : allLooks()) {
    ResourcesRig rig({800, 860}, look);
    LandingPage page(rig);
    ASSERT_TRUE(rig.press("Add"));
    rig.enterNth(2, "0");
    ASSERT_TRUE(rig.press("Save"));
    rig.picture("landing_form");
    auto fields = rig.t.elements(tk::test::byType<tessel::TextField>());
    ASSERT_EQ(fields.size(), 5u);
    auto rectOf = [&](tk::Element* e) { return rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })); };
    auto textRect = [&](const char* text) { return rig.t.globalRect(tk::test::byText(text)); };
    const tk::Rect name = rectOf(fields[0]), server = rectOf(fields[1]), port = rectOf(fields[2]);
    const tk::Rect protocol = rig.t.globalRect(tk::test::byText("SOCKS5"));
    struct Row {
      const char* label;
      tk::Rect control;
    } rows[] = {{"Name (optional)", name}, {"Protocol", protocol}, {"Server address", server}, {"Port", port}};
    for (const Row& r : rows) {
      const tk::Rect label = textRect(r.label);
      EXPECT_LE(label.bottom, r.control.top) << r.label << ": the label stands above its input";
      EXPECT_GT(label.bottom, r.control.top - 40) << r.label;
      EXPECT_LT(label.left, r.control.left + 40) << r.label << ": the label starts at the input's edge, not across the row";
    }
    const tk::Rect message = textRect("Please enter valid port (1-65535)");
    EXPECT_GE(message.top, port.top) << "the message is the port input's own";
    const tk::Rect serverMessage = textRect("Please enter server address");
    EXPECT_GE(serverMessage.top, server.top) << "the server's message is its own";
    EXPECT_LE(serverMessage.bottom, textRect("Port").top);
    const tk::Rect heading = textRect("Authentication (optional)");
    // The small labels are footnotes, the heading a plain subheadline (not its heavier emphasised form).
    struct Styled {
      const char* text;
      tessel::AppTextStyle role;
    } styles[] = {{"Name (optional)", tessel::AppTextStyle::footnote},
                  {"Protocol", tessel::AppTextStyle::footnote},
                  {"Server address", tessel::AppTextStyle::footnote},
                  {"Port", tessel::AppTextStyle::footnote},
                  {"Authentication (optional)", tessel::AppTextStyle::subheadline}};
    for (const Styled& st : styles) {
      const auto* paragraph = dynamic_cast<tk::RenderParagraph*>(rig.t.renderBox(tk::test::byText(st.text)));
      ASSERT_TRUE(paragraph) << st.text;
      const tessel::AppTextStyleMetrics& m = tessel::AppTextStyles::metricsOf(st.role);
      EXPECT_EQ(paragraph->text().style.fontSize, m.size) << st.text;
      EXPECT_EQ(paragraph->text().style.fontWeight, m.weight) << st.text;
    }
    EXPECT_GE(heading.top, message.bottom);
    EXPECT_LE(heading.bottom, rectOf(fields[3]).top);
    EXPECT_LT(rectOf(fields[3]).bottom, rectOf(fields[4]).top + 1) << "username, then password";
  }
}

TEST(LandingProxyPage, ThePasswordStaysOnOneLineWhenShown) {
  ResourcesRig rig({800, 860}, {});
  LandingPage page(rig);
  ASSERT_TRUE(rig.press("Add"));
  const auto secret = tk::test::byType<tessel::SecretTextFormField>();
  auto password = [&]() -> const tk::EditableText& {
    return static_cast<const tk::EditableText&>(rig.t.element(tk::test::descendant(secret, tk::test::byType<tk::EditableText>()))->view());
  };
  EXPECT_TRUE(password().obscureText);
  rig.t.tap(tk::test::descendant(secret, tk::test::byType<tessel::IconButton>()));
  rig.t.pumpAndSettle();
  EXPECT_FALSE(password().obscureText) << "the toggle shows the password";
  EXPECT_EQ(password().maxLines, std::optional<int>(1));
}

// ---- filters ----

struct FiltersPage {
  ResourcesRig& rig;
  QStringList checked;
  std::optional<QString> verdict;
  explicit FiltersPage(ResourcesRig& rig) : rig(rig) {
    auto page = tk::mk<FiltersView>();
    page->check = [this](QString pattern) -> QCoro::Task<std::optional<QString>> {
      checked << pattern;
      co_return verdict;
    };
    rig.push(page);
  }
  QList<Filter> stored() { return rig.container->read(appSettingProvider).filters; }
};

TEST(FiltersPage, DefaultsThenAddChecksWithTheCore) {
  ResourcesRig rig({800, 900}, {});
  FiltersPage page(rig);
  EXPECT_EQ(page.stored().size(), 11);
  EXPECT_TRUE(rig.shows("Hong Kong"));
  ASSERT_TRUE(rig.press("Add"));
  rig.enterFromEnd(1, " Japan ");
  rig.enterFromEnd(0, "jp");
  ASSERT_TRUE(rig.press("Save"));
  EXPECT_TRUE(rig.shows("Label already exists"));
  EXPECT_TRUE(page.checked.isEmpty()) << "a refused label never reaches the core";

  rig.enterFromEnd(1, " Mine ");
  page.verdict = QStringLiteral("invalid or unsupported Perl syntax");
  rig.enterFromEnd(0, " (?<x ");
  ASSERT_TRUE(rig.press("Save"));
  EXPECT_EQ(page.checked, QStringList{"(?<x"});
  EXPECT_TRUE(rig.shows("invalid or unsupported Perl syntax"));
  rig.picture("filter_form_core_error");
  // The held error stops a second submit, also after typing only in the label.
  rig.enterFromEnd(1, " Mine2 ");
  ASSERT_TRUE(rig.press("Save"));
  EXPECT_EQ(page.checked, QStringList{"(?<x"});
  EXPECT_TRUE(rig.shows("invalid or unsupported Perl syntax"));
  rig.enterFromEnd(1, " Mine ");

  page.verdict.reset();
  rig.enterFromEnd(0, " mine ");
  ASSERT_TRUE(rig.press("Save"));
  ASSERT_EQ(page.stored().size(), 12);
  EXPECT_EQ(page.stored().last(), (Filter{"Mine", "mine"}));
}

TEST(FiltersPage, Pictures) {
  for (const auto& look : allLooks()) {
    ResourcesRig rig({800, 700}, look);
    FiltersPage page(rig);
    rig.picture("filters_list");
  }
}

// ---- scripts ----

// Whether a page's bar shows its loading strip.
bool pageBusy(ResourcesRig& rig) {
  for (tk::Element* e : rig.t.elements(tk::test::byType<ui::Scaffold>()))
    if (static_cast<const ui::Scaffold&>(e->view()).isLoading) return true;
  return false;
}
// Taps the last text `text` and lets no frame run.
void tapWithoutSettling(ResourcesRig& rig, const QString& text) {
  auto found = rig.t.elements(tk::test::byText(text));
  ASSERT_FALSE(found.empty()) << text.toStdString();
  tk::Element* e = found.back();
  rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
}
// Runs frames for up to a second; whether the bar was busy in any of them.
bool busyWhileRunning(ResourcesRig& rig, const QString& picture = {}) {
  int busyFrames = 0;
  for (int i = 0; i < 60; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    rig.t.loop().checkpoint();
    rig.t.pump(tk::ms(16));
    // The picture once the dialog has gone.
    if (pageBusy(rig) && ++busyFrames == 25 && !picture.isEmpty()) rig.picture(picture);
  }
  rig.settle();
  return busyFrames > 0;
}

void seedScripts(db::Database& d) {
  Script local{11, "Rename nodes", QDateTime::currentDateTime().addSecs(-3600), std::nullopt, 1};
  Script remote{12, "Ad block", QDateTime::currentDateTime().addDays(-2), QString("https://s.example/ad.js"), 2};
  d.scriptsDao().put(local);
  d.scriptsDao().put(remote);
}

TEST(ScriptsPage, Pictures) {
  for (const auto& look : allLooks()) {
    ResourcesRig rig({800, 600}, look, seedScripts);
    rig.push(tk::mk<ScriptsView>());
    EXPECT_TRUE(rig.shows("Ad block"));
    EXPECT_TRUE(rig.shows("Remote"));
    rig.picture("scripts_list");
  }
}

// The empty pages show their own pictures (scripts, rules for the rule providers); a script row's
// menu shows its glyphs (the applied script's "Remove Application" a cross, the others' apply a
// lightning bolt, a remote one's "URL" a link).
TEST(ScriptsPage, TheEmptyPictureAndTheMenusGlyphs) {
  for (const auto& look : allLooks())
    for (const bool scripts : {true, false}) {
      ResourcesRig empty({800, 600}, look);
      empty.push(scripts ? tk::ViewPtr(tk::mk<ScriptsView>()) : tk::ViewPtr(tk::mk<ClashProvidersView>()));
      auto statuses = empty.t.elements(tk::test::byType<tessel::NullStatus>());
      ASSERT_EQ(statuses.size(), 1u);
      using Kind = widgets::NullStatusIllustration::Kind;
      EXPECT_EQ(static_cast<const tessel::NullStatus&>(statuses[0]->view()).illustration,
                widgets::NullStatusIllustration::of(scripts ? Kind::scripts : Kind::rules));
      empty.picture(scripts ? "scripts_empty" : "rule_providers_empty");
    }
  ResourcesRig rig({800, 600}, {}, [](db::Database& d) {
    seedScripts(d);
    Profile subscription;
    subscription.id = Profile::kPanelSubscriptionId;
    subscription.label = "Subscription";
    subscription.scriptId = 12;
    d.profilesDao().put(subscription);
  });
  rig.push(tk::mk<ScriptsView>());
  ASSERT_TRUE(rig.shows("Remote · Applied"));
  std::map<QString, std::vector<tessel::PopupMenuItemPtr>> menus;
  for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::ContextMenuRegion>())) {
    const auto items = static_cast<const tessel::ContextMenuRegion&>(e->view()).items.value_or(std::vector<tessel::PopupMenuItemPtr>{});
    for (const auto& item : items) menus[item->label].push_back(item);
  }
  struct Case { const char* label; tessel::GlyphPtr glyph; } cases[] = {
      {"Remove Application", resourceGlyphs::cross()},
      {"Apply to Subscription Configuration", resourceGlyphs::lightning()},
      {"URL", resourceGlyphs::link()}};
  for (const Case& c : cases) {
    ASSERT_EQ(menus[c.label].size(), 1u) << c.label;
    EXPECT_EQ(menus[c.label][0]->icon, c.glyph) << c.label;
  }
  // The applied one is the remote script, the only one with "URL".
  rig.t.tapAt(rig.t.center(tk::test::byText("Ad block")), tk::kSecondaryButton);
  rig.settle();
  EXPECT_TRUE(rig.shows("Remove Application"));
  rig.picture("scripts_menu");
}

// A row's end cross-fades between the time of its last save and the spinner of its update.
TEST(ScriptsPage, TheRowsEndCrossFadesWhileTheScriptUpdates) {
  ResourcesRig rig({800, 600}, {}, seedScripts);
  rig.push(tk::mk<ScriptsView>());
  auto spinners = [&rig] { return rig.t.elements(tk::test::byType<tessel::ActivityIndicator>()).size(); };
  ASSERT_EQ(spinners(), 0u);
  const size_t times = rig.t.elements(tk::test::byType<widgets::LastUpdateTimeText>()).size();
  ASSERT_EQ(times, 2u);
  const int64_t token = rig.container->notifier(updatingKeysProvider)->start(QStringLiteral("script_11"));
  rig.t.pump();
  rig.t.pump(tk::ms(150));
  // Midway both are there, the time fading out under the spinner.
  EXPECT_EQ(spinners(), 1u);
  EXPECT_EQ(rig.t.elements(tk::test::byType<widgets::LastUpdateTimeText>()).size(), 2u);
  rig.t.pump(tk::ms(200));
  rig.t.pump();
  EXPECT_EQ(spinners(), 1u);
  EXPECT_EQ(rig.t.elements(tk::test::byType<widgets::LastUpdateTimeText>()).size(), 1u);
  rig.picture("scripts_updating");
  rig.container->notifier(updatingKeysProvider)->stop(QStringLiteral("script_11"), token);
  rig.settle();
  EXPECT_EQ(spinners(), 0u);
  EXPECT_EQ(rig.t.elements(tk::test::byType<widgets::LastUpdateTimeText>()).size(), 2u);
}

// A URL import marks the scripts as loading: the page's bar is busy until the download ends.
TEST(ScriptsPage, AUrlImportShowsThePageBusy) {
  ResourcesRig rig({800, 600}, {});
  rig.push(tk::mk<ScriptsView>());
  auto busy = [&rig] { return pageBusy(rig); };
  ASSERT_FALSE(busy());
  ASSERT_TRUE(rig.press("Add"));
  rig.tapText("Import from URL");
  rig.enterFromEnd(0, "https://s.example/new.js");
  tapWithoutSettling(rig, "Submit");  // no settling: the download is watched
  EXPECT_TRUE(busyWhileRunning(rig, "scripts_importing")) << "no busy state while the script downloads";
  EXPECT_EQ(rig.http.asked.size(), 1);
  EXPECT_FALSE(busy());
}

// A large script's file is read and stored while the window keeps answering; a file that is not
// UTF-8 text is refused with a banner, and nothing more is stored.
TEST(ScriptsPage, ALargeFileIsReadWhileTheWindowAnswers) {
  ResourcesRig rig({800, 600}, {});
  storage::appPath().setHomeDirOverride(rig.dir.path());
  QByteArray text = "const main = (config) => config;\n";
  while (text.size() < (8 << 20)) text += "// " + QByteArray(76, 'x') + "\n";
  rig.push(tk::mk<ScriptsView>());
  {
    const QString path = rig.dir.filePath("big.js");
    kstest::PipedFile file(path, text);
    ASSERT_TRUE(file.ok());
    rig.picker.next = ProfileFilePicker::Picked{"big.js", path};
    ASSERT_TRUE(rig.press("Add"));
    rig.tapText("Import from file");
    for (int i = 0; i < 200 && !rig.shows("big"); ++i) rig.settle();
    EXPECT_TRUE(file.answeredMidway()) << "the window stopped while the file was read";
  }
  ASSERT_TRUE(rig.shows("big"));
  const auto stored = [&rig] { return rig.onDb([](db::Database& d) { return d.scriptsDao().query(); }); };
  ASSERT_EQ(stored().size(), 1);
  QFile saved(files::scriptPath(stored().front()));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), text);

  QFile bad(rig.dir.filePath("bad.js"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("const main = (c) => c; // \xff\n");
  bad.close();
  rig.picker.next = ProfileFilePicker::Picked{"bad.js", bad.fileName()};
  ASSERT_TRUE(rig.press("Add"));
  rig.tapText("Import from file");
  EXPECT_TRUE(rig.banners.contains("The file is not UTF-8 text")) << rig.banners.join(" | ").toStdString();
  EXPECT_EQ(stored().size(), 1);
  storage::appPath().setHomeDirOverride({});
}

// ---- rule providers ----

void seedProviders(db::Database& d) {
  ClashProvider local;
  local.id = 21;
  local.label = "Local ads";
  local.order = 1;
  ClashProvider remote;
  remote.id = 22;
  remote.label = "Geo CN";
  remote.url = "https://r.example/cn.mrs";
  remote.behavior = RuleProviderBehavior::ipcidr;
  remote.format = RuleProviderFormat::mrs;
  remote.order = 2;
  d.clashProvidersDao().put(local);
  d.clashProvidersDao().put(remote);
}

TEST(RuleProvidersPage, Pictures) {
  for (const auto& look : allLooks()) {
    ResourcesRig rig({800, 600}, look, seedProviders);
    rig.push(tk::mk<ClashProvidersView>());
    EXPECT_TRUE(rig.shows("Geo CN"));
    EXPECT_TRUE(rig.shows("ipcidr"));
    rig.picture("rule_providers_list");
  }
}

// The add menus of the providers and scripts pages start with "Start from scratch".
TEST(ResourcePages, TheAddMenuStartsFromScratch) {
  for (bool scripts : {false, true}) {
    ResourcesRig rig({800, 600}, {});
    rig.push(scripts ? tk::ViewPtr(tk::mk<ScriptsView>()) : tk::ViewPtr(tk::mk<ClashProvidersView>()));
    ASSERT_TRUE(rig.press("Add"));
    EXPECT_TRUE(rig.shows("Start from scratch")) << scripts;
    EXPECT_TRUE(rig.shows("Import from URL")) << scripts;
  }
}

// The rows of the scripts and rule-provider pages take their content's height: with large text a
// row grows past the list's estimate of 64, so its caption is not cut by the next row.
TEST(ResourcePages, RowsGrowWithTheirText) {
  struct Case {
    bool scripts;
    const char* first;
    const char* second;
  };
  for (const Case& c : {Case{true, "Rename nodes", "Ad block"}, Case{false, "Local ads", "Geo CN"}}) {
    for (const auto& look : {Look{tessel::Brightness::light, false}, Look{tessel::Brightness::dark, false}}) {
      for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(std::string(c.first) + " at " + std::to_string(scale));
        ResourcesRig rig({800, 600}, look, c.scripts ? seedScripts : seedProviders);
        rig.t.setTextScale(scale);
        rig.push(c.scripts ? tk::ViewPtr(tk::mk<ScriptsView>()) : tk::ViewPtr(tk::mk<ClashProvidersView>()));
        ASSERT_TRUE(rig.shows(c.second));
        const tk::Rect first = rig.t.globalRect(tk::test::byText(c.first));
        const tk::Rect second = rig.t.globalRect(tk::test::byText(c.second));
        const tk::Rect caption = rig.t.globalRect(tk::test::byText("Local"));
        if (scale > 1) {
          EXPECT_GT(second.top - first.top, 64);
          rig.picture(c.scripts ? "scripts_list_large_text" : "rule_providers_list_large_text");
        }
        EXPECT_LT(caption.bottom, second.top) << "the first row's caption runs into the next row";
      }
    }
  }
}

// The small captions of these pages (a row's kind, its last update, the chain proxies' note) are
// the kit's caption text in the rows' muted colour, not the list caption a size larger.
TEST(ResourcePages, RowCaptionsAreTheKitsCaptionText) {
  struct Case {
    const char* page;
    std::function<void(db::Database&)> seed;
    std::function<tk::ViewPtr()> make;
    std::vector<QString> captions;
    size_t updateTimes;  // rows showing how long ago they were updated
  };
  const Case cases[] = {
      {"scripts", seedScripts, [] { return tk::ViewPtr(tk::mk<ScriptsView>()); }, {"Local", "Remote"}, 2},
      {"rule providers", seedProviders, [] { return tk::ViewPtr(tk::mk<ClashProvidersView>()); }, {"Local", "Remote"}, 2},
      {"chain proxies", [](db::Database&) {}, [] { return tk::ViewPtr(tk::mk<LandingProxyView>()); },
       {QString::fromUtf8("When enabled, traffic flow: Your device \u2192 Subscription node \u2192 Chain proxy \u2192 Target website\n"
                          "Only one chain proxy can be active at a time"),
        QString::fromUtf8("SOCKS5 \u00b7 10.0.0.1:1080 \u00b7 In use")},
       0},
  };
  const tessel::AppTextStyleMetrics& caption = tessel::AppTextStyles::metricsOf(tessel::AppTextStyle::caption1);
  for (const Case& c : cases)
    for (const auto& look : {Look{tessel::Brightness::light, false}, Look{tessel::Brightness::dark, false}}) {
      SCOPED_TRACE(std::string(c.page) + (look.brightness == tessel::Brightness::dark ? " dark" : " light"));
      ResourcesRig rig({800, 600}, look, c.seed);
      storage::appPath().setHomeDirOverride(rig.dir.path());
      // The rule providers' cached files, so that their rows tell when they changed.
      for (const ClashProvider& p : rig.onDb([](db::Database& d) { return d.clashProvidersDao().query(); })) {
        const QString path = ClashProvidersAction::sourcePath(p);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("payload: []\n");
      }
      rig.landing.text = R"({"activeId":"1","items":[{"id":"1","ip":"10.0.0.1"}]})";
      rig.push(c.make());
      rig.settle();
      const tessel::ColorScheme& scheme = tessel::BuildContextExtension::colorScheme(*rig.t.elements(tk::test::byType<ui::Scaffold>()).front());
      auto expectCaption = [&](const tk::test::Finder& f, const QString& what) {
        const auto* paragraph = dynamic_cast<tk::RenderParagraph*>(rig.t.renderBox(f));
        ASSERT_TRUE(paragraph) << what.toStdString();
        const tk::TextStyle& s = paragraph->text().style;
        EXPECT_EQ(s.fontSize, caption.size) << what.toStdString();
        ASSERT_TRUE(s.height) << what.toStdString();
        EXPECT_DOUBLE_EQ(*s.height * caption.size, caption.lineHeight) << what.toStdString();
        EXPECT_EQ(s.fontWeight, caption.weight) << what.toStdString();
        EXPECT_EQ(s.color, scheme.onSurfaceVariant) << what.toStdString();
      };
      for (const QString& text : c.captions) expectCaption(tk::test::byText(text), text);
      const tk::test::Finder times = tk::test::descendant(tk::test::byType<widgets::LastUpdateTimeText>(), tk::test::byType<tk::Text>());
      ASSERT_EQ(rig.t.elements(times).size(), c.updateTimes);
      for (size_t i = 0; i < c.updateTimes; ++i) expectCaption(nth(rig.t, times, i), QStringLiteral("update time %1").arg(i));
      rig.picture(QStringLiteral("captions_") + QString(c.page).replace(' ', '_'));
      storage::appPath().setHomeDirOverride({});
    }
}

// A row's update time follows its cached file: read again once a put or sync of the rule
// providers ends, without the page being opened anew.
TEST(RuleProvidersPage, UpdateTimesAreReadAgainWhenAPutEnds) {
  ResourcesRig rig({800, 600}, {}, seedProviders);
  storage::appPath().setHomeDirOverride(rig.dir.path());
  const QList<ClashProvider> providers = rig.onDb([](db::Database& d) { return d.clashProvidersDao().query(); });
  const auto touch = [&](const QDateTime& when) {
    for (const ClashProvider& p : providers) {
      const QString path = ClashProvidersAction::sourcePath(p);
      QDir().mkpath(QFileInfo(path).path());
      if (!QFile::exists(path)) {
        QFile made(path);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("payload: []\n");
      }
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
  };
  touch(QDateTime::currentDateTime().addDays(-3));
  rig.push(tk::mk<ClashProvidersView>());
  ASSERT_TRUE(rig.shows("Geo CN"));
  const auto times = [&rig] {
    QStringList out;
    for (tk::Element* e : rig.t.elements(tk::test::descendant(tk::test::byType<widgets::LastUpdateTimeText>(), tk::test::byType<tk::Text>())))
      out << static_cast<const tk::Text&>(e->view()).data;
    return out;
  };
  EXPECT_EQ(times(), (QStringList{"3d ago", "3d ago"}));
  auto loading = rig.container->notifier(loadingProvider(LoadingTag::ruleProviders));
  loading->start();
  rig.settle();
  touch(QDateTime::currentDateTime());
  EXPECT_EQ(times(), (QStringList{"3d ago", "3d ago"})) << "read again while the put still runs";
  loading->stop();
  rig.t.pump(tk::ms(1100));
  rig.settle();
  EXPECT_EQ(times(), (QStringList{"Just now", "Just now"}));
  storage::appPath().setHomeDirOverride({});
}

// Many URLs at once are put four at a time (the core downloads each); their failures come back
// together.
TEST(RuleProvidersPage, ManyUrlsImportFourAtATime) {
  ResourcesRig rig({800, 700}, {});
  rig.push(tk::mk<ClashProvidersView>());
  ASSERT_TRUE(rig.press("Add"));
  rig.tapText("Import from URL");
  ASSERT_TRUE(rig.press("Batch import"));
  QStringList urls;
  for (int i = 1; i <= 7; ++i) urls << QString("https://r.example/set%1.yaml").arg(i);
  rig.enterFromEnd(0, urls.join('\n'));
  tapWithoutSettling(rig, "Submit");  // no settling: the downloads are watched
  EXPECT_TRUE(busyWhileRunning(rig)) << "no busy state while the providers download";
  for (int i = 0; i < 12; ++i) {
    rig.t.pump(tk::ms(250));
    rig.settle();
  }
  EXPECT_EQ(rig.core.urls.size(), 7);
  EXPECT_TRUE(rig.core.urls.contains("https://r.example/set7.yaml")) << rig.core.urls.join(' ').toStdString();
  EXPECT_EQ(rig.core.maxInFlight, 4);
  EXPECT_TRUE(rig.http.asked.isEmpty()) << "the app downloaded a rule set itself";
  EXPECT_TRUE(rig.banners.contains("7 items failed. Tap to view")) << rig.banners.join(" | ").toStdString();
}

TEST(RuleProviderForm, RefusesThenGivesTheTrimmedProvider) {
  ResourcesRig rig({800, 600}, {});
  ClashProvider remote;
  remote.id = 22;
  remote.label = "Geo CN";
  remote.url = "https://r.example/cn.yaml";
  auto closed = rig.push(tk::mk<ProviderForm>(remote, QSet<QString>{"Local ads"}));
  rig.enterNth(0, "Local ads");
  ASSERT_TRUE(rig.press("Save"));
  EXPECT_TRUE(rig.shows("Name already exists"));
  rig.enterNth(0, " Geo ");
  rig.enterNth(1, "ftp://r.example/cn.yaml");
  ASSERT_TRUE(rig.press("Save"));
  EXPECT_TRUE(rig.shows("Only remote providers are supported"));
  rig.picture("rule_provider_form_invalid");
  rig.enterNth(1, " https://r.example/new.yaml ");
  ASSERT_TRUE(rig.press("Save"));
  ASSERT_TRUE(closed.isDone());
  const std::any result = closed.get();
  const ClashProvider* made = std::any_cast<ClashProvider>(&result);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->label, "Geo");
  EXPECT_EQ(made->url, "https://r.example/new.yaml");
  EXPECT_EQ(made->id, 22);
}

// ---- global added rules ----

TEST(AddedRulesPage, ListsTheGlobalRulesInEveryLook) {
  for (const auto& look : allLooks()) {
    ResourcesRig rig({800, 600}, look, [](db::Database& d) {
      Rule a = Rule::parse("DOMAIN-SUFFIX,example.com,DIRECT", 31);
      a.order = "a0";
      Rule b = Rule::parse("GEOIP,CN,DIRECT", 32);
      b.order = "a1";
      d.rulesDao().putRule(a);
      d.rulesDao().putRule(b);
    });
    rig.push(tk::mk<AddedRulesView>());
    EXPECT_TRUE(rig.shows("Added rules"));
    EXPECT_EQ(rig.t.elements(tk::test::byType<features::RuleItem>()).size(), 2u);
    rig.picture("added_rules_list");
  }
  // The empty list shows the rules picture, not the generic one, in every look.
  for (const auto& look : allLooks()) {
    ResourcesRig empty({800, 600}, look);
    empty.push(tk::mk<AddedRulesView>());
    EXPECT_TRUE(empty.shows("No Smart yet"));
    auto statuses = empty.t.elements(tk::test::byType<tessel::NullStatus>());
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(static_cast<const tessel::NullStatus&>(statuses[0]->view()).illustration,
              widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::rules));
    empty.picture("added_rules_empty");
  }
}

// Rows are keyed by the whole rule: an edited rule gets a fresh row, the unchanged one keeps its
// own, and a reorder still shows the new order.
TEST(AddedRulesPage, AnEditedRuleGetsAFreshRowWhileTheOthersKeepTheirs) {
  ResourcesRig rig({800, 600}, {}, [](db::Database& d) {
    Rule a = Rule::parse("DOMAIN-SUFFIX,example.com,DIRECT", 31);
    a.order = "a0";
    Rule b = Rule::parse("GEOIP,CN,DIRECT", 32);
    b.order = "a1";
    d.rulesDao().putRule(a);
    d.rulesDao().putRule(b);
  });
  rig.push(tk::mk<AddedRulesView>());
  const auto before = rig.t.elements(tk::test::byType<features::RuleItem>());
  ASSERT_EQ(before.size(), 2u);
  auto rules = rig.container->notifier(globalRulesProvider);
  Rule edited = rules->value().back();
  ASSERT_EQ(edited.id, 32);
  edited.ruleTarget = QStringLiteral("REJECT");
  rules->put(edited);
  rig.settle();
  const auto after = rig.t.elements(tk::test::byType<features::RuleItem>());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after.front(), before.front());
  EXPECT_NE(after.back(), before.back());
  EXPECT_EQ(static_cast<const features::RuleItem&>(after.back()->view()).rule.ruleTarget, QString("REJECT"));

  rules->order(1, 0);
  rig.settle();
  QList<int64_t> shown;
  for (tk::Element* e : rig.t.elements(tk::test::byType<features::RuleItem>()))
    shown << static_cast<const features::RuleItem&>(e->view()).rule.id;
  EXPECT_EQ(shown, (QList<int64_t>{32, 31}));
}

// Any typed text is a search, blanks too: the rules are a plain list (no dragging) and an empty
// list shows the no-result view; clearing the text brings dragging back.
TEST(AddedRulesPage, AnyTypedTextIsASearch) {
  struct Case {
    bool withRules;
    QString text;
    size_t dragRows;
    const char* shown;
  } cases[] = {{true, "", 2, "DOMAIN-SUFFIX"}, {true, " ", 0, "DOMAIN-SUFFIX"}, {true, "geoip", 0, "GEOIP"},
               {false, "", 0, "No Smart yet"}, {false, "  ", 0, "No matching results"}};
  for (const Case& c : cases) {
    ResourcesRig rig({800, 600}, {}, [&c](db::Database& d) {
      if (!c.withRules) return;
      Rule a = Rule::parse("DOMAIN-SUFFIX,example.com,DIRECT", 31);
      a.order = "a0";
      Rule b = Rule::parse("GEOIP,CN,DIRECT", 32);
      b.order = "a1";
      d.rulesDao().putRule(a);
      d.rulesDao().putRule(b);
    });
    rig.push(tk::mk<AddedRulesView>());
    auto* e = rig.t.element(tk::test::byType<ui::Scaffold>());
    ASSERT_TRUE(e);
    const auto& scaffold = static_cast<const ui::Scaffold&>(e->view());
    ASSERT_TRUE(scaffold.searchState);
    scaffold.searchState->onSearch(c.text);
    rig.settle();
    EXPECT_EQ(rig.t.elements(tk::test::byType<tessel::ReorderDragStartListener>()).size(), c.dragRows) << "\"" << c.text.toStdString() << "\"";
    EXPECT_TRUE(rig.t.exists(tk::test::byText(c.shown, true))) << "\"" << c.text.toStdString() << "\" shows " << c.shown;
  }
}

// Deleting the selected rules asks about the catalogue's rule word and removes only those.
TEST(AddedRulesPage, DeletingSelectedRulesAsksAboutTheRuleWord) {
  ResourcesRig rig({800, 600}, {}, [](db::Database& d) {
    Rule a = Rule::parse("DOMAIN-SUFFIX,example.com,DIRECT", 31);
    a.order = "a0";
    Rule b = Rule::parse("GEOIP,CN,DIRECT", 32);
    b.order = "a1";
    d.rulesDao().putRule(a);
    d.rulesDao().putRule(b);
  });
  rig.push(tk::mk<AddedRulesView>());
  rig.t.tap(nth(rig.t, tk::test::byType<tessel::Checkbox>(), 0));
  rig.settle();
  ASSERT_TRUE(rig.press("Delete"));
  EXPECT_TRUE(rig.shows("Are you sure you want to delete the selected Smart?"));
  EXPECT_FALSE(rig.shows("Are you sure you want to delete the selected Added rules?"));
  rig.picture("added_rules_delete");
  rig.tapText("Delete");  // the dialog's button
  const auto& state = rig.container->read(globalRulesProvider);
  ASSERT_TRUE(state.valueOrNone());
  QList<int64_t> ids;
  for (const Rule& r : *state.valueOrNone()) ids << r.id;
  EXPECT_EQ(ids, (QList<int64_t>{32}));
}

// With rows selected, a back action clears the selection and keeps the page; the next one leaves.
TEST(ListPages, BackWhileRowsAreSelectedClearsTheSelection) {
  for (bool rules : {true, false}) {
    ResourcesRig rig({800, 600}, {}, [](db::Database& d) {
      Rule a = Rule::parse("DOMAIN-SUFFIX,example.com,DIRECT", 31);
      a.order = "a0";
      d.rulesDao().putRule(a);
    });
    rig.push(rules ? tk::ViewPtr(tk::mk<AddedRulesView>()) : tk::ViewPtr(tk::mk<FiltersView>()));
    const QString title = rules ? "Added rules" : "Filters";
    ASSERT_TRUE(rig.shows(title));
    rig.t.tap(nth(rig.t, tk::test::byType<tessel::Checkbox>(), 0));
    rig.settle();
    ASSERT_NE(rig.withTooltip("Select all"), nullptr) << title.toStdString();
    rig.nav->currentState()->maybePop();
    rig.settle();
    EXPECT_TRUE(rig.shows(title));
    EXPECT_EQ(rig.withTooltip("Select all"), nullptr) << title.toStdString();
    rig.nav->currentState()->maybePop();
    rig.settle();
    EXPECT_FALSE(rig.shows(title));
  }
}

// "Quick actions" of the global rules is a bar action of its own, offered while nothing is selected.
TEST(AddedRulesPage, QuickActionsIsABarActionOfItsOwn) {
  ResourcesRig rig({800, 600}, {});
  rig.push(tk::mk<AddedRulesView>());
  ASSERT_TRUE(rig.press("Quick actions"));
  EXPECT_TRUE(rig.t.exists(tk::test::byType<features::RulePresetSheet>()));
}

}  // namespace
}  // namespace ks::views
