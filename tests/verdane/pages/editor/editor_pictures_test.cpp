// Pictures of the editor page in each state, light and dark, glass off and on: loading,
// unavailable, editing, the find panel wide and narrow, the context menu and the clipboard
// banner; checked by regions and colours.
#include "hostlink/platform.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/code_area/code_field.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/loading.h"
#include "tests/verdane/pages/editor/editor_rig.h"
#include "verdane/pages/editor/highlight_themes.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::EditorRig;
using testing::Look;
using tk::test::byText;
using tk::test::byType;
using tk::test::fractionMatching;

// Other checks depend on this text: "example" occurs exactly twice, in the server and in the first
// rule, which gives the counter "1/2". The first ten characters are "mixed-port", the range
// selected for the context menu.
const QString kConfig =
    "mixed-port: 7890\nmode: rule\ndns:\n  enable: true\n  nameserver:\n    - 223.5.5.5\nproxies:\n  - name: \"hk\"\n"
    "    type: ss\n    server: hk.example.com\n    port: 443\nrules:\n  - DOMAIN-SUFFIX,example.com,hk\n  - MATCH,DIRECT\n";

// The look is ignored, as brightness and glass come from the rig. `onSave` is set so that the page
// is editable and Ctrl+H opens the replace row.
std::shared_ptr<EditorPage> configPage(Look) {
  auto page = tk::mk<EditorPage>("config.yaml", Language::yaml, EditorSchema::config);
  page->text = kConfig;
  page->onSave = [](tk::BuildContext&, const QString&, EditorContent) -> std::optional<QCoro::Task<>> { return std::nullopt; };
  return page;
}

// Settles before rendering, so rectangles should be read after this call to match the returned
// image. The look's suffix keeps the pictures of one state apart in the gallery.
QImage shot(EditorRig& rig, const QString& name) {
  rig.settle([] { return false; }, 30);
  const QImage img = rig.tester().renderToImage();
  ks::testing::saveToGallery(img, name + "_" + rig.look.suffix());
  return img;
}

// The key colour of the published theme (YAML keys are "attr", drawn as "name").
tk::Color keyColour(const Look& look) {
  // Anything but dark takes the light theme.
  const auto& t = look.brightness == tessel::Brightness::dark ? atomOneDarkTheme() : atomOneLightTheme();
  return *t.at("name").color;
}

TEST(EditorPictures, LoadingAndUnavailable) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    {
      EditorRig rig({900, 640}, look);
      auto gate = std::make_shared<rt::Completer<DocumentPtr>>();
      auto page = configPage(look);
      // The page has its text as well, yet it must stay busy until the loader answers, so the
      // loader goes before the text.
      page->loader = [gate]() -> QCoro::Task<DocumentPtr> { co_return co_await gate->future(); };
      rig.push(page, 30);
      const QImage img = shot(rig, "editor_loading");
      ASSERT_TRUE(rig.tester().exists(byType<tessel::ActivityIndicator>()));
      const tk::Rect spinner = rig.tester().globalRect(byType<tessel::ActivityIndicator>());
      // A spinner is thin strokes in a mostly empty box, so 2% of its pixels in the primary colour
      // is enough.
      EXPECT_GT(fractionMatching(img, spinner, rig.scheme().primary, 0.2), 0.02);
      // 450 is the middle of the 900-wide window.
      EXPECT_NEAR(spinner.center().dx, 450, 40);
      // The title reads in the bar in on-surface.
      const tk::Rect title = rig.tester().globalRect(byType<tessel::TextField>());
      // Measures only the first 100 pixels, where the short title stands; the empty rest of the
      // field would dilute the share.
      EXPECT_GT(fractionMatching(img, {title.left, title.top, title.left + 100, title.bottom}, rig.scheme().onSurface, 0.3), 0.03);
      // Lets the loader's coroutine finish before the rig goes away.
      gate->complete(DocumentPtr());
    }
    {
      auto saved = hostlink::editorNativeReady();
      // Set before the page is pushed and restored at the end of each look, so the loading picture
      // of the next look runs with the real check.
      hostlink::editorNativeReady() = [] { return false; };
      EditorRig rig({900, 640}, look);
      rig.push(configPage(look), 40);
      const QImage img = shot(rig, "editor_unavailable");
      const tk::Rect label = rig.tester().globalRect(byText("Editor unavailable"));
      EXPECT_GT(fractionMatching(img, label, rig.scheme().onSurface, 0.3), 0.04);
      EXPECT_GT(label.top, 80);  // below the bar
      const tk::Rect description = rig.tester().globalRect(byText("StateError: HostLink is not initialized"));
      EXPECT_GT(description.top, label.bottom - 1);
      EXPECT_LT(description.right, 900);
      hostlink::editorNativeReady() = saved;
    }
  }
}

TEST(EditorPictures, EditingAndTheContextMenu) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    EditorRig rig({900, 640}, look);
    rig.push(configPage(look));
    const QImage img = shot(rig, "editor_editing");
    const tk::Rect field = rig.tester().globalRect(byType<scrivane::CodeField>());
    // The code on the scheme's surface, the keys in the theme's key colour, the text below the bar.
    const tk::Rect code{field.left + 80, field.top + 80, field.right - 40, field.top + 300};
    // A patch near the right edge, past the end of the short code lines, so almost all of it must
    // be plain surface.
    EXPECT_GT(fractionMatching(img, {field.right - 200, field.top + 420, field.right - 40, field.top + 520}, rig.scheme().surface, 0.02), 0.95);
    // The keys are a few thin glyphs in a large region, hence a threshold of only 0.2%.
    EXPECT_GT(fractionMatching(img, code, keyColour(look), 0.12), 0.002);
    // The gutter's numbers sit left of the code, below the bar.
    EXPECT_GT(fractionMatching(img, {field.left, field.top + 80, field.left + 40, field.top + 300}, rig.scheme().onSurface, 0.5), 0.005);

    rig.controller()->setSelection(tk::TextSelection::range(0, 10));
    rig.tester().tapAt({field.left + 160, field.top + 120}, tk::kSecondaryButton);
    const QImage menu = shot(rig, "editor_context_menu");
    ASSERT_TRUE(rig.tester().exists(byType<tessel::PopupMenu>()));
    for (const char* entry : {"Cut", "Copy", "Paste", "Select all"}) {
      const tk::Rect r = rig.tester().globalRect(byText(entry));
      EXPECT_GT(fractionMatching(menu, r, rig.scheme().onSurface, 0.3), 0.03) << entry;
      EXPECT_LT(r.right, 900) << entry;
      // The click was at `field.left + 160`, which leaves the menu less than 60 pixels to shift to
      // the left.
      EXPECT_GT(r.left, field.left + 100) << entry;  // opened at the pointer
    }
    const tk::Rect cut = rig.tester().globalRect(byText("Cut")), all = rig.tester().globalRect(byText("Select all"));
    EXPECT_LT(cut.bottom, all.top);
  }
}

TEST(EditorPictures, TheFindPanelWideAndNarrow) {
  struct Size {
    const char* name;
    double width;
  } sizes[] = {{"editor_find_wide", 900}, {"editor_find_narrow", 420}};
  // The two widths lie on either side of the 440 used below to choose the layout check. The rig
  // also marks widths up to 600 as compact, so 420 is compact and 900 is not.
  for (const Size& size : sizes) {
    for (const Look& look : features::testing::allLooks()) {
      SCOPED_TRACE(std::string(size.name) + " " + look.suffix().toStdString());
      EditorRig rig({size.width, 640}, look);
      rig.push(configPage(look));
      rig.tester().sendKey(Qt::Key_H, Qt::ControlModifier);
      rig.settle([] { return false; }, 5);
      // Goes straight to the input controllers, so the picture doesn't depend on which field has
      // the focus.
      rig.editor()->findController()->findInputController().setText("example");
      rig.editor()->findController()->replaceInputController().setText("example.org");
      const QImage img = shot(rig, size.name);
      // The first of the two matches is the current one.
      const tk::Rect counter = rig.tester().globalRect(byText("1/2"));
      EXPECT_GT(fractionMatching(img, counter, rig.scheme().onSurfaceVariant, 0.3), 0.03);
      const tk::Rect replaceAll = rig.tester().globalRect(byText("Replace all"));
      // The panel keeps 16 pixels free at the right edge; the extra 0.5 allows for fractional
      // layout.
      EXPECT_LE(replaceAll.right, size.width - 16 + 0.5);
      EXPECT_GT(fractionMatching(img, replaceAll, rig.scheme().onSurface, 0.3), 0.03);
      // The code starts below the panel, not under it.
      const tk::Rect field = rig.tester().globalRect(byType<scrivane::CodeField>());
      EXPECT_GE(field.top, replaceAll.bottom);
      if (size.width < 440) {
        EXPECT_GT(replaceAll.top, counter.bottom + 30);  // stacked rows
      } else {
        // Wide, the two sit near the same height, though not necessarily on one line.
        EXPECT_LT(std::abs(replaceAll.top - counter.top), 80);
      }
    }
  }
}

TEST(EditorPictures, TheClipboardBanner) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    // The last argument brings in the real dialogs service; the recording one would only store the
    // message and draw nothing.
    EditorRig rig({900, 640}, look, true);
    rig.push(configPage(look));
    // Calls the failure callback directly, so no oversized copy is needed.
    rig.controller()->onClipboardWriteFailed();
    const QImage img = shot(rig, "editor_clipboard_banner");
    const QString text = "Couldn't copy to the clipboard. The selection may be too large";
    ASSERT_TRUE(rig.tester().exists(byText(text)));
    const tk::Rect r = rig.tester().globalRect(byText(text));
    EXPECT_GT(r.left, 0);
    EXPECT_LT(r.right, 900);
    // Legible: the text differs from what lies around it.
    const tk::Color around = tk::test::pixelAt(img, {r.left - 6, r.center().dy});
    // Text drawn in the background colour would match entirely and give 1.0; more than 3% of the
    // pixels must differ.
    EXPECT_LT(fractionMatching(img, r, around, 0.05), 0.97);
  }
}

}  // namespace
}  // namespace ks::pages
