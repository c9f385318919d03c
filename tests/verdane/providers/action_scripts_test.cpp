/*
 * Runs the script and icon-set actions against a test database, script files on disk and loopback
 * servers, then checks what was stored and whether the configuration was applied again. A script
 * test puts rows and text in place with startWithScript, queues a reply with serve, waits on
 * updateScript and reads back the file, the recorded applies and the updating marks. The handler
 * takes replies from a queue shared by the test body, so a reply has to be queued before the fetch
 * that uses it. Icon-set tests import from text or from a URL and compare the returned set with
 * the stored rows.
 */
#include "tests/verdane/providers/action_support.h"
// The panel tests' certificates: a CA trusted explicitly and a loopback server it signed.
#undef KS_TEST_DATA_DIR
// Has to stand before the panel server's include, whose code then sees the panel's directory.
// Without the #undef, a definition already in force with another value would clash with this one.
#define KS_TEST_DATA_DIR KS_PANEL_TEST_DATA_DIR
#include "tests/verdane/common/panel/panel_test_server.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/database/daos.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_scripts.h"
#include "verdane/providers/lists_stored.h"
#include <QFile>

using namespace ks;

namespace {

// A file that can't be opened reads as an empty string, the same as an empty file. The tests
// compare against non-empty text, so a missing script file still fails them.
QString readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Scripts come over https only: a loopback TLS server with the test CA's certificate, which the
// download client is told to trust.
class ScriptsActionTest : public kstest::ActionTest {
 protected:
  void SetUp() override {
    kstest::ActionTest::SetUp();
    // The flag is read once, here, so a fixture that wants it off has to clear it before SetUp
    // runs.
    if (trustTestCa) client.addTrustedRoots(kstest::testCa());
    tls.setHandler([this](const kstest::SeenRequest&) {
      // Each queued answer is handed out once, in order. A fetch beyond the queue gets a 404 and
      // not the earlier body again, so an unexpected second request can't pass as a success.
      if (answers.isEmpty()) return kstest::Answer{404, {}, {}};
      return answers.takeFirst();
    });
  }
  // The time lies 30 days back so that a fresh update stamp stands out. Each call builds a new
  // value, and the tests rely on two calls with one id leading to the same file.
  Script script(int64_t id) {
    return Script{id, QStringLiteral("script") + QString::number(id), QDateTime::currentDateTime().addDays(-30),
                  tls.url(QStringLiteral("/s") + QString::number(id)), id};
  }
  void serve(const QByteArray& body) { answers.append(kstest::Answer{200, {}, body}); }
  kstest::PanelTestServer tls{true};
  QList<kstest::Answer> answers;
  bool trustTestCa = true;
  // Profile 10 is current and runs script 3; profile 11 runs it too.
  void startWithScript(const std::optional<QString>& text) {
    const Script s = script(3);
    Profile current = Profile::custom(10, QStringLiteral("Mine"));
    current.scriptId = 3;
    Profile other = Profile::custom(11, QStringLiteral("Other"));
    other.scriptId = 3;
    // Rows and text go in before startActions, so the actions find them from the beginning.
    onDb([s, current, other](db::Database& d) {
      d.scriptsDao().put(s);
      d.profilesDao().put(current);
      d.profilesDao().put(other);
    });
    // With no text given the row exists but the file does not: a script that was never fetched.
    if (text) storage::writeAsStringAtomically(files::scriptPath(s), *text);
    startActions();
    subscriptions.push_back(container->listen(scriptsProvider, [](const auto&, const auto&) {}));
    waitForProfiles(2);
    // The current id is set only after both profiles have loaded, so it points at a profile the
    // container knows.
    container->notifier(currentProfileIdProvider)->setValue(int64_t(10));
    ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(scriptsProvider).hasValue(); }));
  }
  std::shared_ptr<ScriptsAction> action() { return container->notifier(scriptsActionProvider); }
};

}  // namespace

// A script no current profile runs takes the fetched text and changes no running configuration.
TEST_F(ScriptsActionTest, UpdatingAScriptNoCurrentProfileUsesStoresTheTextAndAppliesNothing) {
  startWithScript(QStringLiteral("main = c => c"));
  // Script 4 has a row and an old text, but profiles 10 and 11 both run script 3. Its text does
  // change, so the empty applies list below shows that a change alone is no reason to apply.
  onDb([this](db::Database& d) { d.scriptsDao().put(script(4)); });
  storage::writeAsStringAtomically(files::scriptPath(script(4)), QStringLiteral("main = c => c"));
  serve("main = c => { c.rules = []; return c }");
  wait(action()->updateScript(script(4)));
  EXPECT_EQ(readText(files::scriptPath(script(4))), QStringLiteral("main = c => { c.rules = []; return c }"));
  EXPECT_TRUE(setup.applies.isEmpty());
  EXPECT_FALSE(container->read(updatingKeysProvider).contains(QStringLiteral("script_4")));
}

// A script is fetched only over https from a server whose certificate the client trusts; a refused
// fetch stores nothing and leaves no updating mark.
TEST_F(ScriptsActionTest, OnlyVerifiedHttpsSuppliesAScript) {
  startWithScript(QStringLiteral("main = c => c"));
  // Three wrong schemes and one https URL without a host, so checking only the prefix would not be
  // enough.
  for (const char* url : {"http://127.0.0.1:9/s3", "ftp://127.0.0.1/s3", "https:///s3", "file:///etc/passwd"}) {
    SCOPED_TRACE(url);
    Script s = script(3);
    // Only the value passed in carries the bad URL; the stored row keeps its https one. The
    // refusal therefore shows that the action judges the script it is handed.
    s.url = QString::fromLatin1(url);
    EXPECT_FALSE(isScriptUrl(*s.url));
    try {
      wait(action()->updateScript(s));
      // A non-fatal failure, so the remaining URLs are still tried. An exception of another type
      // is not caught here and fails the test.
      ADD_FAILURE() << "fetched";
    } catch (const files::MessageException& e) {
      EXPECT_EQ(e.message(), currentAppLocalizations().scriptHttpsOnly());
    }
  }
  // The counter-check: the predicate does accept the loopback server's own https URL.
  EXPECT_TRUE(isScriptUrl(script(3).url.value()));
  EXPECT_EQ(readText(files::scriptPath(script(3))), QStringLiteral("main = c => c"));
  EXPECT_FALSE(container->read(updatingKeysProvider).contains(QStringLiteral("script_3")));
}

class UntrustedScriptsActionTest : public ScriptsActionTest {
 protected:
  // Test fixtures are constructed before SetUp is called, so clearing the flag here is early
  // enough to keep the test CA out of the client's roots.
  UntrustedScriptsActionTest() { trustTestCa = false; }
};

TEST_F(UntrustedScriptsActionTest, ACertificateNobodyVouchesForFailsTheFetch) {
  startWithScript(QStringLiteral("main = c => c"));
  // A good body is waiting, so only the certificate can keep the new text from being stored.
  serve("main = c => { c.rules = []; return c }");
  bool failed = false;
  try {
    wait(action()->updateScript(script(3)));
  } catch (const std::exception&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(readText(files::scriptPath(script(3))), QStringLiteral("main = c => c"));
}

// The current profile's script takes whatever text the fetch brings, at once, and the
// configuration is applied again.
TEST_F(ScriptsActionTest, AFetchedTextIsStoredAtOnceAndReapplied) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
  };
  const QString fetched = QStringLiteral("main = c => { c.rules = []; return c }");
  for (const Case& c : {Case{"changed text", QStringLiteral("main = c => c")}, Case{"same text", fetched},
                        Case{"first text", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    startWithScript(c.stored);
    serve(fetched.toUtf8());
    wait(action()->updateScript(script(3)));
    EXPECT_EQ(readText(files::scriptPath(script(3))), fetched);
    // One entry in the list means exactly one apply, also when the fetched text equals the stored
    // one.
    EXPECT_EQ(setup.applies, QList<bool>{false});
    EXPECT_FALSE(container->read(updatingKeysProvider).contains(QStringLiteral("script_3")));
    // Gives the updated row time to come back from the database to scriptsProvider. The file needs
    // no such wait and is checked above.
    kstest::pump(50);
    // Stays false when script 3 is missing from the list, as well as when its time is still the
    // one from 30 days ago.
    bool stamped = false;
    for (const auto& s : container->read(scriptsProvider).valueOrNone().value_or(QList<Script>{}))
      if (s.id == 3) stamped = s.lastUpdateTime > QDateTime::currentDateTime().addDays(-1);
    EXPECT_TRUE(stamped);
    // Each round starts from nothing: listeners go before the container they listen to, and the
    // pump lets leftover work end before the file is removed.
    subscriptions.clear();
    container.reset();
    kstest::pump(30);
    // Otherwise the last case, which is about a script without any text, would find the file of
    // the round before.
    QFile::remove(files::scriptPath(script(3)));
    setup.applies.clear();
    global = GlobalState();
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.0.0"),
                           QStringLiteral("1")});
  }
}

TEST_F(ScriptsActionTest, DeletingAScriptUnlinksItEverywhereAndReappliesOnceWhenCurrent) {
  startWithScript(QStringLiteral("main = c => c"));
  onDb([this](db::Database& d) { d.scriptsDao().put(script(4)); });
  action()->deleteScript(4);  // no profile runs it
  EXPECT_TRUE(setup.applies.isEmpty());
  // Two profiles run script 3 but only the current one calls for an apply, hence one entry and not
  // two. Nothing is waited for, so the unlinking has to be visible as soon as the call returns.
  action()->deleteScript(3);
  EXPECT_EQ(setup.applies, QList<bool>{false});
  EXPECT_FALSE(profile(10)->scriptId);
  EXPECT_FALSE(profile(11)->scriptId);
}

namespace {

class IconSetsActionTest : public kstest::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    startActions();
    subscriptions.push_back(container->listen(iconSetsProvider, [](const auto&, const auto&) {}));
  }
  std::shared_ptr<IconSetsAction> action() { return container->notifier(iconSetsActionProvider); }
  // Reads the table itself and not iconSetsProvider, so a test can check rows and the shown list
  // separately.
  QList<IconSet> stored() {
    return onDb([](db::Database& d) { return d.iconSetsDao().query(); });
  }
};

// Lets a test start an import, do something else and collect the set later. The target must
// outlive the task, and it stays empty if the import throws.
QCoro::Task<void> importInto(QCoro::Task<IconSet> import, std::optional<IconSet>* out) {
  IconSet set = co_await std::move(import);
  *out = std::move(set);
}

}  // namespace

// The action built again while a file's set is parsed (its notifier replaced) stores nothing: the
// import still ends with the set, and the new action imports as before.
TEST_F(IconSetsActionTest, AnImportOutlivingItsActionStoresNothing) {
  const QString text = QStringLiteral(R"({"icons":[{"url":"https://i.example/a.png"}]})");
  std::optional<IconSet> imported;
  auto run = begin(importInto(action()->importContent(QStringLiteral("flags.json"), text), &imported));
  // Replaces the notifier while the import begun above is still under way.
  container->refresh(iconSetsActionProvider);
  finish(run);
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->name, QStringLiteral("flags"));
  // Leaves time for a late write to show up; checked at once, the table could be empty merely
  // because the write had not happened yet.
  kstest::pump(50);
  EXPECT_TRUE(stored().isEmpty());
  EXPECT_TRUE(container->read(iconSetsProvider).valueOrNone().value_or(QList<IconSet>{}).isEmpty());
  EXPECT_EQ(wait(action()->importContent(QStringLiteral("flags.json"), text)).name, QStringLiteral("flags"));
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 1; }));
}

TEST_F(IconSetsActionTest, ImportingAUrlTwiceRefreshesTheFirstSet) {
  const QByteArray body = R"({"icons":[{"url":"https://i.example/a.png"},{"name":" b ","url":"https://i.example/b.png"}]})";
  const QString url = server.url(QStringLiteral("/packs/set.json"));
  server.push({200, {}, body});
  const IconSet first = wait(action()->importUrl(url, QString()));
  EXPECT_EQ(first.name, QStringLiteral("set"));  // the stem of the URL's file name
  ASSERT_EQ(first.icons.size(), 2);
  // An icon without a name takes the last part of its URL, extension included; a given name is
  // trimmed, so " b " becomes "b".
  EXPECT_EQ(first.icons[0].name, QStringLiteral("a.png"));
  EXPECT_EQ(first.icons[1].name, QStringLiteral("b"));
  // The second import fetches again and needs its own reply.
  server.push({200, {}, body});
  const IconSet again = wait(action()->importUrl(url, QStringLiteral("Renamed")));
  // The URL identifies the set: the same id comes back, and the new name replaces "set" in the one
  // row.
  EXPECT_EQ(again.id, first.id);
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 1 && stored().first().name == "Renamed"; }));
}

TEST_F(IconSetsActionTest, ContentIsNamedAndCheckedBeforeAnythingIsStored) {
  struct Case {
    QString fileName;
    QByteArray text;
    QString name;  // empty: refused as not an icon set
  };
  // A name inside the content wins over the file name and is trimmed. ".json" has nothing before
  // its extension, so the whole file name serves. Valid JSON that is not an object and JSON cut
  // short are refused with the same message.
  const QList<Case> cases{
      {QStringLiteral("flags.json"), R"({"icons":[{"url":"https://i.example/a.png"}]})", QStringLiteral("flags")},
      {QStringLiteral(".json"), R"({"icons":[{"url":"https://i.example/a.png"}]})", QStringLiteral(".json")},
      {QStringLiteral("x.json"), R"({"name":" Own ","icons":[{"url":"https://i.example/a.png"}]})", QStringLiteral("Own")},
      {QStringLiteral("list.json"), R"([1, 2, 3])", QString()},
      {QStringLiteral("broken.json"), R"({"icons": [)", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName.toStdString());
    if (c.name.isEmpty()) {
      try {
        wait(action()->importContent(c.fileName, QString::fromUtf8(c.text)));
        ADD_FAILURE() << "accepted";
      } catch (const files::MessageException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not a valid icon set"));
      }
    } else {
      EXPECT_EQ(wait(action()->importContent(c.fileName, QString::fromUtf8(c.text))).name, c.name);
    }
  }
  // Three of the five cases are accepted. The rows may arrive after the import has returned, so
  // the count is awaited.
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 3; }));
}
