// The custom profile's road in the product's real window on a private X server, with the stand-in
// core and panel as processes: a custom proxy from a share link, then on the profiles page a
// custom profile with one group naming it, named on leaving, made current (the stand-in core runs
// its group); from its card's "Edit" a rule and a DNS entry through the pages' quick edits, which
// the core runs once the profile's page is left; then renamed and deleted from its card's menu (the
// account's profile is current again). A file profile (the kind whose card offers the export) is
// exported through the platform's save dialog.
#include "tests/support/core_road.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using kstest::fraction;
using kstest::settle;
using kstest::xdo;

// Places in the 800 x 600 window, from pictures of the pages.
const QPoint kProxiesRow(420, 417);   // the advanced page's "Proxies" (custom section)
const QPoint kProxiesAdd(757, 68);    // the custom proxies page's add button: Add, Quick edit
const QPoint kQuickEditEntry(700, 106);
const QPoint kEditorBody(400, 300);   // the quick edit's text
const QPoint kBack(90, 68);
const QPoint kSheetBack(42, 68);       // the quick edit's back button; the sheet's page widens over the whole window
const QPoint kCustomEntry(700, 168);
const QPoint kAddGroup(740, 411);       // the custom profile page's "Proxy group" add button
const QPoint kGroupName(480, 194);     // the group editor sheet's name field
const QPoint kAddNodes(336, 416);      // its "Add nodes" row
const QPoint kLocalProxies(300, 271);  // the member picker's "Local proxies" section
const QPoint kLisbonOffer(400, 320);   // its one entry, the custom proxy
const QPoint kPickerBack(218, 106);    // the form sheets are centred in the window
const QPoint kGroupSave(582, 106);     // the group editor's save mark
const QPoint kSecondCard(600, 146);    // the profiles grid's second card
const QPoint kEditEntry(660, 175);     // its menu's entries
const QPoint kRenameEntry(660, 219);
const QPoint kRulesRow(400, 177);      // the custom profile page's rows
const QPoint kDnsRow(400, 283);
const QPoint kRulesAdd(757, 68);       // the rules page's add button: Add, Quick actions, Quick edit
const QPoint kRulesQuickEdit(705, 152);
const QPoint kDnsQuickEdit(757, 68);   // the DNS override page's quick edit
const QPoint kDeleteEntry(660, 307);
const QPoint kRenameField(420, 305);   // the rename dialog's name field
const QPoint kConfirmDelete(480, 363); // the delete question's "Delete"

const QString kLink = QStringLiteral(
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@127.0.0.1:443?encryption=none&security=none&type=tcp#Lisbon");

using kstest::darkInk;
QJsonObject settings() { return kstest::threeCardSettings(); }

class CustomProfileOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("custom-profile-xvfb-test", QStringLiteral("kestrova-gallery/custom-profile-e2e")); }

  // A custom proxy from `link`, typed into the custom proxies page's quick edit (advanced
  // configuration -> proxies); leaves that page again.
  void addCustomProxy(const QString& link) {
    openAdvancedConfig();
    press(kProxiesRow, 1500);
    press(kProxiesAdd, 1000);
    press(kQuickEditEntry, 1500);
    press(kEditorBody, 500);
    xdo({"type", "--delay", "12", link});
    settle(800);
    press(kSheetBack, 2000);
    shot("custom_e2e_proxy_listed");
  }
  void type(const QString& text) {
    xdo({"type", "--delay", "20", text});
    settle(500);
  }
};

TEST_F(CustomProfileOnXvfb, ACustomProfileOfAProxyAndAGroupBecomesCurrentTakesRulesAndDnsAndIsRenamedAndDeleted) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  addCustomProxy(kLink);
  press(kstest::kProfilesEntry, 1500);
  press(kstest::kProfilesAdd, 1000);
  press(kCustomEntry, 2000);
  const QImage fresh = shot("custom_e2e_new_profile");
  EXPECT_GT(fraction(fresh, QRect(128, 165, 60, 24), darkInk), 0.01) << "no custom profile page";
  press(kAddGroup, 2000);
  shot("custom_e2e_group_editor");
  press(kGroupName, 500);
  type(QStringLiteral("Voyage"));
  press(kAddNodes, 1500);
  shot("custom_e2e_member_picker");
  press(kLocalProxies, 1200);
  shot("custom_e2e_member_picker_local");
  press(kLisbonOffer, 800);
  press(kPickerBack, 1200);
  shot("custom_e2e_group_filled");
  press(kGroupSave, 2000);
  shot("custom_e2e_group_saved");
  // Leaving the new profile asks for its name, the current one selected.
  press(kBack, 1500);
  shot("custom_e2e_name_asked");
  type(QStringLiteral("Trip"));
  xdo({"key", "Return"});
  settle(2000);
  const QImage listed = shot("custom_e2e_page_with_custom");
  EXPECT_GT(fraction(listed, QRect(446, 128, 200, 40), darkInk), 0.01) << "no card for the custom profile";

  // Its card makes it current: the core runs its group with the custom proxy.
  press(kSecondCard, 1500);
  EXPECT_TRUE(kstest::waitFor([&] { return coreGroups().contains("Voyage"); }, kstest::kGuardMs))
      << "the core never got the custom profile's group: " << coreGroups().join(',').toStdString();
  const QImage current = shot("custom_e2e_custom_current");
  // Its rules and its DNS override, from the card's "Edit".
  menuAt(kSecondCard);
  shot("custom_e2e_edit_menu");
  press(kEditEntry, 1500);
  shot("custom_e2e_edit_page");
  press(kRulesRow, 1500);
  shot("custom_e2e_rules");
  // A rule through the list's quick edit; leaving the text applies it.
  press(kRulesAdd, 1000);
  press(kRulesQuickEdit, 1500);
  press(kEditorBody, 500);
  type(QStringLiteral("DOMAIN-SUFFIX,example.org,Voyage"));
  shot("custom_e2e_rules_quick_edit");
  press(kSheetBack, 2000);
  shot("custom_e2e_rules_added");
  press(kBack, 1500);
  // One DNS entry through the override page's quick edit.
  press(kDnsRow, 1500);
  shot("custom_e2e_dns");
  press(kDnsQuickEdit, 1500);
  press(kEditorBody, 500);
  xdo({"key", "ctrl+a"});  // the text starts as an empty map
  type(QStringLiteral("ipv6: true"));
  shot("custom_e2e_dns_quick_edit");
  press(kSheetBack, 2000);
  shot("custom_e2e_dns_set");
  press(kBack, 1500);
  // Leaving the changed profile applies it: the core runs the rule and the DNS entry.
  press(kBack, 2500);
  EXPECT_TRUE(kstest::waitFor([&] { return state()["rules"].toArray().contains(QStringLiteral("DOMAIN-SUFFIX,example.org,Voyage")); }, kstest::kGuardMs))
      << "the core never got the rule: " << QJsonDocument(state()["rules"].toArray()).toJson().toStdString();
  EXPECT_TRUE(kstest::waitFor([&] { return state()["dns"].toObject()["ipv6"].toBool(); }, kstest::kGuardMs))
      << "the core never got the DNS entry: " << QJsonDocument(state()["dns"].toObject()).toJson().toStdString();
  shot("custom_e2e_applied");

  // The card's menu renames it: Edit, Rename, Runtime config, Delete.
  menuAt(kSecondCard);
  shot("custom_e2e_card_menu");
  press(kRenameEntry, 1200);
  press(kRenameField, 400);  // the dialog opened from the menu leaves its field without focus
  xdo({"key", "ctrl+a"});
  type(QStringLiteral("Journey"));
  shot("custom_e2e_rename");
  xdo({"key", "Return"});
  settle(1500);
  const QImage renamed = shot("custom_e2e_renamed");
  EXPECT_TRUE(kstest::differ(current, renamed, QRect(446, 126, 120, 24))) << "the card's title did not change";
  menuAt(kSecondCard);
  press(kDeleteEntry, 1200);
  shot("custom_e2e_delete_asked");
  // Confirmed, the card goes and the account's profile is current again.
  press(kConfirmDelete, 2000);
  const QImage left = shot("custom_e2e_deleted");
  EXPECT_LT(fraction(left, QRect(446, 128, 200, 40), darkInk), 0.005) << "the deleted profile's card stayed";
  EXPECT_TRUE(kstest::waitFor([&] { return coreGroups().contains("Proxy") && !coreGroups().contains("Voyage"); }, kstest::kGuardMs))
      << "the core kept the deleted profile: " << coreGroups().join(',').toStdString();
}

// A file profile's card offers "Export file" under "More"; the platform's save dialog takes it.
TEST_F(CustomProfileOnXvfb, AFileProfileIsExportedThroughTheSaveDialog) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  QTemporaryDir files;
  ASSERT_TRUE(addTravelProfileFromFile(files, QStringLiteral("custom_e2e_file_dialog"))) << "no file dialog opened";
  shot("custom_e2e_file_card");
  menuAt(kSecondCard);
  shot("custom_e2e_file_menu");
  press(QPoint(670, 263), 1000);  // "More": Runtime config, Export file
  shot("custom_e2e_file_more");
  press(QPoint(611, 368), 1200);
  const QString exported = files.filePath("Exported.yaml");
  ASSERT_TRUE(answerFileDialog(QStringLiteral("^Save"), exported, QStringLiteral("custom_e2e_save_dialog"))) << "no save dialog opened";
  shot("custom_e2e_file_exported");
  ASSERT_TRUE(kstest::waitFor([&] { return QFileInfo::exists(exported); }, kstest::kGuardMs)) << "nothing was written";
  QFile out(exported);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QByteArray text = out.readAll();
  EXPECT_TRUE(text.contains("name: Travel")) << text.toStdString();
  EXPECT_TRUE(text.contains("MATCH,Travel")) << text.toStdString();
}

}  // namespace
