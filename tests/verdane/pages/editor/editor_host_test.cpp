// The code editor host and the find panel on the page: the context menu's entries and how an open
// menu follows the editor, the padding under the find panel, completion off in read-only editors,
// the scrollbar label, the find counter and controls, the wide and narrow layouts, the panel's Tab
// order and its dismiss request.
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/code_area/code_field.h"
#include "scrivane/code_area/editor_view.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/search_field.h"
#include "tessel_ui/surfaces/icons/animated_glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tests/verdane/pages/editor/editor_rig.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/editor/editor_host.h"
#include "verdane/pages/editor/find_panel.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::EditorRig;
using tk::test::byText;
using tk::test::byType;

// Despite the name, the page is read-only when readOnly is true. The fields are set before the
// page is handed out, so a test has to choose the text and mode before it pushes the page. The
// file name and language are fixed, and the later check for "yaml" as the view's language relies
// on that.
std::shared_ptr<EditorPage> editablePage(QString text, bool readOnly = false) {
  auto page = tk::mk<EditorPage>("config.yaml", Language::yaml, EditorSchema::config);
  page->text = std::move(text);
  page->readOnly = readOnly;
  return page;
}

// Looks the view up through its element at each call. A rebuild may put a new view in the element,
// so the tests call this again for every check instead of keeping the reference across a settle.
// The cast is unchecked and relies on the finder having matched the same type.
const scrivane::Scrivane& editorView(EditorRig& rig) {
  return static_cast<const scrivane::Scrivane&>(rig.tester().element(byType<scrivane::Scrivane>())->view());
}

// A request over plain values, as the view hands it.
scrivane::ScrivaneContextMenuRequest request(bool readOnly, int start, int end, int length) {
  // Selection and length are functions, not values, so whoever holds the request can ask again
  // later. Here they capture the arguments by copy, which keeps them valid after this helper
  // returns.
  scrivane::ScrivaneContextMenuRequest r;
  r.readOnly = readOnly;
  r.selection = [start, end] { return tk::TextSelection::range(start, end); };
  r.length = [length] { return length; };
  return r;
}

TEST(CodeEditorHost, TheContextMenuOffersWhatTheSelectionAndModeAllow) {
  // Equal start and end stand for a caret, which gives neither Cut nor Copy. Select all goes once
  // the selection already spans the text, as with 0 to 10 of 10. By the same rule a read-only
  // empty document, 0 to 0 of 0, is left with no entries at all.
  struct Case {
    const char* name;
    bool readOnly;
    int start, end, length;
    std::vector<ContextMenuEntry::Kind> kinds;
  } cases[] = {
      {"caret in text", false, 2, 2, 10, {ContextMenuEntry::Kind::paste, ContextMenuEntry::Kind::selectAll}},
      {"a selection", false, 2, 5, 10,
       {ContextMenuEntry::Kind::cut, ContextMenuEntry::Kind::copy, ContextMenuEntry::Kind::paste, ContextMenuEntry::Kind::selectAll}},
      {"everything selected", false, 0, 10, 10, {ContextMenuEntry::Kind::cut, ContextMenuEntry::Kind::copy, ContextMenuEntry::Kind::paste}},
      {"read-only selection", true, 2, 5, 10, {ContextMenuEntry::Kind::copy, ContextMenuEntry::Kind::selectAll}},
      {"read-only caret", true, 2, 2, 10, {ContextMenuEntry::Kind::selectAll}},
      {"read-only empty document", true, 0, 0, 0, {}},
  };
  const AppLocalizations& l = appLocalizationsFor(l10n::Language::en);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ContextMenuEntry::Kind> kinds;
    // Only the kinds are collected, so the labels are not compared here. The vectors are compared
    // element by element, which makes the order of the entries part of the expectation.
    for (const ContextMenuEntry& e : contextMenuEntries(request(c.readOnly, c.start, c.end, c.length), l)) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, c.kinds);
  }
  EXPECT_EQ(scrollbarLineLabel(12, 340), "12 / 340");
}

TEST(CodeEditorHost, UnderTheKitsScrollBehaviourTheCodeHasOneBarAndAMouseDragSelects) {
  EditorRig rig;
  QString text;
  // Two hundred lines make the text taller than the view, so the touch drag below has somewhere to
  // scroll.
  for (int i = 0; i < 200; ++i) text += QString("key%1: value\n").arg(i);
  rig.push(editablePage(text));
  ASSERT_TRUE(rig.tester().exists(byType<CodeEditor>()));
  // The page's floating bar is the code's only vertical bar; the behaviour adds none.
  EXPECT_EQ(rig.tester().elements(byType<tessel::Scrollbar>()).size(), 1u);
  const tk::Rect code = rig.tester().globalRect(byType<scrivane::CodeField>());
  tk::ScrollController* vertical = editorView(rig).verticalScrollController;
  ASSERT_NE(vertical, nullptr);
  // The drag starts 200 below the top of the code and goes up by 150, so it ends 50 below the top
  // and stays within the field all the way.
  const tk::Offset from{code.left + 120, code.top + 200};
  rig.tester().dragFrom(from, {0, -150}, tk::PointerDeviceKind::mouse);
  // The condition is constantly false, so the wait is governed by the count alone. The tests use
  // larger counts where a menu opens or closes or a search has to finish.
  rig.settle([] { return false; }, 5);
  // The mouse drag comes first because this check needs the offset untouched: exactly 0, with a
  // selection made instead. After the touch drag the offset would no longer be 0.
  EXPECT_DOUBLE_EQ(vertical->offset(), 0);
  EXPECT_FALSE(rig.controller()->selection().isCollapsed());
  rig.tester().dragFrom(from, {0, -150}, tk::PointerDeviceKind::touch);
  rig.settle([] { return false; }, 5);
  // The finger travels 150, but the check asks for just over 100, so distance that the gesture
  // spends before it turns into scrolling does not fail the test.
  EXPECT_GT(vertical->offset(), 100);
}

TEST(CodeEditorHost, AnOpenMenuFollowsSelectAllAndClosesOnAnEdit) {
  EditorRig rig;
  rig.push(editablePage("proxies:\n  - name: a\n"));
  // A collapsed caret means that the menu opens without Cut and Copy. Their later appearance can
  // then come only from the selection changing while the menu is open.
  rig.controller()->setSelection(tk::TextSelection::collapsed(3));
  rig.settle([] { return false; }, 3);
  const tk::Rect field = rig.tester().globalRect(byType<scrivane::CodeField>());
  rig.tester().tapAt({field.left + 120, field.top + 100}, tk::kSecondaryButton);
  rig.settle([] { return false; }, 40);
  ASSERT_TRUE(rig.tester().exists(byText("Select all")));
  EXPECT_TRUE(rig.tester().exists(byText("Paste")));
  EXPECT_FALSE(rig.tester().exists(byText("Cut")));
  rig.tester().tap(byText("Select all"));
  rig.settle([] { return false; }, 20);
  // The selection now runs from 0 to the full length, so the expected entries change from Paste
  // and Select all to Cut, Copy and Paste.
  EXPECT_EQ(rig.controller()->selection().start(), 0);
  EXPECT_EQ(rig.controller()->selection().end(), rig.controller()->length());
  // Still open, now with Cut and Copy and without Select all.
  EXPECT_TRUE(rig.tester().exists(byText("Cut")));
  EXPECT_TRUE(rig.tester().exists(byText("Copy")));
  EXPECT_FALSE(rig.tester().exists(byText("Select all")));
  // An edit closes it.
  rig.controller()->replaceRange(0, 0, "# top\n");
  // Replacing the empty range 0 to 0 inserts a line, so the text itself changes. A changed
  // selection alone refreshed the menu above, while a changed text ends it.
  rig.settle([] { return false; }, 40);
  EXPECT_FALSE(rig.tester().exists(byType<tessel::PopupMenu>()));
}

// A menu that stays open while its page goes lets go of the editor and closes with it.
TEST(CodeEditorHost, AnOpenMenuClosesWhenItsPageGoes) {
  EditorRig rig;
  rig.push(editablePage("proxies:\n  - name: a\n"));
  const tk::Rect field = rig.tester().globalRect(byType<scrivane::CodeField>());
  rig.tester().tapAt({field.left + 120, field.top + 100}, tk::kSecondaryButton);
  rig.settle([] { return false; }, 40);
  ASSERT_TRUE(rig.tester().exists(byType<tessel::PopupMenu>()));
  tk::NavigatorState* nav = rig.nav->currentState();
  tk::Route* page = nullptr;
  // The history holds the home route first, then the editor page, then the menu as the current
  // route. Skipping the first and the current one leaves the page.
  for (tk::Route* r : nav->history())
    if (r != nav->current() && !r->isFirst()) page = r;
  ASSERT_NE(page, nullptr);
  // The page is removed by its pointer because a pop would take the topmost route, which is the
  // menu.
  nav->removeRoute(page);
  rig.settle([] { return false; }, 40);
  EXPECT_FALSE(rig.tester().exists(byType<EditorPage>()));
  EXPECT_FALSE(rig.tester().exists(byType<tessel::PopupMenu>()));
  // The home route is all that should remain, which shows that closing the menu did not take a
  // further route with it.
  EXPECT_TRUE(rig.tester().exists(byText("Home")));
}

// An outdated menu under another route waits until it is the current route again.
TEST(CodeEditorHost, AnOutdatedMenuUnderAnotherRouteStays) {
  EditorRig rig;
  rig.push(editablePage("proxies:\n  - name: a\n"));
  const tk::Rect field = rig.tester().globalRect(byType<scrivane::CodeField>());
  rig.tester().tapAt({field.left + 120, field.top + 100}, tk::kSecondaryButton);
  rig.settle([] { return false; }, 40);
  tk::NavigatorState* nav = rig.nav->currentState();
  // Right after the menu opens it is the current route. The pointer is kept so that the test can
  // later ask the navigator about this very route, even while another one covers it.
  tk::Route* menu = nav->current();
  ASSERT_NE(dynamic_cast<tessel::AnchoredPopupRoute*>(menu), nullptr);
  // The covering route draws nothing. All it has to do is to become the current route in place of
  // the menu.
  auto over = std::make_shared<tk::PageRouteBuilder>(
      [](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr { return tk::SizedBox::shrink(); });
  nav->push(over);
  rig.settle([] { return false; }, 40);
  // The edit makes the menu outdated while it is not on top. A pop at this moment would remove the
  // covering route instead, so the menu has to stay where it is.
  rig.controller()->replaceRange(0, 0, "# top\n");
  rig.settle([] { return false; }, 40);
  EXPECT_TRUE(nav->isPresent(menu));
  nav->pop();
  rig.settle([] { return false; }, 40);
  // Popping the covering route brings the same menu back as the current one. It is still there
  // after the wait, and the next edit is what closes it.
  EXPECT_EQ(nav->current(), menu);
  rig.controller()->replaceRange(0, 0, "# again\n");
  rig.settle([] { return false; }, 40);
  EXPECT_FALSE(rig.tester().exists(byType<tessel::PopupMenu>()));
}

TEST(CodeEditorHost, TheFindPanelTakesTheBarsPlaceAndReadOnlyEditorsOfferNoCompletion) {
  struct Case {
    const char* name;
    bool readOnly;
  } cases[] = {{"editable", false}, {"read-only", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own rig, so an open panel or a controller from the editable case cannot
    // affect the read-only one.
    EditorRig rig;
    auto page = editablePage("dns:\n  enable: true\n", c.readOnly);
    rig.push(page);
    // The top padding is measured before the panel opens and serves as the reference for the check
    // after it is hidden. It is above 40 with the floating bar, 8 with the panel open, and must
    // return to exactly the first value.
    const double barInset = editorView(rig).innerPadding.top;
    EXPECT_GT(barInset, 40);
    EXPECT_EQ(editorView(rig).innerPadding.right, 16);
    rig.tester().sendKey(Qt::Key_F, Qt::ControlModifier);
    rig.settle([] { return false; }, 5);
    EXPECT_EQ(editorView(rig).innerPadding.top, 8);
    rig.editor()->findController()->hide();
    rig.settle([] { return false; }, 5);
    EXPECT_EQ(editorView(rig).innerPadding.top, barInset);
    // The source is turned into a bool to ask only whether one is set. Both the source and word
    // completion have to follow the mode, because either of them could offer suggestions.
    EXPECT_EQ(bool(rig.controller()->completionSource), !c.readOnly);
    EXPECT_EQ(rig.controller()->wordCompletion, !c.readOnly);
    EXPECT_EQ(editorView(rig).language, "yaml");
    EXPECT_TRUE(bool(editorView(rig).highlighterFactory));
    EXPECT_EQ(editorView(rig).textStyle.families->front(), "JetBrainsMono");
  }
}

TEST(FindPanel, TheCounterAndControlsFollowTheMatches) {
  EditorRig rig;
  QString text;
  // Each line contains "example" once and "DIRECT" once, so both queries have exactly twelve
  // matches.
  for (int i = 0; i < 12; ++i) text += QStringLiteral("- DOMAIN,host%1.example,DIRECT\n").arg(i);
  rig.push(editablePage(text));
  scrivane::FindController* find = rig.editor()->findController();
  rig.tester().sendKey(Qt::Key_H, Qt::ControlModifier);
  rig.settle([] { return false; }, 5);
  const AppLocalizations& l = appLocalizationsFor(l10n::Language::en);
  // An empty query has no counter at all, while a query without matches shows "None". In the last
  // case the first match is current after typing, so four steps on give 1 + 4 = 5, shown as
  // "5/12".
  struct Case {
    const char* name;
    QString query;
    int next;  // next presses after typing
    std::optional<QString> counter;
    bool enabled;
  } cases[] = {{"empty", "", 0, std::nullopt, false}, {"no match", "nowhere", 0, "None", false}, {"fifth of twelve", "example", 4, "5/12", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    find->findInputController().setText(c.query);
    // The search needs time to deliver its matches before next() can step through them, so this
    // wait must come before the loop.
    rig.settle([] { return false; }, 30);
    find->findFocusNode().requestFocus();
    for (int i = 0; i < c.next; ++i) find->next();
    rig.settle([] { return false; }, 5);
    // The text is checked at its source and then on the page, so a correct counter that is never
    // drawn also fails. Without a counter there is no text to look for.
    EXPECT_EQ(findCounterText(*find, l), c.counter);
    if (c.counter) {
      EXPECT_TRUE(rig.tester().exists(byText(*c.counter)));
    }
    for (const char* b : {"Previous match", "Next match"}) {
      tk::SemanticsNode* n = rig.button(b);
      ASSERT_NE(n, nullptr) << b;
      // A node that says nothing about being enabled counts as enabled. The cases without matches
      // therefore pass only if the buttons are explicitly marked as disabled.
      EXPECT_EQ(n->config.isEnabled.value_or(true), c.enabled) << b;
    }
  }
  // Enter in the replace input replaces the current match only while there is one.
  find->replaceInputController().setText("DIRECT-2");
  find->findInputController().setText("nowhere");
  rig.settle([] { return false; }, 30);
  find->replaceFocusNode().requestFocus();
  rig.settle([] { return false; }, 2);
  rig.tester().sendKey(Qt::Key_Return);
  rig.settle([] { return false; }, 5);
  // With no current match, Enter must leave the whole text as it was, so the full text is
  // compared.
  EXPECT_EQ(rig.controller()->text(), text);
  find->findInputController().setText("DIRECT");
  rig.settle([] { return false; }, 30);
  find->replaceFocusNode().requestFocus();
  rig.settle([] { return false; }, 2);
  rig.tester().sendKey(Qt::Key_Return);
  rig.settle([] { return false; }, 5);
  // One Enter replaces one of the twelve matches. The test counts "DIRECT-2" because the
  // replacement still contains "DIRECT", whose count would stay at twelve whatever was replaced.
  EXPECT_EQ(rig.controller()->text().count("DIRECT-2"), 1);
  // The focus stays in the replace input, so a further Enter can go on to another match.
  EXPECT_TRUE(find->replaceFocusNode().hasFocus());
  // Escape inside the panel hides it and gives the keys back to the code.
  rig.tester().sendKey(Qt::Key_Escape);
  rig.settle([] { return false; }, 5);
  EXPECT_FALSE(find->isActive());
  ASSERT_NE(rig.controller()->focusNode(), nullptr);
  EXPECT_TRUE(rig.controller()->focusNode()->hasFocus());
}

// The Match case and Regex glyphs fill in as their option turns on and empty as it turns off.
TEST(FindPanel, TheOptionTogglesAnimateTheirGlyphs) {
  EditorRig rig;
  rig.push(editablePage("dns:\n  enable: true\n"));
  scrivane::FindController* find = rig.editor()->findController();
  rig.tester().sendKey(Qt::Key_F, Qt::ControlModifier);
  rig.settle([] { return false; }, 5);
  // Collects the fill of each glyph icon inside an animated glyph, in the order the finder returns
  // them: Match case first, then Regex. An icon without a fill counts as 0.
  auto fills = [&] {
    std::vector<double> out;
    for (tk::Element* e : rig.tester().elements(tk::test::descendant(byType<tessel::AnimatedGlyph>(), byType<tessel::GlyphIcon>())))
      out.push_back(static_cast<const tessel::GlyphIcon&>(e->view()).fill.value_or(0));
    return out;
  };
  ASSERT_EQ(fills(), (std::vector<double>{0, 0}));
  find->toggleCaseSensitive();
  // The first pump lets the toggle reach the view and start its animation, and the second moves
  // time on by 100 ms to land partway through.
  rig.tester().pump();
  rig.tester().pump(tk::ms(100));
  const std::vector<double> midway = fills();
  // The size is asserted first because the next checks index into the vector.
  ASSERT_EQ(midway.size(), 2u);
  // A value strictly between 0 and 1 shows that the fill moves gradually instead of jumping. The
  // other glyph must stay at 0 meanwhile.
  EXPECT_GT(midway[0], 0);
  EXPECT_LT(midway[0], 1);
  EXPECT_EQ(midway[1], 0);
  rig.settle([] { return false; }, 40);
  EXPECT_EQ(fills(), (std::vector<double>{1, 0}));
  // One option goes off while the other comes on, so the two fills move in opposite directions,
  // from 1 and 0 to 0 and 1, without disturbing each other.
  find->toggleCaseSensitive();
  find->toggleRegex();
  rig.settle([] { return false; }, 40);
  EXPECT_EQ(fills(), (std::vector<double>{0, 1}));
}

TEST(FindPanel, WideAndNarrowLayoutsAndNoReplaceInReadOnlyEditors) {
  struct Case {
    const char* name;
    double width;
    bool readOnly;
    bool sameLine;  // the buttons beside the query
  } cases[] = {{"wide", 900, false, true}, {"narrow", 420, false, false}, {"wide read-only", 900, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig({c.width, 640});
    rig.push(editablePage("a: 1\n", c.readOnly));
    scrivane::FindController* find = rig.editor()->findController();
    // The query is set before the panel is opened, so it also has to survive the panel being built
    // for the first time.
    find->findInputController().setText("abc");
    rig.tester().sendKey(Qt::Key_H, Qt::ControlModifier);
    rig.settle([] { return false; }, 10);
    // Replace mode is switched on in the read-only case too. The replace row must still be missing
    // there, so its absence depends on the editor's mode and not on this flag.
    find->setReplaceMode(true);
    rig.settle([] { return false; }, 5);
    // The query survives every rebuild: it lives in the controller.
    EXPECT_EQ(find->findInputController().text(), "abc");
    // "abc" does not occur in "a: 1", so the counter reads "None", and its position stands for the
    // query's line. A text or query that matched would leave nothing to find here.
    const tk::Rect query = rig.tester().globalRect(byText("None"));
    tk::SemanticsNode* close = rig.button("Close");
    ASSERT_NE(close, nullptr);
    // Vertical centres less than 12 apart count as the same line, which allows for controls of
    // different heights.
    EXPECT_EQ(std::abs(close->rect.center().dy - query.center().dy) < 12, c.sameLine);
    EXPECT_EQ(rig.button("Replace") != nullptr, !c.readOnly);
    EXPECT_EQ(rig.tester().exists(byText("Replace all")), !c.readOnly);
    EXPECT_EQ(rig.tester().elements(byType<tessel::SearchField>()).size(), c.readOnly ? 1u : 2u);
  }
}

// Tab in the query reaches the replacement and Shift+Tab comes back; further Tabs go round the
// panel's controls and never into the code. Without the replace row Tab still keeps to the panel.
TEST(FindPanel, TabGoesFromTheQueryToTheReplacementAndStaysInThePanel) {
  struct Case {
    const char* name;
    bool readOnly;
  } cases[] = {{"editable", false}, {"read-only", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    rig.push(editablePage("a: 1\nb: 1\n", c.readOnly));
    scrivane::FindController* find = rig.editor()->findController();
    rig.tester().sendKey(Qt::Key_H, Qt::ControlModifier);
    rig.settle([] { return false; }, 10);
    find->setReplaceMode(true);
    // The query matches twice, which keeps the previous and next buttons enabled while Tab goes
    // round the panel.
    find->findInputController().setText("1");
    rig.settle([] { return false; }, 30);
    find->findFocusNode().requestFocus();
    rig.settle([] { return false; }, 2);
    ASSERT_TRUE(find->findFocusNode().hasFocus());
    rig.tester().sendKey(Qt::Key_Tab);
    rig.settle([] { return false; }, 2);
    if (!c.readOnly) {
      EXPECT_TRUE(find->replaceFocusNode().hasFocus());
      rig.tester().sendKey(Qt::Key_Tab, Qt::ShiftModifier);
      rig.settle([] { return false; }, 2);
      EXPECT_TRUE(find->findFocusNode().hasFocus());
      // A second Tab after coming back leaves the focus off the query, just as the single Tab does
      // in the read-only case. Both cases can then share the checks below.
      rig.tester().sendKey(Qt::Key_Tab);
      rig.settle([] { return false; }, 2);
    }
    EXPECT_FALSE(find->findFocusNode().hasFocus());
    // The text is kept for comparison because a Tab that reached the code could alter it.
    const std::string text = rig.controller()->text().toStdString();
    // Round the whole panel: the query comes back, the code never gets a Tab.
    bool back = false;
    // The limit of 20 ends the test with a failure if the focus never comes back to the query. The
    // code's focus is checked before each press, so a Tab that escapes is reported with its
    // number.
    for (int i = 0; i < 20 && !back; ++i) {
      ASSERT_NE(rig.controller()->focusNode(), nullptr);
      EXPECT_FALSE(rig.controller()->focusNode()->hasFocus()) << "Tab " << i << " left the panel";
      rig.tester().sendKey(Qt::Key_Tab);
      rig.settle([] { return false; }, 2);
      back = find->findFocusNode().hasFocus();
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(rig.controller()->text().toStdString(), text);
    EXPECT_TRUE(find->isActive());
  }
}

// The platform's dismiss request from inside the panel hides it and hands the keys back to the
// code; the page stays.
TEST(FindPanel, ADismissRequestHidesThePanel) {
  EditorRig rig;
  rig.push(editablePage("a: 1\n"));
  scrivane::FindController* find = rig.editor()->findController();
  rig.tester().sendKey(Qt::Key_F, Qt::ControlModifier);
  rig.settle([] { return false; }, 10);
  ASSERT_TRUE(find->isActive());
  find->findFocusNode().requestFocus();
  rig.settle([] { return false; }, 2);
  // The node has a context only while it is attached to the page, and the next line dereferences
  // it.
  ASSERT_NE(find->findFocusNode().context, nullptr);
  // Invoking from the query's own context makes the request start inside the panel, as it would
  // with the focus there. The result must be true, meaning that the request was taken.
  EXPECT_TRUE(tk::Actions::invoke(*find->findFocusNode().context, tk::DismissIntent()));
  rig.settle([] { return false; }, 5);
  EXPECT_FALSE(find->isActive());
  ASSERT_NE(rig.controller()->focusNode(), nullptr);
  EXPECT_TRUE(rig.controller()->focusNode()->hasFocus());
  EXPECT_TRUE(rig.tester().exists(byType<EditorPage>()));
}

}  // namespace
}  // namespace ks::pages
