/*
 * Drives the profile actions from start to finish: a local server plays the subscription host,
 * scripted answers play the core, and results are read back from the provider container, the
 * profile files and the database. Tests that need stored rows write them before startActions() and
 * then wait until the profile list shows the expected count. Server answers and core verdicts are
 * set up before the action that consumes them. The recorders dialogs and setup show what an action
 * asked of the user interface and of the proxy runtime.
 */
#include "tests/verdane/providers/action_support.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/runtime_state.h"
#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>

using namespace ks;

namespace {

class ProfilesActionTest : public kstest::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // The answer reads verdict when the core is called, not here, so a test can let one file pass
    // and have the next one refused just by assigning verdict between two actions.
    core.answers[QStringLiteral("config.validate")] = [this](const Json&) { return verdict; };
    core.answers[QStringLiteral("proxy.convert")] = [](const Json&) { return Json::array(); };
    core.answers[QStringLiteral("profile.clearEffect")] = [](const Json&) { return Json(); };
  }
  // Looks the action up on every call instead of keeping it, so it follows the current container.
  // The table test for deleting the current profile resets the container between its cases and
  // relies on this.
  std::shared_ptr<ProfilesAction> action() { return container->notifier(profilesActionProvider); }
  // The id goes into the path, so profile 7 downloads from /p7 and requestedPaths() shows which
  // profile a request was made for. This only builds the value; storing it is up to the caller.
  Profile urlProfile(int64_t id, const QString& label) {
    Profile p = Profile::normal(id, label, server.url(QStringLiteral("/p") + QString::number(id)));
    p.type = ProfileType::url;
    return p;
  }
  // Takes the second word of the raw request: "GET /p7 HTTP/1.1" gives "/p7". value(1) yields an
  // empty string when there is no second word, where an index would run out of range.
  QStringList requestedPaths() const {
    QStringList out;
    for (const QByteArray& r : server.requests()) out << QString::fromUtf8(r.split(' ').value(1));
    return out;
  }
  // Queues one successful answer. Answers are used up in the order they were queued, so a test
  // that mixes failures and successes must push them in the order of the expected requests.
  void reply(const QByteArray& body = configText(), QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    server.push({200, std::move(headers), body});
  }
  // The path follows from the profiles folder and the id alone, so it can still be worked out
  // after the profile's row is gone. The deletion tests depend on that.
  QString fileOf(int64_t id) { return storage::profileDiskPath(storage::appPath().profilesPath(), id); }
  bool marked(const QString& key) { return container->read(updatingKeysProvider).contains(key); }

  Json verdict;  // null: the core accepts the file; a text: its complaint
};

}  // namespace

TEST_F(ProfilesActionTest, ALinkFillsOrRepointsTheOneSubscriptionProfile) {
  startActions();
  reply(configText(), {{"content-disposition", "attachment; filename=Operator"}});
  wait(action()->addProfileFromLink(server.url(QStringLiteral("/sub?token=1"))));
  ASSERT_EQ(profiles().size(), 1);
  Profile first = profiles().first();
  // A link goes to one fixed id, which is why the second link below changes this row and the
  // profile count stays at one.
  EXPECT_EQ(first.id, Profile::kPanelSubscriptionId);
  EXPECT_EQ(first.label, QStringLiteral("Operator"));
  EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<int64_t>(Profile::kPanelSubscriptionId));
  EXPECT_TRUE(QFileInfo::exists(fileOf(first.id)));
  // The profiles page is brought forward: the root navigator goes back to its first route.
  EXPECT_EQ(dialogs.popsToFirstRoute, 1);
  EXPECT_EQ(container->read(currentPageLabelProvider), PageLabel::profiles);

  // A second link re-points the same profile and keeps what the user set on it.
  first.selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("a"));
  container->notifier(profilesProvider)->put(first);
  // This answer suggests the name Other, yet the label is expected to stay Operator: the server's
  // file name labels the profile only when it is first created.
  reply(configText(QStringLiteral("b")), {{"content-disposition", "attachment; filename=Other"}});
  const QString second = server.url(QStringLiteral("/sub?token=2"));
  wait(action()->addProfileFromLink(second));
  // An assertion that ends the test, because first() on an empty list is undefined.
  ASSERT_EQ(profiles().size(), 1);
  EXPECT_EQ(profiles().first().url, second);
  EXPECT_EQ(profiles().first().label, QStringLiteral("Operator"));
  EXPECT_TRUE(valueEquals(profiles().first().selectedMap, first.selectedMap));
  EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(ProfilesActionTest, ARejectedDownloadKeepsTheWorkingSubscription) {
  Profile old = urlProfile(Profile::kPanelSubscriptionId, QStringLiteral("Mine"));
  seedProfiles({old});
  startActions();
  // The seeded row must be in the list before the link is added, so that the link meets an
  // existing subscription profile and not an empty list.
  waitForProfiles(1);
  reply(configText());
  wait(action()->addProfileFromLink(server.url(QStringLiteral("/sub?token=1"))));
  // From here on the core answers with a complaint. The download for token=1 has already been
  // accepted and installed, so the one for token=new arrives whole and fails only at the check.
  verdict = QStringLiteral("proxy group \"G\" is empty").toStdString();
  reply(configText());
  wait(action()->addProfileFromLink(server.url(QStringLiteral("/sub?token=new"))));
  // Address and file have to stay a pair: after the refusal both still belong to token=1. The file
  // is read through the decrypting reader because the comparison is about its content, not about
  // how it lies on disk.
  const QString installed = storage::readDecryptedConfigFile(fileOf(old.id));
  EXPECT_EQ(profile(old.id)->url, server.url(QStringLiteral("/sub?token=1")));
  EXPECT_EQ(installed.toUtf8(), configText());
  ASSERT_EQ(dialogs.alerts.size(), 1);
  EXPECT_EQ(dialogs.alerts.first().first, QStringLiteral("Add profile"));
  // The core's complaint reaches the alert word for word, under the localized title of the action.
  EXPECT_EQ(dialogs.alerts.first().second, QStringLiteral("proxy group \"G\" is empty"));
  // The refused download must not stay behind in the temp folder.
  EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("temp"))).entryList(QDir::Files).isEmpty());
}

TEST_F(ProfilesActionTest, ARefreshKeepsEditsMadeDuringTheDownloadAndItsMarkGoes) {
  seedProfiles({urlProfile(7, QStringLiteral("Old"))});
  startActions();
  waitForProfiles(1);
  reply(configText(), {{"subscription-userinfo", "upload=1; download=2; total=10"}});
  // begin() starts the update without waiting for its end, so everything up to finish() happens
  // while the download is still open.
  auto run = begin(action()->updateProfile(*profile(7), true));
  EXPECT_TRUE(marked(QStringLiteral("profile_7")));
  Profile renamed = *profile(7);
  renamed.label = QStringLiteral("Renamed");
  // The update was started with a copy labelled Old. If it stored that copy at the end, this
  // rename would be lost; it has to merge its results into the profile as it is by then.
  container->notifier(profilesProvider)->put(renamed);
  finish(run);
  EXPECT_EQ(profile(7)->label, QStringLiteral("Renamed"));
  // Checked with an assertion because the next line dereferences it. The numbers come from the
  // subscription-userinfo header, where total=10.
  ASSERT_TRUE(profile(7)->subscriptionInfo);
  EXPECT_EQ(profile(7)->subscriptionInfo->total, 10);
  EXPECT_TRUE(profile(7)->lastUpdateDate);
  EXPECT_FALSE(marked(QStringLiteral("profile_7")));

  // A failed download propagates and still removes the mark.
  server.push({500, {}, "down"});
  EXPECT_ANY_THROW(wait(action()->updateProfile(*profile(7), true)));
  EXPECT_FALSE(marked(QStringLiteral("profile_7")));
}

TEST_F(ProfilesActionTest, OnlyASubscriptionWhoseFileIsMissingIsDownloadedAgain) {
  Profile sub = urlProfile(7, QStringLiteral("Sub"));
  // A file profile has no address, so there is nothing it could be downloaded from.
  Profile local = Profile::normal(8, QStringLiteral("Local"), QString());
  local.type = ProfileType::file;
  seedProfiles({sub, local});
  startActions();
  waitForProfiles(2);
  reply(configText());
  // Seeding stored only the row, so the file of profile 7 does not exist yet and the call has to
  // fetch it. A returned profile means that a download took place; an empty result means that
  // nothing was done.
  const std::optional<Profile> refreshed = wait(action()->refreshMissingFile(*profile(7)));
  ASSERT_TRUE(refreshed);
  EXPECT_TRUE(refreshed->lastUpdateDate);
  EXPECT_TRUE(QFileInfo::exists(fileOf(7)));
  EXPECT_EQ(requestedPaths(), QStringList({"/p7"}));
  // With its file in place nothing is fetched; a file profile is never fetched.
  EXPECT_FALSE(wait(action()->refreshMissingFile(*profile(7))));
  EXPECT_FALSE(wait(action()->refreshMissingFile(*profile(8))));
  // Still the one request from the first call, so neither of the two later calls reached the
  // server.
  EXPECT_EQ(requestedPaths().size(), 1);
}

TEST_F(ProfilesActionTest, AProfileDeletedDuringItsDownloadIsClearedNotStoredAgain) {
  seedProfiles({urlProfile(7, QStringLiteral("Old")), urlProfile(8, QStringLiteral("Other"))});
  startActions();
  waitForProfiles(2);
  reply(configText());
  // The update has to be under way before the row is deleted. With the opposite order there would
  // be no profile 7 left to start from.
  auto run = begin(action()->updateProfile(*profile(7)));
  // Deleting goes through the list's notifier here, not through deleteProfile(), so the
  // profile.clearEffect counted below is not the result of a direct deleteProfile() call.
  wait(container->notifier(profilesProvider)->del(7));
  finish(run);
  // The finished download must bring back neither the row nor the file: a file without a row would
  // belong to no profile.
  EXPECT_FALSE(profile(7));
  EXPECT_FALSE(QFileInfo::exists(fileOf(7)));
  EXPECT_EQ(core.count(QStringLiteral("profile.clearEffect")), 1);
  // last() also fixes the order: clearing the effect of profile 7 is the final thing the core is
  // asked for.
  EXPECT_EQ(core.arguments.last()["profile-id"], 7);
}

TEST_F(ProfilesActionTest, DeletingWithoutACoreRemovesTheFileAndAsksNoCore) {
  seedProfiles({urlProfile(7, QStringLiteral("Old")), urlProfile(8, QStringLiteral("Other"))});
  startActions();
  waitForProfiles(2);
  // Seeded rows come without files. An empty file is created by hand, since otherwise the check
  // that it is gone would pass even if nothing had been deleted.
  QDir().mkpath(QFileInfo(fileOf(7)).path());
  QFile file(fileOf(7));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // A scope whose core is gone, as at exit: the action there reads no controller.
  std::unique_ptr<sc::Container> gone = container->scope(
      {sc::overrideWithValue(ks::core::coreHandlerProvider, static_cast<ks::core::CoreController*>(nullptr)),
       sc::overrideWith(profilesActionProvider, [] { return std::make_shared<ProfilesAction>(); })});
  // The call goes to the scope's own action, while the profiles below are read through the parent
  // container. The scope overrides only the core handler and the action, so both work on the same
  // stored profiles.
  wait(gone->notifier(profilesActionProvider)->deleteProfile(7));
  EXPECT_FALSE(profile(7));
  EXPECT_TRUE(profile(8));
  EXPECT_FALSE(QFileInfo::exists(fileOf(7)));
  // The scripted core still exists in the parent container, so a call that reached it by mistake
  // would be counted here.
  EXPECT_EQ(core.count(QStringLiteral("profile.clearEffect")), 0);
  gone.reset();
}

// Without a controller a profile check fails with a clear error: nothing passes unchecked and
// nothing crashes.
TEST_F(ProfilesActionTest, ChecksWithoutACoreFailAndPassNothing) {
  startActions();
  std::unique_ptr<sc::Container> gone = container->scope(
      {sc::overrideWithValue(ks::core::coreHandlerProvider, static_cast<ks::core::CoreController*>(nullptr)),
       sc::overrideWith(profilesActionProvider, [] { return std::make_shared<ProfilesAction>(); })});
  auto action = gone->notifier(profilesActionProvider);
  EXPECT_THROW(wait(action->validator()(QStringLiteral("/nowhere/config.yaml"), QString())), AppException);
  // The scripted core would accept these bytes, as verdict is null, so the exception has to come
  // from the absent controller and not from the content.
  EXPECT_THROW(wait(action->validateConfigWithData(QByteArray("proxies: []"))), AppException);
  gone.reset();
}

TEST_F(ProfilesActionTest, AutoUpdateFetchesOnlyDueUrlProfilesOneFailureAtATime) {
  // Taken once, so that the ages in the table and the final check are measured from the same
  // moment.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Case {
    int64_t id;
    ProfileType type;
    bool autoUpdate;
    std::optional<QDateTime> lastUpdate;
    // Whether a request for this profile's path is expected.
    bool fetched;
  };
  const QList<Case> cases{
      {1, ProfileType::url, true, std::nullopt, true},             // never updated: due
      {2, ProfileType::url, true, now.addDays(-2), true},          // interval (a day) ran out
      {3, ProfileType::url, true, now.addSecs(-3600), false},      // updated an hour ago
      {4, ProfileType::url, false, std::nullopt, false},           // auto-update off
      {5, ProfileType::file, true, std::nullopt, false},           // files are never fetched
      {Profile::kPanelSubscriptionId, ProfileType::url, true, std::nullopt, false},  // its own loader
  };
  QList<Profile> seeded;
  QStringList expected;
  for (const auto& c : cases) {
    Profile p = urlProfile(c.id, QStringLiteral("P") + QString::number(c.id));
    p.type = c.type;
    p.autoUpdate = c.autoUpdate;
    p.lastUpdateDate = c.lastUpdate;
    // The order follows the id, so the due profiles are visited as 1, then 2. That makes the
    // failing answer fall to profile 1 and lets the expected paths be compared in sequence.
    p.order = c.id;
    seeded << p;
    if (c.fetched) expected << QStringLiteral("/p") + QString::number(c.id);
  }
  seedProfiles(seeded);
  startActions();
  waitForProfiles(cases.size());
  // Capturing has to begin before the action runs, because the failure of profile 1 shows up only
  // as a warning in the log and not as an exception.
  kstest::LogCapture log{LogLevel::warning};
  server.push({500, {}, "down"});  // the first due profile fails; the loop goes on
  reply(configText());
  wait(action()->autoUpdateProfiles());
  // A failed request counts as well, so the list is exactly /p1, /p2. Comparing whole lists also
  // rules out a request for a profile that is not due.
  EXPECT_EQ(requestedPaths(), expected);
  // A failure leaves the date empty, which keeps profile 1 due for the next round.
  EXPECT_FALSE(profile(1)->lastUpdateDate);
  // The seeded date was two days old, so a value within a minute of now proves the update. An
  // empty optional compares as less than a date, so a missing value fails here too.
  EXPECT_TRUE(profile(2)->lastUpdateDate > now.addSecs(-60));  // stored to the second
  EXPECT_TRUE(log.has(QStringLiteral("auto update profile P1")));
}

TEST_F(ProfilesActionTest, DuplicateCleanupRemovesOnlyTheSameSubscription) {
  const QString link = QStringLiteral("https://panel.example/api/v1/client/subscribe?token=abc");
  struct Case {
    int64_t id;
    QString url;
    // Whether the cleanup takes this profile for a copy of the subscription and deletes it.
    bool removed;
  };
  const QList<Case> cases{
      {11, link, true},                                                              // the same subscription
      {12, QStringLiteral("https://PANEL.example/api/v1/client/subscribe?token=abc"), true},  // host case only
      {13, QStringLiteral("https://other.example/subscribe?token=xyz"), false},      // another subscription
      {14, QStringLiteral("https://panel.example/api/v1/client/subscribe?token=def"), false},  // another token
      {15, QStringLiteral("https://panel.example/Subscribe"), false},
      {16, QString(), false},
  };
  Profile subscription = Profile::normal(Profile::kPanelSubscriptionId, QStringLiteral("Operator"), link);
  subscription.type = ProfileType::url;
  QList<Profile> seeded{subscription};
  // Collects the ids that should survive. The subscription itself has to be among them, although
  // its address naturally equals the one being searched for.
  QList<int64_t> kept{Profile::kPanelSubscriptionId};
  for (const auto& c : cases) {
    Profile p = Profile::normal(c.id, QStringLiteral("P") + QString::number(c.id), c.url);
    p.type = c.url.isEmpty() ? ProfileType::file : ProfileType::url;
    seeded << p;
    if (!c.removed) kept << c.id;
  }
  seedProfiles(seeded);
  startActions();
  waitForProfiles(seeded.size());
  action()->cleanupDuplicateSubscriptionProfiles();
  // The cleanup returns nothing to wait for, so the test waits for the count: seven profiles are
  // seeded, 11 and 12 go, five stay. The extra pumping then gives a removal too many the time to
  // show.
  waitForProfiles(kept.size());
  kstest::pump(50);
  QList<int64_t> left;
  for (const auto& p : profiles()) left << p.id;
  // Both lists are sorted because only the set of survivors matters here, not the order in which
  // the list shows them.
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
}

TEST_F(ProfilesActionTest, DeletingTheCurrentProfileMovesOnOrSwitchesTheProxyOff) {
  struct Case {
    QList<int64_t> stored;
    std::optional<int64_t> nextCurrent;
    QList<bool> runs;
  };
  // Deleting 1 out of 1, 2, 3 makes 2 current and leaves the proxy running, so no run request is
  // recorded. Deleting the only profile leaves no current one, and a single false is recorded, the
  // request to switch off.
  const QList<Case> cases{{{1, 2, 3}, 2, {}}, {{1}, std::nullopt, {false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.size());
    QList<Profile> seeded;
    for (const int64_t id : c.stored) {
      Profile p = urlProfile(id, QStringLiteral("P") + QString::number(id));
      // With the order equal to the id, the neighbour that takes over from profile 1 is known to
      // be 2.
      p.order = id;
      seeded << p;
    }
    seedProfiles(seeded);
    startActions();
    waitForProfiles(c.stored.size());
    // Only the deletion of the current profile moves the selection, so profile 1 is made current
    // first.
    container->notifier(currentProfileIdProvider)->setValue(int64_t(1));
    wait(action()->deleteProfile(1));
    EXPECT_EQ(container->read(currentProfileIdProvider), c.nextCurrent);
    EXPECT_EQ(setup.runs, c.runs);
    // Clears the way for the next case. The subscriptions go before the container they listen to,
    // pending work gets time to end, and only then are the rows deleted, so that the next seeding
    // starts from an empty table.
    subscriptions.clear();
    container.reset();
    kstest::pump(30);
    onDb([](db::Database& d) {
      for (const auto& p : d.profilesDao().query()) d.deleteProfile(p.id);
    });
    setup.runs.clear();
    // A fresh GlobalState has lost the package information, so it is set again before the next
    // case starts its actions.
    global = GlobalState();
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.0.0"),
                           QStringLiteral("1")});
  }
}

TEST_F(ProfilesActionTest, AnUnimportableConfigurationIsRefusedBeforeAnythingIsWritten) {
  startActions();
  // Taken from the message catalogue, so the test follows the wording of the current language
  // instead of repeating it.
  const QString refused = currentAppLocalizations().importConfigInvalid();
  // Three ways to be unusable: the first does not parse as YAML, the second is a mapping without
  // proxies, groups or rules, and the third has a list at its top level.
  for (const QByteArray& bytes : {QByteArray("proxies: [unclosed"), QByteArray("just: a value\n"), QByteArray("- a\n- b\n")}) {
    SCOPED_TRACE(bytes.toStdString());
    try {
      wait(action()->readCustomImport(10, bytes));
      // Reached only when the read succeeded, which is itself the failure. An exception of another
      // type is not caught below and fails the test as well.
      ADD_FAILURE() << "read";
    } catch (const files::MessageException& e) {
      EXPECT_EQ(e.message(), refused);
    }
  }
}

TEST_F(ProfilesActionTest, AnImportReplacesTheProfileAndLoadsWhatItNeeds) {
  core.answers[QStringLiteral("ruleSet.compile")] = [](const Json&) {
    return Json{{"behavior", "classical"}, {"format", "yaml"}};
  };
  // A group from before the import. It must be gone afterwards, since the import replaces the
  // groups and does not add to them.
  ProxyGroup oldGroup;
  oldGroup.id = 500;
  oldGroup.name = QStringLiteral("Old");
  oldGroup.profileId = 10;
  onDb([oldGroup](db::Database& d) {
    d.profilesDao().put(Profile::custom(10, QStringLiteral("Mine")));
    d.proxyGroupsDao().put(oldGroup, int64_t(10));
  });
  startActions();
  waitForProfiles(1);
  // These listeners do nothing with the values; they keep the four lists in use. The wait below
  // ends only when all four hold a value, so the import starts from loaded lists.
  subscriptions.push_back(container->listen(proxyGroupsProvider(10), [](const auto&, const auto&) {}));
  subscriptions.push_back(container->listen(proxyDialersProvider(10), [](const auto&, const auto&) {}));
  subscriptions.push_back(container->listen(customProxiesProvider, [](const auto&, const auto&) {}));
  subscriptions.push_back(container->listen(clashProvidersProvider, [](const auto&, const auto&) {}));
  ASSERT_TRUE(kstest::pumpUntil([&] {
    return container->read(proxyGroupsProvider(10)).hasValue() && container->read(customProxiesProvider).hasValue() &&
           container->read(proxyDialersProvider(10)).hasValue() && container->read(clashProvidersProvider).hasValue();
  }));

  CustomProfileImport import;
  import.profiles << ImportEntry{QString(), QString(), QStringLiteral("Remote"), server.url(QStringLiteral("/remote"))};
  import.ruleProviders << ImportEntry{QString(), QStringLiteral("payload:\n  - DOMAIN,a.example\n"), QStringLiteral("inline"), QString()};
  import.proxies << Json{{"name", "n1"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}};
  import.dialers.insert(QStringLiteral("n1"), QStringLiteral("G"));
  import.dialers.insert(QStringLiteral("ghost"), QStringLiteral("G"));  // neither imported nor stored
  ProxyGroup group;
  group.name = QStringLiteral("G");
  group.proxies = QStringList{QStringLiteral("n1")};
  import.groups << group;
  import.rules << Rule::parse(QStringLiteral("MATCH,G"));
  // One answer is enough: only the Remote profile is fetched over the network, as the rule
  // provider brings its content along.
  reply(configText());
  wait(action()->importCustomProfile(10, import));

  QStringList groupNames;
  // Read right after the action without pumping, so the import must have updated the lists by the
  // time its task ends. A list without a value counts as empty and fails the comparison.
  for (const auto& g : container->read(proxyGroupsProvider(10)).valueOrNone().value_or(QList<ProxyGroup>{}))
    groupNames << g.name;
  EXPECT_EQ(groupNames, QStringList{"G"});
  const auto dialers = container->read(proxyDialersProvider(10)).valueOrNone().value_or(OrderedMap<int64_t, QString>{});
  // Two dialers were handed over. The one for n1 finds its proxy, the one for ghost finds none and
  // is dropped, which leaves one.
  EXPECT_EQ(dialers.size(), 1u);
  std::optional<Profile> remote;
  // The import entry carries no id, so the new profile is looked up by its label.
  for (const auto& p : profiles())
    if (p.label == QStringLiteral("Remote")) remote = p;
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->type, ProfileType::url);
  EXPECT_TRUE(remote->lastUpdateDate);  // fetched in the batch
  EXPECT_EQ(core.count(QStringLiteral("ruleSet.compile")), 1);  // the inline provider, with no download
  EXPECT_EQ(server.requests().size(), 1);
  EXPECT_TRUE(dialogs.banners.isEmpty()) << dialogs.banners.join(' ').toStdString();
}

// A dialer of the import may name a proxy that is already stored; it is kept although the
// custom proxies' list is not loaded (the editor's import page does not show it).
TEST_F(ProfilesActionTest, AnImportKeepsDialersThatNameStoredProxies) {
  CustomProxy stored;
  stored.id = 77;
  stored.definition = Json{{"name", "s1"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}};
  stored.order = QStringLiteral("a0");
  // A name written as a number is still the proxy's name.
  CustomProxy numbered;
  numbered.id = 78;
  numbered.definition = Json{{"name", 123}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1081}};
  numbered.order = QStringLiteral("a1");
  onDb([stored, numbered](db::Database& d) {
    d.profilesDao().put(Profile::custom(10, QStringLiteral("Mine")));
    d.customProxiesDao().put(stored);
    d.customProxiesDao().put(numbered);
  });
  startActions();
  waitForProfiles(1);
  subscriptions.push_back(container->listen(proxyDialersProvider(10), [](const auto&, const auto&) {}));
  // Only the dialers are loaded on purpose; the names s1 and 123 have to be resolved without the
  // list of custom proxies.
  ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(proxyDialersProvider(10)).hasValue(); }));

  CustomProfileImport import;
  import.dialers.insert(QStringLiteral("s1"), QStringLiteral("G"));
  import.dialers.insert(QStringLiteral("123"), QStringLiteral("G"));
  import.dialers.insert(QStringLiteral("ghost"), QStringLiteral("G"));
  ProxyGroup group;
  group.name = QStringLiteral("G");
  group.proxies = QStringList{QStringLiteral("s1")};
  import.groups << group;
  wait(action()->importCustomProfile(10, import));

  const auto shown = container->read(proxyDialersProvider(10)).valueOrNone().value_or(OrderedMap<int64_t, QString>{});
  // Three names go in and two come out: s1 becomes key 77, 123 becomes key 78, and ghost matches
  // nothing. The stored form refers to a proxy by id, not by name.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.value(77), QStringLiteral("G"));
  EXPECT_EQ(shown.value(78), QStringLiteral("G"));
  // The list can show the dialers before the database holds them, so the stored rows are waited
  // for separately.
  EXPECT_TRUE(kstest::pumpUntil([&] { return onDb([](db::Database& d) { return d.proxyDialersDao().query(10); }).size() == 2; }));
  QList<ProxyDialer> written = onDb([](db::Database& d) { return d.proxyDialersDao().query(10); });
  ASSERT_EQ(written.size(), 2);
  // Sorted by proxy id so that the checks by index do not depend on the order of the query.
  std::sort(written.begin(), written.end(), [](const ProxyDialer& a, const ProxyDialer& b) { return a.proxyId < b.proxyId; });
  EXPECT_EQ(written[0].proxyId, 77);
  EXPECT_EQ(written[0].target, QStringLiteral("G"));
  EXPECT_EQ(written[1].proxyId, 78);
  EXPECT_EQ(written[1].target, QStringLiteral("G"));
}

TEST_F(ProfilesActionTest, OnlyWhatStaysCountsAsUsingGroupsAndProxies) {
  // Builds a group of profile 10. The groups below form a small web: A lists B, C lists the proxy
  // n1, and the rule sends everything else to C.
  auto group = [](int64_t id, const QString& name, QStringList members) {
    ProxyGroup g;
    g.id = id;
    g.name = name;
    g.profileId = 10;
    g.proxies = members;
    return g;
  };
  onDb([&](db::Database& d) {
    d.profilesDao().put(Profile::custom(10, QStringLiteral("Mine")));
    Profile url = urlProfile(11, QStringLiteral("Remote"));
    d.profilesDao().put(url);
    d.proxyGroupsDao().put(group(1, QStringLiteral("A"), {QStringLiteral("B")}), int64_t(10));
    d.proxyGroupsDao().put(group(2, QStringLiteral("B"), {QStringLiteral("DIRECT")}), int64_t(10));
    d.proxyGroupsDao().put(group(3, QStringLiteral("C"), {QStringLiteral("n1")}), int64_t(10));
    d.rulesDao().putRule(Rule::parse(QStringLiteral("MATCH,C"), 80), int64_t(10));
  });
  startActions();
  waitForProfiles(2);
  struct Case {
    QSet<int64_t> deleting;
    // The names among the groups to delete that something remaining still refers to.
    QStringList inUse;
  };
  // Deleting 1 and 2 together is free, because B is used only by A, which goes too. Deleting 2
  // alone leaves A pointing at B, and deleting 3 leaves the rule pointing at C.
  const QList<Case> cases{{{1, 2}, {}}, {{2}, {"B"}}, {{3}, {"C"}}};
  for (const Case& c : cases) EXPECT_EQ(wait(action()->groupsInUse(10, c.deleting)), c.inUse);
  // Profile 10 uses n1 only through its group C. The url profile 11 has no group that names it and
  // is not reported.
  const QList<Profile> users = wait(action()->proxyUsers({QStringLiteral("n1")}));
  ASSERT_EQ(users.size(), 1);
  EXPECT_EQ(users.first().id, 10);
}

TEST_F(ProfilesActionTest, APickedFileBecomesAFileProfileAndAFailingDialogABanner) {
  struct Picker final : ProfileFilePicker {
    // Empty means that the user closed the dialog without choosing a file.
    std::optional<Picked> answer;
    bool fails = false;
    QCoro::Task<std::optional<Picked>> pickFile() override {
      // pickFile() is a coroutine, so this exception does not leave the call itself; it reaches
      // whoever awaits the task.
      if (fails) throw AppException(QStringLiteral("file_system"), QStringLiteral("no dialog program"));
      co_return answer;
    }
  } picker;
  startActions({sc::overrideWithValue(profileFilePickerProvider, static_cast<ProfileFilePicker*>(&picker))});
  wait(action()->addProfileFormFile());  // cancelled
  picker.fails = true;
  wait(action()->addProfileFormFile());
  // Exactly one banner after two calls: the cancelled dialog is silent and only the failing one is
  // reported. Neither call may throw or add a profile.
  EXPECT_EQ(dialogs.banners, QStringList{"no dialog program"});
  EXPECT_TRUE(profiles().isEmpty());

  picker.fails = false;
  const QString path = dir.filePath(QStringLiteral("office.yaml"));
  storage::writeAtomically(path, configText());
  // The picked file lies outside the profiles folder. Its name, extension included, becomes the
  // label of the new profile.
  picker.answer = ProfileFilePicker::Picked{QStringLiteral("office.yaml"), path};
  wait(action()->addProfileFormFile());
  ASSERT_EQ(profiles().size(), 1);
  EXPECT_EQ(profiles().first().type, ProfileType::file);
  EXPECT_EQ(profiles().first().label, QStringLiteral("office.yaml"));
  EXPECT_TRUE(dialogs.alerts.isEmpty());
}

// Custom profiles keep options under the label of each profile they take proxies from. Deleting a
// profile leaves them, so a later profile of that label finds them again; a rename onto a label
// that already has options keeps the later options at the first key's place.
TEST_F(ProfilesActionTest, ADeleteKeepsProviderOptionsAndARenameOntoHeldOnesMergesThem) {
  auto options = [](const QString& filter) {
    ProxyProviderOptions o;
    o.filter = filter;
    return o;
  };
  Profile custom = Profile::custom(3, QStringLiteral("Mine"));
  custom.overrides.proxyProviders.insert(QStringLiteral("Home"), options(QStringLiteral("home")));
  custom.overrides.proxyProviders.insert(QStringLiteral("Work"), options(QStringLiteral("work")));
  custom.overrides.proxyProviders.insert(QStringLiteral("Gone"), options(QStringLiteral("stale")));  // no such profile
  seedProfiles({urlProfile(1, QStringLiteral("Home")), urlProfile(2, QStringLiteral("Work")), custom});
  startActions();
  waitForProfiles(3);
  // Reads the row from the database, whereas profile() shows the list in memory. Both are compared
  // because a change to the options has to arrive in both places.
  auto stored = [&](int64_t id) {
    std::optional<Profile> p;
    onDb([&](db::Database& d) { p = d.profilesDao().get(id); });
    return p;
  };
  // Writes each entry as "label=filter" in the order of the map, so one comparison covers the
  // keys, their order and their values.
  auto providerKeys = [](const std::optional<Profile>& p) {
    QStringList keys;
    if (!p) return keys;
    for (const auto& [k, v] : p->overrides.proxyProviders) keys << k + QLatin1Char('=') + v.filter.value_or(QString());
    return keys;
  };

  wait(action()->deleteProfile(1));
  const QStringList afterDelete{QStringLiteral("Home=home"), QStringLiteral("Work=work"), QStringLiteral("Gone=stale")};
  EXPECT_EQ(providerKeys(profile(3)), afterDelete);
  EXPECT_EQ(providerKeys(stored(3)), afterDelete);

  struct Case {
    const char* what;
    QString label;
    QStringList keys;
  };
  // The cases build on each other. Home=home, Work=work, Gone=stale becomes Home=work, Gone=stale
  // when profile 2 is renamed from Work to Home: the later options win and move to the first
  // place. Renaming it on to Gone merges again and leaves Gone=stale.
  const QList<Case> cases{
      {"onto the deleted profile's label", QStringLiteral("Home"), {QStringLiteral("Home=work"), QStringLiteral("Gone=stale")}},
      {"onto a label whose options come later", QStringLiteral("Gone"), {QStringLiteral("Gone=stale")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Profile work = *profile(2);
    work.label = c.label;
    EXPECT_NO_THROW(action()->putProfile(work));
    // putProfile() hands back no task to wait for, so the test pumps until the new label and the
    // rewritten options are both in the database.
    ASSERT_TRUE(kstest::pumpUntil([&] { return providerKeys(stored(3)) == c.keys && stored(2)->label == c.label; }));
    EXPECT_EQ(profile(2)->label, c.label);
    EXPECT_EQ(providerKeys(profile(3)), c.keys);
  }
  EXPECT_TRUE(dialogs.banners.isEmpty());
}
