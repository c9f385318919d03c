/*
 * Checks what happens to a rule set's definition and its cached files when it is refreshed,
 * changed or deleted. The scripted core downloads and compiles as told by served, compileFails,
 * behavior and format, which a test sets before it starts an action. The action then stores the
 * definition and decides between reloading one provider and applying the current profile again;
 * core.calls and setup.applies record that choice. Every test starts from storeWorking(), which
 * leaves a stored provider in use by profile 10 with both of its files in place.
 */
#include "tests/verdane/providers/action_support.h"
#include "verdane/database/daos.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/lists_stored.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

using namespace ks;

namespace {

// A file that cannot be opened reads as empty, so a missing file fails a comparison with expected
// content and needs no check of its own.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Creates the folder if needed and replaces earlier content. The assertion needs a void function
// and leaves only this helper, so the caller carries on after a failure.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Stands in for the core: with a "url" it downloads the set (from `served`; an address it does
// not serve fails the download) and stores it under the name, then reports the scripted kind and,
// for a kind the core hands on compiled, writes "<name>.mrs" beside the source in the cache folder.
class ProvidersActionTest : public kstest::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    core.answers[QStringLiteral("ruleSet.compile")] = [this](const Json& args) -> Json {
      const QString name = QString::fromStdString(args["name"].get<std::string>());
      const QString url = QString::fromStdString(args["url"].get<std::string>());
      const QString source = storage::appPath().ruleProviderCacheDirPath() + QLatin1Char('/') + name;
      if (!url.isEmpty() && !served.contains(url))
        throw core::CoreMethodException(QStringLiteral("download_failed"), QStringLiteral("not found"));
      // Thrown before the first write, like the refused download above, so a refusal of either
      // kind leaves the files on disk as they were.
      if (compileFails) throw core::CoreMethodException(QStringLiteral("rule_set_empty"), QStringLiteral("empty"));
      // Without an address nothing is written: the script then works on the source that the app
      // has already put under this name.
      if (!url.isEmpty()) writeFile(source, served.value(url));
      // A throwaway provider answers whether the reported kind is compiled, so the script follows
      // the app's own rule instead of repeating it.
      ClashProvider probe;
      probe.behavior = behavior;
      probe.format = format;
      // The compiled content repeats the source behind a prefix, which lets a test see which
      // source it was made from.
      if (probe.isCompiled()) writeFile(source + QStringLiteral(".mrs"), "compiled:" + readAll(source));
      return Json{{"behavior", enumName(behavior).toStdString()}, {"format", enumName(format).toStdString()}};
    };
    core.answers[QStringLiteral("provider.update")] = [](const Json&) { return Json(); };
  }
  std::shared_ptr<ClashProvidersAction> action() { return container->notifier(clashProvidersActionProvider); }
  // The label matches the name in the RULE-SET rule that storeWorking() stores; that match is what
  // makes a profile use this provider.
  ClashProvider provider(const QString& path = QStringLiteral("/rules")) {
    ClashProvider p;
    p.id = 5;
    p.label = QStringLiteral("myset");
    p.url = server.url(path);
    p.behavior = RuleProviderBehavior::domain;
    p.format = RuleProviderFormat::yaml;
    return p;
  }
  // A stored provider with a working cache and compiled file, used by a custom profile's rule.
  ClashProvider storeWorking(ProfileType currentType = ProfileType::custom) {
    const ClashProvider p = provider();
    Profile current = currentType == ProfileType::custom ? Profile::custom(10, QStringLiteral("Mine"))
                                                         : Profile::normal(10, QStringLiteral("Mine"), server.url("/x"));
    current.type = currentType;
    onDb([p, current](db::Database& d) {
      d.clashProvidersDao().put(p);
      d.profilesDao().put(current);
      Rule rule = Rule::parse(QStringLiteral("RULE-SET,myset,DIRECT"), 70);
      d.rulesDao().putRule(rule, int64_t(10));
    });
    // The files are written before the actions start, with contents that no download in these
    // tests delivers, so "old" later proves that a file was left alone.
    writeFile(ClashProvidersAction::sourcePath(p), "old");
    writeFile(ClashProvidersAction::compiledPath(p), "compiled:old");
    startActions();
    subscriptions.push_back(container->listen(clashProvidersProvider, [](const auto&, const auto&) {}));
    waitForProfiles(1);
    // An expectation and not an assertion, because ASSERT_TRUE cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(kstest::pumpUntil([&] { return container->read(clashProvidersProvider).hasValue(); }));
    container->notifier(currentProfileIdProvider)->setValue(int64_t(10));
    return p;
  }
  // Lists working files that an action should have renamed or removed by its end. The pattern for
  // *.new.mrs is separate because *.new does not match it.
  QStringList leftovers() const {
    return QDir(storage::appPath().ruleProviderCacheDirPath())
        .entryList({QStringLiteral("*.new"), QStringLiteral("*.new.mrs"), QStringLiteral("*.old")}, QDir::Files);
  }

  // What the core reports to have found, which may differ from the kind that provider() declares.
  // Setting them apart simulates a rule set that changed at its source.
  RuleProviderBehavior behavior = RuleProviderBehavior::domain;
  RuleProviderFormat format = RuleProviderFormat::yaml;
  bool compileFails = false;
  QHash<QString, QByteArray> served;  // what the core downloads, by address
};

}  // namespace

// The core's refusal of a refresh (its download or its compile) reaches the caller; the app
// itself writes and deletes nothing, and nothing is re-applied.
TEST_F(ProvidersActionTest, AFailedRefreshKeepsTheWorkingFiles) {
  struct Case {
    const char* name;
    bool served;
    bool compileFails;
    const char* code;
  };
  for (const Case& c : {Case{"download refused", false, false, "download_failed"},
                        Case{"core refuses the rule set", true, true, "rule_set_empty"}}) {
    SCOPED_TRACE(c.name);
    // Each case stores the rows again under the same ids and rewrites both files, so it does not
    // depend on what the case before left behind.
    const ClashProvider p = storeWorking();
    compileFails = c.compileFails;
    served.clear();
    if (c.served) served[p.url] = "payload: [broken";
    try {
      // The same definition is passed as the new and the previous one, so this is a refresh and
      // not an edit. Reaching the next line means that the refusal was swallowed.
      wait(action()->putProvider(p, std::nullopt, p, true));
      ADD_FAILURE() << "stored";
    } catch (const AppException& e) {
      EXPECT_EQ(e.code(), QLatin1String(c.code));
    }
    EXPECT_EQ(readAll(ClashProvidersAction::sourcePath(p)), "old");
    EXPECT_EQ(readAll(ClashProvidersAction::compiledPath(p)), "compiled:old");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_TRUE(setup.applies.isEmpty());
    subscriptions.clear();
    container.reset();
    kstest::pump(30);
    global = GlobalState();
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.0.0"),
                           QStringLiteral("1")});
  }
}

TEST_F(ProvidersActionTest, ARefreshReloadsOneProviderOrReappliesOnlyWhereTheCurrentProfileUsesIt) {
  struct Case {
    const char* name;
    ProfileType current;
    RuleProviderBehavior found;
    int reloads;
    // One entry for each time the profile is applied; true stands for a forced one.
    QList<bool> applies;
  };
  // The stored kind is domain. If the core finds domain again, one provider.update is enough; if
  // it finds ipcidr, the profile is applied again instead. With a url profile as the current one
  // neither happens, although the kind changed.
  const QList<Case> cases{
      {"same kind: reload just this provider", ProfileType::custom, RuleProviderBehavior::domain, 1, {}},
      {"kind changed: re-apply by force", ProfileType::custom, RuleProviderBehavior::ipcidr, 0, {true}},
      {"a url profile carries its own providers", ProfileType::url, RuleProviderBehavior::ipcidr, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClashProvider p = storeWorking(c.current);
    behavior = c.found;
    served[p.url] = "payload:\n  - example.com\n";
    const ClashProvider stored = wait(action()->putProvider(p, std::nullopt, p, true));
    // Gives a reload or an apply that follows the stored result time to be recorded, including one
    // that should not come.
    kstest::pump(100);
    // The core is handed the address and downloads the set itself; the app fetches nothing.
    const int compileAt = int(core.calls.indexOf(QStringLiteral("ruleSet.compile")));
    // indexOf() gives -1 when no compile was requested; the assertion ends the test before that is
    // used as an index.
    ASSERT_GE(compileAt, 0);
    EXPECT_EQ(core.arguments[compileAt], (Json{{"name", p.fileName().toStdString()}, {"url", p.url.toStdString()}}));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(stored.behavior, c.found);
    EXPECT_EQ(readAll(ClashProvidersAction::sourcePath(p)), "payload:\n  - example.com\n");
    EXPECT_EQ(readAll(ClashProvidersAction::compiledPath(p)), "compiled:payload:\n  - example.com\n");
    EXPECT_EQ(core.count(QStringLiteral("provider.update")), c.reloads);
    EXPECT_EQ(setup.applies, c.applies);
    EXPECT_TRUE(leftovers().isEmpty());
    subscriptions.clear();
    container.reset();
    kstest::pump(30);
    core.calls.clear();
    setup.applies.clear();
    global = GlobalState();
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.0.0"),
                           QStringLiteral("1")});
  }
}

TEST_F(ProvidersActionTest, FilesFollowTheDefinition) {
  const ClashProvider p = storeWorking();
  // A rule set that turns out classical is read by the core as it is: no stale compiled copy.
  behavior = RuleProviderBehavior::classical;
  served[p.url] = "payload:\n  - DOMAIN,a.example\n";
  const ClashProvider classical = wait(action()->putProvider(p, std::nullopt, p, true));
  EXPECT_FALSE(QFileInfo::exists(ClashProvidersAction::compiledPath(p)));
  // For a kind that is not compiled the core is pointed at the source itself, so corePath() and
  // sourcePath() agree.
  EXPECT_EQ(ClashProvidersAction::corePath(classical), ClashProvidersAction::sourcePath(p));

  // A new source gets new files; the old ones go.
  ClashProvider moved = classical;
  moved.url = server.url(QStringLiteral("/moved"));
  served[moved.url] = "payload:\n  - DOMAIN,b.example\n";
  // The previous definition tells the action which files are out of date. Id and label are
  // unchanged here, so the file names have to depend on the address for the two paths to differ.
  wait(action()->putProvider(moved, std::nullopt, classical));
  EXPECT_FALSE(QFileInfo::exists(ClashProvidersAction::sourcePath(classical)));
  EXPECT_TRUE(QFileInfo::exists(ClashProvidersAction::sourcePath(moved)));

  // Pasted content is compiled without any download.
  behavior = RuleProviderBehavior::domain;
  ClashProvider local = moved;
  local.url.clear();
  // Emptied so that last() below can only be a request made for the pasted content.
  core.arguments.clear();
  // With no address the script stores no source, so the compiled text can contain c.example only
  // if the app wrote the pasted bytes before it called the core.
  wait(action()->putProvider(local, QByteArray("payload:\n  - c.example\n"), moved));
  ASSERT_FALSE(core.arguments.isEmpty());
  EXPECT_EQ(core.arguments.last()["url"], "");
  EXPECT_EQ(readAll(ClashProvidersAction::compiledPath(local)), "compiled:payload:\n  - c.example\n");
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ProvidersActionTest, RemoteProviderOfAnswersOnlyForLocalRuleFiles) {
  const ClashProvider p = storeWorking();
  struct Case {
    QString type;
    QString vehicle;
    bool found;
  };
  for (const Case& c : {Case{"Rule", "File", true}, Case{"Proxy", "File", false}, Case{"Rule", "HTTP", false}}) {
    core::ExternalProvider external;
    external.type = c.type;
    external.vehicleType = c.vehicle;
    // The path matches the stored provider in all three cases, so type and vehicle alone decide.
    // Only a Rule read from a File is traced back to its remote definition.
    external.path = ClashProvidersAction::corePath(p);
    EXPECT_EQ(wait(action()->remoteProviderOf(external)).has_value(), c.found) << c.type.toStdString();
  }
}

TEST_F(ProvidersActionTest, AFailureStartedByTheUserReachesABannerInTheCataloguesWords) {
  const ClashProvider p = storeWorking();
  compileFails = true;
  served[p.url] = "payload: []\n";
  // The captures live in the closure and not in the coroutine, so the closure has to outlast the
  // run; it is moved into safeRunVoid() for that. The wrapper also drops the provider that
  // putProvider() returns.
  std::function<QCoro::Task<void>()> refresh = [this, p]() -> QCoro::Task<void> {
    auto put = action()->putProvider(p, std::nullopt, p, true);
    co_await std::move(put);
  };
  // False reports the failure. The exception itself stops here, and its code rule_set_empty is
  // turned into the catalogue's sentence for the banner.
  EXPECT_FALSE(wait(global.safeRunVoid(std::move(refresh))));
  EXPECT_EQ(dialogs.banners, QStringList{"The rule set has no usable entries"});
  EXPECT_EQ(readAll(ClashProvidersAction::sourcePath(p)), "old");
}

TEST_F(ProvidersActionTest, AProviderDeletedDuringItsDownloadIsNotStoredAgainNorItsNewFiles) {
  const ClashProvider p = storeWorking();
  served[p.url] = "payload:\n  - late.example\n";
  // Keeps the compile request unanswered until release(), which holds the refresh open at a known
  // point.
  core.hold(QStringLiteral("ruleSet.compile"));
  // The lambda is a temporary that is gone after this statement, so it captures nothing. The
  // action and the provider are parameters, which are copied into the coroutine and live as long
  // as it does.
  auto run = begin([](std::shared_ptr<ClashProvidersAction> a, ClashProvider p) -> QCoro::Task<void> {
    auto put = a->putProvider(p, std::nullopt, p, true);
    co_await std::move(put);
  }(action(), p));
  EXPECT_FALSE(run->done);
  EXPECT_EQ(container->read(clashProvidersProvider).valueOrNone().value_or(QList<ClashProvider>{}).size(), 1);
  action()->delProvider(p);
  // Checked without pumping: the deletion shows in the list at once, while the refresh is still
  // held.
  EXPECT_TRUE(container->read(clashProvidersProvider).valueOrNone().value_or(QList<ClashProvider>{}).isEmpty());
  // Only now does the refresh go on, with a provider that no longer exists. It must neither store
  // the definition again nor leave the files of its late download.
  core.release(QStringLiteral("ruleSet.compile"));
  finish(run);
  kstest::pump(50);
  EXPECT_TRUE(container->read(clashProvidersProvider).valueOrNone().value_or(QList<ClashProvider>{}).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(ClashProvidersAction::sourcePath(p)));
  EXPECT_FALSE(QFileInfo::exists(ClashProvidersAction::compiledPath(p)));
  EXPECT_TRUE(leftovers().isEmpty());
}
