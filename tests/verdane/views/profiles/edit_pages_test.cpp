// The rename dialog and the edit page over a real database: the name rule in the dialog, a new
// name reaching the custom profiles that take this one as a provider in the same write, the
// edit page's fields by kind, its checks and what a save stores (an uploaded file sealed for the
// account included), and the masked age key.
#include "profiles_rig.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "tessel_ui/controls/button.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/text.h"
#include "tests/verdane/providers/scripted_core.h"
#include "tests/verdane/providers/scripted_panel.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_provider.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/views/profiles/edit_profile_view.h"
#include "verdane/views/profiles/profile_item.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/views/profiles/profile_names.h"
#include "verdane/views/profiles/profiles_view.h"

#include <QFile>
#include "platform/toolkit/widgets/text_editing_controller.h"
#include <gtest/gtest.h>

namespace ks::views {
namespace {

using tk::test::byText;
using tk::test::byType;

// Most tests here follow one path: a rig seeds a fresh database, a page or a one-button launcher
// is shown, finders drive it, and the rows are read back on the database's thread to prove what
// was stored. The profile builders return the same value at each call, so the seeded row and the
// profile handed to the code under test agree in id and label. The home folder and the cipher
// secrets are process-wide, so a test that uses them sets them before the first path is asked for
// or the first text is sealed.
Profile fileProfile() {
  Profile p = Profile::normal(1, QStringLiteral("Home"));
  p.order = 0;
  return p;
}

// A custom profile that takes "Home" as a proxy provider, in its overrides and in a group.
void seedProviderUse(db::Database& d) {
  d.profilesDao().put(fileProfile());
  Profile custom = Profile::custom(2, QStringLiteral("Mine"));
  // Home has order 0 and this one order 1, matching the positions at which the tests read them
  // back: stored[0] and stored[1].
  custom.order = 1;
  // The provider's label is the map key, so a rename has to move the entry to a new key and not
  // merely edit a value.
  custom.overrides.proxyProviders.insert(QStringLiteral("Home"), ProxyProviderOptions{});
  d.profilesDao().put(custom);
  ProxyGroup g;
  g.id = 10;
  g.name = QStringLiteral("Out");
  g.use = QStringList{QStringLiteral("Home")};
  // The 2 is the custom profile's id: the group belongs to the profile that uses Home, not to Home
  // itself, and is queried by that id later.
  d.proxyGroupsDao().put(g, 2);
}

// A page whose one button runs `run` with its context.
tk::ViewPtr launcher(std::function<void(tk::BuildContext&)> run) {
  // The tap comes after this build call has returned, so the handler keeps the context's address.
  // That address holds only while the builder stays mounted, which it does under the dialogs
  // opened here.
  return tk::mk<tk::Builder>([run](tk::BuildContext& ctx) -> tk::ViewPtr {
    tk::BuildContext* at = &ctx;
    return tk::mk<tk::Center>(tk::mk<tessel::TextButton>(tk::mk<tk::Text>("go"), [run, at] { run(*at); }));
  });
}

TEST(RenameProfile, TheNameRuleHoldsAndANewNameReachesItsProviderUsersInOneWrite) {
  views::testing::DbRig r({800, 600}, seedProviderUse);
  // The current profile is the custom one, not the one renamed, so the last check can tell that a
  // rename does not move the selection.
  r.container->notifier(currentProfileIdProvider)->setValue(int64_t(2));
  sc::Container* c = r.container.get();
  r.show(launcher([c](tk::BuildContext& ctx) {
    // The profile is built anew on each tap, so both openings of the dialog start from the label
    // Home whatever was typed before.
    rt::spawn(renameProfile(ctx, *c, fileProfile(), false), QStringLiteral("test rename"));
  }));
  // The finder is made before any dialog exists; it is looked up at each use, so the same one
  // serves both openings.
  const tk::test::Finder field = byType<tk::EditableText>();

  // Emptied: refused under the field, the dialog stays; the same name writes nothing.
  r.t.tap(byText("go"));
  r.settle();
  ASSERT_TRUE(r.t.exists(byText("Rename")));
  r.save("rename-dialog");
  r.t.enterText(field, "");
  r.t.tap(byText("Submit"));
  r.settle();
  EXPECT_TRUE(r.t.exists(byText("Please enter the profile name")));
  EXPECT_TRUE(r.t.exists(byText("Rename")));
  r.save("rename-empty");
  // This is the label the dialog was opened with, so Submit is accepted and closes it, unlike the
  // empty text above.
  r.t.enterText(field, "Home");
  r.t.tap(byText("Submit"));
  r.settle();
  EXPECT_FALSE(r.t.exists(byText("Rename")));

  r.t.tap(byText("go"));
  r.settle();
  r.t.enterText(field, "Office");
  r.t.tap(byText("Submit"));
  r.settle();
  const QList<Profile> stored = r.onDb([](db::Database& d) { return d.profilesDao().query(); });
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].label, QStringLiteral("Office"));
  // Both checks are needed: finding Office alone would also pass if the old key had been left
  // beside the new one.
  EXPECT_TRUE(stored[1].overrides.proxyProviders.contains(QStringLiteral("Office")));
  EXPECT_FALSE(stored[1].overrides.proxyProviders.contains(QStringLiteral("Home")));
  const QList<ProxyGroup> groups = r.onDb([](db::Database& d) { return d.proxyGroupsDao().query(2); });
  ASSERT_EQ(groups.size(), 1);
  // Comparing the whole list shows that Home was replaced in place, with no second entry added.
  EXPECT_EQ(groups[0].use, std::optional<QStringList>(QStringList{QStringLiteral("Office")}));
  EXPECT_EQ(r.container->read(currentProfileIdProvider), std::optional<int64_t>(2));  // the current one stays
}

// A rename touches three places: the label, the overrides and the group rows. This test makes one
// of them fail and expects the others to keep their old values.
TEST(RenameProfile, AFailedWriteLeavesEveryReferenceAsItWas) {
  views::testing::DbRig r({800, 600}, seedProviderUse);
  r.show(tk::SizedBox::expand());
  // The group rows refuse the rename: the label and the overrides must not change either.
  r.onDb([](db::Database& d) {
    // In SQLite, ABORT undoes only the failing statement and leaves the earlier ones of its
    // transaction standing. The old label and key therefore survive only if all the updates share
    // one transaction that is rolled back as a whole.
    d.connection().execute(QStringLiteral("CREATE TRIGGER refuse_groups BEFORE UPDATE ON proxy_groups BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END"));
  });
  // The store function is called directly, without the dialog, so that nothing but the write and
  // its rollback is exercised.
  storeProfileName(*r.container, fileProfile(), QStringLiteral("Office"));
  r.settle();
  const QList<Profile> stored = r.onDb([](db::Database& d) { return d.profilesDao().query(); });
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].label, QStringLiteral("Home"));
  EXPECT_TRUE(stored[1].overrides.proxyProviders.contains(QStringLiteral("Home")));
  // The list the user sees is rolled back too.
  EXPECT_EQ(r.container->read(profilesProvider)[0].label, QStringLiteral("Home"));
}

TEST(AddProfileLink, OnlyWebAddressesAreTaken) {
  // The seed is empty, so the check at the end can demand that no profile at all was added.
  views::testing::DbRig r({800, 600}, [](db::Database&) {});
  sc::Container* c = r.container.get();
  r.show(launcher([c](tk::BuildContext&) { rt::spawn(addProfileFromLinkAsked(*c), QStringLiteral("test link")); }));
  r.t.tap(byText("go"));
  r.settle();
  ASSERT_TRUE(r.t.exists(byText("Import from link")));
  const tk::test::Finder field = byType<tk::EditableText>();
  // The URL field waits for a click: typing before it goes nowhere, after it into the field.
  r.t.imeCommit(QStringLiteral("z"));
  r.settle();
  EXPECT_EQ(static_cast<const tk::EditableText&>(r.t.element(field)->view()).controller->text(), QString());
  r.t.tap(field);
  r.settle();
  r.t.imeCommit(QStringLiteral("h"));
  r.settle();
  EXPECT_EQ(static_cast<const tk::EditableText&>(r.t.element(field)->view()).controller->text(), QStringLiteral("h"));
  // One address has a local scheme, one has no scheme and one has a script scheme. The dialog must
  // survive each refusal, since the next address is typed into the same field.
  for (const char* refused : {"file:///etc/passwd", "example.com", "javascript:alert(1)"}) {
    r.t.enterText(field, QString::fromUtf8(refused));
    r.t.tap(byText("Submit"));
    r.settle();
    EXPECT_TRUE(r.t.exists(byText("Value must be a URL"))) << refused;
    EXPECT_TRUE(r.t.exists(byText("Import from link"))) << refused;
  }
  ASSERT_TRUE(r.t.exists(byText("Cancel")));
  r.t.tap(byText("Cancel"));
  r.settle();
  EXPECT_FALSE(r.t.exists(byText("Import from link")));
  EXPECT_TRUE(r.onDb([](db::Database& d) { return d.profilesDao().query(); }).isEmpty());
}

Profile urlProfile() {
  Profile p = Profile::normal(5, QStringLiteral("Sub"), QStringLiteral("https://sub.example.com/x"));
  p.type = ProfileType::url;
  // The key ends in XYZ, the marker that the semantics walk searches for, so a changed value must
  // keep that ending or the walk proves nothing.
  p.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1XYZ");
  // This is one day: 86400 / 60 gives 1440 in the interval field, which counts minutes.
  p.autoUpdateDuration = std::chrono::seconds(86400);
  p.order = 0;
  return p;
}

// An export that ends after the card that asked for it is gone saves the file without a banner.
TEST(ExportProfile, TheSuccessBannerShowsOnlyWhileTheAskingViewIsThere) {
  struct Saver final : FileSaver {
    QCoro::Task<bool> saveFileWithPath(const QString&, const QString&) override {
      ++saves;
      co_return true;
    }
    int saves = 0;
  };
  // Both rounds run the same export; only the answer of the callback that tells whether the asking
  // view is still there differs.
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    // The saver is declared before the rig because the container holds a plain pointer to it;
    // locals are destroyed in reverse order, so it outlives the container.
    Saver saver;
    views::testing::DbRig r({800, 600}, [](db::Database& d) { d.profilesDao().put(fileProfile()); },
                            {sc::overrideWithValue(fileSaverProvider, static_cast<FileSaver*>(&saver))});
    // The home folder has to be set before profileFile is called below, or the file would be
    // written outside the rig's temporary folder.
    storage::appPath().setHomeDirOverride(r.dir.path());
    storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x44'), "disk-label1", "xor-label1"));
    storage::writeEncryptedConfigFile(files::profileFile(fileProfile(), false), QStringLiteral("proxies: []\n"));
    r.show(tk::SizedBox::expand());
    rt::spawn(views::exportProfileFile(*r.container, fileProfile(), [shown] { return shown; }), QStringLiteral("test export"));
    r.settle();
    // The count is one in both rounds: a view that has gone away silences the banner but does not
    // cancel the save.
    EXPECT_EQ(saver.saves, 1);
    EXPECT_EQ(r.t.exists(byText(QStringLiteral("Export successful"))), shown);
  }
}

TEST(EditProfile, AUrlProfileShowsItsSourceAndChecksBeforeItStores) {
  for (views::testing::PageLook look :
       {views::testing::PageLook{}, views::testing::PageLook{tessel::Brightness::dark, false},
        views::testing::PageLook{tessel::Brightness::light, true}}) {
    views::testing::DbRig r({800, 700}, [](db::Database& d) { d.profilesDao().put(urlProfile()); });
    r.show(tk::mk<EditProfileView>(urlProfile()), look);
    for (const char* row : {"Name", "URL", "Age secret key", "Auto update", "Auto-update interval", "minutes"})
      EXPECT_TRUE(r.t.exists(byText(row))) << row;
    r.save("edit-url" + look.suffix());

    // The key is masked: no node publishes it, and no text shows it.
    r.t.dumpSemanticsTree();
    // The walk calls itself for the children, so it is held in a std::function that it captures by
    // reference; a plain auto lambda could not name itself.
    std::function<bool(tk::SemanticsNode*)> leaks = [&](tk::SemanticsNode* n) {
      if (n->config.value.contains(QStringLiteral("XYZ")) || n->config.label.contains(QStringLiteral("XYZ"))) return true;
      for (auto& ch : n->children)
        if (leaks(ch.get())) return true;
      return false;
    };
    // The walk dereferences its argument, so a missing root has to end the test here.
    ASSERT_TRUE(r.t.binding().semantics()->root());
    EXPECT_FALSE(leaks(r.t.binding().semantics()->root()));

    // An emptied name is refused with the banner; nothing is stored.
    const auto fields = r.t.elements(byType<tk::EditableText>());
    // Name, URL and key are the least this page must offer; the name is taken to be the first, so
    // moving the fields on the page breaks what follows.
    ASSERT_GE(fields.size(), 3u);
    tk::Element* name = fields.front();
    // Several fields match by type, so this finder is pinned to one element. It goes on matching
    // after the refused save because the page stays mounted.
    const tk::test::Finder nameField = tk::test::byPredicate([name](tk::Element* e) { return e == name; });
    r.t.enterText(nameField, "");
    ASSERT_TRUE(views::testing::pressTooltip(r.t, QStringLiteral("Save")));
    r.settle();
    EXPECT_TRUE(r.t.exists(byText("Please enter the profile name")));
    r.save("edit-url-issue" + look.suffix());
    r.t.enterText(nameField, "Renamed");
    ASSERT_TRUE(views::testing::pressTooltip(r.t, QStringLiteral("Save")));
    r.settle();
    const QList<Profile> stored = r.onDb([](db::Database& d) { return d.profilesDao().query(); });
    // One row means that the save replaced the seeded profile instead of adding another.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].label, QStringLiteral("Renamed"));
    EXPECT_EQ(stored[0].url, urlProfile().url);
  }
}

TEST(EditProfile, AFileProfileShowsItsFileRowOnceTheFileIsKnown) {
  for (views::testing::PageLook look :
       {views::testing::PageLook{}, views::testing::PageLook{tessel::Brightness::light, true},
        views::testing::PageLook{tessel::Brightness::dark, false}, views::testing::PageLook{tessel::Brightness::dark, true}}) {
    views::testing::DbRig r({800, 600}, [](db::Database& d) { d.profilesDao().put(fileProfile()); });
    storage::appPath().setHomeDirOverride(r.dir.path());
    const QString path = files::profileFile(fileProfile(), true);
    {
      // The inner block closes the file, and so flushes it, before the page asks for its size.
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      // 2048 bytes are exactly 2 × 1024, which the file row shows as 2KB without decimals.
      f.write(QByteArray(2048, 'x'));
    }
    r.show(tk::mk<EditProfileView>(fileProfile()), look);
    EXPECT_FALSE(r.t.exists(byText("URL")));
    EXPECT_FALSE(r.t.exists(byText("Auto update")));
    EXPECT_TRUE(r.t.exists(byText("Profile")));
    EXPECT_TRUE(r.t.exists(byText("2KB")));
    r.save("edit-file" + look.suffix());
    // The override outlives the rig, so it is cleared while the temporary folder still exists;
    // otherwise later tests would inherit a deleted path.
    storage::appPath().setHomeDirOverride({});
  }
}

// A file sealed for the signed-in account ("SN2.") uploaded on the edit page is stored opened
// with the account's cached id once the page saves.
TEST(EditProfile, AnUploadedFileSealedForTheAccountIsStored) {
  // The secrets come first because both the key for the sealed upload and the stored file's
  // encryption are made after this point.
  storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x44'), "disk-label1", "xor-label1"));
  QTemporaryDir stores;
  storage::Preferences plain(stores.filePath("shared_preferences.json"));
  storage::SecurePreferences secure(plain);
  // The cached id has spaces around it, while the upload below is sealed for the bare u-7. The
  // file opens only if the id is trimmed before the key is made from it.
  secure.setString(kCachedUserInfoKey, QStringLiteral(R"({"uuid":" u-7 "})"));
  kstest::ScriptedPanel panel(plain, secure);
  kstest::ScriptedCore core;
  core.answer(QStringLiteral("config.validate"), nullptr);  // accepted
  core::CoreController controller(core);
  struct Picker final : ProfileFilePicker {
    QString path;
    QCoro::Task<std::optional<Picked>> pickFile() override { co_return Picked{QStringLiteral("sealed.yaml"), path}; }
  } picker;
  picker.path = stores.filePath("sealed.yaml");
  const QString yaml = QStringLiteral("proxies:\n  - {name: a, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n");
  {
    QFile sealed(picker.path);
    ASSERT_TRUE(sealed.open(QIODevice::WriteOnly));
    // The sealed file is three parts joined by dots: the SN2 mark, a time in epoch seconds one
    // hour ahead, and the text sealed with the account's key.
    sealed.write("SN2." + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600) + "." +
                 storage::sealText(yaml, storage::configEncryptionKeyV2(QStringLiteral("u-7"))).toLatin1());
  }
  views::testing::DbRig r({800, 600}, [](db::Database& d) { d.profilesDao().put(fileProfile()); },
                          {sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(&panel)),
                           sc::overrideWithValue(core::coreHandlerProvider, &controller),
                           sc::overrideWithValue(profileFilePickerProvider, static_cast<ProfileFilePicker*>(&picker))});
  storage::appPath().setHomeDirOverride(r.dir.path());
  // The stored file starts with other contents, so finding the uploaded text at the end can only
  // come from the upload and save.
  storage::writeEncryptedConfigFile(files::profileFile(fileProfile(), true), QStringLiteral("proxies: []\n"));
  r.show(tk::mk<EditProfileView>(fileProfile()));
  ASSERT_TRUE(r.t.exists(byText("Profile")));
  // A secondary click on the file row opens the menu that holds Upload.
  r.t.tap(byText("Profile"), tk::kSecondaryButton);
  r.settle();
  ASSERT_TRUE(r.t.exists(byText("Upload")));
  r.t.tap(byText("Upload"));
  r.settle();
  ASSERT_TRUE(views::testing::pressTooltip(r.t, QStringLiteral("Save")));
  r.settle();
  // The comparison is with the plain text: the account's seal must be gone, and what remains must
  // open with the local cipher.
  EXPECT_EQ(storage::readDecryptedConfigFile(files::profileFile(fileProfile(), false)), yaml);
  // Upload and save together ask the core to validate once.
  EXPECT_EQ(core.count(QStringLiteral("config.validate")), 1);
  storage::appPath().setHomeDirOverride({});
}

}  // namespace
}  // namespace ks::views
