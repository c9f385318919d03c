// The connection row, detail, sheet, related rows and selected detail on the kit root over a
// connection log read from the core's JSON form, light and dark, glass off and on.
#include "tests/support/gallery.h"
#include "platform/base/json.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/app.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/features/connection/connection_rows.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/features/connection/tracker_detail.h"
#include "verdane/features/connection/tracker_path.h"
#include "verdane/features/connection/tracker_row.h"
#include "verdane/features/connection/tracker_scopes.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/label_line.h"
#include "verdane/widgets/record_rows.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace ks;
using namespace ks::features;
using tk::mk;

namespace {

// Both themes name one font family and leave the fallback list empty, so text is measured with the
// same family in light and dark. The tests that expect a text to be whole, cut or hidden at a
// given width depend on those measurements.
tessel::ThemeDataPtr pinned(tessel::Brightness b) {
  tessel::ThemeDataOptions o;
  o.brightness = b;
  o.fontFamily = "DejaVu Sans";
  o.fontFamilyFallback = QStringList{};
  return tessel::ThemeData::create(o);
}

// Serves the English messages whatever locale is asked for, since the finders below look for
// English words such as "Refused" or "Close connection".
class Messages : public tk::LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const QLocale&) const override { return true; }
  std::shared_ptr<const void> load(const QLocale&) const override {
    // The pointer returned is built on an empty shared_ptr, so it points at the messages without
    // owning or freeing them. The object behind the reference must therefore outlive the app that
    // loads it.
    const AppLocalizations& t = appLocalizationsFor(l10n::Language::en);
    return std::shared_ptr<const void>(std::shared_ptr<const void>(), &t);
  }
};

// One combination of brightness and glass. Its name becomes part of the image file names and
// failure messages: dark with glass gives "dark-glass", light without it just "light".
struct Look {
  tessel::Brightness brightness = tessel::Brightness::light;
  bool glass = false;
  QString name() const {
    return QString(brightness == tessel::Brightness::dark ? "dark" : "light") + (glass ? "-glass" : "");
  }
};
// The order matters: several tests take only kLooks[0] and kLooks[1] and count on them being light
// and dark without glass. Add new looks at the end.
const std::vector<Look> kLooks{{tessel::Brightness::light, false},
                               {tessel::Brightness::dark, false},
                               {tessel::Brightness::light, true},
                               {tessel::Brightness::dark, true}};

// The kit root over `home` inside a provider scope, in a view of `size`.
tk::ViewPtr root(tk::ViewPtr home, sc::Container* c, tk::Size size, Look look = {},
                 std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> navigator = {}) {
  tessel::TesselAppSettings s;
  // A caller passes its own navigator key when something outside the tree has to reach the same
  // navigator, as the dialogs of the MITM test do. The other tests get a fresh key here.
  s.navigatorKey = navigator ? navigator : tk::globalKey<tk::NavigatorState>("root");
  s.home = std::move(home);
  s.title = "Kestrova";
  // Both themes are always given, and themeMode alone picks the one that shows. Setting only one
  // of them would leave the other brightness with a theme whose font is not pinned.
  s.theme = pinned(tessel::Brightness::light);
  s.darkTheme = pinned(tessel::Brightness::dark);
  s.themeMode = look.brightness == tessel::Brightness::dark ? tessel::ThemeMode::dark : tessel::ThemeMode::light;
  s.locale = QLocale(QLocale::English);
  s.localizationsDelegates = {std::make_shared<Messages>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                              tk::widgetsLocalizationsDelegate()};
  s.supportedLocales = kitSupportedLocales();
  if (look.glass) s.glassQuality = tessel::LiquidGlassQuality::standard;
  // Hands the test's own view size to the kit, with the second argument true up to and including
  // 600 wide: 420 and 600 give true, 760 and 900 give false. The size here must match the
  // Tester's, or the layout is chosen for another width than the one drawn.
  s.builder = [size](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
    return mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, child);
  };
  return mk<tk::ProviderScope>(mk<tessel::TesselApp>(std::move(s)), c);
}

// Writes one image into the gallery folder, creating the folder if needed. The name is the whole
// identity of the image, so two shots with the same name leave only the later one; tests that loop
// over looks, widths or ids put them into the name.
QString shot(const QImage& img, const QString& name) {
  const QString dir = kstest::galleryFolder("inspector-connections");
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + ".png";
  img.save(path);
  return path;
}

// The moment at which the fixtures' lifetimes are read. It lies 42 seconds after the start of
// "live" and after the end of "closed" and "failed", so changing it changes the expected "0:42".
const QDateTime kNow = QDateTime::fromString("2026-03-01T10:01:30.000Z", Qt::ISODateWithMs);

// Connections as the core reports them: a live one with timing and speeds, a closed one, a
// failed one, and one without host or process.
QList<TrackerInfo> connections() {
  // In the raw string the doubled backslashes of processPath reach the JSON parser as they stand,
  // and it turns them into single ones. "live" has no closedAt and so counts as open; "closed"
  // ends with a reason, and "failed" ends after 5 seconds with a failure. Only "live" has a
  // remoteDestination, which the developer row checks rely on.
  const Json list = Json::parse(R"({"connections": [
    {"id": "live", "upload": 20480, "download": 7340032, "start": "2026-03-01T10:00:48.000Z",
     "uploadSpeed": 2048, "downloadSpeed": 524288,
     "metadata": {"network": "tcp", "sourceIP": "192.168.1.20", "sourcePort": "52144",
                  "destinationIP": "142.250.72.14", "destinationPort": "443", "host": "www.google.com",
                  "dnsMode": "fake-ip", "process": "chrome.exe", "processPath": "C:\\Apps\\chrome.exe",
                  "destinationGeoIP": ["US", "google"], "destinationIPASN": "AS15169 Google LLC",
                  "remoteDestination": "142.250.72.14:443"},
     "chains": ["JP-Tokyo-01", "Auto", "Proxy"], "rule": "DOMAIN-SUFFIX", "rulePayload": "google.com",
     "timing": {"accepted": "2026-03-01T10:00:48.000Z", "dnsStart": 1000, "dnsEnd": 13400, "routed": 14000,
                "dialStart": 15000, "dialEnd": 60500}},
    {"id": "closed", "upload": 1536, "download": 88000, "start": "2026-03-01T10:00:10.000Z",
     "closedAt": "2026-03-01T10:00:52.000Z",
     "end": {"reason": "finished", "endedAt": "2026-03-01T10:00:52.000Z"},
     "metadata": {"network": "udp", "sourceIP": "192.168.1.20", "sourcePort": "60111",
                  "destinationIP": "1.1.1.1", "destinationPort": "53", "host": "", "process": "svchost.exe"},
     "chains": ["DIRECT"], "rule": "IP-CIDR", "rulePayload": "1.1.1.0/24"},
    {"id": "failed", "upload": 0, "download": 0, "start": "2026-03-01T10:01:00.000Z",
     "closedAt": "2026-03-01T10:01:05.000Z",
     "failure": {"kind": "refused", "message": "dial tcp 203.0.113.9:8443: connection refused"},
     "metadata": {"network": "tcp", "sourceIP": "192.168.1.20", "sourcePort": "52200",
                  "destinationIP": "203.0.113.9", "destinationPort": "8443", "host": "api.example.org",
                  "process": "Telegram.exe"},
     "chains": ["HK-02", "Proxy"], "rule": "MATCH", "rulePayload": ""}
  ]})");
  return trackerInfosOf(list);
}

// Holds the provider container and the connections its log starts with. The tests hand the raw
// container pointer to root() and declare the fixture before their Tester, so the view tree is
// torn down while the container still exists.
struct Fixture {
  std::unique_ptr<sc::Container> c;
  QList<TrackerInfo> all = connections();
  // The flags become app settings before the container is built: developer brings out the "Remote
  // destination" row, and hideIp masks addresses. Extra overrides are added to the fixture's own,
  // as the MITM test does to supply its dialogs.
  explicit Fixture(bool developer = false, std::vector<sc::Override> extra = {}, bool hideIp = false) {
    AppSettingProps app;
    app.developerMode = developer;
    app.hideIp = hideIp;
    // The groups mirror the chains of the fixture connections: JP-Tokyo-01 is in Auto and Auto is
    // in Proxy, while HK-02 is in Proxy directly. DIRECT belongs to no group. The "URLTest" note
    // on the node step comes from the type given to Auto here.
    QList<Group> groups;
    Group proxy;
    proxy.name = "Proxy";
    proxy.type = GroupType::Selector;
    proxy.hidden = false;
    proxy.all = {Proxy{"Auto", "URLTest", std::nullopt, std::nullopt}, Proxy{"HK-02", "Trojan", std::nullopt, std::nullopt}};
    Group autoGroup;
    autoGroup.name = "Auto";
    autoGroup.type = GroupType::URLTest;
    autoGroup.hidden = false;
    autoGroup.all = {Proxy{"JP-Tokyo-01", "Vmess", std::nullopt, std::nullopt}};
    groups << proxy << autoGroup;
    // Measured delays of the nodes the fixtures pass through (the delay state reads the profile).
    const auto measured = [](const char* name, std::optional<int64_t> ms) {
      // The key has no test address, only the node's name. JP-Tokyo-01 is the one node with a
      // number, 88, and the timeline test looks for it as "Delay 88 ms"; the other two are
      // overridden with an empty result.
      return sc::overrideWithValue(delayProvider(DelayKey{name, std::nullopt}), ms);
    };
    std::vector<sc::Override> overrides{
        sc::overrideWithValue(appSettingProvider, app), sc::overrideWithValue(groupsProvider, groups),
        measured("JP-Tokyo-01", 88), measured("HK-02", std::nullopt), measured("DIRECT", std::nullopt)};
    for (auto& o : extra) overrides.push_back(std::move(o));
    c = std::make_unique<sc::Container>(std::move(overrides));
    // The log is filled through its notifier rather than by an override, so tests can go on
    // changing it with updateTraffic, addRequests or closeAll and see the views follow.
    c->notifier(requestsProvider)->addRequests(all);
    // This clock is shared by the whole test program, not by one container. Building a fixture
    // sets it back to kNow, and nothing restores it when the fixture goes away, so a test that
    // installs its own clock has to put a lasting one back itself.
    TrackerLifetime::now() = [] { return kNow; };
  }
  // Gives a reference into `all`, valid while the fixture lives and the list is not changed; tests
  // that want to edit a record copy it first. An id that is not in the list gives the first
  // connection, "live", instead of failing.
  const TrackerInfo& info(const char* id) const {
    for (const auto& i : all)
      if (i.id == id) return i;
    return all.first();
  }
};

// Builds one row per fixture connection from the fixture's own list, not from the log. Emptying
// the log or hiding a host therefore takes no row away, and a test can tap the same row again
// afterwards.
tk::ViewPtr rowsOf(const Fixture& f, int* closes = nullptr) {
  tk::Views rows;
  for (const auto& i : f.all) {
    // The callback holds the raw counter pointer, so the int must outlive the rows. Without a
    // counter the rows still get a close callback; it just counts nothing.
    TrackerClose close = [closes](const TrackerInfo&) {
      if (closes) ++*closes;
      return rt::Future<void>();
    };
    // The last lambda captures the record by value, so the row can still hand it out after the
    // loop variable is gone.
    rows.push_back(mk<TrackerInfoItem>(i, close, "Connection details", [i] { return i; }, nullptr));
  }
  auto col = mk<tk::Column>(rows);
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // Only "failed" has a repeat count, which its row shows as "×3". An id missing from the table
  // counts as 1, as the RepeatProbe test below shows.
  return mk<widgets::TrackerClock>(mk<TrackerRepeats>(QHash<QString, int>{{"failed", 3}}, col));
}

}  // namespace

TEST(TrackerViews, RowsInEveryLook) {
  for (const Look& look : kLooks) {
    Fixture f;
    // One row is selected so that the images also show the selected state. The selection scope
    // gets a pointer to this notifier, which is why it is declared before the Tester.
    SelectedTrackerId selected{QString("closed")};
    tk::test::Tester t({420, 320});
    t.binding().enableSemantics(true);
    auto selection = mk<TrackerSelection>(&selected, tk::Fn<void(const TrackerInfo&)>([](const TrackerInfo&) {}),
                                          rowsOf(f));
    t.pumpView(root(selection, f.c.get(), {420, 320}, look));
    t.pumpAndSettle();
    const QString name = "rows-" + look.name();
    shot(t.renderToImage(), name);
    // Errors the toolkit collects while building, laying out or painting do not fail a test by
    // themselves. Taking them out and adding a failure for each is what makes them count, so the
    // tests with a view tree end with a loop like this.
    for (auto& e : t.takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
    // Titles show the host as it is; the failed row carries its kind and repeat count; the closed one its size.
    EXPECT_TRUE(t.exists(tk::test::byText("www.google.com"))) << name.toStdString();
    // By default byText matches a whole text. This check means something only while
    // trackerShownHost changes the host: if it gave the host back as it is, this line and the one
    // above would contradict each other.
    EXPECT_FALSE(t.exists(tk::test::byText(trackerShownHost("www.google.com"))));
    EXPECT_TRUE(t.exists(tk::test::byText("Refused"))) << name.toStdString();
    EXPECT_TRUE(t.exists(tk::test::byText("×3"))) << name.toStdString();
    EXPECT_TRUE(t.exists(tk::test::byText("0:42"))) << name.toStdString();  // 10:00:48 → 10:01:30
  }
}

TEST(TrackerViews, RowTapOpensItsSheetWithoutSelectionAndSelectsBelowOne) {
  Fixture f;
  {
    // No TrackerSelection stands above these rows, so a tap opens the row's own sheet. The inner
    // block ends this Tester before the next one starts on the same container.
    tk::test::Tester t({420, 700});
    t.pumpView(root(rowsOf(f), f.c.get(), {420, 700}));
    t.pumpAndSettle();
    t.tap(tk::test::byText(QStringLiteral("www.google.com")));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(tk::test::byText("Connection details")));
    EXPECT_TRUE(t.exists(tk::test::byText("Timeline")));
    shot(t.renderToImage(), "sheet-timeline-light");
    t.tap(tk::test::byText("Info"));
    t.pumpAndSettle();
    shot(t.renderToImage(), "sheet-info-light");
    EXPECT_TRUE(t.exists(tk::test::byText("Address")));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
  {
    // Nothing is selected, yet the scope is there, and its presence alone decides what a tap does:
    // the callback gets the record and no sheet opens. The callback only notes the id, so the
    // notifier stays empty.
    SelectedTrackerId selected{std::nullopt};
    QStringList picked;
    tk::test::Tester t({420, 700});
    auto selection = mk<TrackerSelection>(
        &selected, tk::Fn<void(const TrackerInfo&)>([&](const TrackerInfo& i) { picked << i.id; }), rowsOf(f));
    t.pumpView(root(selection, f.c.get(), {420, 700}));
    t.pumpAndSettle();
    t.tap(tk::test::byText(QStringLiteral("www.google.com")));
    t.pumpAndSettle();
    EXPECT_EQ(picked, QStringList{"live"});
    EXPECT_FALSE(t.exists(tk::test::byText("Connection details")));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

TEST(TrackerViews, SelectedRowScrollsIntoViewOnlyWhenOutOfSight) {
  Fixture f;
  SelectedTrackerId selected{QString("r0")};
  tk::test::Tester t({420, 400});
  // The copies come from the closed connection, whose length is fixed, so nothing in the list
  // ticks while scroll positions are compared. The test puts no TrackerClock above the list for
  // the same reason.
  const TrackerInfo base = f.info("closed");
  tk::Views rows;
  for (int i = 0; i < 40; ++i) {
    TrackerInfo r = base;
    r.id = QString("r%1").arg(i);
    // The id is both the record's identity and the row's key. The keyed lookups of "r7" below work
    // only while both are made from the same QString.
    rows.push_back(tk::keyed(tk::valueKey(r.id),
                             mk<TrackerInfoItem>(r, TrackerClose{}, "Connection details", [r] { return r; }, nullptr)));
  }
  auto list = tk::ListView::children(rows);
  auto selection = mk<TrackerSelection>(&selected, tk::Fn<void(const TrackerInfo&)>([](const TrackerInfo&) {}), list);
  t.pumpView(root(selection, f.c.get(), {420, 400}));
  t.pumpAndSettle();
  auto els = t.elements(tk::test::byType<TrackerSelected>());
  ASSERT_FALSE(els.empty());
  // The scroll position is reached from inside a row, through the nearest Scrollable above it.
  // That needs at least one built row, hence the assertion on the element list first.
  tk::ScrollPosition* position = tk::Scrollable::of(*els[0]);
  ASSERT_NE(position, nullptr);
  // Selected when first built: marked, never scrolled.
  EXPECT_TRUE(t.exists(tk::test::byType<widgets::RecordSelectedRow>()));
  EXPECT_EQ(position->pixels(), 0);
  // Moving the selection to a row that is already fully visible must leave the offset at 0.
  // Centring the row on each change of selection would fail here.
  selected.setValue(QString("r1"));  // wholly visible
  t.pumpAndSettle();
  EXPECT_EQ(position->pixels(), 0);
  // "r7" has to be built although it is out of sight, since the scroll starts from a row that
  // exists. If row height or the cache changes, this fails first and points at the setup rather
  // than at the animation.
  ASSERT_TRUE(t.exists(tk::test::byKey(tk::valueKey(QString("r7")))));
  selected.setValue(QString("r7"));  // below the viewport, built in the cache
  std::vector<double> seen;
  // Twenty frames of 16 ms cover 320 ms. The sample at index 15 is taken 256 ms after the change;
  // the 200 ms animation needs 13 such frames, which leaves three for it to get started. By then
  // the offset must equal the last one sampled.
  for (int i = 0; i < 20; ++i) {
    t.pump(tk::ms(16));
    seen.push_back(position->pixels());
  }
  const double final = seen.back();
  EXPECT_GT(final, 0);
  // Animated: some frame lies strictly between the start and the end.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](double p) { return p > 0.5 && p < final - 0.5; }));
  // Done within the 200 ms animation (and the frame that starts it).
  EXPECT_DOUBLE_EQ(seen[15], final);
  const auto rect = t.globalRect(tk::test::byKey(tk::valueKey(QString("r7"))));
  // The list is 400 tall, so a centred row has its middle at 200. The tolerance of 4 leaves room
  // for rounding, not for a row that was merely brought to the edge.
  EXPECT_NEAR(rect.center().dy, 200, 4);  // centred in the 400 tall list
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

TEST(TrackerViews, DetailLayoutsAndActions) {
  for (const Look& look : kLooks) {
    for (double width : {900.0, 420.0}) {
      for (const char* id : {"live", "failed"}) {
        // Developer mode is on, so "Remote destination" depends on the record alone: "live" has
        // one and "failed" does not. A fresh fixture for each combination keeps the runs apart.
        Fixture f(true);
        int closes = 0;
        TrackerMenuActions actions;
        actions.onCloseConnection = [&](const TrackerInfo&) {
          ++closes;
          return rt::Future<void>();
        };
        const TrackerInfo info = f.info(id);
        tk::test::Tester t({width, 760});
        t.binding().enableSemantics(true);
        // The menu scope stands above the detail because the header takes its close action from
        // it. Without onCloseConnection in the actions, "live" would not have the second button
        // counted below.
        auto detail = mk<TrackerMenuScope>(
            actions, mk<widgets::TrackerClock>(mk<TrackerInfoDetailView>(info, mk<TrackerInfoHeader>(info, true))));
        t.pumpView(root(detail, f.c.get(), {width, 760}, look));
        t.pumpAndSettle();
        const QString name = QString("detail-%1-%2-%3").arg(id).arg(int(width)).arg(look.name());
        shot(t.renderToImage(), name + "-timeline");
        t.tap(tk::test::byText("Info"));
        t.pumpAndSettle();
        shot(t.renderToImage(), name + "-info");
        for (auto& e : t.takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
        const bool live = QString(id) == "live";
        // The close action (live only) beside the menu button.
        EXPECT_EQ(t.elements(tk::test::byType<tessel::AppBarActionButton>()).size(), live ? 2u : 1u) << name.toStdString();
        // Each carries its glyph marked, the close action's coloured one too, so that a page's
        // action in the same slot takes it over.
        EXPECT_EQ(t.elements(tk::test::descendant(tk::test::byType<tessel::AppBarActionButton>(),
                                                  tk::test::byType<tessel::BarItemGlyph>())).size(),
                  live ? 2u : 1u) << name.toStdString();
        EXPECT_EQ(t.exists(tk::test::byText("Failed")), !live) << name.toStdString();
        if (!live) {
          // The failure row's mark is drawn in the scheme's error colour.
          auto marks = t.elements(tk::test::byType<tessel::GlyphIcon>());
          // The colour is read through an element of the tree and so belongs to the brightness
          // being tested. An icon without a colour of its own holds an empty optional, which never
          // equals the error colour, so only an icon coloured explicitly can satisfy the check.
          const tk::Color error = tessel::Theme::of(*marks.front())->colorScheme()->error;
          const bool errorMark = std::any_of(marks.begin(), marks.end(), [&](tk::Element* e) {
            return static_cast<const tessel::GlyphIcon&>(e->view()).color == std::optional<tk::Color>(error);
          });
          EXPECT_TRUE(errorMark) << name.toStdString();
        }
        EXPECT_EQ(t.exists(tk::test::byText("Remote destination")), live) << name.toStdString();
        EXPECT_TRUE(t.exists(tk::test::byText("Path"))) << name.toStdString();
        // At 900 the tab body is 860 wide after 20 of inset on both sides, above the 760 at which
        // the tab turns to two columns. At 420 it is 380, and the sections are stacked.
        if (width > 800 && live) {
          // Two columns: the address section beside the path section.
          const auto path = t.globalRect(tk::test::byText("Path"));
          const auto address = t.globalRect(tk::test::byText("Address"));
          EXPECT_GT(address.left, path.left + 300) << name.toStdString();
          EXPECT_NEAR(address.top, path.top, 2) << name.toStdString();
        }
      }
    }
  }
}

// The detail's menu offers the MITM host change of the connection's host; it asks first and
// writes the patch settings only once confirmed, onto the settings in force then.
TEST(TrackerViews, DetailMenuChangesTheMitmHostListOnceConfirmed) {
  for (const Look& look : kLooks) {
    for (bool confirm : {false, true}) {
      const QString name = QString("mitm-%1-%2").arg(confirm ? "confirm" : "cancel", look.name());
      SCOPED_TRACE(name.toStdString());
      // The dialogs and the app root must share this key. The confirmation question is opened
      // through the dialogs object, which knows the tree only by way of the navigator behind the
      // key.
      auto navigator = tk::globalKey<tk::NavigatorState>("root");
      widgets::Dialogs dialogs{navigator, [](const QUrl&) {}};
      // The container stores a plain pointer to the dialogs, so they are declared before the
      // fixture. The cast gives the override the base pointer type that the provider holds.
      Fixture f(false, {sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
      sc::Container& c = *f.c;
      // The subscription lives until the end of the round, so the settings provider has a listener
      // even while no view watches it, and the changes made below are read back from the same
      // state.
      auto kept = c.listen(patchClashConfigProvider, [](const auto&, const auto&) {});
      c.notifier(patchClashConfigProvider)->update([](PatchClashConfig p) {
        p.mitm.enable = true;
        p.mitm.hostname = {"*.example.com"};
        return p;
      });
      const TrackerInfo info = f.info("live");
      tk::test::Tester t({900, 760});
      t.binding().enableSemantics(true);
      auto detail = mk<widgets::TrackerClock>(mk<TrackerInfoDetailView>(info, mk<TrackerInfoHeader>(info, true)));
      t.pumpView(root(detail, f.c.get(), {900, 760}, look, navigator));
      t.pumpAndSettle();
      t.tap(tk::test::byType<tessel::DetailMenuButton>());
      t.pumpAndSettle();
      ASSERT_TRUE(t.exists(tk::test::byText("Decrypt this host")));
      if (confirm) shot(t.renderToImage(), "detail-menu-" + look.name());
      // Another change lands while the menu is open: the confirmed change keeps it.
      c.notifier(patchClashConfigProvider)->update([](PatchClashConfig p) {
        p.mitm.hostname.append("late.test");
        return p;
      });
      t.tap(tk::test::byText("Decrypt this host"));
      t.pumpAndSettle();
      // The question names the host in full. The second argument of byText used with it asks for a
      // match on part of a text, so the sentence is found even when the dialog shows it inside a
      // longer one.
      const QString question =
          "Add www.google.com to the hostname list? Kestrova can then read what is sent to it, cookies and passwords included.";
      ASSERT_TRUE(t.exists(tk::test::byText(question, true)));
      if (confirm) shot(t.renderToImage(), "detail-mitm-question-" + look.name());
      t.tap(tk::test::byText(confirm ? "Confirm" : "Cancel"));
      t.pumpAndSettle();
      EXPECT_FALSE(t.exists(tk::test::byText(question, true)));
      // The confirmed host goes to the front, and "late.test" is still at the end. Had the menu
      // kept the settings it was opened with, its write would have dropped "late.test". Cancelling
      // leaves the list as the other change made it.
      const QStringList want = confirm ? QStringList{"www.google.com", "*.example.com", "late.test"}
                                       : QStringList{"*.example.com", "late.test"};
      EXPECT_EQ(c.read(patchClashConfigProvider).mitm.hostname, want);
      // Built when it opens: the menu now proposes the other change.
      if (confirm) {
        // Opening the menu a second time shows that its entries come from the current settings:
        // the host is on the list now, so the offer is to exclude it, and the earlier entry is
        // gone.
        t.tap(tk::test::byType<tessel::DetailMenuButton>());
        t.pumpAndSettle();
        EXPECT_TRUE(t.exists(tk::test::byText("Exclude from decryption")));
        EXPECT_FALSE(t.exists(tk::test::byText("Decrypt this host")));
      }
      for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    }
  }
}

TEST(TrackerViews, SelectedDetailFollowsSelectionLogAndHeldRows) {
  Fixture f;
  tk::test::Tester t({420, 760});
  // The sheet has two sources: the log in the container, and the copies held by these rows. Both
  // start with the same three connections, and the steps below change them separately to show
  // which one the sheet falls back on.
  ConnectionRows rows;
  ConnectionLog log;
  log = log.open(f.all);
  rows.update(log);
  SelectedTrackerId selected{QString("live")};
  auto sheet = mk<widgets::TrackerClock>(mk<TrackerInfoDetailSheet>(&selected, &rows, "Connection details"));
  t.pumpView(root(sheet, f.c.get(), {420, 760}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("Timeline")));
  EXPECT_TRUE(t.exists(tk::test::bySemanticsLabel("Connection details")));
  t.tap(tk::test::byText("Info"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("Address")));
  // A newer record of the same connection keeps the chosen tab.
  f.c->notifier(requestsProvider)->updateTraffic({{"live", ConnectionCounters{9000000, 30000}}});
  // The traffic update gives "live" a new record under the same id. The tab choice must hang on
  // the id, not on the record, or the sheet would jump back to the timeline whenever counters
  // move.
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("Address")));
  // Another connection starts on the timeline.
  selected.setValue(QString("failed"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byText("Address")));
  EXPECT_TRUE(t.exists(tk::test::byText("Timeline")));
  // Gone from the log but held by the list: the held copy.
  f.c->notifier(requestsProvider)->closeAll();
  // closeAll works on the container's log only. The rows were last updated from the local `log`,
  // which stays as it was, so they still hold "failed" and the sheet goes on showing it.
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("Timeline")));
  EXPECT_EQ(rows.heldInfoOf("failed").has_value(), true);
  // Neither logged nor held, and no selection: nothing.
  selected.setValue(QString("nowhere"));
  // An id that neither source knows and an empty selection are separate cases, and both must leave
  // the sheet without content.
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byText("Timeline")));
  selected.setValue(std::nullopt);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byText("Timeline")));
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  rows.dispose();
}

TEST(TrackerViews, RelatedConnectionsOpenThroughTheCallbackAndDropLeftRows) {
  Fixture f;
  QStringList opened;
  tk::test::Tester t({420, 500});
  t.binding().enableSemantics(true);
  // Three ids are passed, but the log does not know "gone", so two rows are built. The unknown id
  // sits in the middle, which shows that the ids after it still get their rows.
  auto related = mk<RelatedConnections>("Connections", QStringList{"live", "gone", "failed"}, true,
                                        tk::Fn<void(const TrackerInfo&)>([&](const TrackerInfo& i) { opened << i.id; }));
  auto col = mk<tk::Column>(tk::Views{related});
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  t.pumpView(root(mk<widgets::TrackerClock>(col), f.c.get(), {420, 500}));
  t.pumpAndSettle();
  shot(t.renderToImage(), "related-light");
  EXPECT_TRUE(t.exists(tk::test::byText("chrome.exe")));
  EXPECT_TRUE(t.exists(tk::test::byText("Telegram.exe")));
  EXPECT_EQ(t.elements(tk::test::byType<RelatedConnectionRow>()).size(), 2u);
  t.tap(tk::test::byText("chrome.exe"));
  t.pumpAndSettle();
  EXPECT_EQ(opened, QStringList{"live"});
  EXPECT_FALSE(t.exists(tk::test::byText("Connection details")));
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

TEST(TrackerViews, SliverRelatedConnectionsBuildOnlyShownRowsAndOpenThroughTheCallback) {
  // 400 logged connections (a busy query), with an id the log dropped among them.
  Fixture f;
  QList<TrackerInfo> many;
  QStringList ids;
  for (int i = 0; i < 400; ++i) {
    // Copies of one live connection, each with its own process name. A related row is titled by
    // its process, so the name serves to find a certain row on screen.
    TrackerInfo copy = f.info("live");
    copy.id = QStringLiteral("many-%1").arg(i);
    copy.metadata.process = QStringLiteral("app-%1.exe").arg(i);
    many << copy;
    ids << copy.id;
    // The unknown id goes in after "many-1", which makes the list 401 ids long: many-0, many-1,
    // gone, many-2 and so on. From there on a position in `ids` and a position among the shown
    // rows differ by one.
    if (i == 1) ids << "gone";
  }
  f.c->notifier(requestsProvider)->addRequests(many);
  for (const Look& look : {kLooks[0], kLooks[1]}) {
    QStringList opened;
    // The scroll view gets a raw pointer to the controller, so it is declared ahead of the Tester
    // and outlives the tree.
    tk::ScrollController controller;
    tk::test::Tester t({420, 600});
    t.binding().enableSemantics(true);
    auto related = mk<SliverRelatedConnections>("Related connections 401", ids, true,
                                                tk::Fn<void(const TrackerInfo&)>([&](const TrackerInfo& i) { opened << i.id; }));
    auto scroll = mk<tk::CustomScrollView>(tk::Views{related});
    scroll->controller = &controller;
    t.pumpView(root(mk<widgets::TrackerClock>(scroll), f.c.get(), {420, 600}, look));
    t.pumpAndSettle();
    shot(t.renderToImage(), "related-sliver-" + look.name());
    EXPECT_TRUE(t.exists(tk::test::byText("Related connections 401")));
    // Of 400 known connections only those near the 600 tall view may be built. The lower bound
    // proves that rows are there at all, and the upper one fails as soon as the whole list is
    // built at once.
    const size_t built = t.elements(tk::test::byType<RelatedConnectionRow>()).size();
    EXPECT_GT(built, 3u);
    EXPECT_LT(built, 40u) << "rows out of sight are built too";
    // The dropped id takes no room: the third row shown is the third logged one.
    const tk::Rect second = t.globalRect(tk::test::byText("app-1.exe"));
    const tk::Rect third = t.globalRect(tk::test::byText("app-2.exe"));
    const tk::Rect first = t.globalRect(tk::test::byText("app-0.exe"));
    // The step from app-1 to app-2 must equal the step from app-0 to app-1. If "gone" kept an
    // empty place, the second step would be larger by that place.
    EXPECT_NEAR(third.top - second.top, second.top - first.top, 1.0);
    // This also checks how a tap finds its record: "gone" is at index 2 of `ids`, so a row that
    // used its shown position to look up the id would not report "many-2".
    t.tap(tk::test::byText("app-2.exe"));
    t.pumpAndSettle();
    EXPECT_EQ(opened, QStringList{"many-2"});
    EXPECT_FALSE(t.exists(tk::test::byText("Connection details"))) << "a sheet opened beside the callback";
    // The end of the list is reached by scrolling, built when it shows.
    controller.jumpTo(controller.position().maxScrollExtent());
    // The rows near the end are built and measured only after the first jump, which can change the
    // furthest offset. The second jump therefore reads the extent again, so that the last row is
    // in view.
    t.pumpAndSettle();
    controller.jumpTo(controller.position().maxScrollExtent());
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(tk::test::byText("app-399.exe")));
    EXPECT_FALSE(t.exists(tk::test::byText("app-0.exe")));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
  // No ids: no title and no room.
  tk::test::Tester t({420, 300});
  t.pumpView(root(mk<tk::CustomScrollView>(tk::Views{mk<SliverRelatedConnections>("Related connections 0", QStringList{})}), f.c.get(),
                  {420, 300}));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byText("Related connections 0")));
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

TEST(TrackerViews, OwnSheetKeepsTheLastRecordAndTheDeveloperRow) {
  for (bool developer : {false, true}) {
    Fixture f(developer);
    tk::test::Tester t({420, 760});
    t.pumpView(root(rowsOf(f), f.c.get(), {420, 760}));
    t.pumpAndSettle();
    t.tap(tk::test::byText(QStringLiteral("www.google.com")));
    t.pumpAndSettle();
    t.tap(tk::test::byText("Info"));
    t.pumpAndSettle();
    // The row depends on the setting as well as on the record: "live" has a remote destination in
    // both rounds, and it shows only with developer mode on.
    EXPECT_EQ(t.exists(tk::test::byText("Remote destination")), developer);
    // The connection leaves the log: the sheet keeps showing it.
    f.c->notifier(requestsProvider)->closeAll();
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(tk::test::byText("Address")));
    EXPECT_TRUE(t.exists(tk::test::byText("Connection details")));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

TEST(TrackerViews, InfoTabTurnsToTwoColumnsAt760) {
  Fixture f;
  const TrackerInfo info = f.info("live");
  // The limit itself belongs to the wide layout: a body of exactly 760 has two columns, and 759.9
  // has one. The views are 800 and 799.9 wide to arrive at these bodies.
  for (double width : {760.0, 759.9}) {
    // The tab body is the view less the page inset (20) at both sides.
    const tk::Size view{width + 40, 900};
    tk::test::Tester t(view);
    t.pumpView(root(mk<TrackerInfoDetailView>(info, mk<TrackerInfoHeader>(info, false)), f.c.get(), view));
    t.pumpAndSettle();
    t.tap(tk::test::byText("Info"));
    t.pumpAndSettle();
    const auto path = t.globalRect(tk::test::byText("Path"));
    const auto address = t.globalRect(tk::test::byText("Address"));
    // In one column both section titles start near the same left edge, and side by side they are
    // far apart. A margin of 100 tells the two apart without fixing the column width.
    const bool twoColumns = address.left > path.left + 100;
    EXPECT_EQ(twoColumns, width >= 760) << width;
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

TEST(TrackerViews, RowMenuAndHeaderCloseReachThePage) {
  Fixture f;
  int closes = 0;
  QStringList hidden;
  // The menu offers what the page supplies. Hiding a host and closing are set here; the callback
  // behind "Only this app" is left unset, so that entry must be missing. "Copy host" needs nothing
  // from the page.
  TrackerMenuActions actions;
  actions.onHideHost = [&](const TrackerInfo& i) { hidden << i.id; };
  actions.onCloseConnection = [&](const TrackerInfo&) {
    ++closes;
    return rt::Future<void>();
  };
  tk::test::Tester t({420, 700});
  t.pumpView(root(mk<TrackerMenuScope>(actions, rowsOf(f, &closes)), f.c.get(), {420, 700}));
  t.pumpAndSettle();
  // The secondary button opens the row's menu, while the plain tap further down opens its sheet.
  // Both act on the same row, which is still there after "Hide this host" because the callback
  // only notes the id.
  t.tap(tk::test::byText(QStringLiteral("www.google.com")), tk::kSecondaryButton);
  t.pumpAndSettle();
  shot(t.renderToImage(), "row-menu-light");
  EXPECT_TRUE(t.exists(tk::test::byText("Close connection")));
  EXPECT_TRUE(t.exists(tk::test::byText("Copy host")));
  EXPECT_FALSE(t.exists(tk::test::byText("Only this app")));  // the page offers none
  t.tap(tk::test::byText("Hide this host"));
  t.pumpAndSettle();
  EXPECT_EQ(hidden, QStringList{"live"});
  // The sheet opened from the row takes the page's close action into its header.
  t.tap(tk::test::byText(QStringLiteral("www.google.com")));
  t.pumpAndSettle();
  QStringList tips;
  // The tooltips are collected in tree order, and the order is part of the check. A button without
  // a tooltip would add an empty string and so show up as a mismatch.
  for (tk::Element* e : t.elements(tk::test::byType<tessel::AppBarActionButton>()))
    tips << static_cast<const tessel::AppBarActionButton&>(e->view()).data.tooltip.value_or("");
  // The header's close, the sheet frame's own close and the sheet's menu in its bar.
  EXPECT_EQ(tips, QStringList({"Close connection", "Close", "More"})) << tips.join(",").toStdString();
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

namespace {
// Counts its builds and shows the repeat count of `id`.
class RepeatProbe : public tk::StatelessView {
 public:
  RepeatProbe(QString id, int* builds) : id(std::move(id)), builds(builds) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    // build is const, so the count is kept outside, behind a pointer. The counter must outlive the
    // view.
    ++*builds;
    // Reading the count through the context makes this view depend on `id`, and that dependency is
    // what the test measures.
    return mk<tk::Text>(QString("%1=%2").arg(id).arg(TrackerRepeats::of(ctx, id)));
  }
  QString id;
  int* builds;
};
}  // namespace

TEST(TrackerViews, RepeatsRebuildOnlyTheirOwnIdAndLifetimeTicks) {
  Fixture f;
  tk::test::Tester t({300, 200});
  int builds = 0;
  // One probe object is used in all rebuilds of the builder below. As the same view comes back
  // each time, a new build of it points to a changed dependency, not to a new view from its
  // parent.
  auto probe = std::make_shared<RepeatProbe>("a", &builds);
  tk::ValueNotifier<QHash<QString, int>> counts{QHash<QString, int>{{"a", 2}, {"b", 5}}};
  t.pumpView(root(mk<tk::ListenableBuilder>(&counts, [&](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
                    return mk<TrackerRepeats>(counts.value(), probe);
                  }),
                  f.c.get(), {300, 200}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("a=2")));
  const int before = builds;
  counts.setValue({{"a", 2}, {"b", 7}});  // another id's count
  t.pumpAndSettle();
  // Only "b" moved, from 5 to 7, while "a" stayed at 2. A scope that told all its readers about
  // any change of the table would raise the count here.
  EXPECT_EQ(builds, before);
  counts.setValue({{"b", 7}});  // own entry gone: 1
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("a=1")));

  // The lifetime of a live connection follows the clock second by second.
  const QDateTime base = f.info("live").start.addSecs(41);
  const auto started = t.now();
  TrackerLifetime::now() = [&] {
    return base.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(t.now() - started).count());
  };
  auto lifetime = mk<TrackerLifetime>(f.info("live"), [](tk::BuildContext&, const QString& s) -> tk::ViewPtr {
    return mk<tk::Text>(s);
  });
  t.pumpView(root(mk<widgets::TrackerClock>(lifetime), f.c.get(), {300, 200}));
  // A single frame with no time added keeps the clock at 41 seconds. Settling could let time pass
  // and move the text on before it is checked.
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("0:41")));
  // The first pump lets the second run out, and the next one gives the new text a frame to appear.
  // By then 41 s plus 1016 ms have passed, which still reads "0:42".
  t.pump(tk::ms(1000));
  t.pump(tk::ms(16));
  EXPECT_TRUE(t.exists(tk::test::byText("0:42")));
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  TrackerLifetime::now() = [] { return kNow; };
}

// The list's rows keep what they built while their record stays: a rebuild of the list after one
// connection closed rebuilds that row alone; while the rows catch up, a changed row takes its
// record a frame later.
TEST(TrackerViews, ListRowsRebuildOnlyWhenTheirRecordChanges) {
  Fixture f;
  ConnectionLog log;
  log = log.open(f.all);
  ConnectionRows rows;
  rows.update(log);
  const QString title = "Connection details";
  // The builder runs again when the rows notify. The children are keyed by id, so a row keeps its
  // element and what it built when a connection is added beside it.
  auto list = mk<tk::ListenableBuilder>(&rows, [&rows, title](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    tk::Views children;
    for (const auto& i : rows.held())
      children.push_back(tk::keyed(tk::valueKey(i.id), mk<TrackerInfoRow>(&rows, i.id, TrackerClose{}, title)));
    auto col = mk<tk::Column>(children);
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return col;
  });
  tk::test::Tester t({420, 480});
  t.pumpView(root(mk<widgets::TrackerClock>(list), f.c.get(), {420, 480}));
  t.pumpAndSettle();
  // Each row's built item, and whether the record it shows is closed.
  auto items = [&] {
    // Maps a connection id to the view object now in the tree. The addresses are only compared:
    // the same address before and after stands for an item that was kept, another one for an item
    // that was built anew.
    std::map<QString, const tk::View*> out;
    for (tk::Element* e : t.elements(tk::test::byType<TrackerInfoItem>()))
      out[static_cast<const TrackerInfoItem&>(e->view()).info.id] = &e->view();
    return out;
  };
  auto shownClosed = [&](const QString& id) {
    for (tk::Element* e : t.elements(tk::test::byType<TrackerInfoItem>()))
      if (const auto& item = static_cast<const TrackerInfoItem&>(e->view()); item.info.id == id)
        return item.info.closedAt.has_value();
    // An id without a row also gives false, so the "not closed yet" checks say something only
    // about rows known to be on screen.
    return false;
  };
  const auto before = items();
  ASSERT_EQ(before.size(), 3u);
  ASSERT_FALSE(shownClosed("live"));

  // "live" closes and a connection opens: the list rebuilds, only the closed row's item is new.
  TrackerInfo opened = f.info("live");
  opened.id = "opened";
  // Closing keeps "live" in the log with its closing time set, and opening adds one more, so three
  // rows become four. rows.update passes the change on at once, and one frame is enough to show
  // it.
  log = log.close({"live"}, kNow).open({opened});
  rows.update(log);
  t.pump();
  const auto after = items();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_NE(after.at("live"), before.at("live")) << "the changed row kept its old record";
  EXPECT_EQ(after.at("closed"), before.at("closed")) << "an unchanged row was rebuilt";
  EXPECT_EQ(after.at("failed"), before.at("failed")) << "an unchanged row was rebuilt";
  EXPECT_TRUE(shownClosed("live"));

  // Catching up: the frame of the change keeps the old record, a later one takes the new.
  TrackerInfo another = opened;
  another.id = "another";
  log = log.close({"opened"}, kNow).open({another});
  // Unlike update, catchUp lets the changed row keep its old record for the frame of the change.
  // That is why "opened" must still look open after one pump, and closed after the two that
  // follow.
  rows.catchUp(log);
  t.pump();
  EXPECT_FALSE(shownClosed("opened"));
  t.pump();
  t.pump();
  EXPECT_TRUE(shownClosed("opened"));
  // Compared with the item from the very start: through an update and a catch-up, the row whose
  // record never changed has kept the same view.
  EXPECT_EQ(items().at("closed"), before.at("closed"));
  rows.dispose();
}


namespace {

// How a label line shows one of its texts.
enum class Seen { whole, cut, hidden };
// Turns the state into a word so that a failed comparison prints "cut" or "hidden" rather than a
// number.
const char* nameOf(Seen s) { return s == Seen::whole ? "whole" : s == Seen::cut ? "cut" : "hidden"; }

// Every text inside a label line below `r`, as the last layout shows it.
void lineTexts(tk::RenderObject* r, std::map<QString, Seen>& out, std::optional<bool> shown = std::nullopt) {
  // `shown` is empty until the walk enters a label line, so paragraphs elsewhere, such as row
  // titles, are skipped. Inside a line, hidden goes before cut: a text that is not shown is not
  // asked whether it overflowed. If the same text occurs in two lines, the one visited last is
  // kept.
  if (auto* p = dynamic_cast<tk::RenderParagraph*>(r); p && shown)
    out[p->text().toPlainText()] = !*shown ? Seen::hidden : p->didOverflow() ? Seen::cut : Seen::whole;
  // Whether a text shows is asked of the label line for its direct children only; deeper objects
  // inherit the answer. In a line within a line both must show the child, so what the outer one
  // hides stays hidden.
  const bool line = dynamic_cast<widgets::RenderLabelLine*>(r) != nullptr;
  r->visitChildren([&](tk::RenderObject* c) {
    const auto* box = dynamic_cast<tk::RenderBox*>(c);
    lineTexts(c, out, line && box ? std::optional(widgets::RenderLabelLine::isShown(box) && shown.value_or(true)) : shown);
  });
}

// Each expected text stands in a label line as expected.
void expectSeen(tk::test::Tester& t, const std::map<QString, Seen>& expected) {
  std::map<QString, Seen> seen;
  lineTexts(t.binding().renderView(), seen);
  for (const auto& [text, how] : expected) {
    // Reported on its own and skipped, because at() would throw for a text that is not in the map.
    // Texts found in the tree but not listed by the caller are not checked.
    if (!seen.count(text)) {
      ADD_FAILURE() << text.toStdString() << " is in no label line";
      continue;
    }
    EXPECT_STREQ(nameOf(seen.at(text)), nameOf(how)) << text.toStdString();
  }
}

const QString kRefusal = "dial tcp 203.0.113.9:8443: connection refused";

// Rail rows of a process, a failure with its long message, a group and a rule without labels.
tk::ViewPtr railRows() {
  tk::Views rows{
      mk<TrackerRailRow>("chrome.exe", "Process", std::vector<TrackerLabelText>{{"UID 1000"}}, RailMark::step, true, false),
      mk<TrackerRailRow>("Failed after 5 s", "Connection",
                         std::vector<TrackerLabelText>{{"Refused", RecordTone::error}, {kRefusal}}, RailMark::error, false,
                         false),
      mk<TrackerRailRow>("Proxy", "Proxy group", std::vector<TrackerLabelText>{{"Selector"}}, RailMark::step, false, false),
      mk<TrackerRailRow>("DOMAIN-SUFFIX,google.com", "Rule", std::vector<TrackerLabelText>{}, RailMark::end, false, true)};
  auto col = mk<tk::Column>(rows);
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return col;
}

}  // namespace

// A rail row's second line is one label line: the labels keep their room and the caption takes
// what they leave, cut or dropped when that is short; with room, every text shows whole.
TEST(TrackerViews, RailRowLabelsComeBeforeTheCaption) {
  struct Case {
    double width;
    std::map<QString, Seen> seen;
  };
  // With 300 wide the failure row drops "Connection", keeps "Refused" whole and cuts the long
  // message; with 150 the message goes too. "Process" still fits beside "UID 1000" at 300 but not
  // at 150. "Rule" has no labels to give way to and so is whole at all three widths.
  const std::vector<Case> cases{
      {600,
       {{"Process", Seen::whole}, {"UID 1000", Seen::whole}, {"Connection", Seen::whole}, {"Refused", Seen::whole},
        {kRefusal, Seen::whole}, {"Proxy group", Seen::whole}, {"Selector", Seen::whole}, {"Rule", Seen::whole}}},
      {300,
       {{"Process", Seen::whole}, {"UID 1000", Seen::whole}, {"Connection", Seen::hidden}, {"Refused", Seen::whole},
        {kRefusal, Seen::cut}, {"Proxy group", Seen::whole}, {"Selector", Seen::whole}, {"Rule", Seen::whole}}},
      {150,
       {{"Process", Seen::hidden}, {"UID 1000", Seen::whole}, {"Connection", Seen::hidden}, {"Refused", Seen::whole},
        {kRefusal, Seen::hidden}, {"Proxy group", Seen::hidden}, {"Selector", Seen::whole}, {"Rule", Seen::whole}}},
  };
  for (const Case& c : cases) {
    for (const Look& look : kLooks) {
      const QString name = QString("rail-rows-%1-%2").arg(int(c.width)).arg(look.name());
      SCOPED_TRACE(name.toStdString());
      Fixture f;
      tk::test::Tester t({c.width, 400});
      t.pumpView(root(railRows(), f.c.get(), {c.width, 400}, look));
      t.pumpAndSettle();
      shot(t.renderToImage(), name);
      expectSeen(t, c.seen);
      for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    }
  }
}

// The line that joins rail rows is drawn in the kit's divider colour, light and dark.
TEST(TrackerViews, TheRailLineTakesTheDividerColour) {
  for (const Look& look : {kLooks[0], kLooks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    Fixture f;
    // At this ratio one logical unit is two pixels, so positions taken from the layout are
    // multiplied by it before the image is read.
    const double dpr = 2;
    tk::test::Tester t({400, 200}, dpr);
    auto row = mk<TrackerRailRow>("Proxy", "Proxy group", std::vector<TrackerLabelText>{{"Selector"}}, RailMark::step,
                                  false, false);
    // Filled in while the view is built, from a context below the theme, so it holds the colour
    // for the brightness under test. It can be read only after pumpView.
    tk::Color divider;
    auto probe = mk<tk::Builder>([&divider, row](tk::BuildContext& c) -> tk::ViewPtr {
      divider = tessel::Divider::colorOf(c);
      return row;
    });
    t.pumpView(root(mk<tk::Align>(tk::Alignment::topLeft(), mk<tk::SizedBox>(400, -1, probe)), f.c.get(), {400, 200}, look));
    t.pumpAndSettle();
    const QImage img = t.renderToImage();
    const tk::Rect box = t.globalRect(tk::test::byType<TrackerRailRow>());
    // Two pixels below the row's top the line stands alone above the dot; the row's start edge
    // shows the background it is drawn over.
    const int y = int((box.top + 2) * dpr);
    const QColor bg = img.pixelColor(int(box.left * dpr) + 1, y);
    QColor line = bg;
    int far = 0;
    // Looks through the first 60 logical units, 120 pixels, for the one that differs most from the
    // background. The test thus need not know where the line runs, and a half-covered pixel at its
    // edge loses to a fully covered one.
    for (int x = int(box.left * dpr); x < int((box.left + 60) * dpr); ++x) {
      const QColor c = img.pixelColor(x, y);
      const int d = std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue());
      if (d > far) far = d, line = c;
    }
    const double a = divider.a;
    // The divider colour may be partly transparent, so the expected pixel is the colour mixed with
    // the background by its alpha: 0 over 200 with an alpha of 0.25 gives 150. Its channels run
    // from 0 to 1 and are scaled to 255 first. The tolerance of 3 takes up rounding.
    auto over = [a](int fg, int back) { return int(std::lround(fg * a + back * (1 - a))); };
    EXPECT_NEAR(line.red(), over(int(std::lround(divider.r * 255)), bg.red()), 3);
    EXPECT_NEAR(line.green(), over(int(std::lround(divider.g * 255)), bg.green()), 3);
    EXPECT_NEAR(line.blue(), over(int(std::lround(divider.b * 255)), bg.blue()), 3);
    shot(img, "rail-line-" + look.name());
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

// A live connection's lifetime ticks each second wherever it shows: in the timeline's status
// row, in a related row and in the header, its digits are tabular so that its width holds.
TEST(TrackerViews, TickingLifetimesKeepTheirWidth) {
  Fixture f;
  const TrackerInfo live = f.info("live");
  struct Case {
    const char* name;
    // A function rather than a finished view, so that the tree is made anew for the Tester it is
    // shown in.
    std::function<tk::ViewPtr()> view;
  };
  const std::vector<Case> cases{
      {"timeline", [&] { return mk<TrackerInfoDetailView>(live, mk<TrackerInfoHeader>(live, true)); }},
      {"related", [&] { return mk<RelatedConnections>("Related connections 1", QStringList{live.id}, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::test::Tester t({760, 760});
    t.pumpView(root(mk<widgets::TrackerClock>(c.view()), f.c.get(), {760, 760}));
    t.pumpAndSettle();
    int seen = 0;
    // A std::function, since the lambda has to call itself by name for the children.
    std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(r)) {
        const tk::TextSpan& span = p->text();
        if (span.toPlainText().startsWith("Active ")) {
          ++seen;
          // The text may sit in the span itself or in its first child. In the second case the
          // child's style is laid over the parent's, so tabular figures count wherever they were
          // set; a style that leaves them unset counts as not tabular.
          const tk::TextStyle style = span.children.empty() ? span.style : span.style.merge(span.children.front().style);
          EXPECT_TRUE(style.tabularFigures.value_or(false)) << span.toPlainText().toStdString();
        }
      }
      r->visitChildren(walk);
    };
    walk(t.binding().renderView());
    // Without this the test would pass when no lifetime is found at all, for instance after a
    // change of the word "Active".
    EXPECT_GT(seen, 0);
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

// With hide-IP on, the address of a live connection reads "*****" in the timeline's connect
// step and in a related row, as in its own row and address rows.
TEST(TrackerViews, HideIpHidesTheAddressInTheTimelineAndRelatedRows) {
  Fixture f(false, {}, true);
  const TrackerInfo live = f.info("live");
  // Without a process a related row is titled by its host, here an address.
  TrackerInfo bare = live;
  bare.id = "bare";
  bare.metadata.process.clear();
  bare.metadata.host = "142.250.72.14";
  // Related rows look their connections up by id in the log, so the edited copy has to be added
  // there before it can show.
  f.c->notifier(requestsProvider)->addRequests({bare});
  // The first two cases show the destination of "live" with its port, 443, kept beside the mask.
  // The last has an address as its title, which must be masked as a whole.
  const std::vector<std::pair<const char*, std::function<tk::ViewPtr()>>> cases{
      {"TCP *****:443", [&] { return mk<TrackerInfoDetailView>(live, mk<TrackerInfoHeader>(live, true)); }},
      {"*****:443", [&] { return mk<RelatedConnections>("Related connections 1", QStringList{live.id}, true); }},
      {"*****", [&] { return mk<RelatedConnections>("Related connections 1", QStringList{bare.id}, true); }},
  };
  for (const auto& [text, view] : cases) {
    SCOPED_TRACE(text);
    tk::test::Tester t({760, 760});
    t.pumpView(root(mk<widgets::TrackerClock>(view()), f.c.get(), {760, 760}));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(tk::test::byText(text)));
    // Searches for part of a text anywhere on the page, so an address left in a title, a label or
    // a longer sentence is found as well.
    EXPECT_FALSE(t.exists(tk::test::byText("142.", true)));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

// In the timeline a step's labels keep their room before its name, which shows only where they
// leave enough of it.
TEST(TrackerViews, TimelineStepsGiveWayToTheirLabels) {
  struct Case {
    const char* id;
    double width;
    std::map<QString, Seen> seen;
  };
  // "Download 7MB" comes from the 7340032 bytes of "live", which are 7 × 1024 × 1024. The failure
  // message shows its address as *** although this fixture does not hide IPs, while the rail rows
  // above get the raw message directly. Steps with short or no labels, such as "Node" at 400, keep
  // their name.
  const std::vector<Case> cases{
      {"failed", 440, {{"Refused", Seen::whole}, {"Connection", Seen::hidden}, {"Status", Seen::whole}}},
      {"failed", 700,
       {{"Refused", Seen::whole}, {"dial tcp ***: connection refused", Seen::whole}, {"Connection", Seen::whole}}},
      {"live", 400,
       {{"fake-ip mapping", Seen::whole}, {"DNS", Seen::hidden}, {"Node", Seen::whole}, {"Connection", Seen::whole},
        {"Download 7MB", Seen::whole}, {"Status", Seen::hidden}}},
      {"closed", 400, {{"Finished", Seen::whole}, {"Status", Seen::hidden}}},
  };
  for (const Case& c : cases) {
    for (const Look& look : {kLooks[0], kLooks[1]}) {
      const QString name = QString("timeline-%1-%2-%3").arg(c.id).arg(int(c.width)).arg(look.name());
      SCOPED_TRACE(name.toStdString());
      Fixture f;
      const TrackerInfo info = f.info(c.id);
      tk::test::Tester t({c.width, 760});
      auto detail = mk<widgets::TrackerClock>(mk<TrackerInfoDetailView>(info, mk<TrackerInfoHeader>(info, true)));
      t.pumpView(root(detail, f.c.get(), {c.width, 760}, look));
      t.pumpAndSettle();
      shot(t.renderToImage(), name);
      expectSeen(t, c.seen);
      for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    }
  }
}

// The exit node's step carries its measured delay whether or not the chain's second entry is a
// group the core reported (without one, the result under the default test address).
TEST(TrackerViews, TheTimelinesNodeStepCarriesTheMeasuredDelay) {
  struct Case {
    QStringList chains;
    const char* groupType;  // the node step's group note, none without a known group
  };
  // "Auto" is a group of the fixture and gives the step its "URLTest" note. "Relay-In" is in no
  // group list, so the note is missing, but the node is the same and its 88 ms must still show.
  const std::vector<Case> cases{
      {{"JP-Tokyo-01", "Auto", "Proxy"}, "URLTest"},
      {{"JP-Tokyo-01", "Relay-In", "Proxy"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chains.join(" < ").toStdString());
    Fixture f;
    // A copy, so that the chain can be replaced for this case without touching the fixture's
    // record.
    TrackerInfo info = f.info("live");
    info.chains = c.chains;
    tk::test::Tester t({760, 760});
    t.pumpView(root(mk<widgets::TrackerClock>(mk<TrackerInfoDetailView>(info, mk<TrackerInfoHeader>(info, true))),
                    f.c.get(), {760, 760}));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(tk::test::byText("Delay 88 ms")));
    EXPECT_EQ(t.exists(tk::test::byText("URLTest")), c.groupType != nullptr);
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}
