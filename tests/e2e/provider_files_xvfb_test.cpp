// Provider and profile files in the code editor, in the product's real window on a private X
// server with the stand-in core and panel as processes. A file profile's runtime configuration,
// from "More" in its card's menu on the profiles page, opens in the read-only editor: line
// numbers, highlighting, and typed keys change nothing. A rule provider made from scratch in the
// settings' rule-provider list (account page -> settings -> advanced configuration) is stored with
// the typed bytes, and its row's editor stores an edit over them; leaving with an unsaved edit asks
// to save. Pictures of each step go to the gallery.
#include "tests/support/core_road.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using kstest::fraction;
using kstest::settle;
using kstest::xdo;

// Places in the 800 x 600 window, from pictures of the pages.
const QPoint kSecondCard(600, 146);    // the profiles grid's second card
const QPoint kMoreEntry(670, 263);     // a file profile's menu: "More", then Runtime config
const QPoint kRuntimeEntry(611, 330);
const QPoint kBack(90, 68);
const QPoint kRuleProvidersRow(420, 470);  // the advanced page's "Rule providers" (custom section)
const QPoint kAdd(757, 68);                // the list's add button: Start from scratch, Import ...
const QPoint kFromScratch(700, 70);
const QPoint kTitleField(300, 68);         // the editor's title
const QPoint kEditorBody(400, 300);
const QPoint kFirstRow(400, 148);
const QRect kFirstRowText(84, 128, 220, 44);
const QRect kQuestion(240, 255, 200, 55);     // the title and text of an alert in the middle
const QPoint kDiscard(319, 352);             // the save question's "Discard"
const QRect kGutter(64, 104, 28, 300);     // the editor's line numbers
const QRect kText(100, 100, 600, 120);     // its first lines of text
const QRect kSearchBesideSave(648, 54, 28, 28);  // where search goes when save follows it

// The gutter's grey digits, lighter than the text's ink but well off the page.
bool greyInk(const QColor& c) { return c.lightness() < 180; }

// Saturated ink: the highlighter's colours, neither the grey of plain text nor the page.
bool coloured(const QColor& c) {
  const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
  return hi - lo > 70;
}

// The pixels of `r` that differ between the two pictures.
int changedPixels(const QImage& a, const QImage& b, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ProviderFilesOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("provider-files-xvfb-test", QStringLiteral("kestrova-gallery/provider-files-e2e")); }
  void type(const QString& text) {
    kstest::typeText(text);
    settle(500);
  }
  // A list item typed where the caret is.
  void item(const QString& text) { type(QStringLiteral("- ") + text); }
  // The rule providers' files the product keeps, by name.
  QStringList ruleProviderFiles() {
    return QDir(home.filePath("providers/rules")).entryList(QDir::Files, QDir::Name);
  }
};

// The runtime configuration of a file profile shows in the code editor, read-only.
TEST_F(ProviderFilesOnXvfb, AFileProfilesRuntimeConfigurationOpensReadOnlyInTheCodeEditor) {
  startProduct(kstest::threeCardSettings());
  if (HasFatalFailure()) return;
  QTemporaryDir files;
  ASSERT_TRUE(addTravelProfileFromFile(files, QStringLiteral("files_e2e_file_dialog"))) << "no file dialog opened";
  shot("files_e2e_profiles");
  menuAt(kSecondCard);
  press(kMoreEntry, 1000);
  shot("files_e2e_more");
  press(kRuntimeEntry, 2500);
  const QImage preview = shot("files_e2e_preview");
  EXPECT_GT(fraction(preview, kGutter, greyInk), 0.02) << "no line numbers";
  EXPECT_GT(fraction(preview, kText, coloured), 0.003) << "no highlighting";
  // The bar holds search and the menu only: a save button would stand where search is and put
  // search to its left.
  EXPECT_LT(fraction(preview, kSearchBesideSave, kstest::darkInk), 0.005) << "the preview has a save button";
  // Keys typed into the text change nothing.
  press(kEditorBody, 600);
  const QImage before = shot("files_e2e_preview_focused");
  type(QStringLiteral("zzzzzzzzzzzz"));
  xdo({"key", "Return"});
  type(QStringLiteral("yyyyyyyyyyyy"));
  const QImage after = shot("files_e2e_preview_typed");
  EXPECT_LT(changedPixels(before, after, QRect(64, 90, 700, 440)), 80) << "the preview took the typed keys";
}

// A rule provider made from scratch is stored with the typed bytes; its row's editor stores an
// edit over them, and leaving an unsaved edit asks to save it first.
TEST_F(ProviderFilesOnXvfb, ARuleProvidersFileIsStoredWithTheEditedBytes) {
  startProduct(kstest::threeCardSettings());
  if (HasFatalFailure()) return;
  openAdvancedConfig();
  shot("files_e2e_advanced");
  press(kRuleProvidersRow, 1500);
  const QImage empty = shot("files_e2e_rule_providers_empty");
  EXPECT_LT(fraction(empty, kFirstRowText, kstest::darkInk), 0.005) << "the list is not empty at first";

  // From scratch: a title and classical rules (a plain domain list would be compiled, and a
  // compiled set is only previewed).
  press(kAdd, 1000);
  shot("files_e2e_rule_providers_add");
  press(kFromScratch, 2000);
  press(kTitleField, 400);
  type(QStringLiteral("Blocked"));
  press(kEditorBody, 400);
  type(QStringLiteral("payload:"));
  xdo({"key", "Return"});
  item(QStringLiteral("DOMAIN-SUFFIX,example.org"));
  shot("files_e2e_rule_provider_new");
  xdo({"key", "ctrl+s"});
  settle(2500);
  const QImage listed = shot("files_e2e_rule_provider_listed");
  EXPECT_GT(fraction(listed, kFirstRowText, kstest::darkInk), 0.01) << "no row for the new provider";
  ASSERT_FALSE(ruleProviderFiles().isEmpty());
  const QString file = home.filePath("providers/rules/" + ruleProviderFiles().front());
  EXPECT_EQ(ruleProviderFiles().size(), 1) << ruleProviderFiles().join(',').toStdString() << readAll(file).toStdString();
  EXPECT_TRUE(readAll(file).contains("DOMAIN-SUFFIX,example.org")) << readAll(file).toStdString();

  // The row's editor: a second rule at the end, saved.
  press(kFirstRow, 2000);
  shot("files_e2e_rule_provider_editor");
  press(kEditorBody, 400);
  xdo({"key", "ctrl+End"});
  xdo({"key", "Return"});
  item(QStringLiteral("DOMAIN,example.net"));
  shot("files_e2e_rule_provider_edited");
  xdo({"key", "ctrl+s"});
  settle(2500);
  shot("files_e2e_rule_provider_saved");
  const QByteArray saved = readAll(file);
  EXPECT_TRUE(saved.contains("DOMAIN-SUFFIX,example.org") && saved.contains("DOMAIN,example.net")) << saved.toStdString();

  // An unsaved edit: going back asks first; "Discard" leaves and keeps the stored bytes.
  press(kFirstRow, 2000);
  press(kEditorBody, 400);
  xdo({"key", "ctrl+End"});
  type(QStringLiteral("# unsaved"));
  press(kBack, 1500);
  const QImage asked = shot("files_e2e_rule_provider_leave_asked");
  EXPECT_GT(fraction(asked, kQuestion, kstest::darkInk), 0.03) << "no save question";
  press(kDiscard, 2000);
  shot("files_e2e_rule_provider_left");
  EXPECT_EQ(readAll(file), saved);
}

}  // namespace
