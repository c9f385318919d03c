// The consent dialog on the kit root in every look: scripts, unverified hosts, client sources,
// network changes, an unreadable module; its buttons and bold first paragraph.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/selectable.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/features/mitm/module_consent.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/ui/scaffold.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;
using tk::test::byText;
using tk::test::byType;

namespace {

// Opens the consent dialog for five kinds of module in each look, saves its picture, and checks
// title, buttons, colour and dismissal; a second test reads the text spans inside it. The
// questions are built from module texts by questionOf and scenes. Each test first shows a bare
// page, takes the build context of its "Home" text and opens the dialog from there, so the page
// has to be on screen before. The first test keeps the returned future to see how the dialog
// ended.
const AppLocalizations& en() { return appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English))); }

// The record, with its id, comes back as the question's `module`, and the tests take the id for
// the dialog from there.
MitmConsentQuestion questionOf(const QString& text, const OrderedMap<QString, QString>& hosts = {}) {
  const MitmModuleContent c = parseMitmModule(text, {});
  MitmModule m;
  m.id = 11;
  m.name = QStringLiteral("Demo");
  m.scripts = std::max(c.scripts.size(), c.declaredScripts.size());
  m.asksConsent = c.asksConsent();
  return mitmConsentQuestion(en(), m, c, hosts, {});
}

const QString kScript = QStringLiteral(
    "[Script]\nfix = type=http-response,pattern=^https?://api\\.example\\.com/v1,script-path=https://s.test/fix.js\n");

// The name serves twice, in the failure trace and in the picture's file name, so it has to differ
// from scene to scene.
struct Scene {
  const char* name;
  MitmConsentQuestion question;
};

std::vector<Scene> scenes() {
  OrderedMap<QString, QString> hosts;
  // The network scene's module sets the same host to .5, so its picture includes the line about
  // going over the user's setting.
  hosts.insert(QStringLiteral("nas.lan"), QStringLiteral("192.168.1.9"));
  MitmModule gone;
  gone.id = 12;
  gone.name = QStringLiteral("Gone");
  return {
      {"scripts", questionOf(kScript)},
      {"hosts", questionOf(kScript + "[MITM]\nhostname = %APPEND% bank.example, pay.example\nskip-server-cert-verify = true\n")},
      {"clients", questionOf("[MITM]\nhostname = %APPEND% a.test\nclient-source-address = 192.168.1.20\n")},
      {"network", questionOf("[General]\ndns-server = %INSERT% 1.1.1.1\nbypass-system = true\n[Host]\nnas.lan = 192.168.1.5\n"
                             "[MITM]\nhostname = %APPEND% a.test\n",
                             hosts)},
      {"unreadable", mitmConsentQuestion(en(), gone, std::nullopt, {}, {})},
  };
}

}  // namespace

TEST(MitmConsentDialog, EveryQuestionInEveryLook) {
  for (const auto& look : features::testing::allLooks()) {
    for (const Scene& scene : scenes()) {
      SCOPED_TRACE(std::string(scene.name) + " " + look.suffix().toStdString());
      // Declared before `shown`, which is given a pointer to it, and so destroyed after it.
      sc::Container container;
      features::testing::Shown shown({480, 720}, ui::baseScaffold("Home", tk::SizedBox::expand()), look, true, nullptr,
                                     &container);
      tk::BuildContext* home = shown.t.element(byText("Home"));
      auto result = tessel::showFloatingDialog(tk::mk<MitmConsentDialog>(scene.question.module.id, scene.question), *home);
      shown.t.pumpAndSettle();
      ASSERT_TRUE(shown.t.exists(byType<tessel::AlertDialog>()));
      EXPECT_TRUE(shown.t.exists(byText(scene.question.title)));
      for (const char* label : {"Cancel", "Turn on"}) EXPECT_TRUE(shown.t.exists(byText(label))) << label;
      const QImage img = shown.t.renderToImage();
      ks::testing::saveToGallery(img, QStringLiteral("mitm_consent_%1_%2").arg(scene.name, look.suffix()));
      // The dialog card stands out from the dimmed page behind it.
      const tk::Rect card = shown.t.globalRect(byType<tessel::AlertDialog>());
      // A width above 200 shows that the card was really laid out, so the share measured next is
      // not taken from an empty rect.
      EXPECT_GT(card.width(), 200);
      // Less than one percent of the card may match the error colour, in every scene: even the
      // certificate warning is not painted in it.
      EXPECT_LT(tk::test::fractionMatching(img, card, shown.scheme().error, 0.02), 0.01);
      // Dismissed by the barrier: no value, nothing recorded.
      shown.t.tapAt({4, 4});
      shown.t.pumpAndSettle();
      // Checked first, because the value can be read only once the future is done.
      ASSERT_TRUE(result.isDone());
      EXPECT_FALSE(result.get().has_value());
    }
  }
}

TEST(MitmConsentDialog, TheCertificateParagraphIsBoldAndFirst) {
  // Scripts together with an unverified host give two paragraphs, so there is an order to check.
  const MitmConsentQuestion q =
      questionOf(kScript + "[MITM]\nhostname = %APPEND% bank.example\nskip-server-cert-verify = true\n");
  // The optional is dereferenced below, so the test stops here if the warning is missing.
  ASSERT_TRUE(q.certificateRisk);
  // A blank line separates the paragraphs, with the certificate warning ahead of the script text.
  EXPECT_TRUE(q.plainText().startsWith(*q.certificateRisk + "\n\n" + en().mitmScriptRisk()));
  // An update that changes what the question showed asks again, so the warning promises nothing
  // about later updates.
  EXPECT_FALSE(en().mitmScriptRisk().contains("without asking again"));
  sc::Container container;
  features::testing::Shown shown({480, 720}, ui::baseScaffold("Home", tk::SizedBox::expand()), {}, true, nullptr, &container);
  tk::BuildContext* home = shown.t.element(byText("Home"));
  auto result = tessel::showFloatingDialog(tk::mk<MitmConsentDialog>(q.module.id, q), *home);
  shown.t.pumpAndSettle();
  // Reads the widget's own description rather than the picture, since the weight of a span is
  // stated there exactly.
  const auto* text = dynamic_cast<const tessel::SelectableText*>(&shown.t.element(byType<tessel::SelectableText>())->view());
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->textSpan);
  // At least the warning and what follows it; this also guards the access to the first child.
  ASSERT_GE(text->textSpan->children.size(), 2u);
  // The bold span is the warning alone, without the blank line after it.
  EXPECT_EQ(text->textSpan->children[0].text, *q.certificateRisk);
  EXPECT_EQ(text->textSpan->children[0].style.fontWeight, 600);
  // The spans put together give the same text as the question, separators included, so the split
  // for the bold part loses nothing.
  EXPECT_EQ(text->plainText(), q.plainText());
}
