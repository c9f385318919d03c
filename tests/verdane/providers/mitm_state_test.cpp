// The MITM state: the stored modules through the real database in a temporary data directory
// (puts, the consent list, a module's parsed file), the exchange read again while it runs on
// virtual time over a scripted core, and which module changes go over the user's settings.
#include "hostlink/platform.h"
#include "tests/support/state_test.h"
#include "tests/support/wait_for.h"
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/controller.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/mitm_state.h"
#include <QDir>
#include <QFile>

using namespace ks;

namespace {

// accepted has three states: none is not answered yet, true and false are answers. scripts is a
// count, and the fixed update time keeps the modules equal between runs.
MitmModule module(int64_t id, bool enabled, int64_t scripts, bool asksConsent, std::optional<bool> accepted) {
  MitmModule m;
  m.id = id;
  m.name = QStringLiteral("m%1").arg(id);
  m.enabled = enabled;
  m.scripts = scripts;
  m.asksConsent = asksConsent;
  m.accepted = accepted;
  m.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  return m;
}

class MitmModulesState : public kstest::StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    // Has to come before start(), so that whatever works out a path from then on gets the
    // temporary directory.
    storage::appPath().setHomeDirOverride(dir.path());
    start();
  }
  void TearDown() override {
    // The subscriptions go before the base class takes its state down. The directory override is
    // lifted last, so anything that ends during the teardown still sees the temporary directory.
    subs.clear();
    StateDbTest::TearDown();
    storage::appPath().setHomeDirOverride({});
  }
  QList<int64_t> ids(const QList<MitmModule>& list) {
    QList<int64_t> out;
    for (const auto& m : list) out << m.id;
    return out;
  }
  // Reads the rows straight from the database, past the provider, to show what was really written.
  QList<MitmModule> stored() {
    return onDb([](db::Database& d) { return d.mitmModulesDao().query(); });
  }
  std::vector<sc::Subscription> subs;
};

}  // namespace

TEST_F(MitmModulesState, PutsReplaceInPlaceOrInsertAndTheConsentListFollows) {
  // Only the consent list is watched. It is built from the module list, so watching it is enough
  // to get that one loaded too.
  subs.push_back(container->listen(mitmModulesToAgreeProvider, [](const auto&, const auto&) {}));
  ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(mitmModulesProvider).hasValue(); }));
  auto modules = container->notifier(mitmModulesProvider);
  struct Case {
    MitmModule m;
    bool waits;  // listed among the modules to agree to
  } cases[] = {
      {module(1, true, 2, false, std::nullopt), false},   // enabled
      {module(2, false, 1, false, true), false},          // answered
      {module(3, false, 0, false, std::nullopt), false},  // nothing to consent to
      {module(4, false, 3, false, std::nullopt), true},   // scripts, unanswered
      {module(5, false, 0, true, std::nullopt), true},    // asks for consent
  };
  QList<int64_t> waiting;
  // A module waits for consent when it is off, has no answer yet and either has scripts or asks
  // for consent. Of the five cases that leaves 4 and 5.
  for (const Case& c : cases) {
    modules->put(c.m);
    if (c.waits) waiting << c.m.id;
  }
  // Read with no pumping in between: the consent list follows the module list at once and does not
  // wait for the database.
  EXPECT_EQ(ids(container->read(mitmModulesToAgreeProvider)), waiting);
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 5; }));

  // In place: the position stays; first: at the front, the others renumbered.
  MitmModule accepted = module(4, false, 3, false, true);
  modules->put(accepted);
  // The second argument puts a new module at the front instead of the end.
  modules->put(module(6, false, 1, false, std::nullopt), true);
  EXPECT_EQ(ids(modules->value()), (QList<int64_t>{6, 1, 2, 3, 4, 5}));
  // Module 4 is answered and drops out, while 6 has a script and no answer and joins. The order is
  // that of the module list, so 6 comes before 5.
  EXPECT_EQ(ids(container->read(mitmModulesToAgreeProvider)), (QList<int64_t>{6, 5}));
  ASSERT_TRUE(kstest::pumpUntil([&] {
    const auto rows = stored();
    // The count alone would not show that the new module is stored in front, so the first row is
    // checked too.
    return rows.size() == 6 && rows.first().id == 6;
  }));
  const QList<MitmModule> rows = stored();
  for (qsizetype i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].order, std::optional<int64_t>(i)) << rows[i].id;
  // Index 4 is module 4: with 6 in front, each older module has moved one place down, and the
  // changed answer was stored without moving it further.
  EXPECT_EQ(rows[4].accepted, std::optional<bool>(true));
}

TEST_F(MitmModulesState, ModuleContentIsTheParsedFileNoneWithoutModuleOrFileAndAFailedRead) {
  auto modules = container->notifier(mitmModulesProvider);
  subs.push_back(container->listen(mitmModulesProvider, [](const auto&, const auto&) {}));
  ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(mitmModulesProvider).hasValue(); }));
  MitmModule withFile = module(7, true, 0, false, std::nullopt);
  withFile.arguments.insert(QStringLiteral("host"), QStringLiteral("b.example"));
  modules->put(withFile);
  // This module has a row but gets no file, which must give "no content" and not an error.
  modules->put(module(8, true, 0, false, std::nullopt));
  const MitmModule unreadable = module(10, true, 0, false, std::nullopt);
  modules->put(unreadable);
  const MitmModule notText = module(11, true, 0, false, std::nullopt);
  modules->put(notText);
  // The directory may not exist yet in a fresh temporary home, and opening a file does not create
  // it.
  QDir().mkpath(storage::appPath().mitmModulesDirPath());
  // A folder where the module's file should be: it is there, but cannot be read as a file.
  ASSERT_TRUE(QDir().mkpath(QDir(storage::appPath().mitmModulesDirPath()).filePath(unreadable.fileName())));
  QFile f(QDir(storage::appPath().mitmModulesDirPath()).filePath(withFile.fileName()));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!name=Demo\n[Rule]\nDOMAIN,a.example,DIRECT\n[MITM]\nhostname = a.example\n");
  // Closing writes out what is buffered. Otherwise the provider could read an empty or partial
  // file.
  f.close();
  // A file that is there but is not UTF-8 text: it cannot be read as text.
  QFile latin(QDir(storage::appPath().mitmModulesDirPath()).filePath(notText.fileName()));
  ASSERT_TRUE(latin.open(QIODevice::WriteOnly));
  // In UTF-8 the byte E9 opens a sequence of three bytes, but a line break follows it, so the text
  // is invalid.
  latin.write("#!name=Caf\xe9\n[Rule]\nDOMAIN,a.example,DIRECT\n");
  latin.close();

  // Keeps two outcomes apart. Ids 8 (no file) and 99 (no module) load well and hold nothing, while
  // 10 and 11 have something on disk that cannot be read and must end in an error.
  struct Case {
    int64_t id;
    std::optional<QString> name;  // none: no content
    bool fails = false;
  } cases[] = {{7, QStringLiteral("Demo")}, {8, std::nullopt}, {99, std::nullopt}, {10, std::nullopt, true},
                 {11, std::nullopt, true}};
  for (const Case& c : cases) {
    subs.push_back(container->listen(mitmModuleContentProvider(c.id), [](const auto&, const auto&) {}));
    // Waits for the end of loading and not for a value, since the failing cases never get one.
    ASSERT_TRUE(kstest::pumpUntil([&] { return !container->read(mitmModuleContentProvider(c.id)).isLoading(); }, kstest::kGuardMs));
    const auto value = container->read(mitmModuleContentProvider(c.id));
    EXPECT_EQ(value.hasError(), c.fails) << c.id;
    // A failed read has no content to look at, so the checks below are left out.
    if (c.fails) continue;
    ASSERT_TRUE(value.hasValue()) << c.id;
    // There are two layers: the provider's value, which says that loading worked, and the optional
    // inside it, which says whether there is any content.
    const std::optional<MitmModuleContent>& content = *value.valueOrNone();
    EXPECT_EQ(content.has_value(), c.name.has_value()) << c.id;
    if (content && c.name) {
      EXPECT_EQ(content->name, c.name);
      // Only the line under [Rule] counts as a rule. The host name under [MITM] must not turn up
      // here.
      EXPECT_EQ(content->rules, QStringList{QStringLiteral("DOMAIN,a.example,DIRECT")});
    }
  }
}

namespace {

// Answers "mitm.exchange" from a list, one per call (the last repeats).
class ExchangeCore : public core::CoreHandlerInterface {
 public:
  QList<std::optional<bool>> pending;  // none: the core has no such exchange
  int calls = 0;
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json args, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    // Any other call fails loudly, so a provider that starts to use a further method is noticed
    // instead of getting an empty answer.
    if (method != core::CoreMethod::mitmExchange) throw core::CoreMethodException(QStringLiteral("unsupported"), core::wireName(method));
    // With {true, true, false} the calls numbered 0, 1 and 2 get one entry each. The index stops
    // at the last entry, so a fourth call would get false again.
    const std::optional<bool> p = pending.value(std::min<qsizetype>(calls, pending.size() - 1));
    ++calls;
    core::CoreValue v;
    // For none the answer is left without any JSON, which the provider reads as "there is no such
    // exchange".
    if (p) {
      MitmExchange x;
      // The id asked for is sent back, so the answer fits whatever exchange the test watches.
      x.id = args.value("id", int64_t(0));
      x.start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
      x.pending = *p;
      v.json = x.ksWriteJson();
    }
    co_return v;
  }
};

class MitmExchangeState : public kstest::StateTest {};

}  // namespace

TEST_F(MitmExchangeState, AnUnfinishedExchangeIsReadAgainEveryTwoSecondsWhileWatched) {
  struct Case {
    const char* name;
    QList<std::optional<bool>> pending;
    // Counted with the first read at 0 s. Reads at 0, 2 and 4 s make three, and the third finds
    // the exchange finished, so the remaining six seconds add none. An exchange that does not
    // exist is not asked for again.
    int callsAfter10s;
  } cases[] = {
      {"finished at once", {false}, 1},
      {"finishes on the third read", {true, true, false}, 3},
      {"no such exchange", {std::nullopt}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExchangeCore core;
    core.pending = c.pending;
    core::CoreController controller(core);
    // The handler is replaced when the container is built, so the first read already reaches the
    // scripted core.
    sc::Container container({sc::overrideWithValue(core::coreHandlerProvider, &controller)});
    auto sub = container.listen(mitmExchangeProvider(5), [](const auto&, const auto&) {});
    // Lets the first read finish before the clock moves, so that the two-second wait starts at 0.
    loop->runUntilIdle();
    loop->advance(10'000);
    EXPECT_EQ(core.calls, c.callsAfter10s);
    const auto value = container.read(mitmExchangeProvider(5));
    ASSERT_TRUE(value.hasValue());
    // The last scripted answer decides what is shown: an exchange, or a loaded value with nothing
    // in it.
    EXPECT_EQ(value.valueOrNone()->has_value(), c.pending.last().has_value());
  }
  // Nobody watching: the timer goes with the cell.
  ExchangeCore core;
  // This answer repeats for ever, so the exchange never finishes and only the loss of its watcher
  // can end the reading.
  core.pending = {true};
  core::CoreController controller(core);
  sc::Container container({sc::overrideWithValue(core::coreHandlerProvider, &controller)});
  {
    auto sub = container.listen(mitmExchangeProvider(6), [](const auto&, const auto&) {});
    loop->runUntilIdle();
    // Exactly one period passes, which makes two calls with the first read. The subscription ends
    // with this block.
    loop->advance(2'000);
    loop->runUntilIdle();
  }
  const int seen = core.calls;
  EXPECT_EQ(seen, 2);
  // Five periods of two seconds go by. A timer that had outlived its watcher would add calls here.
  loop->advance(10'000);
  EXPECT_EQ(core.calls, seen);
}

TEST(MitmNetworkChanges, OnlyChangesOverTheUsersOwnValuesAreFlagged) {
  ProfileOverrides overrides;
  // The keys say which settings the user has taken over. The values alone do not count, as the
  // last check of this test shows.
  overrides.dnsOverrideKeys.insert(DnsOverrideKey::nameserver);
  overrides.dnsOverrideKeys.insert(DnsOverrideKey::nameserverPolicy);
  overrides.dns.nameserverPolicy.insert(QStringLiteral("+.corp.example"), QStringLiteral("10.0.0.1"));
  overrides.tunOverrideKeys.insert(TunOverrideKey::routeExcludeAddress);
  OrderedMap<QString, QString> hosts;
  hosts.insert(QStringLiteral("nas.local"), QStringLiteral("192.168.1.2"));
  // The first field tells a replacement from an addition. Replacing drops the user's own entries
  // and is flagged, while adding keeps them and is not.
  const MitmListEdit replace{true, {}, {QStringLiteral("x")}};
  const MitmListEdit add{false, {}, {QStringLiteral("x")}};
  struct Case {
    const char* name;
    MitmNetworkChange change;
    bool overrides;
  } cases[] = {
      {"nameserver replaced, user set it", {MitmNetworkKey::nameserver, std::nullopt, {}, replace}, true},
      {"nameserver appended", {MitmNetworkKey::nameserver, std::nullopt, {}, add}, false},
      {"default nameserver, user left it", {MitmNetworkKey::defaultNameserver, std::nullopt, {}, replace}, false},
      {"policy of the user's domain", {MitmNetworkKey::nameserverPolicy, QStringLiteral("+.corp.example"), {}, std::nullopt}, true},
      {"policy of another domain", {MitmNetworkKey::nameserverPolicy, QStringLiteral("+.other.example"), {}, std::nullopt}, false},
      {"host the user maps", {MitmNetworkKey::hosts, QStringLiteral("nas.local"), {}, std::nullopt}, true},
      {"host the user does not map", {MitmNetworkKey::hosts, QStringLiteral("tv.local"), {}, std::nullopt}, false},
      {"route address", {MitmNetworkKey::routeAddress, std::nullopt, {}, replace}, false},
      {"route exclusions replaced", {MitmNetworkKey::routeExcludeAddress, std::nullopt, {}, replace}, true},
      {"bypass replaced", {MitmNetworkKey::bypassDomain, std::nullopt, {}, replace}, true},
      {"bypass appended", {MitmNetworkKey::bypassDomain, std::nullopt, {}, add}, false},
  };
  // Policies and hosts are compared by their own name, so a change for another domain or host
  // passes. A host needs no override key, as being in the map is enough. Replacing the bypass list
  // is flagged although no key for it is set above.
  for (const Case& c : cases) EXPECT_EQ(mitmChangeOverridesUser(c.change, hosts, overrides), c.overrides) << c.name;
  // Without the user's override of the policy, no policy change counts.
  ProfileOverrides plain;
  plain.dns.nameserverPolicy = overrides.dns.nameserverPolicy;
  // Takes the fourth case, the policy of the user's own domain, by its position. A case added
  // above it would change what is tested here.
  EXPECT_FALSE(mitmChangeOverridesUser(cases[3].change, hosts, plain));
}

TEST_F(MitmExchangeState, TheExportWarningIsAcceptedOnceAndTheEnabledModuleResultsAreEmpty) {
  sc::Container container;
  EXPECT_FALSE(container.read(mitmExportWarnedProvider));
  // True tells that this call was accepted, and the provider shows the new state right after it.
  EXPECT_TRUE(container.notifier(mitmExportWarnedProvider)->accept());
  EXPECT_TRUE(container.read(mitmExportWarnedProvider));
  // Both are started first and turned into futures, so that one run of the loop can finish them
  // and the test can ask whether they are done.
  auto takeover = rt::toFuture(container.future(mitmTakeoverProvider));
  auto exits = rt::toFuture(container.future(mitmModuleExitsProvider));
  loop->runUntilIdle();
  // Checked before get(), so a provider that is still waiting is reported as such and its result
  // is not taken too early.
  ASSERT_TRUE(takeover.isDone());
  EXPECT_TRUE(takeover.get().hosts.isEmpty());
  EXPECT_TRUE(takeover.get().keys.isEmpty());
  ASSERT_TRUE(exits.isDone());
  EXPECT_TRUE(exits.get().isEmpty());
}

namespace {

// Answers "mitm.body" with one body.
class BodyCore : public core::CoreHandlerInterface {
 public:
  // Set by the test before the container reads it. The same body is returned whatever exchange is
  // asked for.
  MitmBody body;
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    if (method != core::CoreMethod::mitmBody) throw core::CoreMethodException(QStringLiteral("unsupported"), core::wireName(method));
    core::CoreValue v;
    v.json = body.ksWriteJson();
    co_return v;
  }
};

}  // namespace

TEST_F(MitmExchangeState, ABodyIsTranscodedOnlyFromADeclaredCharsetAndLossilyWhenCut) {
  // GBK uses two bytes for each of these characters, so four bytes hold the whole text. They are
  // not valid UTF-8, so the right text can only come from the transcoder.
  const QByteArray gbk("\xC4\xE3\xBA\xC3", 4);  // "你好"
  struct Case {
    const char* name;
    QByteArray bytes;
    QString contentType;
    bool truncated;
    bool fails;
    int calls;
    // None means the transcoder was not called at all, which is different from a call that was not
    // lossy.
    std::optional<bool> lossy;
    QString text;  // the text shown; empty: none
  } cases[] = {
      {"no charset", "hello", "text/plain", false, false, 0, std::nullopt, "hello"},
      {"declared charset", gbk, "text/plain; charset=GBK", false, false, 1, false, QStringLiteral("你好")},
      {"cut body", gbk, "text/plain; charset=gbk", true, false, 1, true, QStringLiteral("你好")},
      {"transcoder fails", gbk, "text/plain; charset=gbk", false, true, 1, false, QString()},
  };
  // The transcoder is one setting for the whole process, so the old one is kept and put back after
  // the loop for the tests that follow.
  hostlink::CharsetTranscoder saved = hostlink::mitmCharsetTranscoder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    std::optional<bool> lossy;
    const bool fails = c.fails;
    // The captures belong to the lambda and not to the coroutine's own frame, so the lambda and
    // the locals it refers to must outlive each call. That is why the loop below waits for loading
    // to end within the same round.
    hostlink::mitmCharsetTranscoder() = [&calls, &lossy, fails](const QByteArray&, const QString& label,
                                                                bool isLossy) -> QCoro::Task<std::optional<QByteArray>> {
      ++calls;
      lossy = isLossy;
      // One case declares the charset as "GBK". The label must arrive in lower case however it was
      // written.
      EXPECT_EQ(label, "gbk");
      if (fails) throw AppException(QStringLiteral("charset"), QStringLiteral("unknown label"));
      co_return QStringLiteral("你好").toUtf8();
    };
    BodyCore core;
    // The bytes travel as Base64, because JSON text cannot carry arbitrary bytes.
    core.body = MitmBody{QString::fromLatin1(c.bytes.toBase64()), c.truncated, {}};
    core::CoreController controller(core);
    sc::Container container({sc::overrideWithValue(core::coreHandlerProvider, &controller)});
    // Leaves only the warnings of this case to be counted below.
    warnings.clear();
    const MitmBodyKey key{5, c.contentType, true};
    auto sub = container.listen(mitmBodyProvider(key), [](const auto&, const auto&) {});
    // Part of the work runs on worker threads, which the virtual clock does not drive. Each round
    // waits for the workers and then lets the loop take in their results. The limit of 20 makes a
    // stuck provider fail the next check instead of hanging the test.
    for (int i = 0; i < 20 && container.read(mitmBodyProvider(key)).isLoading(); ++i) {
      loop->waitForWorkers();
      loop->runUntilIdle();
    }
    const auto value = container.read(mitmBodyProvider(key));
    // Holds for the failing transcoder too: the body is still delivered, only with no text, and
    // the failure goes to the warnings.
    ASSERT_TRUE(value.hasValue());
    ASSERT_TRUE(value.valueOrNone()->has_value());
    EXPECT_EQ(calls, c.calls);
    // A cut can fall in the middle of a two-byte character, so a truncated body is decoded
    // lossily. A complete one is decoded strictly, and bad bytes in it count as a failure.
    EXPECT_EQ(lossy, c.lossy);
    EXPECT_EQ((*value.valueOrNone())->text, c.text);
    EXPECT_EQ(warnings.filter(QStringLiteral("Reading gbk failed: ")).size(), c.fails ? 1 : 0);
  }
  hostlink::mitmCharsetTranscoder() = saved;
}
