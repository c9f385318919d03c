// Saving from the editor and recording consent on the real module store (database, data folder
// and a loopback file server for script sources).
#include "tests/verdane/providers/action_support.h"
#include "verdane/features/mitm/module_consent.h"
#include "verdane/features/mitm/module_editor.h"
#include "verdane/providers/action_mitm.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/mitm_state.h"

using namespace ks;
using namespace ks::features;

namespace {

class MitmSaveTest : public kstest::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    startActions();
    subscriptions.push_back(container->listen(mitmModulesProvider, [](const auto&, const auto&) {}));
    ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(mitmModulesProvider).hasValue(); }));
  }
  QString scripted(const QString& name = QStringLiteral("Demo")) {
    return QStringLiteral("#!name=") + name +
           QStringLiteral("\n[Script]\nfix = type=http-response,pattern=^https?://api\\.example\\.com/v1,script-path=") +
           server.url(QStringLiteral("/fix.js")) + QStringLiteral("\n");
  }
  MitmModule stored(int64_t id) {
    for (const auto& m : container->read(mitmModulesProvider).valueOrNone().value_or(QList<MitmModule>{}))
      if (m.id == id) return m;
    ADD_FAILURE() << "no module " << id;
    return {};
  }
  // The editor's template with one host filled in: the smallest text that is a module.
  static QString hosted(const QString& name) {
    return mitmModuleTemplate(name).replace(QStringLiteral("%APPEND%"), QStringLiteral("%APPEND% api.example.com"));
  }
};

}  // namespace

// A new module is stored whatever its text reads as: the template saved unchanged, and a text of no
// module format, are the module "Module", on; filled in with one host it is the same, with nothing to ask.
TEST_F(MitmSaveTest, ANewModuleIsStoredWhateverItsTextReadsAs) {
  for (const QString& text : {mitmModuleTemplate(QStringLiteral("Module")), QStringLiteral("not a module at all")}) {
    const std::optional<MitmModule> plain = wait(saveMitmModule(container.get(), std::nullopt, text, {}));
    ASSERT_TRUE(plain) << text.toStdString();
    EXPECT_EQ(plain->name, QStringLiteral("Module"));
    EXPECT_TRUE(stored(plain->id).enabled);
  }
  EXPECT_TRUE(dialogs.alerts.isEmpty());
  EXPECT_EQ(container->read(mitmModulesProvider).valueOrNone().value_or(QList<MitmModule>{}).size(), 2);
  const std::optional<MitmModule> saved =
      wait(saveMitmModule(container.get(), std::nullopt, hosted(QStringLiteral("Module")), {}));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, QStringLiteral("Module"));
  EXPECT_TRUE(saved->enabled);
  EXPECT_FALSE(saved->awaitsConsent());
  EXPECT_TRUE(wait(answerMitmModule(container.get(), *saved)));  // nothing to ask
  EXPECT_TRUE(stored(saved->id).enabled);
  EXPECT_TRUE(dialogs.alerts.isEmpty());
}

// A script added by an edit stores the module off and waiting; each answer is recorded with the
// digest of what was shown, and a dismissed dialog records nothing.
TEST_F(MitmSaveTest, AnAddedScriptWaitsForTheAnswer) {
  const MitmModule first = *wait(saveMitmModule(container.get(), std::nullopt, hosted("Module"), {}));
  server.push({200, {}, "$done({})"});
  const std::optional<MitmModule> edited = wait(saveMitmModule(container.get(), first, scripted(), {}));
  ASSERT_TRUE(edited);
  EXPECT_FALSE(edited->enabled);
  EXPECT_TRUE(edited->awaitsConsent());
  const MitmConsentQuestion q = wait(readMitmConsentQuestion(container.get(), stored(first.id)));
  EXPECT_EQ(q.title, QStringLiteral("Run this module's scripts?"));
  ASSERT_TRUE(q.digest);
  // No window to ask in: nothing recorded.
  EXPECT_FALSE(wait(answerMitmModule(container.get(), stored(first.id))));
  EXPECT_TRUE(stored(first.id).awaitsConsent());
  struct Case {
    bool agreed;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    wait(recordMitmConsent(container.get(), q, c.agreed));
    const MitmModule m = stored(first.id);
    EXPECT_EQ(m.enabled, c.agreed);
    EXPECT_EQ(m.accepted, c.agreed);
    EXPECT_EQ(m.consentDigest, q.digest);
    EXPECT_FALSE(m.awaitsConsent());
  }
  // Saved again unchanged: the answer still covers it.
  server.push({200, {}, "$done({})"});
  EXPECT_TRUE(wait(saveMitmModule(container.get(), stored(first.id), scripted("Renamed"), {}))->enabled);
}

// Attachments are stored with the module; one above 16 MiB fails the save as an alert.
TEST_F(MitmSaveTest, AttachmentsFollowTheSaveAndATooLargeOneIsAnAlert) {
  OrderedMap<QString, QByteArray> files;
  files.insert(QStringLiteral("body.json"), QByteArray("{}"));
  const std::optional<MitmModule> saved =
      wait(saveMitmModule(container.get(), std::nullopt, hosted("Module"), files));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(stored(saved->id).resources.contains(QStringLiteral("body.json")));
  files.insert(QStringLiteral("big.bin"), QByteArray(MitmModulesAction::kResourceLimit + 1, 'x'));
  EXPECT_FALSE(wait(saveMitmModule(container.get(), stored(saved->id), hosted("Module"), files)));
  ASSERT_EQ(dialogs.alerts.size(), 1);
  EXPECT_EQ(dialogs.alerts.first().second, QStringLiteral("The file is larger than 16 MB"));
}
