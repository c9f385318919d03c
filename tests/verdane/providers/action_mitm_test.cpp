#include "tests/verdane/providers/action_support.h"
#include "tests/support/log_capture.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/providers/action_mitm.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/mitm_state.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace ks;

namespace {

class MitmActionTest : public kstest::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    startActions();
    subscriptions.push_back(container->listen(mitmModulesProvider, [](const auto&, const auto&) {}));
    ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(mitmModulesProvider).hasValue(); }));
  }
  std::shared_ptr<MitmModulesAction> action() { return container->notifier(mitmModulesActionProvider); }
  QString moduleText(const QString& name = QStringLiteral("Demo")) {
    return QStringLiteral("#!name=") + name +
           QStringLiteral("\n[Script]\nfix = type=http-response,pattern=^https?://api\\.example\\.com/v1,script-path=") +
           server.url(QStringLiteral("/fix.js")) + QStringLiteral(",requires-body=1\n");
  }
  QStringList resourceFiles() const {
    return QDir(storage::appPath().mitmResourcesDirPath()).entryList(QDir::Files);
  }
  QList<MitmModule> modules() { return container->read(mitmModulesProvider).valueOrNone().value_or(QList<MitmModule>{}); }
};

}  // namespace

TEST_F(MitmActionTest, AModuleWithScriptsWaitsForConsentAndSharesEqualResources) {
  server.push({200, {}, "$done({})"});
  const MitmModule first = wait(action()->create(moduleText()));
  EXPECT_EQ(first.name, QStringLiteral("Demo"));
  EXPECT_EQ(first.scripts, 1);
  EXPECT_FALSE(first.enabled);  // scripts run only once the user has agreed
  EXPECT_FALSE(first.accepted);
  ASSERT_EQ(first.resources.size(), 1u);
  server.push({200, {}, "$done({})"});
  const MitmModule second = wait(action()->create(moduleText(QStringLiteral("Other"))));
  EXPECT_EQ(modules().first().id, second.id);  // a new module comes first
  EXPECT_EQ(resourceFiles().size(), 1);       // equal content is stored once

  struct Case {
    std::optional<bool> agreed;
    bool enabled;
    std::optional<bool> accepted;
  };
  for (const Case& c : {Case{std::nullopt, true, std::nullopt}, Case{false, false, false}, Case{true, true, true}}) {
    wait(action()->recordConsent(first.id, true, c.agreed));
    std::optional<MitmModule> stored;
    for (const auto& m : modules())
      if (m.id == first.id) stored = m;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->enabled, c.enabled);
    EXPECT_EQ(stored->accepted, c.accepted);
  }
}

// A failed download keeps the copy stored before; an answer with an empty body is a resource too.
TEST_F(MitmActionTest, AnUpdatedResourceIsStoredUnlessItsDownloadFails) {
  struct Case {
    int status;
    const char* body;
    bool keepsPrevious;
  };
  for (const Case& c : {Case{500, "down", true}, Case{200, "", false}}) {
    SCOPED_TRACE(c.status);
    server.push({200, {}, "$done({})"});
    const MitmModule module = wait(action()->create(moduleText()));
    const QString previous = module.resources.begin()->second;
    server.push({c.status, {}, c.body});
    const MitmModule edited = wait(action()->edit(module, moduleText()));
    ASSERT_EQ(edited.resources.size(), 1u);
    const QString stored = edited.resources.begin()->second;
    EXPECT_EQ(stored == previous, c.keepsPrevious);
    EXPECT_TRUE(QFileInfo::exists(MitmModulesAction::resourcePath(stored)));
    const char* content = c.keepsPrevious ? "$done({})" : c.body;
    EXPECT_EQ(QFileInfo(MitmModulesAction::resourcePath(stored)).size(), qint64(qstrlen(content)));
  }
}

TEST_F(MitmActionTest, AttachmentsUpToSixteenMebibytesAreAccepted) {
  server.push({200, {}, "$done({})"});
  const MitmModule module = wait(action()->create(moduleText()));
  struct Case {
    qint64 size;
    bool accepted;
  };
  for (const Case& c : {Case{MitmModulesAction::kResourceLimit, true}, Case{MitmModulesAction::kResourceLimit + 1, false}}) {
    SCOPED_TRACE(c.size);
    try {
      wait(action()->attach(module, QStringLiteral("big.bin"), QByteArray(c.size, 'x')));
      EXPECT_TRUE(c.accepted);
    } catch (const files::MessageException& e) {
      EXPECT_FALSE(c.accepted);
      EXPECT_EQ(e.message(), QStringLiteral("The file is larger than 16 MB"));
    }
  }
}

// An attachment that finishes after the action was rebuilt writes its file and changes no record.
TEST_F(MitmActionTest, AnAttachmentFinishedAfterARebuildOnlyWritesItsFile) {
  server.push({200, {}, "$done({})"});
  const MitmModule module = wait(action()->create(moduleText()));
  const qsizetype filesBefore = resourceFiles().size();
  std::shared_ptr<MitmModulesAction> old = action();
  auto attaching = old->attach(module, QStringLiteral("late.bin"), QByteArray("written after the rebuild"));
  container->invalidate(mitmModulesActionProvider);
  ASSERT_NE(action(), old);
  wait(std::move(attaching));
  EXPECT_EQ(resourceFiles().size(), filesBefore + 1);
  ASSERT_FALSE(modules().isEmpty());
  EXPECT_EQ(modules().first().id, module.id);
  EXPECT_FALSE(modules().first().resources.contains(QStringLiteral("late.bin")));
}

TEST_F(MitmActionTest, TheSweepKeepsWhatModulesAndSavesInProgressUse) {
  server.push({200, {}, "$done({})"});
  const MitmModule module = wait(action()->create(moduleText()));
  const QString modules = storage::appPath().mitmModulesDirPath();
  struct Case {
    QString dir, name;
    bool kept;
  };
  const QList<Case> cases{
      {modules, module.fileName() + QStringLiteral(".12.tmp"), true},  // an atomic write of a live module
      {modules, QStringLiteral("123.txt.12.tmp"), false},              // of a module that does not exist
      {modules, QStringLiteral("123.txt"), false},
      {modules, module.fileName() + QStringLiteral(".a1B2c3"), false},  // only ".<digits>.tmp" names a target
      {storage::appPath().mitmResourcesDirPath(), QStringLiteral("0123456789abcdef0123456789abcdef.js"), false},
  };
  for (const Case& c : cases) storage::writeAtomically(c.dir + QLatin1Char('/') + c.name, "x");
  wait(rt::toTask(action()->clean()));
  for (const Case& c : cases)
    EXPECT_EQ(QFileInfo::exists(c.dir + QLatin1Char('/') + c.name), c.kept) << c.name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(MitmModulesAction::modulePath(module)));
  EXPECT_TRUE(QFileInfo::exists(MitmModulesAction::resourcePath(module.resources.begin()->second)));
}

// A module folder that is there but cannot be listed (a file stands in its place here) ends the
// sweep with a failure, before the resources folder is swept; a save's own sweep logs it.
TEST_F(MitmActionTest, AFolderThatCannotBeListedEndsTheSweepWithAFailure) {
  kstest::LogCapture log{LogLevel::warning};
  const QString modules = storage::appPath().mitmModulesDirPath();
  const QString orphan =
      storage::appPath().mitmResourcesDirPath() + QStringLiteral("/0123456789abcdef0123456789abcdef.js");
  storage::writeAtomically(orphan, "x");
  ASSERT_TRUE(QDir(modules).removeRecursively());
  storage::writeAtomically(modules, "not a folder");
  EXPECT_THROW(wait(rt::toTask(action()->clean())), AppException);
  EXPECT_TRUE(QFileInfo::exists(orphan)) << "the sweep went on past the folder it could not list";
  EXPECT_ANY_THROW(wait(action()->create(QStringLiteral("#!name=Plain\n"))));
  EXPECT_TRUE(kstest::pumpUntil([&] { return log.has(QStringLiteral("MITM module clean: Cannot list ")); }))
      << log.lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(QFileInfo::exists(orphan));
  QFile::remove(modules);
  wait(rt::toTask(action()->clean()));  // a failed sweep does not block the next
  EXPECT_FALSE(QFileInfo::exists(orphan));
}

// An answer covers what the dialog showed (scripts by their stored files, hosts, network changes):
// a later save that keeps them keeps the answer; one that changes them stores the module off and
// unanswered, whether it was accepted or refused.
TEST_F(MitmActionTest, AConsentAnswerCoversOnlyTheContentItWasGivenFor) {
  auto digestOf = [&](int64_t id) {
    const std::optional<MitmModuleContent> c = wait(container->future(mitmModuleContentProvider(id)));
    return c ? std::optional<QString>(c->consentDigest()) : std::nullopt;
  };
  auto stored = [&](int64_t id) {
    for (const auto& m : modules())
      if (m.id == id) return m;
    return MitmModule{};
  };
  server.push({200, {}, "$done({})"});
  const MitmModule module = wait(action()->create(moduleText()));
  struct Case {
    const char* what;
    bool agreed;
    QString text;
    QByteArray script;
    bool kept;
  };
  const QString renamed = moduleText(QStringLiteral("Renamed"));
  const QString rehosted = moduleText() + QStringLiteral("[MITM]\nhostname = %APPEND% bank.example\nskip-server-cert-verify = true\n");
  const QList<Case> cases{
      {"same text", true, moduleText(), "$done({})", true},
      {"only the name", true, renamed, "$done({})", true},
      {"another script body", true, moduleText(), "$done({body: 'x'})", false},
      {"a host left unverified", true, rehosted, "$done({})", false},
      {"refused, then changed", false, moduleText(), "$done({body: 'y'})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.push({200, {}, "$done({})"});
    wait(action()->edit(stored(module.id), moduleText()));
    const std::optional<QString> shown = digestOf(module.id);
    ASSERT_TRUE(shown);
    wait(action()->recordConsent(module.id, stored(module.id).asksConsent, c.agreed, shown));
    ASSERT_EQ(stored(module.id).accepted, c.agreed);
    server.push({200, {}, c.script});
    const MitmModule saved = wait(action()->edit(stored(module.id), c.text));
    EXPECT_EQ(saved.accepted.has_value(), c.kept);
    EXPECT_EQ(saved.enabled, c.kept && c.agreed);
    EXPECT_EQ(saved.awaitsConsent(), !c.kept);
    EXPECT_EQ(stored(module.id).accepted, saved.accepted);
    EXPECT_EQ(stored(module.id).enabled, saved.enabled);
  }
}

// A new text is stored whatever it reads as, an empty content included, and so is the same text
// given to an existing module: the user's text is never lost.
TEST_F(MitmActionTest, ANewTextIsStoredWhateverItReadsAs) {
  struct Case {
    const char* what;
    QString text;
  };
  const QList<Case> cases{
      {"empty", QString()},
      {"prose before any section", QStringLiteral("hello there\nthis is a shopping list\n")},
      {"only comments and declarations", QStringLiteral("#!name=Nothing\n#!desc=none\n# a note\n// another\n")},
      {"a line in an unknown section", QStringLiteral("[Unknown]\nsomething = 1\n")},
      {"one rewrite line", QStringLiteral("[URL Rewrite]\n^https://a\\.example/ https://b.example/ 302\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qsizetype before = modules().size();
    const MitmModule saved = wait(action()->create(c.text));
    EXPECT_EQ(modules().size(), before + 1);
    EXPECT_EQ(modules().first().id, saved.id);
    QFile file(MitmModulesAction::modulePath(saved));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), c.text);
  }

  const MitmModule module = wait(action()->create(QStringLiteral("[Unknown]\nsomething = 1\n")));
  const MitmModule edited = wait(action()->edit(module, QStringLiteral("# emptied by the user\n")));
  EXPECT_EQ(edited.id, module.id);
  QFile file(MitmModulesAction::modulePath(edited));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("# emptied by the user\n"));
}
