// The HTTP-capture settings: the record limits offered, when no host is set up, and the capture
// menu, each entry changing only its own field of the MITM settings.
#include "tests/support/state_test.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/views/connection/http_capture.h"
#include "verdane/views/connection/requests_view.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

// Compares the capture helpers with small tables of settings and expected results, then works the
// capture menu against a settings provider in a container. The menu test taps entries one after
// another and compares the whole config each time, carrying the expected changes along.
TEST(HttpCapture, LimitChoicesAddTheLimitInForceInOrder) {
  struct Case {
    int64_t inForce;
    QList<int64_t> choices;
  };
  // The standing choices are 500, 1000, 2000, 5000, 10000 and 20000. A limit of 3000 is sorted in
  // after 2000, 100 goes to the front and 50000 to the end, while 2000 is already there and is not
  // doubled.
  for (const Case& c : {Case{3000, {500, 1000, 2000, 3000, 5000, 10000, 20000}},
                        Case{2000, {500, 1000, 2000, 5000, 10000, 20000}},
                        Case{100, {100, 500, 1000, 2000, 5000, 10000, 20000}},
                        Case{50000, {500, 1000, 2000, 5000, 10000, 20000, 50000}}})
    EXPECT_EQ(httpCaptureLimitChoices(c.inForce), c.choices) << c.inForce;
}

TEST(HttpCapture, NoHostUnlessAModuleOrAnIncludedHost) {
  struct Case {
    QStringList hosts;
    bool module;
    bool noHost;
  };
  // A leading minus excludes a host, so a list of nothing but such entries counts as no host. One
  // entry without it is enough, and so is a module, even beside an excluded host.
  for (const Case& c : {Case{{}, false, true}, Case{{"-a.example", "-b.example"}, false, true},
                        Case{{"-a.example", "b.example"}, false, false}, Case{{}, true, false},
                        Case{{"-a.example"}, true, false}}) {
    Mitm m;
    m.hostname = c.hosts;
    EXPECT_EQ(httpCaptureHasNoHost(m, c.module), c.noHost) << c.hosts.join(",").toStdString() << " module " << c.module;
  }
}

TEST(HttpCapture, CapturingNeedsMitmAndCapture) {
  // All four combinations, of which only both switches together capture.
  for (const auto& [enable, capture, on] : std::vector<std::tuple<bool, bool, bool>>{
           {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}}) {
    PatchClashConfig p;
    p.mitm.enable = enable;
    p.mitm.capture = capture;
    EXPECT_EQ(httpCapturing(p), on);
    // The page's own switches stay off whatever the settings say.
    EXPECT_FALSE(showsHttp(p));
    EXPECT_FALSE(offersCapture(p));
  }
}

class CaptureMenu : public kstest::StateTest {};

TEST_F(CaptureMenu, EntriesMarkTheSettingsAndChangeOnlyTheirField) {
  sc::Container c;
  std::vector<sc::Subscription> kept;
  kept.push_back(c.listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
  PatchClashConfig start;
  // Fields that the menu must leave alone are filled in as well, so comparing whole configs
  // catches an entry that writes more than its own.
  start.mitm.enable = true;
  start.mitm.hostname = {"a.example"};
  start.mitm.h2 = true;
  start.logLevel = LogLevel::debug;
  c.notifier(patchClashConfigProvider)->setValue(start);
  const AppLocalizations& l = appLocalizationsFor(l10n::Language::en);

  // The entries are built from the settings passed in and keep their marks, so the menu is built
  // anew after a change before it is looked at again.
  auto items = httpCaptureMenuItems(c, l, c.read(patchClashConfigProvider).mitm);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->label, "Turn on");
  EXPECT_EQ(items[0]->detail, "Kept in memory only");
  ASSERT_TRUE(items[0]->section && items[0]->section->title);
  EXPECT_EQ(*items[0]->section->title, "HTTP capture");
  EXPECT_EQ(items[0]->checked, false);
  // Capture is off at the start, so the second entry, which turns it off, carries the mark.
  EXPECT_EQ(items[1]->checked, true);
  EXPECT_EQ(items[2]->label, "Maximum records");
  EXPECT_EQ(items[2]->detail, "2000");
  ASSERT_EQ(items[2]->children.size(), 6u);
  // Third of the standing choices, 2000, which is the limit in force although the test never set
  // one.
  EXPECT_EQ(items[2]->children[2]->checked, true);

  items[0]->onTap();
  PatchClashConfig now = c.read(patchClashConfigProvider);
  EXPECT_TRUE(now.mitm.capture);
  // Collects the changes step by step and is never reset, so later comparisons also prove that
  // earlier taps were kept.
  PatchClashConfig expected = start;
  expected.mitm.capture = true;
  EXPECT_EQ(now, expected);

  items = httpCaptureMenuItems(c, l, now.mitm);
  items[2]->children[4]->onTap();  // 10000
  now = c.read(patchClashConfigProvider);
  expected.mitm.captureEntries = 10000;
  EXPECT_EQ(now, expected);
  items = httpCaptureMenuItems(c, l, now.mitm);
  EXPECT_EQ(items[2]->detail, "10000");
  items[1]->onTap();
  // The limit of 10000 stays in the expected config: turning capture off must not put it back to
  // 2000.
  expected.mitm.capture = false;
  EXPECT_EQ(c.read(patchClashConfigProvider), expected);
}

}  // namespace
}  // namespace ks::views
