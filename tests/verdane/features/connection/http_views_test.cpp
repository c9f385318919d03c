// The HTTP exchange and DNS views: texts as tables, the exchange menu's copies, exports and rule
// lines against a fake core with the real dialogs, the body section and hex page, and pictures
// of every state, light and dark, glass off and on.
#include "tests/support/gallery.h"
#include "../../ui/app_harness.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/handler.h"
#include "verdane/features/connection/body_view.h"
#include "verdane/features/connection/dns_detail.h"
#include "verdane/features/connection/exchange_detail.h"
#include "verdane/features/connection/exchange_menu.h"
#include "verdane/features/connection/http_texts.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/features/connection/tracker_detail.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/l10n/l10n.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/dialogs.h"
#include "tessel_ui/overlays/common_button.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/shell/route_motion.h"

#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;
using tk::test::byText;

namespace {

// The expected strings in the pure text tests are written in English, so they pass this table
// explicitly instead of relying on the locale of the machine that runs them.
const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

// ---- pure texts ----

TEST(HttpTexts, DurationsStatusesAndTones) {
  // The unit changes at exactly 1000: 999 still reads in milliseconds, while 1000 and above read
  // in seconds with one decimal, so 1049 gives "1.0 s" and 12345 gives "12.3 s".
  for (auto [ms, text] : std::vector<std::pair<int64_t, const char*>>{
           {0, "0 ms"}, {999, "999 ms"}, {1000, "1.0 s"}, {1049, "1.0 s"}, {12345, "12.3 s"}})
    EXPECT_EQ(httpMillisText(ms), text) << ms;
  EXPECT_EQ(httpStatusText(404, "Not Found"), "404 Not Found");
  // An empty reason phrase must not leave a trailing space after the code.
  EXPECT_EQ(httpStatusText(204, ""), "204");
  // The tone goes by hundreds. Status 0, which stands for no response yet, is neutral like 1xx and
  // 3xx; 2xx is success and 400 upwards is error. The pairs sit on the edges of the bands, such as
  // 299 and 399 against 400, so an off-by-one in a comparison fails here.
  for (auto [status, tone] : std::vector<std::pair<int64_t, RecordTone>>{{0, RecordTone::neutral},
                                                                           {101, RecordTone::neutral},
                                                                           {200, RecordTone::success},
                                                                           {299, RecordTone::success},
                                                                           {302, RecordTone::neutral},
                                                                           {399, RecordTone::neutral},
                                                                           {400, RecordTone::error},
                                                                           {503, RecordTone::error}})
    EXPECT_EQ(httpStatusTone(status), tone) << status;
  auto scheme = ks::testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
  // A neutral status yields an empty optional rather than some default colour, so a caller has to
  // handle the case of no colour.
  EXPECT_FALSE(httpStatusColor(*scheme, 302));
  EXPECT_EQ(httpStatusColor(*scheme, 503), scheme->error);
  EXPECT_EQ(httpStatusColor(*scheme, 200), tessel::ColorSchemeExtension::success(*scheme));
}

TEST(HttpTexts, OutcomeChipsPickErrorExtrasOrInProgress) {
  using L = QList<HttpLabelText>;
  // These extras are passed in every call below, which makes it visible when they are dropped:
  // they appear only in the finished, error-free case.
  const QStringList extra{"120 ms", "2KB"};
  EXPECT_EQ(outcomeLabels(en(), "", extra, true, 0), (L{{"In progress", RecordTone::neutral}}));
  EXPECT_EQ(outcomeLabels(en(), "", extra, false, 200, "OK"),
            (L{{"200 OK", RecordTone::success}, {"120 ms", RecordTone::neutral}, {"2KB", RecordTone::neutral}}));
  // An error message takes the place of the extras, and the status chip stays in front of it. With
  // no reason phrase given, the chip is the bare "502".
  EXPECT_EQ(outcomeLabels(en(), "reset", extra, false, 502),
            (L{{"502", RecordTone::error}, {"reset", RecordTone::error}}));
  // A pending exchange that already has a status shows both chips, status first. In the first case
  // above, status 0 adds no chip, so "In progress" stands alone.
  EXPECT_EQ(outcomeLabels(en(), "", extra, true, 302), (L{{"302", RecordTone::neutral}, {"In progress", RecordTone::neutral}}));
}

TEST(HttpTexts, RewriteMarksActionsAndPaths) {
  // The mark names one thing and counts the rest. A known answer accounts for one of the kinds:
  // "reject" with two kinds gives "+1", and "map-local" with its own kind gives no count. Without
  // an answer the first kind gives the name, so three kinds give "+2". An unknown answer such as
  // "teapot" is shown raw and accounts for no kind, hence "+2" for two kinds. Nothing at all gives
  // no mark, not an empty one.
  struct Case {
    QString answer;
    QStringList kinds;
    std::optional<QString> mark;
  } cases[] = {
      {"reject", {"url-rewrite", "header-rewrite"}, QStringLiteral("Rejected +1")},
      {"", {"header-rewrite", "body-rewrite", "script"}, QStringLiteral("Header rewrite +2")},
      {"", {}, std::nullopt},
      {"map-local", {"map-local"}, QStringLiteral("Map local")},
      {"teapot", {"url-rewrite", "script"}, QStringLiteral("teapot +2")},
      {"", {"custom-kind"}, QStringLiteral("custom-kind")},
  };
  for (const Case& c : cases) {
    MitmExchangeSummary s;
    s.answer = c.answer;
    s.actionKinds = c.kinds;
    EXPECT_EQ(exchangeMark(en(), s), c.mark) << c.answer.toStdString() << c.kinds.join(',').toStdString();
  }
  // The operation is put into words only for a header rewrite that names its argument. A bare
  // "header-del" stays raw, and so does the same operation text under "body-rewrite", as the
  // checks below show.
  EXPECT_EQ(mitmActionDetail(en(), {"header-rewrite", "request", "header-del Cookie", "m"}), "Delete Cookie");
  EXPECT_EQ(mitmActionDetail(en(), {"header-rewrite", "", "header-del", ""}), "header-del");
  EXPECT_EQ(mitmActionDetail(en(), {"header-rewrite", "", "header-text-replace a b", ""}), "Regex replace a b");
  EXPECT_EQ(mitmActionDetail(en(), {"body-rewrite", "", "header-del Cookie", ""}), "header-del Cookie");
  EXPECT_EQ(mitmActionLabel(en(), "request-body-mock"), "Request body mock");
  // A URL without a path reads as "/", and the query stays attached to the path. Text that is not
  // an absolute URL comes back unchanged, so a row never ends up blank because of it.
  EXPECT_EQ(exchangePathOf("https://a.example"), "/");
  EXPECT_EQ(exchangePathOf("https://a.example/a/b?x=1"), "/a/b?x=1");
  EXPECT_EQ(exchangePathOf("not a url"), "not a url");
  EXPECT_EQ(exchangePathOf("/relative/path"), "/relative/path");
}

TEST(HttpExports, HarFileNamesTakeTheAsciiHostAndSafeCharacters) {
  // The name is the host, a dash, the exchange id and ".har". The port is left out, an
  // international host is written in its ASCII form, and the colons of an IPv6 address become
  // underscores: 2001:db8::1 turns into 2001_db8__1. A URL without a host, or an empty one, falls
  // back to a fixed name.
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"https://api.example.com:8443/x", "api.example.com-7.har"},
      {"https://bücher.example/", "xn--bcher-kva.example-7.har"},
      {"https://[2001:db8::1]/", "2001_db8__1-7.har"},
      {"/no/host", "Kestrova-7.har"},
      {"", "Kestrova-7.har"},
  };
  for (const Case& c : cases) {
    MitmExchange x;
    x.id = 7;
    x.url = QString::fromUtf8(c.url);
    EXPECT_EQ(mitmHarFileName(x), c.name) << c.url;
  }
}

TEST(BodyViewer, TypeLabelsNotesAndHexLayout) {
  // Builds a content value with plain defaults, so each check below spells out just the field that
  // decides its label.
  auto content = [](MitmBodyKind k, HighlightLanguage lang = HighlightLanguage::text, MitmBodyFormat f = MitmBodyFormat::plain) {
    MitmBodyContent c;
    c.kind = k;
    c.language = lang;
    c.format = f;
    return c;
  };
  // The recognised format outranks the kind: Protobuf is named as such even though its kind is
  // binary, which would otherwise read "Binary data".
  EXPECT_EQ(mitmBodyTypeLabel(en(), content(MitmBodyKind::binary, HighlightLanguage::text, MitmBodyFormat::protobuf), ""), "Protobuf");
  EXPECT_EQ(mitmBodyTypeLabel(en(), content(MitmBodyKind::binary), ""), "Binary data");
  EXPECT_EQ(mitmBodyTypeLabel(en(), content(MitmBodyKind::image), "image/png"), "Image");
  EXPECT_EQ(mitmBodyTypeLabel(en(), content(MitmBodyKind::text, HighlightLanguage::json), ""), "JSON");
  // HTML and XML share one highlight language, so the content type alone tells them apart. It is
  // matched without regard to case and with its parameters ignored, as "Text/HTML; charset=x"
  // shows.
  EXPECT_EQ(mitmBodyTypeLabel(en(), content(MitmBodyKind::text, HighlightLanguage::xml), "Text/HTML; charset=x"), "HTML");
  EXPECT_EQ(mitmBodyTypeLabel(en(), content(MitmBodyKind::text, HighlightLanguage::xml), "application/xml"), "XML");
  EXPECT_EQ(mitmBodyTypeLabel(en(), content(MitmBodyKind::text), "text/plain"), "Text");

  // An encoding left on the content means the bytes are still encoded. That note replaces the one
  // about truncation: the body is marked as cut too, yet a single note is expected.
  MitmBodyContent gz = content(MitmBodyKind::binary);
  gz.encoding = "gzip";
  gz.truncated = true;
  EXPECT_EQ(mitmBodyNotes(en(), gz), QStringList{"Could not decode gzip, so this is the data as it was sent."});
  // When a cut body was also read as Protobuf, both notes stand, with the one about the cut first.
  MitmBodyContent cut = content(MitmBodyKind::text, HighlightLanguage::text, MitmBodyFormat::protobuf);
  cut.truncated = true;
  EXPECT_EQ(mitmBodyNotes(en(), cut),
            (QStringList{"Only the start of this body was recorded.",
                         "Read as Protobuf without its schema: field numbers only, and the types are guesses."}));

  // 6 offset digits: a line is 6 + 4 * n + 3 characters.
  EXPECT_EQ(mitmHexBytesPerLine(73 * 8, 8, 100), 16);
  // One pixel short of 584 leaves 583 / 8 = 72 whole characters, while 16 bytes need 73. The count
  // drops in steps of four, to 12 bytes and 57 characters, not to 15.
  EXPECT_EQ(mitmHexBytesPerLine(73 * 8 - 1, 8, 100), 12);
  // Eight bytes need 6 + 32 + 3 = 41 characters and fit exactly; with 40 characters the next line
  // falls back to 4 bytes.
  EXPECT_EQ(mitmHexBytesPerLine(41 * 8, 8, 100), 8);
  EXPECT_EQ(mitmHexBytesPerLine(40 * 8, 8, 100), 4);
  // Sixteen bytes is the cap, however wide the page. The size is passed as 64 bits because 1 << 32
  // would not fit an int.
  EXPECT_EQ(mitmHexBytesPerLine(10000, 8, qint64(1) << 32), 16);
  // A partly filled last line counts as a line: 100 bytes at 16 per line make 7. An exact multiple
  // adds none, so 96 bytes make 6, and an empty body makes 0.
  EXPECT_EQ(mitmHexLineCount(100, 16), 7);
  EXPECT_EQ(mitmHexLineCount(0, 16), 0);
  EXPECT_EQ(mitmHexLineCount(96, 16), 6);
}

TEST(DnsDetail, FailureTitlesAndInitiators) {
  // The helper takes upstream, error and response code in that order, the three inputs the title
  // is chosen from.
  auto q = [](QString upstream, QString error, QString rcode) {
    DnsQuery d;
    d.upstream = upstream;
    d.error = error;
    d.rcode = rcode;
    return d;
  };
  EXPECT_EQ(dnsFailureTitle(en(), q("rcode://refused", "", "NXDOMAIN")), "Blocked by a rule");
  EXPECT_EQ(dnsFailureTitle(en(), q("1.1.1.1", "context deadline exceeded", "")), "Query timed out");
  EXPECT_EQ(dnsFailureTitle(en(), q("1.1.1.1", "read: i/o timeout", "SERVFAIL")), "Query timed out");
  EXPECT_EQ(dnsFailureTitle(en(), q("", "", "NXDOMAIN")), "No such domain");
  EXPECT_EQ(dnsFailureTitle(en(), q("", "", "SERVFAIL")), "The upstream failed");
  EXPECT_EQ(dnsFailureTitle(en(), q("", "", "REFUSED")), "Refused by the upstream");
  EXPECT_EQ(dnsFailureTitle(en(), q("", "boom", "")), "DNS failed");
  EXPECT_EQ(dnsInitiatorLabel(en(), DnsQueryInitiator::rule), "Smart");
  EXPECT_EQ(dnsInitiatorLabel(en(), DnsQueryInitiator::proxy), "Proxies");
}

// ---- the views and the menu over a fake core ----

// Answers "mitm.exchange" and "mitm.body" from what the test put in.
class FakeCore : public core::CoreHandlerInterface {
 public:
  // An id missing from this map is answered with an untouched default value instead of an
  // exception. Clearing the map is therefore how a test makes the core drop an exchange.
  std::map<int64_t, MitmExchange> exchanges;
  // The key is the exchange id and the side: true for the response body, false for the request
  // body.
  std::map<std::pair<int64_t, bool>, MitmBody> bodies;
  std::vector<std::pair<int64_t, bool>> bodyCalls;
  bool failBodies = false;
  // The body calls are logged before the failure switch is looked at, so a read that fails is
  // counted like one that succeeds. The tests that count retries and repeated fetches depend on
  // that order.
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json args, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    core::CoreValue v;
    const int64_t id = args.value("id", int64_t(0));
    if (method == core::CoreMethod::mitmExchange) {
      if (auto it = exchanges.find(id); it != exchanges.end()) v.json = it->second.ksWriteJson();
      co_return v;
    }
    if (method == core::CoreMethod::mitmBody) {
      const bool response = args.value("response", false);
      bodyCalls.push_back({id, response});
      // The message "store closed" is looked up on the page by the tests that turn failures on, so
      // the two texts must stay the same.
      if (failBodies) throw core::CoreMethodException(QStringLiteral("mitm_failed"), QStringLiteral("store closed"));
      if (auto it = bodies.find({id, response}); it != bodies.end()) v.json = it->second.ksWriteJson();
      co_return v;
    }
    // Any other method throws, so a view that starts to call something new does not quietly
    // receive an empty value as if it were an answer.
    throw core::CoreMethodException(QStringLiteral("unsupported"), core::wireName(method));
  }
};

// The core hands bodies over as Base64 text, so raw bytes, zero bytes included, are encoded here.
// A non-empty encoding marks bytes that were not decoded.
MitmBody bodyOf(const QByteArray& bytes, bool truncated = false, QString encoding = {}) {
  return MitmBody{QString::fromLatin1(bytes.toBase64()), truncated, encoding};
}

// The completed exchange that most tests start from and then alter. Several expectations rest on
// its numbers: 1340 - 420 gives the 920 ms of receiving time in the overview, and the non-zero
// response size is what makes the menu offer the response body. The fixed start time keeps the
// pictures from changing between runs.
MitmExchange finished(int64_t id) {
  MitmExchange x;
  x.id = id;
  x.start = QDateTime::fromSecsSinceEpoch(1'767'000'000, Qt::UTC);
  x.method = "POST";
  x.url = "https://api.example.com/v1/items?page=2";
  x.proto = "HTTP/1.1";
  x.status = 200;
  x.reason = "OK";
  x.duration = 1340;
  x.ttfb = 420;
  x.requestSize = 14;
  x.responseSize = 27;
  // The mix of an upper case name, a lower case name and a name with two values is there for the
  // test of header row order; keep all three when changing this list.
  x.requestHeader = {{"Content-Type", {"application/json"}}, {"accept", {"*/*"}}, {"Cookie", {"a=1", "b=2"}}};
  x.responseHeader = {{"Content-Type", {"application/json"}}};
  x.actions = {MitmAction{"header-rewrite", "request", "header-del Cookie", "Ad block"}};
  return x;
}

// Collects what the views hand to the outside. Nothing here is cleared by show(), so after a
// second show() in the same test the earlier entries are still present.
struct Ports {
  // Each request to save is recorded, a cancelled one too, so the size counts attempts and not
  // successes.
  std::vector<std::pair<QString, QByteArray>> saved;
  bool cancelSave = false;
  struct Edit {
    // Empty when the rule is meant for a new module, otherwise the module the user picked.
    std::optional<MitmModule> module;
    OrderedMap<QString, QByteArray> attachments;
    // Turns the module's current text into the text with the rule added. No editor runs in these
    // tests, so a test calls this itself and inspects the result.
    std::function<QString(const QString&)> edit;
  };
  std::vector<Edit> edits;
};

class HttpViews : public ::testing::Test {
 protected:
  // The clipboard and the home directory are process-wide, so both are redirected before a view
  // exists. The modules directory is created here because tests write module files with QFile,
  // which does not create missing directories.
  void SetUp() override {
    clipboard = std::make_shared<tk::FakeClipboard>();
    tk::Clipboard::install(clipboard);
    ASSERT_TRUE(home.isValid());
    storage::appPath().setHomeDirOverride(home.path());
    QDir().mkpath(storage::appPath().mitmModulesDirPath());
  }
  // Undoes the process-wide redirections, so the next test does not write to this fixture's
  // clipboard or to its temporary directory, which is deleted with the fixture.
  void TearDown() override {
    tk::Clipboard::install(nullptr);
    storage::appPath().setHomeDirOverride(QString());
  }

  // The view on the kit root in a window of `size`, with real dialogs.
  void show(tk::ViewPtr view, tessel::Brightness b = tessel::Brightness::light, tk::Size size = {760, 900},
            std::optional<tessel::LiquidGlassQuality> glass = std::nullopt) {
    // The views go before the container they watch, and that before what it points at.
    t.reset();
    root.reset();
    global.reset();
    dialogs.reset();
    // Replaced only now, after the old container is gone, since that container held a raw pointer
    // to the old controller.
    controller = std::make_unique<core::CoreController>(core);
    // The dialogs get the same navigator key that is given to the app below; this is how they open
    // over the view under test.
    dialogs = std::make_unique<widgets::Dialogs>(nav, [](const QUrl&) {});
    PackageInfo info;
    // The HAR test expects this exact version as the creator of the exported file.
    info.version = "3.1.4";
    global = std::make_unique<GlobalState>();
    global->setPackageInfo(info);
    auto ports = std::make_shared<MitmExportPorts>();
    ports->saveFile = [this](QString name, QByteArray bytes) -> QCoro::Task<std::optional<QUrl>> {
      // Recorded before the cancel switch is read, so a test can tell a cancelled save from one
      // that was never asked for.
      fake.saved.push_back({name, bytes});
      if (fake.cancelSave) co_return std::nullopt;
      co_return QUrl::fromLocalFile("/tmp/" + name);
    };
    ports->openModuleEditor = [this](tk::BuildContext&, OrderedMap<QString, QByteArray> a,
                                     std::function<QString(const QString&)> e,
                                     std::optional<MitmModule> m) -> QCoro::Task<void> {
      fake.edits.push_back({m, a, e});
      co_return;
    };
    // The container receives raw pointers to objects the fixture owns, so it must be destroyed
    // before them. Modules are passed as they are at this moment: a test has to fill the list
    // before it calls show(). A new container also means fresh state, so the accepted privacy
    // question does not carry over to a second show().
    root = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(core::coreHandlerProvider, controller.get()),
        sc::overrideWithValue(globalStateProvider, global.get()),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(dialogs.get())),
        sc::overrideWithValue(mitmExportPortsProvider, MitmExportPortsPtr(ports)),
        sc::overrideWithValue(mitmModulesProvider, modules)});
    // The container refers to the global state and the global state to the container, so this half
    // of the link can be set only once both exist.
    global->setContainer(root.get());
    t = std::make_unique<tk::test::Tester>(size);
    // Needed by openMenu(), which finds its button by tooltip in the semantics tree; without it
    // there is no tree to search.
    t->binding().enableSemantics(true);
    tessel::TesselAppSettings s;
    s.navigatorKey = nav;
    s.home = view;
    s.theme = ks::testing::pinnedTheme(tessel::Brightness::light);
    s.darkTheme = ks::testing::pinnedTheme(tessel::Brightness::dark);
    s.themeMode = b == tessel::Brightness::dark ? tessel::ThemeMode::dark : tessel::ThemeMode::light;
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {std::make_shared<ks::testing::AppMessagesDelegate>(),
                                tessel::uiLocalizationsDelegate(kitLabelsFor), tk::widgetsLocalizationsDelegate()};
    s.supportedLocales = kitSupportedLocales();
    s.glassQuality = glass;
    // The flag turns true at widths up to 600. Of the sizes used in this file, that applies only
    // to the 360 wide hex page.
    s.builder = [size](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, child);
    };
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), root.get()));
    settle();
  }
  // One round lets worker threads finish, delivers their results, then advances the clock by 100
  // ms, so the default covers 800 ms. The rounds repeat because a delivered result can cause a
  // rebuild that starts further work.
  void settle(int rounds = 8) {
    for (int i = 0; i < rounds; ++i) {
      t->loop().waitForWorkers();
      t->loop().checkpoint();
      t->pump(tk::ms(100));
    }
  }
  // Besides saving the picture, this turns errors collected by the tester into test failures. They
  // are taken out as they are reported, so an error is blamed on the first picture after it. Names
  // must differ within a run, or a later picture overwrites an earlier one.
  QString shot(const QString& name) {
    const QString path = (kstest::galleryFolder("inspector-http") + "/") + name + ".png";
    t->renderToImage().save(path);
    for (auto& e : t->takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
    return path;
  }
  void tapText(const QString& text) {
    // A fatal assertion in a helper ends the helper but not the test, so a missing text is
    // reported here and the checks after the call still run.
    ASSERT_TRUE(t->exists(byText(text))) << text.toStdString();
    t->tap(byText(text));
    settle();
  }
  // Opens the exchange menu from the header's more button.
  void openMenu() {
    // The tap goes to a position read from the button's rectangle, so the page has to be at rest
    // first; during an opening animation the tap could land beside the button.
    t->pumpAndSettle();
    tk::SemanticsNode* more = buttonWithTooltip("More");
    ASSERT_TRUE(more);
    t->tapAt(more->rect.center());
    settle(4);
    t->pumpAndSettle();
  }
  // The button whose semantics carry the tooltip (the bar buttons name themselves so).
  tk::SemanticsNode* buttonWithTooltip(const QString& tip) {
    // The walk does not stop at a hit, so with several matching buttons the last one in tree order
    // is returned. The result is null when there is no match or no tree.
    tk::SemanticsNode* found = nullptr;
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (n->config.isButton && n->config.tooltip == tip) found = n;
      for (auto& c : n->children) walk(c.get());
    };
    if (auto* r = t->binding().semantics()->root()) walk(r);
    return found;
  }
  static tk::test::Finder menuButton() { return tk::test::byType<tessel::DetailMenuButton>(); }
  // Empty until something has been copied. The clipboard lives as long as the test, so its
  // contents survive a second show().
  std::optional<QString> copied() const { return clipboard->contents; }

  // Members are destroyed in reverse order: the tester first, then the container, the global
  // state, the dialogs and the controller, and the fake core after them. This matches the order
  // show() uses, so keep it when adding a member.
  std::shared_ptr<tk::FakeClipboard> clipboard;
  QTemporaryDir home;
  FakeCore core;
  Ports fake;
  QList<MitmModule> modules;
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  std::unique_ptr<core::CoreController> controller;
  std::unique_ptr<widgets::Dialogs> dialogs;
  std::unique_ptr<GlobalState> global;
  std::unique_ptr<sc::Container> root;
  std::unique_ptr<tk::test::Tester> t;
};

TEST_F(HttpViews, TheMenuOffersWhatTheExchangeStateAllows) {
  struct Case {
    const char* name;
    // Pending, status and response size together decide the entries. A status is enough for "Copy
    // response"; the map local rule also needs the exchange to be finished; "Copy response body"
    // needs a non-zero size on top of that. The 204 case therefore keeps the rule but loses the
    // body copy.
    bool pending;
    int64_t status, responseSize;
    QStringList shown, hidden;
  } cases[] = {
      {"pending without status", true, 0, 0, {"Copy link", "Copy as cURL", "Copy request", "Export HAR", "Add a reject rule"},
       {"Copy response", "Copy response body", "Add a map local rule"}},
      {"pending with status", true, 200, 50, {"Copy response"}, {"Copy response body", "Add a map local rule"}},
      {"finished", false, 200, 50, {"Copy response", "Copy response body", "Add a map local rule"}, {}},
      {"finished empty body", false, 204, 0, {"Copy response", "Add a map local rule"}, {"Copy response body"}},
      {"failed before a response", false, 0, 0, {"Export HAR"}, {"Copy response", "Add a map local rule"}},
  };
  show(tk::mk<tk::SizedBox>(10, 10));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tessel::PopupMenuItemPtr> items;
    // The entries need a build context with the providers above it, so they are collected from
    // inside a builder. Only their labels are read; the menu is not opened and no action runs.
    auto probe = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      items = mitmExchangeMenuItems(ctx, {}, [] { return std::optional<MitmExchange>(); }, {}, c.pending, c.responseSize,
                                    c.status, "https://a.example/");
      return tk::mk<tk::SizedBox>(1, 1);
    });
    t->pumpView(tk::mk<tk::ProviderScope>(probe, root.get()));
    QStringList labels;
    for (const auto& i : items) labels << i->label;
    for (const QString& s : c.shown) EXPECT_TRUE(labels.contains(s)) << s.toStdString();
    for (const QString& s : c.hidden) EXPECT_FALSE(labels.contains(s)) << s.toStdString();
  }
}

TEST_F(HttpViews, CopiesAskThePrivacyQuestionOncePerRunAndTheLinkNever) {
  core.exchanges[5] = finished(5);
  core.bodies[{5, false}] = bodyOf(R"({"name":"x"})");
  core.bodies[{5, true}] = bodyOf(R"({"items":[1,2,3],"n":3})");
  show(tk::mk<MitmExchangeView>(5, true));
  openMenu();
  tapText("Copy link");
  EXPECT_EQ(copied(), "https://api.example.com/v1/items?page=2");
  EXPECT_FALSE(t->exists(byText("Contains private data")));

  openMenu();
  tapText("Copy as cURL");
  ASSERT_TRUE(t->exists(byText("Contains private data")));
  shot("privacy-dialog-light");
  // Cancelling must leave the clipboard as it was, with the link from the step before, and must
  // not count as consent. That is why the next attempt has to ask again.
  tapText("Cancel");
  EXPECT_EQ(copied(), "https://api.example.com/v1/items?page=2");  // nothing copied
  EXPECT_FALSE(root->read(mitmExportWarnedProvider));

  openMenu();
  tapText("Copy as cURL");
  ASSERT_TRUE(t->exists(byText("Contains private data")));
  // The confirm button carries the action's own label: the dialog shows it a second time.
  t->tap(byText("Copy as cURL"));
  settle();
  ASSERT_TRUE(copied());
  EXPECT_TRUE(copied()->startsWith("curl 'https://api.example.com/v1/items?page=2'")) << copied()->toStdString();
  EXPECT_TRUE(copied()->contains("--data-raw")) << copied()->toStdString();
  // The consent is kept in the container, so the copies that follow go straight to the clipboard
  // without a question.
  EXPECT_TRUE(root->read(mitmExportWarnedProvider));

  openMenu();
  tapText("Copy response body");
  EXPECT_FALSE(t->exists(byText("Contains private data")));
  EXPECT_EQ(copied(), R"({"items":[1,2,3],"n":3})");
  openMenu();
  tapText("Copy response");
  EXPECT_TRUE(copied()->startsWith("HTTP/1.1 200")) << copied()->toStdString();
}

TEST_F(HttpViews, HarExportSavesUnderTheHostNameAndReportsOnlyASave) {
  core.exchanges[9] = finished(9);
  core.bodies[{9, false}] = bodyOf("{}");
  // The length is given because the data starts with a zero byte; built from the plain literal,
  // the array would be empty.
  core.bodies[{9, true}] = bodyOf(QByteArray("\x00\x01\x02", 3));
  show(tk::mk<MitmExchangeView>(9, true));
  // Consent is given up front, so the export is not held up by the privacy question.
  root->notifier(mitmExportWarnedProvider)->accept();
  // With a cancelled save the port is still called once, but no success message may appear.
  fake.cancelSave = true;
  openMenu();
  tapText("Export HAR");
  ASSERT_EQ(fake.saved.size(), 1u);
  EXPECT_FALSE(t->exists(byText("Export successful")));
  fake.cancelSave = false;
  openMenu();
  tapText("Export HAR");
  ASSERT_EQ(fake.saved.size(), 2u);
  EXPECT_EQ(fake.saved[1].first, "api.example.com-9.har");
  const QJsonObject har = QJsonDocument::fromJson(fake.saved[1].second).object();
  EXPECT_EQ(har["log"].toObject()["version"].toString(), "1.2");
  EXPECT_EQ(har["log"].toObject()["creator"].toObject()["version"].toString(), "3.1.4");
  EXPECT_TRUE(t->exists(byText("Export successful")));
  // Both bodies were asked for on each export.
  EXPECT_EQ(std::count(core.bodyCalls.begin(), core.bodyCalls.end(), std::make_pair(int64_t(9), true)), 2);
}

TEST_F(HttpViews, ABodyReadFailureStopsTheCopyWithABanner) {
  core.exchanges[3] = finished(3);
  // Consent is already given in this test, so an empty clipboard at the end is the result of the
  // failed read and not of an open question.
  core.failBodies = true;
  show(tk::mk<MitmExchangeView>(3, true));
  root->notifier(mitmExportWarnedProvider)->accept();
  openMenu();
  tapText("Copy as cURL");
  EXPECT_FALSE(copied());
  EXPECT_TRUE(t->exists(byText("store closed", true)));
}

// A body that cannot be read shows loading while its read is tried again, and the failure only
// once the tries are spent; a try that succeeds meanwhile shows the body.
TEST_F(HttpViews, AFailedBodyReadShowsLoadingWhileItIsTriedAgain) {
  for (const bool recovers : {false, true}) {
    SCOPED_TRACE(recovers ? "recovers" : "keeps failing");
    core.exchanges[7] = finished(7);
    core.bodies[{7, true}] = bodyOf(R"({"ok":true})");
    core.failBodies = true;
    // Both rounds use the same exchange id, so reads from the first round would otherwise be
    // counted in the second.
    core.bodyCalls.clear();
    show(tk::mk<MitmExchangeView>(7, true));
    tapText("Response");
    // By now at least one read has been made and has failed, yet neither the title nor the message
    // of the failure may be visible.
    ASSERT_FALSE(core.bodyCalls.empty());
    EXPECT_FALSE(t->exists(byText("Couldn't read the response body")));
    EXPECT_FALSE(t->exists(byText("store closed", true)));
    if (recovers) core.failBodies = false;
    // The back-off of every try, in virtual time.
    for (int i = 0; i < 12; ++i) settle(70);
    if (recovers) {
      EXPECT_TRUE(t->exists(byText("Hex")));
      EXPECT_FALSE(t->exists(byText("Couldn't read the response body")));
    } else {
      // Ten reads in total, the first one included, and no more, although the loop above lets 12 *
      // 70 * 100 ms = 84 s of virtual time pass. A change to the number of tries has to be matched
      // here.
      EXPECT_EQ(std::count(core.bodyCalls.begin(), core.bodyCalls.end(), std::make_pair(int64_t(7), true)), 10);
      EXPECT_TRUE(t->exists(byText("Couldn't read the response body")));
      EXPECT_TRUE(t->exists(byText("store closed", true)));
      shot("body-read-failed-light");
    }
  }
}

TEST_F(HttpViews, AnExchangeTheCoreDroppedShowsTheEmptyStateAndActionsStop) {
  core.exchanges[4] = finished(4);
  show(tk::mk<MitmExchangeView>(4, true));
  root->notifier(mitmExportWarnedProvider)->accept();
  openMenu();
  // The menu was built while the exchange still existed, so its entries can still be tapped.
  // Refreshing the provider drops the remembered answer, and the action has to notice by itself
  // that there is nothing left to copy.
  core.exchanges.clear();
  root->refresh(mitmExchangeProvider(4));
  tapText("Copy request");
  EXPECT_FALSE(copied());
  EXPECT_TRUE(t->exists(byText("This request is no longer kept")));
  // The action stops before it asks for bodies, not after a body read comes back empty.
  EXPECT_TRUE(core.bodyCalls.empty());
  shot("exchange-gone-light");
}

TEST_F(HttpViews, RuleLinesGoToTheEditorOrTheClipboardForAYamlModule) {
  MitmExchange x = finished(6);
  // The two URLs differ only in v0 and v1, which lets the checks below tell which one went into a
  // rule.
  x.originalUrl = "https://api.example.com/v0/items";
  core.exchanges[6] = x;
  core.bodies[{6, true}] = bodyOf("{\"cut\":", true);
  // The module entries carry just an id and a name. What kind of module each one is shows only in
  // the text of its file, found by id: 11.txt has bracketed sections, 12.txt is YAML.
  MitmModule sections;
  sections.id = 11;
  sections.name = "My rules";
  MitmModule stash;
  stash.id = 12;
  stash.name = "Stash override";
  modules = {sections, stash};
  {
    QFile f(QDir(storage::appPath().mitmModulesDirPath()).filePath("11.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!name=My rules\n[URL Rewrite]\n^http://old reject\n");
  }
  {
    QFile f(QDir(storage::appPath().mitmModulesDirPath()).filePath("12.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("name: Stash override\nhttp:\n  mitm:\n    - a.example\n");
  }
  show(tk::mk<MitmExchangeView>(6, true));
  openMenu();
  tapText("Add a reject rule");
  shot("reject-targets-light");
  tapText("My rules");
  ASSERT_EQ(fake.edits.size(), 1u);
  ASSERT_TRUE(fake.edits[0].module);
  EXPECT_EQ(fake.edits[0].module->id, 11);
  // Run on a text that already has the section, so the rule is added to an existing module and not
  // to an empty one.
  const QString edited = fake.edits[0].edit("[URL Rewrite]\n^http://old reject\n");
  EXPECT_TRUE(edited.contains("v0/items")) << edited.toStdString();  // the URL the client asked for
  EXPECT_FALSE(edited.contains("v1/items")) << edited.toStdString();

  openMenu();
  // Seven rows show; the eighth is reached by scrolling the menu.
  t->scroll(t->center(byText("Copy response body")), {0, 200});
  settle(4);
  shot("map-local-menu-light");
  tapText("Add a map local rule");
  shot("map-local-targets-light");
  tapText("New module");
  ASSERT_EQ(fake.edits.size(), 2u);
  EXPECT_FALSE(fake.edits[1].module);
  EXPECT_TRUE(fake.edits[1].attachments.isEmpty());  // a cut body carries no file
  // Starting from empty text, the edit has to supply the section heading as well as the rule line.
  const QString mapLocal = fake.edits[1].edit("");
  EXPECT_TRUE(mapLocal.contains("[Map Local]")) << mapLocal.toStdString();
  EXPECT_TRUE(mapLocal.contains("data-type=text")) << mapLocal.toStdString();
  EXPECT_TRUE(mapLocal.contains("v1/items")) << mapLocal.toStdString();  // the URL that was fetched

  openMenu();
  tapText("Add a reject rule");
  tapText("Stash override");
  shot("stash-copied-light");
  EXPECT_EQ(fake.edits.size(), 2u);  // no editor for a YAML module
  ASSERT_TRUE(copied());
  EXPECT_TRUE(copied()->endsWith(" reject")) << copied()->toStdString();
  EXPECT_TRUE(t->exists(byText("This module is a Stash override, so the rule was copied for you to add by hand.")));
}

// Each case sets the fields that decide which rows appear. An original URL equal to the final one
// gets no row of its own, as "finished" shows. Receiving time is the total minus the wait: 1340 -
// 420 = 920 ms. A wait longer than the total is held to it, so 5000 against 1340 reads as 1.3 s
// waiting and 0 ms receiving.
TEST_F(HttpViews, OverviewRowsFollowTheExchangeState) {
  struct Case {
    const char* name;
    bool pending;
    int64_t status, ttfb, duration;
    QString originalUrl;
    QStringList shown, hidden;
    QString error = {};
  } cases[] = {
      {"pending", true, 0, 0, 0, "", {"In progress", "Status"}, {"Timing", "Response body"}},
      {"failed before response", false, 0, 0, 300, "", {"Response body"}, {"Status", "Timing"}},
      // The failure message is masked in its row and its chip, as a connection's is.
      {"refused", false, 0, 0, 300, "", {"Error", "dial tcp ***: connection refused"},
       {"dial tcp 203.0.113.9:443: connection refused"}, "dial tcp 203.0.113.9:443: connection refused"},
      {"finished", false, 200, 420, 1340, "https://api.example.com/v1/items?page=2",
       {"Timing", "Waiting 420 ms", "Receiving 920 ms", "200 OK", "Matched rules", "Delete Cookie"}, {"Original URL"}},
      {"wait beyond total", false, 200, 5000, 1340, "https://a.example/old",
       {"Waiting 1.3 s", "Receiving 0 ms", "Original URL"}, {}},
  };
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      MitmExchange x = finished(20);
      x.pending = c.pending;
      x.status = c.status;
      // Without a status there is no reason phrase either, so the one set by the fixture is
      // cleared.
      x.reason = c.status ? "OK" : "";
      x.ttfb = c.ttfb;
      x.duration = c.duration;
      x.originalUrl = c.originalUrl;
      x.error = c.error;
      core.exchanges[20] = x;
      show(tk::mk<MitmExchangeView>(20, true), b);
      for (const QString& s : c.shown) EXPECT_TRUE(t->exists(byText(s))) << s.toStdString();
      for (const QString& s : c.hidden) EXPECT_FALSE(t->exists(byText(s))) << s.toStdString();
      shot(QStringLiteral("overview-%1-%2").arg(QString(c.name).replace(' ', '-'), b == tessel::Brightness::dark ? "dark" : "light"));
    }
  }
}

// The owning connection's section stands while that connection is in the connection log and
// goes once the log has let it go, even while its last record is still remembered.
TEST_F(HttpViews, TheConnectionSectionGoesWhenItsConnectionLeavesTheLog) {
  MitmExchange x = finished(22);
  x.connection = "c0";
  core.exchanges[22] = x;
  show(tk::mk<MitmExchangeView>(22, true), tessel::Brightness::light, {760, 2400});
  auto requests = root->notifier(requestsProvider);
  QList<TrackerInfo> all;
  QStringList ids;
  // The bound is inclusive, so there is one connection more than the limit. With a limit of 3
  // these would be c0 to c3, and c0, which starts first and owns the exchange, is the one to go
  // when they are all closed.
  for (int i = 0; i <= ConnectionLog::kClosedLimit; ++i) {
    TrackerInfo c;
    c.id = QStringLiteral("c%1").arg(i);
    c.start = x.start.addSecs(i);
    c.metadata.host = c.id + QStringLiteral(".example");
    all << c;
    ids << c.id;
  }
  requests->addRequests(all);
  settle();
  EXPECT_TRUE(t->exists(byText("Connection"))) << "no section while the connection is logged";
  // One closed connection more than the log keeps: the oldest, the owner, leaves it.
  requests->close(ids);
  settle();
  // Makes sure the log has really dropped the owner; otherwise the check on the section would say
  // nothing about its cause.
  ASSERT_FALSE(root->read(requestsProvider)["c0"].has_value());
  EXPECT_FALSE(t->exists(byText("Connection"))) << "the section stayed after the connection left the log";
}

TEST_F(HttpViews, HideIpHidesAnAddressHostInTheUrlRows) {
  MitmExchange x = finished(23);
  x.url = "https://203.0.113.9:8443/v1/items";
  x.originalUrl = "https://198.51.100.7/v1/old";
  core.exchanges[23] = x;
  show(tk::mk<MitmExchangeView>(23, true));
  // The rows follow the setting while the view is open.
  for (bool hide : {false, true}) {
    // The view is not shown again between the two rounds, so the rows have to react to the change
    // of the setting. Only the address is masked: the scheme, the port 8443 and the path stay
    // readable.
    root->notifier(appSettingProvider)->update([hide](AppSettingProps p) {
      p.hideIp = hide;
      return p;
    });
    settle();
    EXPECT_EQ(t->exists(byText("https://203.0.113.9:8443/v1/items")), !hide) << hide;
    EXPECT_EQ(t->exists(byText("https://*****:8443/v1/items")), hide) << hide;
    EXPECT_EQ(t->exists(byText("https://*****/v1/old")), hide) << hide;
  }
}

TEST_F(HttpViews, TheSheetCarriesTheMenuInItsBarAndTheTitle) {
  core.exchanges[21] = finished(21);
  for (auto glass : {std::optional<tessel::LiquidGlassQuality>(), std::optional(tessel::LiquidGlassQuality::standard)}) {
    for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      show(mitmExchangeSheet(21), b, {760, 900}, glass);
      EXPECT_TRUE(t->exists(byText("Request details")));
      EXPECT_TRUE(t->exists(menuButton()));
      shot(QStringLiteral("sheet-%1-%2").arg(glass ? "glass" : "flat", b == tessel::Brightness::dark ? "dark" : "light"));
    }
  }
}

TEST_F(HttpViews, BodiesShowByKindAndStayFetchedAcrossTabs) {
  // A real picture is encoded in memory, so the image case goes through actual decoding. Its first
  // 20 bytes serve below as data that claims to be an image but cannot be decoded.
  QImage png(40, 30, QImage::Format_ARGB32);
  png.fill(QColor(200, 40, 40));
  QByteArray pngBytes;
  {
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
  }
  QByteArray forty;
  for (int i = 0; i < 40; ++i) forty += "line " + QByteArray::number(i) + "\n";
  struct Case {
    const char* name;
    QString contentType;
    MitmBody body;
    // Becomes the exchange's response size, which is set apart from the body itself. The size
    // label follows it, and in the last case it tells of a large body of which nothing was kept.
    int64_t size;
    QStringList shown, hidden;
  } cases[] = {
      {"json", "application/json", bodyOf(R"({"a":1,"b":[true,null]})"), 24, {"Hex", "24B · JSON", "Response body"}, {"View all"}},
      {"long-text", "text/plain", bodyOf(forty), forty.size(), {"View all", "310B · Text", "line 29"}, {"line 30"}},
      {"image", "image/png", bodyOf(pngBytes), pngBytes.size(), {"Hex"}, {"Binary data"}},
      // Said to be an image, but no picture: cut short, or a format the decoder lacks.
      {"not-an-image", "image/png", bodyOf(pngBytes.left(20)), 20, {"Binary data", "Hex"}, {}},
      {"binary-gzip", "text/plain", bodyOf("\x1f\x8b\x08\x00", true, "gzip"), 4000,
       {"Binary data", "Could not decode gzip, so this is the data as it was sent."}, {"Only the start of this body was recorded."}},
      {"too-large", "application/json", bodyOf("", true), 90'000'000, {"Not recorded while memory was short."}, {"Hex"}},
  };
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      MitmExchange x = finished(30);
      x.responseHeader = {{"Content-Type", {c.contentType}}};
      x.responseSize = c.size;
      core.exchanges[30] = x;
      core.bodies[{30, true}] = c.body;
      // The same id is used for each case, so the log is emptied to let the count at the end cover
      // this case alone.
      core.bodyCalls.clear();
      show(tk::mk<MitmExchangeView>(30, true), b);
      tapText("Response");
      for (const QString& s : c.shown) EXPECT_TRUE(t->exists(byText(s, true))) << s.toStdString();
      for (const QString& s : c.hidden) EXPECT_FALSE(t->exists(byText(s, true))) << s.toStdString();
      shot(QStringLiteral("body-%1-%2").arg(c.name, b == tessel::Brightness::dark ? "dark" : "light"));
      tapText("Overview");
      tapText("Response");
      // Leaving the tab and returning must not read the body again, so a single request is
      // expected for the two visits.
      EXPECT_EQ(std::count(core.bodyCalls.begin(), core.bodyCalls.end(), std::make_pair(int64_t(30), true)), 1);
    }
  }
}

TEST_F(HttpViews, AResponseWithoutHeadersOrBodyShowsTheEmptyState) {
  MitmExchange x = finished(31);
  // Headers and size both have to be empty for this state; either one would give the tab something
  // to show.
  x.responseHeader = {};
  x.responseSize = 0;
  core.exchanges[31] = x;
  show(tk::mk<MitmExchangeView>(31, true));
  tapText("Response");
  EXPECT_TRUE(t->exists(byText("No Response yet")));
  shot("body-empty-light");
  tapText("Request");
  // Headers with several values show one row per value under one name, upper case first.
  EXPECT_TRUE(t->exists(byText("a=1")));
  EXPECT_TRUE(t->exists(byText("b=2")));
  EXPECT_LT(t->globalRect(byText("Content-Type")).top, t->globalRect(byText("accept")).top);
  EXPECT_LT(t->globalRect(byText("b=2")).top, t->globalRect(byText("accept")).top);
}

TEST_F(HttpViews, TheHexPageFitsItsLinesToTheWidth) {
  MitmBodyContent c;
  c.kind = MitmBodyKind::binary;
  // 100 bytes at 16 per line fill 6 lines and leave 4 bytes for a seventh, which starts at offset
  // 96.
  for (int i = 0; i < 100; ++i) c.bytes.append(char(i));
  c.truncated = true;
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    show(tk::mk<MitmHexPage>("Response body", c), b, {900, 500});
    EXPECT_TRUE(t->exists(byText("Only the start of this body was recorded.")));
    EXPECT_TRUE(t->exists(byText(mitmHexLine(c.bytes, 96, 16))));  // the 7th line: 4 bytes and padding
    // The lines' scroll view widens its reach as the page arrives.
    EXPECT_TRUE(t->exists(tk::test::descendant(tk::test::byType<tessel::ArrivalCacheExtentBuilder>(), tk::test::byType<tk::CustomScrollView>())));
    shot(QStringLiteral("hex-wide-%1").arg(b == tessel::Brightness::dark ? "dark" : "light"));
  }
  show(tk::mk<MitmHexPage>("Response body", c), tessel::Brightness::light, {360, 500});
  // The narrow page fits fewer than 16 bytes on a line, so a line laid out for 16 is not found.
  // Its absence shows that the layout follows the width.
  EXPECT_FALSE(t->exists(byText(mitmHexLine(c.bytes, 96, 16))));
  shot("hex-narrow-light");
  // The bytes are captured traffic: the private-data question comes first, its confirm button
  // carrying the entry's label.
  openMenu();
  tapText("Copy as Base64");
  ASSERT_TRUE(t->exists(byText("Contains private data")));
  // Still empty while the question is open: the copy waits for the answer and is not made in
  // advance.
  EXPECT_FALSE(copied());
  t->tap(byText("Copy as Base64"));
  settle();
  EXPECT_EQ(copied(), QString::fromLatin1(c.bytes.toBase64()));
}

TEST_F(HttpViews, DnsDetailSectionsFollowTheQuery) {
  DnsQuery ok;
  ok.id = 3;
  ok.domain = "www.example.com";
  ok.type = "A";
  ok.initiator = DnsQueryInitiator::app;
  ok.upstream = "https://dns.example/dns-query";
  ok.answers = {"93.184.216.34", "93.184.216.35"};
  ok.rcode = "NOERROR";
  ok.delay = 23;
  ok.time = QDateTime::fromSecsSinceEpoch(1'767'000'000);
  // Copied from the successful query, so the two differ only in the answers, the response code and
  // the missing id.
  DnsQuery nx = ok;
  nx.answers = {};
  nx.rcode = "NXDOMAIN";
  nx.id.reset();
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    show(tk::mk<DnsQueryDetailView>(ok, nullptr, true), b);
    EXPECT_TRUE(t->exists(byText("Answers 2")));
    EXPECT_FALSE(t->exists(byText("Error")));
    EXPECT_TRUE(t->exists(byText("Asked by App")));
    EXPECT_TRUE(t->exists(menuButton()));
    shot(QStringLiteral("dns-ok-%1").arg(b == tessel::Brightness::dark ? "dark" : "light"));
    show(tk::mk<DnsQueryDetailView>(nx, nullptr, true), b);
    EXPECT_TRUE(t->exists(byText("No such domain")));
    EXPECT_TRUE(t->exists(byText("Response code")));
    const auto scheme = ks::testing::pinnedTheme(b)->colorScheme();
    const QImage img = t->renderToImage();
    // The response code's value, the last "NXDOMAIN" on the page, is drawn in the error colour.
    const tk::Rect code = t->globalRect(byText("Response code"));
    // Text finders cannot see colour, so the drawn pixels are checked instead. The strip runs from
    // the left of the label to x = 740 in the 760 wide window, with 4 above and below, and so
    // takes in the value beside the label.
    const tk::Rect row = tk::Rect::fromLTWH(code.left, code.top - 4, 740 - code.left, code.height() + 8);
    // The letters cover little of the strip, so a small share of pixels in the error colour is
    // enough.
    EXPECT_GT(tk::test::fractionMatching(img, row, scheme->error, 0.1), 0.002);
    shot(QStringLiteral("dns-nxdomain-%1").arg(b == tessel::Brightness::dark ? "dark" : "light"));
  }
  show(tk::mk<DnsQueryDetailSheet>(ok), tessel::Brightness::light, {760, 900},
       tessel::LiquidGlassQuality::standard);
  EXPECT_TRUE(t->exists(byText("DNS details")));
  openMenu();
  tapText("Copy answers");
  // Several answers are copied one to a line, without a line break at the end.
  EXPECT_EQ(copied(), "93.184.216.34\n93.184.216.35");
  shot("dns-sheet-glass-light");
}

// A DNS failure message is masked as a connection's is; with hide-IP on, address answers and an
// address upstream read "*****" and a tap still copies the answer itself.
TEST_F(HttpViews, DnsDetailMasksItsFailureAndHidesAddressesWithHideIp) {
  DnsQuery q;
  q.id = 4;
  q.domain = "slow.example.com";
  q.type = "A";
  q.upstream = "udp://203.0.113.53:53";
  q.answers = {"198.51.100.4", "edge.example.net"};
  q.error = "dial udp 203.0.113.53:53: i/o timeout";
  q.time = QDateTime::fromSecsSinceEpoch(1'767'000'000);
  // The two kinds of masking are separate. The failure text is masked whether the setting is on or
  // off, while the answers and the upstream change with it. The answer "edge.example.net" is a
  // name and not an address, so it stays visible in both cases.
  struct Case {
    bool hide;
    QStringList shown, hidden;
  } cases[] = {
      {false, {"dial udp ***: i/o timeout", "198.51.100.4", "udp://203.0.113.53:53", "edge.example.net"},
       {"dial udp 203.0.113.53:53: i/o timeout", "*****"}},
      {true, {"dial udp ***: i/o timeout", "*****", "udp://*****:53", "edge.example.net"},
       {"dial udp 203.0.113.53:53: i/o timeout", "198.51.100.4", "udp://203.0.113.53:53"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hide);
    show(tk::mk<DnsQueryDetailView>(q, nullptr, true));
    root->notifier(appSettingProvider)->update([hide = c.hide](AppSettingProps p) {
      p.hideIp = hide;
      return p;
    });
    settle();
    for (const QString& s : c.shown) EXPECT_TRUE(t->exists(byText(s))) << s.toStdString();
    for (const QString& s : c.hidden) EXPECT_FALSE(t->exists(byText(s))) << s.toStdString();
    // The failure is tapped first for a reason: the clipboard survives from one case to the next,
    // and this copy replaces the address left by the first case. The second copy then cannot pass
    // on an old value. The failure is copied in its masked form, the answer in full.
    tapText("dial udp ***: i/o timeout");
    EXPECT_EQ(copied(), "dial udp ***: i/o timeout");
    tapText(c.hide ? "*****" : "198.51.100.4");
    EXPECT_EQ(copied(), "198.51.100.4");
    shot(QStringLiteral("dns-failed-hide-ip-%1").arg(c.hide ? "on" : "off"));
  }
}

TEST_F(HttpViews, DnsDetailListsTheConnectionsOfTheQueryAsTheyScrollIn) {
  DnsQuery q;
  q.id = 7;
  q.domain = "cdn.example.com";
  q.type = "A";
  q.answers = {"198.51.100.4"};
  q.rcode = "NOERROR";
  q.time = QDateTime::fromSecsSinceEpoch(1'767'000'000);
  QStringList opened;
  show(tk::mk<DnsQueryDetailView>(q, [&opened](const QString& id) { opened << id; }, true));
  // 300 connections used the query, one did not; newest first.
  QList<TrackerInfo> used;
  for (int i = 0; i < 301; ++i) {
    TrackerInfo c;
    c.id = QStringLiteral("c%1").arg(i);
    // Later indices start later, so c300 is the newest and belongs at the top of the list.
    c.start = q.time.addSecs(i);
    c.metadata.host = "cdn.example.com";
    c.metadata.process = QStringLiteral("app-%1.exe").arg(i);
    c.metadata.destinationIP = "198.51.100.4";
    c.metadata.destinationPort = "443";
    // Connection 150 has the same host and address as the others but lacks the query's id, so a
    // match by host or address would count 301 and not 300.
    if (i != 150) c.dnsQueries = {7};
    used << c;
  }
  // The connections are added while the view is already open, so the section has to appear and
  // count them from the live log.
  root->notifier(requestsProvider)->addRequests(used);
  settle();
  t->pumpAndSettle();
  shot("dns-related-light");
  EXPECT_TRUE(t->exists(byText("Related connections 300")));
  // Counts the row widgets that exist, not the connections: the title says 300, but only rows near
  // the visible part may be built.
  const size_t built = t->elements(tk::test::byType<RelatedConnectionRow>()).size();
  EXPECT_GT(built, 0u);
  EXPECT_LT(built, 40u) << "rows out of sight are built too";
  EXPECT_TRUE(t->exists(byText("app-300.exe")));
  EXPECT_FALSE(t->exists(byText("app-0.exe")));
  tapText("app-299.exe");
  // The tap has to hand over the id of the connection in that row, "c299", and the callback must
  // run exactly once.
  EXPECT_EQ(opened, QStringList{"c299"});
}

}  // namespace
