// The dialogs service on the kit root: message and alert dialogs and their answers, confirmed
// links, banners with their log lines, failure reports and the address input.
#include "platform/base/logger.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/selection_area.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/state/state_binding.h"
#include "tessel_ui/controls/list_header.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/banner.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/payment_checkout_dialog.h"
#include "verdane/widgets/qr_code_view.h"

#include "../ui/app_harness.h"

#include <gtest/gtest.h>

#include <set>

namespace ks::widgets {
namespace {
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

// Drives the Dialogs service as a user would: a test calls it, pumps frames, then taps, types or
// presses keys on what has appeared. Fixture mounts a kit root whose navigator key the service
// holds, and records the links given to the opener and the lines logged. The helpers started() and
// startedVoid() begin a call without waiting for its end, so a test can act on the open dialog and
// read the answer once it has closed. The log sink and the fake clipboard are installed for the
// process and taken out again by the tests that set them.
tk::ViewPtr pageFill() {
  return tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
    return tk::SizedBox::expand(tk::mk<tk::ColoredBox>(tessel::Theme::of(ctx)->colorScheme()->surface));
  });
}

// A kit root with the service over its navigator, links recorded, log lines collected.
struct Fixture {
  // Members are initialised in the order they are declared, so the key has to come before the
  // service that is built from it.
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  QList<QUrl> opened;
  QStringList logLines;
  bool browser = true;  // whether the system has a browser that takes the link
  // Framed by the app's page scaffold, as start-up frames the failure details.
  Dialogs dialogs{nav,
                  [this](const QUrl& u) {
                    // Recorded before the answer is given, so a link the browser refuses still
                    // counts as handed over. That lets a test tell a failed attempt from none at
                    // all.
                    opened << u;
                    return browser;
                  },
                  [](QString title, tk::ViewPtr body) -> tk::ViewPtr { return ui::baseScaffold(std::move(title), std::move(body)); }};
  // Declared last and so destroyed first, while the key and the service that the mounted view
  // refers to still exist.
  Tester t{tk::Size{800, 600}};
  explicit Fixture(tessel::Brightness b = tessel::Brightness::light) {
    commonPrint().setSink([this](LogLevel, const QString& line) { logLines << line; });
    // A desktop window: sheets open at the side.
    t.pumpView(testing::kitRoot(pageFill(), nav, b, {}, [](tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{800, 600}, false, tk::Size{0, 0}, std::move(child));
    }));
  }
  // The sink captures this, so it must not stay installed after the fixture has gone.
  ~Fixture() { commonPrint().setSink({}); }
};

// The node labelled `label`, or one around it, is announced when it changes.
bool inLiveRegion(Tester& t, const QString& label) {
  // Called for its effect and not for its text: the lookup below needs a current semantics tree.
  t.dumpSemanticsTree();
  tk::SemanticsOwner* owner = t.binding().semantics();
  if (!owner) return false;
  // The mark may sit on a node around the label, so the search climbs from the label towards the
  // root.
  for (tk::SemanticsNode* n = owner->findByLabel(label); n; n = n->parent)
    if (n->config.isLiveRegion) return true;
  return false;
}

TEST(DialogsLinks, OnlyHttpAndHttpsAddressesWithAHostOpen) {
  struct Case {
    const char* text;
    bool opens;
  } cases[] = {{"https://example.com/pay?id=1", true}, {"http://example.com", true},     {"HTTPS://Example.com", true},
               {"ftp://example.com/file", false},      {"javascript:alert(1)", false},   {"file:///etc/passwd", false},
               {"http://", false},                     {"example.com", false},           {"", false}};
  for (const Case& c : cases) EXPECT_EQ(openableUrl(c.text).has_value(), c.opens) << c.text;
}

TEST(DialogsLinks, QueryStringsAreCutFromEveryAddressOfAText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Imported https://panel.example/sub?token=abc123&flag=1 fine", "Imported https://panel.example/sub fine"},
      {"two http://a.example/x?k=1 and https://b.example?k=2#top", "two http://a.example/x and https://b.example#top"},
      {"no address? none here", "no address? none here"},
      {"ftp://a.example/x?k=1 stays", "ftp://a.example/x?k=1 stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(withoutUrlQueries(c.in), c.out) << c.in;
}

TEST(DialogsLinks, TheAddressIsShownFirstAndOpensOnlyWhenConfirmed) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    Fixture f;
    // done points to a flag that turns true when the call has finished, which is after the
    // question has been answered.
    auto done = testing::startedVoid(f.dialogs.openUrl("https://example.com/help?x=1"));
    f.t.pumpAndSettle();
    ASSERT_TRUE(f.t.exists(byText("https://example.com/help?x=1")));
    ASSERT_TRUE(f.t.exists(byText("External link")));
    // Showing the address must not open it yet, or the question would come too late.
    EXPECT_TRUE(f.opened.isEmpty());
    f.t.tap(byText(confirm ? "Go" : "Cancel"));
    f.t.pumpAndSettle();
    // The call ends after a "Cancel" too; the one difference is that no link was handed over.
    EXPECT_TRUE(*done);
    EXPECT_EQ(f.opened.size(), confirm ? 1 : 0);
    if (confirm) { EXPECT_EQ(f.opened[0].toString(), "https://example.com/help?x=1"); }
  }
}

// A confirmed link that no browser takes says so in the window, as an error banner.
TEST(DialogsLinks, ALinkNoBrowserTakesShowsWhyInTheWindow) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const bool dark = b == tessel::Brightness::dark;
    SCOPED_TRACE(dark);
    Fixture f(b);
    f.browser = false;
    auto done = testing::startedVoid(f.dialogs.openUrl("https://example.com/guide"));
    f.t.pumpAndSettle();
    f.t.tap(byText("Go"));
    f.t.pumpAndSettle(tk::ms(16), tk::ms(1500));
    EXPECT_TRUE(*done);
    // The opener was asked once and refused, so this counts an attempt and not an opened page.
    EXPECT_EQ(f.opened.size(), 1);
    EXPECT_FALSE(f.t.exists(byType<tessel::AlertDialog>()));
    ASSERT_TRUE(f.t.exists(byText("Unable to open link")));
    // The notice is also logged, and just once.
    EXPECT_EQ(f.logLines.filter("banner: Unable to open link").size(), 1);
    const QImage img = f.t.renderToImage();
    testing::saveToGallery(img, QString("dialogs_link_unopened_%1").arg(dark ? "dark" : "light"));
    const auto scheme = testing::pinnedTheme(b)->colorScheme();
    const tk::Rect text = f.t.globalRect(byText("Unable to open link"));
    // A scheme may define no fill for the level, in which case there is no colour to compare.
    if (auto fill = tessel::bannerFillOf(tessel::BannerLevel::error, *scheme)) {
      // A strip 6 wide that starts 12 to the left of the text, so it samples the card and none of
      // the letters.
      const tk::Rect beside = tk::Rect::fromLTWH(text.left - 12, text.top, 6, text.height());
      EXPECT_GT(tk::test::fractionMatching(img, beside, *fill, 0.08), 0.6);
    }
    EXPECT_TRUE(inLiveRegion(f.t, "Unable to open link"));
  }
}

// Whatever the scheme, the whole address is asked about and handed on once confirmed; a confirmed
// text that is no address says so.
TEST(DialogsLinks, EveryAddressIsAskedAboutAndOpensOnceConfirmed) {
  struct Case {
    const char* text;
    bool opens;
  } cases[] = {{"mailto:help@example.com?subject=Hi", true}, {"tg://resolve?domain=help", true},
               {"file:///etc/passwd", true}, {"not a link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fixture f;
    auto done = testing::startedVoid(f.dialogs.openUrl(c.text));
    f.t.pumpAndSettle();
    ASSERT_TRUE(f.t.exists(byText("External link")));
    ASSERT_TRUE(f.t.exists(byText(c.text)));
    f.t.tap(byText("Go"));
    f.t.pumpAndSettle(tk::ms(16), tk::ms(1500));
    EXPECT_TRUE(*done);
    ASSERT_EQ(f.opened.size(), c.opens ? 1 : 0);
    if (c.opens) {
      EXPECT_EQ(f.opened[0], QUrl(c.text));
    }
    EXPECT_EQ(f.t.exists(byText("Unable to open link")), !c.opens);
  }
}

// A link of the operator's content: http and https open at once; another scheme shows its whole
// address first; one without a scheme leads nowhere.
TEST(DialogsLinks, ContentLinksOpenAtOnceOrAskByScheme) {
  enum Press { none, go, cancel };
  struct Case {
    const char* text;
    Press press;  // none: no question may show
    bool browser;
    LinkOutcome outcome;
    bool handed;  // given to the opener
  } cases[] = {
      {"https://example.com/a?x=1", none, true, LinkOutcome::opened, true},
      {"HTTP://Example.com/", none, true, LinkOutcome::opened, true},
      {"http://example.com/", none, false, LinkOutcome::failed, true},
      {"mailto:help@example.com", go, true, LinkOutcome::opened, true},
      {"tg://resolve?domain=help", cancel, true, LinkOutcome::declined, false},
      {"javascript:alert(1)", go, false, LinkOutcome::failed, true},
      {"example.com/help", none, true, LinkOutcome::ignored, false},
      {"  ", none, true, LinkOutcome::ignored, false},
      {"http://exa mple.com/", none, true, LinkOutcome::failed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fixture f;
    f.browser = c.browser;
    auto outcome = testing::started(f.dialogs.openContentLink(c.text));
    f.t.pumpAndSettle();
    // Just the rows with another scheme may ask. The http addresses, the text without a scheme and
    // the blank one must get by without a dialog.
    ASSERT_EQ(f.t.exists(byType<tessel::AlertDialog>()), c.press != none);
    if (c.press != none) {
      EXPECT_TRUE(f.t.exists(byText(c.text)));
      EXPECT_TRUE(f.opened.isEmpty());
      f.t.tap(byText(c.press == go ? "Go" : "Cancel"));
      f.t.pumpAndSettle();
    }
    // The outcome is there without a further press, also for a link that was ignored or failed.
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(**outcome, c.outcome);
    ASSERT_EQ(f.opened.size(), c.handed ? 1 : 0);
    if (c.handed) {
      EXPECT_EQ(f.opened[0], QUrl(c.text));
    }
    // The caller says what a failure means: nothing is shown here.
    EXPECT_FALSE(f.t.exists(byText("Unable to open link")));
  }
}

TEST(DialogsMessages, AnswersFollowTheButtonOrTheBarrier) {
  struct Case {
    const char* press;  // null: the barrier
    std::optional<bool> answer;
  } cases[] = {{"Confirm", true}, {"Cancel", false}, {nullptr, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press ? c.press : "barrier");
    Fixture f;
    // answer has two layers. The outer optional stays empty until the dialog has closed; the inner
    // one is the answer, and is empty when the barrier closed it.
    auto answer = testing::started(f.dialogs.showMessage("Delete the profile?"));
    f.t.pumpAndSettle();
    // No title was passed, so "Tip" is the default.
    ASSERT_TRUE(f.t.exists(byText("Tip")));
    // Without a button to press, the tap goes to {8, 8}, a corner of the window that the dialog
    // does not cover, so it lands on the barrier.
    if (c.press) f.t.tap(byText(c.press));
    else f.t.tapAt({8, 8});
    f.t.pumpAndSettle();
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, c.answer);
  }
}

// A message may carry styled spans; they reach the dialog's selectable text as they are.
TEST(DialogsMessages, AMessageKeepsItsStyledSpans) {
  Fixture f;
  tk::TextSpan name(QStringLiteral("Work"));
  name.style.fontWeight = 700;
  tk::TextSpan content(QStringLiteral("Delete "));
  content.children.push_back(name);
  auto answer = testing::started(f.dialogs.showMessage(content));
  f.t.pumpAndSettle();
  // The finder sees the spans joined: "Delete " and "Work" are one paragraph, not two texts.
  ASSERT_TRUE(f.t.exists(byText("Delete Work")));
  auto* paragraph = dynamic_cast<tk::RenderParagraph*>(f.t.renderBox(byText("Delete Work")));
  ASSERT_NE(paragraph, nullptr);
  // The bold part must still be a span of its own, as a flattened text would match the finder and
  // lose its weight.
  ASSERT_EQ(paragraph->text().children.size(), 1u);
  EXPECT_EQ(paragraph->text().children.front().style.fontWeight, std::optional<int>(700));
  EXPECT_TRUE(paragraph->text().style.color.has_value()) << "the dialog's own style lies under the spans";
  f.t.tap(byText("Confirm"));
  f.t.pumpAndSettle();
  ASSERT_TRUE(answer->has_value());
}

// The save question: "Confirm" saves, "Cancel" does not, the barrier gives no answer.
TEST(DialogsMessages, TheSaveQuestionReadsCancelAndConfirm) {
  struct Case {
    const char* press;  // null: the barrier
    std::optional<bool> answer;
  } cases[] = {{"Confirm", true}, {"Cancel", false}, {nullptr, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press ? c.press : "barrier");
    Fixture f;
    auto answer = testing::started(f.dialogs.showSaveChanges());
    f.t.pumpAndSettle();
    ASSERT_TRUE(f.t.exists(byText("Save the changes?")));
    EXPECT_TRUE(f.t.exists(byText("Cancel")));
    EXPECT_TRUE(f.t.exists(byText("Confirm")));
    if (c.press) f.t.tap(byText(c.press));
    else f.t.tapAt({8, 8});
    f.t.pumpAndSettle();
    ASSERT_TRUE(answer->has_value());
    // "Cancel" and the barrier must stay apart: false is a decision not to save, while an empty
    // answer is no decision.
    EXPECT_EQ(**answer, c.answer);
  }
}

TEST(DialogsMessages, AnAlertHasNoCancelAndAFixedOneIgnoresTheBarrier) {
  Fixture f;
  auto answer = testing::started(f.dialogs.showAlertDialog("The core stopped.", "Core", false));
  f.t.pumpAndSettle();
  EXPECT_TRUE(f.t.exists(byText("Core")));
  EXPECT_FALSE(f.t.exists(byText("Cancel")));
  f.t.tapAt({8, 8});
  f.t.pumpAndSettle();
  // The outer optional is still empty, so the dialog is open and waiting. Had the barrier closed
  // it, there would be a value here with an empty answer inside.
  EXPECT_FALSE(answer->has_value());
  testing::saveToGallery(f.t.renderToImage(), "dialogs_alert_light");
  f.t.tap(byText("Confirm"));
  f.t.pumpAndSettle();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, std::optional<bool>(true));
}

// Bringing the root back to its first route closes what is stacked on it; with nothing stacked
// it leaves the page as it is.
TEST(DialogsMessages, PoppingToTheFirstRouteClosesWhatIsStacked) {
  Fixture f;
  f.dialogs.popToFirstRoute();
  f.t.pumpAndSettle();
  ASSERT_TRUE(f.nav->currentState());
  EXPECT_FALSE(f.nav->currentState()->canPop());
  auto answer = testing::started(f.dialogs.showAlertDialog("The core stopped.", "Core", false));
  f.t.pumpAndSettle();
  ASSERT_TRUE(f.t.exists(byText("Core")));
  // The alert was opened so that the barrier cannot close it, but popping from code closes it all
  // the same.
  f.dialogs.popToFirstRoute();
  f.t.pumpAndSettle();
  EXPECT_FALSE(f.t.exists(byText("Core")));
  EXPECT_FALSE(f.nav->currentState()->canPop());
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, std::nullopt) << "closed, not answered";
}

// The info button of a row in trouble: its press shows the message in the app's alert, titled
// "Tip", which its Confirm button closes.
TEST(DialogsMessages, AnInfoButtonShowsItsMessageInTheAlert) {
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  // Built without an opener, as no link is followed here.
  Dialogs dialogs(nav, {});
  // infoMessageButton() is given just a text and has to find the service through the provider. The
  // cast turns the pointer into the interface type that the provider holds.
  sc::Container container({sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
  Tester t{tk::Size{800, 600}};
  auto page = tk::mk<tk::Center>(infoMessageButton("The rule set \"ads\" is missing."));
  t.pumpView(tk::mk<tk::ProviderScope>(testing::kitRoot(page, nav), &container));
  // The dialog is opened by the press itself, so there is no answer to follow as in the other
  // tests.
  t.tap(byType<tessel::InfoMessageButton>());
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byText("The rule set \"ads\" is missing.")));
  EXPECT_TRUE(t.exists(byText("Tip")));
  EXPECT_FALSE(t.exists(byText("Cancel")));
  t.tap(byText("Confirm"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byText("The rule set \"ads\" is missing.")));
}

// The keyboard answers: an alert's one button has it, so Enter closes the alert, and a press on
// the page right after, while the alert still fades, reaches the page; a question waits for Tab
// to reach a button before Enter answers.
TEST(DialogsMessages, TheKeyboardAnswersAndThePageTakesTheNextPress) {
  int presses = 0;
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  // An opener may also return nothing; the service takes both forms.
  Dialogs dialogs{nav, [](const QUrl&) {}};
  Tester t{tk::Size{800, 600}};
  auto page = tk::mk<tk::Center>(tk::mk<tessel::TonalButton>(tessel::TonalButtonSize::bar, "Add", [&] { ++presses; }));
  t.pumpView(testing::kitRoot(page, nav, tessel::Brightness::light, {}, [](tk::ViewPtr child) -> tk::ViewPtr {
    return tk::mk<tessel::ViewScope>(tk::Size{800, 600}, false, tk::Size{0, 0}, std::move(child));
  }));
  t.pumpAndSettle();
  // Read before the alert covers the page, because the later tap goes by position and not by
  // finding the button again.
  const tk::Offset add = t.center(byText("Add"));
  auto alerted = testing::started(dialogs.showAlertDialog("The core stopped.", "Core"));
  t.pumpAndSettle();
  testing::saveToGallery(t.renderToImage(), "dialogs_alert_keyboard_light");
  t.sendKey(Qt::Key_Return);
  // A single frame, so that the alert has answered but is still fading. Settling here would let
  // the fade end, and the next tap would prove nothing.
  t.pump(tk::ms(16));
  ASSERT_TRUE(alerted->has_value()) << "Enter did not close the alert";
  EXPECT_EQ(**alerted, std::optional<bool>(true));
  t.tapAt(add);
  t.pumpAndSettle();
  EXPECT_EQ(presses, 1) << "the press after the alert was lost";

  auto asked = testing::started(dialogs.showMessage("Delete the profile?"));
  t.pumpAndSettle();
  t.sendKey(Qt::Key_Return);
  t.pumpAndSettle();
  // Unlike the alert, a question gives no button the keyboard on opening, so an Enter typed by
  // habit cannot confirm a deletion.
  EXPECT_FALSE(asked->has_value()) << "Enter answered a question by itself";
  // Tab and Enter are tried up to three times, since which stop comes first is left open. Either
  // button ends the loop, and the answer's value is not checked.
  for (int i = 0; i < 3 && !asked->has_value(); ++i) {
    t.sendKey(Qt::Key_Tab);
    t.pump();
    t.sendKey(Qt::Key_Return);
    t.pumpAndSettle();
  }
  ASSERT_TRUE(asked->has_value()) << "Tab reached no button of the question";
  // Still the one press from before: the Enter keys meant for the question did not reach "Add"
  // below it.
  EXPECT_EQ(presses, 1);
}

// Tab walks only the buttons of a dialog, round and round; each stop is a button that shows
// the focus (a ring in the highlight mode) and Enter answers with it. The message between them
// is no stop: it shows no focus and Enter would do nothing there.
TEST(DialogsMessages, EveryTabStopIsAButtonThatAnswersEnter) {
  struct Case {
    const char* name;
    bool question;
    std::vector<const char*> buttons;
  } cases[] = {{"alert", false, {"Confirm"}}, {"question", true, {"Cancel", "Confirm"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t n = c.buttons.size();
    // Every stop of two full rounds, and the button each lies on.
    {
    // Kept in a block of its own so that this fixture and its open dialog are gone before the next
    // ones mount; the focus manager is a single shared instance.
    Fixture f;
    auto shown = testing::started(c.question ? f.dialogs.showMessage("Delete the profile?")
                                             : f.dialogs.showAlertDialog("The core stopped.", "Core"));
    f.t.pumpAndSettle();
    ASSERT_TRUE(f.t.exists(byText(c.buttons.back())));
    std::vector<tk::FocusNode*> stops;
    // Two full rounds and one step more: 3 presses for the alert, 5 for the question.
    for (size_t i = 0; i < 2 * n + 1; ++i) {
      f.t.sendKey(Qt::Key_Tab);
      f.t.pumpAndSettle();
      tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
      ASSERT_NE(focus, nullptr);
      int on = -1;
      // A stop is matched by place: it belongs to the button whose label has its centre inside the
      // focused node's rectangle. If on stays -1, the focus lies on none of them.
      for (size_t b = 0; b < n; ++b)
        if (focus->rect().contains(f.t.center(byText(c.buttons[b])))) on = int(b);
      EXPECT_GE(on, 0) << "Tab stop " << i << " is on no button: " << focus->debugLabel.toStdString();
      stops.push_back(focus);
      if (i == 0 && c.question) testing::saveToGallery(f.t.renderToImage(), "dialogs_question_tab_light");
    }
    // With two buttons, stops 2, 3 and 4 must be the same nodes as stops 0, 1 and 2.
    for (size_t i = n; i < stops.size(); ++i) EXPECT_EQ(stops[i], stops[i - n]) << "the round is not " << n << " stops";
    // Equal rounds would also come out if the focus never moved, so the number of different nodes
    // has to be checked as well.
    EXPECT_EQ(std::set<tk::FocusNode*>(stops.begin(), stops.end()).size(), n);
    // Walking with Tab alone must not have answered the dialog.
    ASSERT_FALSE(shown->has_value());
    }
    // Enter on each stop answers with that button.
    for (size_t k = 0; k < n; ++k) {
      // Enter closes the dialog, so each button needs a fresh one.
      Fixture g;
      auto answer = testing::started(c.question ? g.dialogs.showMessage("Delete the profile?")
                                                : g.dialogs.showAlertDialog("The core stopped.", "Core"));
      g.t.pumpAndSettle();
      tk::FocusNode* target = nullptr;
      // Four presses are more than a full round of either dialog, so a button not found by then is
      // not a stop at all.
      for (int i = 0; i < 4 && !target; ++i) {
        g.t.sendKey(Qt::Key_Tab);
        g.t.pumpAndSettle();
        tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
        if (focus && focus->rect().contains(g.t.center(byText(c.buttons[k])))) target = focus;
      }
      ASSERT_NE(target, nullptr) << c.buttons[k];
      g.t.sendKey(Qt::Key_Return);
      g.t.pumpAndSettle();
      ASSERT_TRUE(answer->has_value()) << "Enter on " << c.buttons[k] << " did nothing";
      // The expected answer follows from the label: "Confirm" gives true and "Cancel" gives false.
      EXPECT_EQ(**answer, std::optional<bool>(std::string(c.buttons[k]) == "Confirm"));
    }
  }
}

// The alert's button in every look: filled with the primary colour, the keyboard on it.
TEST(DialogsMessages, TheAlertsButtonIsFilledInEveryLook) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (bool glass : {false, true}) {
      const QString name = QString("dialogs_alert_%1%2").arg(b == tessel::Brightness::dark ? "dark" : "light", glass ? "_glass" : "");
      SCOPED_TRACE(name.toStdString());
      testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
      Dialogs dialogs{nav, [](const QUrl&) {}};
      Tester t{tk::Size{800, 600}};
      // Starts from the kit's settings because glass is chosen there; the page and the view scope
      // are then set by hand.
      tessel::TesselAppSettings s = testing::kitSettings(nav, b, glass);
      s.home = pageFill();
      s.builder = [](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
        return tk::mk<tessel::ViewScope>(tk::Size{800, 600}, false, tk::Size{0, 0}, std::move(child));
      };
      t.pumpView(tk::mk<tessel::TesselApp>(std::move(s)));
      auto alerted = testing::started(dialogs.showAlertDialog("The core stopped.", "Core"));
      t.pumpAndSettle();
      const QImage img = t.renderToImage();
      testing::saveToGallery(img, name);
      const tk::Rect label = t.globalRect(byText("Confirm"));
      const tk::Color primary = testing::pinnedTheme(b)->colorScheme()->primary;
      // Beside the label, inside the pill: the primary fill under the focus tint.
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(label.left - 40, label.top, 24, label.height()), primary, 0.12), 0.9);
      // No key has been sent yet, so the alert itself must have put the focus on its button.
      EXPECT_TRUE(tk::FocusManager::instance().primaryFocus() &&
                  t.globalRect(byText("Confirm")).overlaps(tk::FocusManager::instance().primaryFocus()->rect()));
      t.sendKey(Qt::Key_Return);
      t.pumpAndSettle();
      EXPECT_TRUE(alerted->has_value());
    }
  }
}

TEST(DialogsBanners, EmptyTextsNeitherLogNorShow) {
  Fixture f;
  f.dialogs.showBanner("", BannerLevel::error);
  f.t.pumpAndSettle();
  EXPECT_TRUE(f.logLines.isEmpty());
  // Having no banner host at all passes too; if there is one, its list must be empty.
  EXPECT_FALSE(f.t.exists(byType<tessel::BannerHost>()) &&
               !tessel::BannerHost::maybeOf(*f.nav->currentContext())->entries().empty());
}

TEST(DialogsBanners, AddressQueriesAreDroppedOnScreenAndInTheLog) {
  Fixture f;
  f.dialogs.showBanner("Downloaded https://panel.example/api/sub?token=s3cret", BannerLevel::success);
  f.t.pump();
  f.t.pump(tk::ms(400));
  EXPECT_TRUE(f.t.exists(byText("Downloaded https://panel.example/api/sub")));
  // The second argument matches a part of a text, so the query would be found inside a longer line
  // as well.
  EXPECT_FALSE(f.t.exists(byText("s3cret", true)));
  // One line for one banner, so the checks on the first line cover all that was logged.
  ASSERT_EQ(f.logLines.size(), 1);
  EXPECT_FALSE(f.logLines[0].contains("s3cret"));
  EXPECT_TRUE(f.logLines[0].contains("banner: "));
}

TEST(DialogsBanners, EachLevelTintsItsCardAndTheNoticeIsALiveRegion) {
  struct Case {
    // The service and the kit have separate level types. The first goes into the call and the
    // second gives the expected colour, so a wrong mapping between them shows up as a wrong tint.
    BannerLevel level;
    tessel::BannerLevel kit;
    const char* name;
  } cases[] = {{BannerLevel::info, tessel::BannerLevel::info, "info"},
               {BannerLevel::success, tessel::BannerLevel::success, "success"},
               {BannerLevel::warning, tessel::BannerLevel::warning, "warning"},
               {BannerLevel::error, tessel::BannerLevel::error, "error"}};
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (const Case& c : cases) {
      const bool dark = b == tessel::Brightness::dark;
      SCOPED_TRACE(QString("%1 %2").arg(c.name).arg(dark).toStdString());
      Fixture f(b);
      f.dialogs.showBanner(QString("A %1 notice").arg(c.name), c.level);
      f.t.pumpAndSettle(tk::ms(16), tk::ms(1500));
      const QString label = QString("A %1 notice").arg(c.name);
      ASSERT_TRUE(f.t.exists(byText(label)));
      const QImage img = f.t.renderToImage();
      testing::saveToGallery(img, QString("dialogs_banner_%1_%2").arg(c.name, dark ? "dark" : "light"));
      const auto scheme = testing::pinnedTheme(b)->colorScheme();
      const tk::Rect text = f.t.globalRect(byText(label));
      if (auto fill = tessel::bannerFillOf(c.kit, *scheme)) {
        // The card's tint beside the text.
        const tk::Rect beside = tk::Rect::fromLTWH(text.left - 12, text.top, 6, text.height());
        // More than 60 percent of the strip has to match, which leaves room for pixels at the
        // card's edge.
        EXPECT_GT(tk::test::fractionMatching(img, beside, *fill, 0.08), 0.6);
      }
      // Kept so that a failed check prints the whole tree.
      const QString sem = f.t.dumpSemanticsTree();
      EXPECT_TRUE(inLiveRegion(f.t, label)) << sem.toStdString();
    }
  }
}

TEST(DialogsFailures, OneFailureNamesItAndSeveralOpenGroupedDetailsOnTap) {
  Fixture f;
  f.dialogs.showFailures({{"Home", "Timed out"}});
  f.t.pumpAndSettle(tk::ms(16), tk::ms(1500));
  // A single failure is named in the notice itself, without a tap, so "Home" is looked for as a
  // part of a longer text.
  EXPECT_TRUE(f.t.exists(byText("Home", true)));

  for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Fixture g(b);
    // Two of the three share a message, and "Work" stands between them, so the sheet has to
    // reorder them to group them.
    g.dialogs.showFailures({{"Home", "Timed out"}, {"Work", "Not found"}, {"Lab", "Timed out"}});
    g.t.pumpAndSettle(tk::ms(16), tk::ms(1500));
    ASSERT_TRUE(g.t.exists(byText("3 items failed. Tap to view")));
    g.t.tap(byText("3 items failed. Tap to view"));
    g.t.pumpAndSettle(tk::ms(16), tk::ms(1500));
    // A sheet of its own, one section per message in the order each first occurs, the message
    // as the section's caption.
    EXPECT_TRUE(g.t.exists(byText("Error details")));
    EXPECT_FALSE(g.t.exists(byType<tessel::AlertDialog>()));
    EXPECT_EQ(g.t.elements(byType<tessel::ListFooter>()).size(), 2u);
    // From the top the sheet reads Home, Lab, Timed out, Work. "Lab" came last in the input but
    // moves up to its group, and the message stands below its labels.
    EXPECT_LT(g.t.globalRect(byText("Home")).top, g.t.globalRect(byText("Lab")).top);
    EXPECT_LT(g.t.globalRect(byText("Lab")).top, g.t.globalRect(byText("Timed out")).top);
    EXPECT_LT(g.t.globalRect(byText("Timed out")).top, g.t.globalRect(byText("Work")).top);
    // Once for two labels: the shared message is not repeated per item.
    EXPECT_EQ(g.t.elements(byText("Timed out")).size(), 1u);
    // Everything on it can be selected and copied together.
    g.t.tapAt(g.t.center(byText("Lab")), tk::kSecondaryButton);
    g.t.pumpAndSettle();
    ASSERT_TRUE(g.t.exists(byText("Select all")));
    g.t.tap(byText("Select all"));
    g.t.pumpAndSettle();
    auto* area = dynamic_cast<tk::StatefulElement*>(g.t.element(byType<tk::SelectionArea>()));
    ASSERT_NE(area, nullptr);
    // Read from the state of the selection area, because the selection spans both sections and no
    // single text holds it.
    const QString selected = static_cast<tk::SelectionAreaState*>(area->state())->selectedText();
    for (const char* part : {"Home", "Lab", "Timed out", "Work", "Not found"}) EXPECT_TRUE(selected.contains(part)) << part;
    testing::saveToGallery(g.t.renderToImage(), b == tessel::Brightness::dark ? "dialogs_failure_details_dark" : "dialogs_failure_details_light");
    // The page frame's close button ends the sheet.
    g.t.dumpSemanticsTree();
    tk::SemanticsNode* close = nullptr;
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      // The close button is looked for by its tooltip, as a button of the semantics tree, and then
      // tapped at the centre of its node.
      if (n->config.isButton && n->config.tooltip == "Close") close = n;
      for (auto& child : n->children) walk(child.get());
    };
    walk(g.t.binding().semantics()->root());
    ASSERT_TRUE(close);
    g.t.tapAt(close->rect.center());
    g.t.pumpAndSettle(tk::ms(16), tk::ms(1500));
    EXPECT_FALSE(g.t.exists(byText("Error details")));
  }
}

// A message's text can be selected and copied.
TEST(DialogsMessages, TheTextCanBeSelectedAndCopied) {
  auto clip = std::make_shared<tk::FakeClipboard>();
  // Installed before the copy is made, so that the text lands in the fake, where the test can read
  // it.
  tk::Clipboard::install(clip);
  Fixture f;
  auto answer = testing::started(f.dialogs.showMessage("The profile could not be read: line 3"));
  f.t.pumpAndSettle();
  ASSERT_TRUE(f.t.exists(byText("The profile could not be read: line 3")));
  f.t.tapAt(f.t.center(byText("The profile could not be read: line 3")), tk::kSecondaryButton);
  f.t.pumpAndSettle();
  f.t.tap(byText("Select all"));
  f.t.pumpAndSettle();
  // The menu is opened a second time, now with the text selected, which is when "Copy" is expected
  // in it.
  f.t.tapAt(f.t.center(byText("The profile could not be read: line 3")), tk::kSecondaryButton);
  f.t.pumpAndSettle();
  ASSERT_TRUE(f.t.exists(byText("Copy")));
  f.t.tap(byText("Copy"));
  f.t.pumpAndSettle();
  EXPECT_EQ(clip->contents, std::optional<QString>("The profile could not be read: line 3"));
  EXPECT_FALSE(answer->has_value());  // the dialog is still open
  tk::Clipboard::install(nullptr);
}

TEST(DialogsFailures, GroupsKeepFirstAppearanceAndLabelOrder) {
  const QList<FailureGroup> groups =
      groupFailures({{"a", "x"}, {"b", "y"}, {"c", "x"}, {"d", "z"}, {"e", "y"}});
  // "x" is met first, at a, and later takes in c; "y" is met at b and takes in e; "z" comes last
  // with d. Neither the messages nor the labels are sorted.
  const QList<FailureGroup> expected{{"x", {"a", "c"}}, {"y", {"b", "e"}}, {"z", {"d"}}};
  EXPECT_EQ(groups, expected);
}

TEST(DialogsInput, TheAddressFieldRejectsEmptyAndNonAddresses) {
  Fixture f;
  auto entered = testing::started(f.dialogs.showUrlInput("Import"));
  f.t.pumpAndSettle();
  const tk::test::Finder field = byType<tk::EditableText>();
  // Submitted before anything is typed, to get the message for an empty value.
  f.t.tap(byText("Submit"));
  f.t.pump();
  EXPECT_TRUE(f.t.exists(byText("Value cannot be empty")));
  // Neither a word nor an address with blanks around it is a URL.
  for (const char* notUrl : {"abc", " https://example.com/sub", "https://example.com/sub "}) {
    f.t.enterText(field, notUrl);
    // A rejected text leaves the dialog open with its message, so the same field can take the next
    // try.
    f.t.tap(byText("Submit"));
    f.t.pump();
    EXPECT_TRUE(f.t.exists(byText("Value must be a URL"))) << notUrl;
  }
  f.t.enterText(field, "https://example.com/sub");
  f.t.tap(byText("Submit"));
  f.t.pumpAndSettle();
  ASSERT_TRUE(entered->has_value());
  // The address comes back exactly as typed.
  EXPECT_EQ(**entered, std::optional<QString>("https://example.com/sub"));
}

TEST(DialogsCopy, TheTextReachesTheClipboardThenABanner) {
  auto clip = std::make_shared<tk::FakeClipboard>();
  tk::Clipboard::install(clip);
  Fixture f;
  auto done = testing::startedVoid(f.dialogs.copy("127.0.0.1:7890"));
  f.t.pumpAndSettle(tk::ms(16), tk::ms(1500));
  EXPECT_TRUE(*done);
  EXPECT_EQ(clip->contents, std::optional<QString>("127.0.0.1:7890"));
  EXPECT_TRUE(f.t.exists(byText("Copied successfully")));
  tk::Clipboard::install(nullptr);
}

TEST(DialogsCopy, AWriteTheSystemRefusesIsNotToldAsCopied) {
  auto clip = std::make_shared<tk::FakeClipboard>();
  // Makes the fake refuse the write that copy() is about to make.
  clip->failNext = true;
  tk::Clipboard::install(clip);
  Fixture f;
  auto done = testing::startedVoid(f.dialogs.copy("127.0.0.1:7890"));
  f.t.pumpAndSettle(tk::ms(16), tk::ms(1500));
  // A refused write must not leave the caller waiting: the call ends, just without the success
  // notice.
  EXPECT_TRUE(*done);
  EXPECT_FALSE(f.t.exists(byText("Copied successfully")));
  tk::Clipboard::install(nullptr);
}

}  // namespace
}  // namespace ks::widgets

namespace ks::widgets {
namespace {

// An AppDialogs that is not a Dialogs, for the case in which the provider holds some other
// implementation. Both of its methods do nothing.
class RecordingDialogs final : public AppDialogs {
 public:
  void showBanner(const QString&, BannerLevel) override {}
  void showAlert(const QString&, const QString&) override {}
};

TEST(DialogsReach, AppStateFindsTheServiceItWasGiven) {
  // The key belongs to no mounted navigator, which is enough here because nothing is shown.
  Dialogs dialogs(tk::globalKey<tk::NavigatorState>("root"), {});
  sc::Container withService({sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
  EXPECT_EQ(dialogsOf(withService), &dialogs);
  RecordingDialogs other;
  sc::Container withOther({sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&other))});
  // dialogsOf() returns the concrete service, so with another implementation behind the provider
  // the caller gets null and has to expect it.
  EXPECT_EQ(dialogsOf(withOther), nullptr);
}

TEST(DialogsReach, WithoutANavigatorBannersAndAlertsAreOnlyLogged) {
  QStringList lines;
  std::vector<LogLevel> levels;
  commonPrint().setSink([&lines, &levels](LogLevel level, const QString& line) {
    lines << line;
    levels.push_back(level);
  });
  // No navigator ever takes this key, so there is nowhere to show anything and the log is all that
  // is left.
  Dialogs dialogs(tk::globalKey<tk::NavigatorState>("never mounted"), {});
  dialogs.showBanner("Saved", BannerLevel::success);
  dialogs.showAlert("Core", "The core stopped");
  dialogs.showBanner("Update failed", BannerLevel::error);
  // The sink refers to the two local lists, so it is removed before they go out of scope.
  commonPrint().setSink({});
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].contains("banner: Saved"));
  // Title and text of an alert are joined into one line with a colon.
  EXPECT_TRUE(lines[1].contains("alert: Core: The core stopped"));
  // Banners of every level are logged as information; the banner itself carries the level.
  EXPECT_EQ(levels[0], LogLevel::info);
  EXPECT_EQ(levels[2], LogLevel::info);
}

TEST(DialogsQrCode, ShowsTheCodeWithItsCaptionOrSaysTheTextIsTooLong) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Fixture f(b);
    const QString url = "https://panel.example/sub?token=abc";
    auto done = testing::startedVoid(f.dialogs.showQrCode(url, "Scan with this app", "My profile"));
    f.t.pumpAndSettle();
    ASSERT_TRUE(f.t.exists(byText("My profile")));
    EXPECT_TRUE(f.t.exists(byText("Scan with this app")));
    ASSERT_TRUE(f.t.exists(byType<QrCodeView>()));
    EXPECT_EQ(f.t.globalRect(byType<QrCodeView>()).width(), 240);
    // The code is an image named by its data.
    f.t.dumpSemanticsTree();
    // The label is the whole address with its query, not the shortened form that a banner would
    // show.
    tk::SemanticsNode* code = f.t.binding().semantics()->findByLabel(url);
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->config.isImage);
    testing::saveToGallery(f.t.renderToImage(), QString("dialogs_qr_%1").arg(b == tessel::Brightness::dark ? "dark" : "light"));
    f.t.tap(byText("Close"));
    f.t.pumpAndSettle();
    EXPECT_TRUE(*done);
    EXPECT_FALSE(f.t.exists(byType<tessel::AlertDialog>()));
  }
  Fixture f;
  // 2400 letters are over the limit, and the dialog then gives advice in place of a code.
  auto done = testing::startedVoid(f.dialogs.showQrCode(QString(2400, 'a'), "Scan", "Long"));
  f.t.pumpAndSettle();
  EXPECT_FALSE(f.t.exists(byType<QrCodeView>()));
  EXPECT_TRUE(f.t.exists(byText("This link is too long for a QR code. Use Copy link instead.")));
}

}  // namespace
}  // namespace ks::widgets

namespace ks::widgets {
namespace {

// Rows laid out past their width in the last frame.
int overflowingRows(Tester& t) {
  int rows = 0;
  // Held in a std::function so that the lambda can call itself for the children.
  std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
    // An overflow of up to 0.5 is let pass, which leaves room for rounding. Any RenderFlex in the
    // tree counts, wherever it stands.
    if (auto* f = dynamic_cast<tk::RenderFlex*>(r); f && f->overflow() > 0.5) ++rows;
    r->visitChildren(walk);
  };
  // Starts at the render view, so the page behind a dialog is searched along with it; a result
  // above 0 does not say where the overflow is.
  walk(static_cast<tk::RenderObject*>(t.binding().renderView()));
  return rows;
}

// The scan hint is longer than the tile in English: it wraps inside it instead of running past it.
TEST(PaymentCheckout, TheScanHintWrapsInsideItsTile) {
  Fixture f;
  auto dialog = tk::mk<PaymentCheckoutDialog>();
  dialog->tradeNo = "T1";
  dialog->qrKind = true;
  dialog->data = "https://qr.example/T1";
  // Ends at once with a fixed 0, so the dialog needs no server while it is up.
  dialog->checkStatus = [](QString, bool) -> QCoro::Task<int> { co_return 0; };
  // Held to the end of the test, as the call is still waiting while the dialog is open.
  auto shown = f.dialogs.showCommonDialog(dialog, nullptr, false);
  f.t.pumpAndSettle();
  // The hint must be found first, since a dialog without it would pass the overflow check for
  // nothing.
  ASSERT_TRUE(f.t.exists(byText("After scanning the QR code, click \"I have paid\"")));
  EXPECT_EQ(overflowingRows(f.t), 0);
  testing::saveToGallery(f.t.renderToImage(), "payment_checkout_qr");
}

}  // namespace
}  // namespace ks::widgets

