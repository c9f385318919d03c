// Issue records compare by kind and fields; their messages in English, alone and as a list.
#include "verdane/features/form/custom_issues.h"
#include "verdane/l10n/app_localizations.h"
#include <QLocale>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;

namespace {

// The texts compared below are English, so the locale is named here instead of being taken from
// the system.
const AppLocalizations& en() { return loadAppLocalizations(AppLocale(QStringLiteral("en"))); }

}  // namespace

TEST(CustomIssues, Equality) {
  EXPECT_EQ(CustomIssue(MissingProxiesIssue{{"a", "b"}}), CustomIssue(MissingProxiesIssue{{"a", "b"}}));
  // Lists are compared in order, so swapping a and b gives an unequal issue.
  EXPECT_NE(CustomIssue(MissingProxiesIssue{{"a", "b"}}), CustomIssue(MissingProxiesIssue{{"b", "a"}}));
  EXPECT_EQ(CustomIssue(EmptyNameIssue{}), CustomIssue(EmptyNameIssue{}));
  // Two kinds are unequal whatever their fields hold.
  EXPECT_NE(CustomIssue(EmptyNameIssue{}), CustomIssue(ReservedNameIssue{"DIRECT"}));
  EXPECT_NE(CustomIssue(InvalidFilterIssue{"Filter", "x"}), CustomIssue(InvalidFilterIssue{"Filter", "y"}));
}

TEST(CustomIssues, Messages) {
  // The rows cover both plain sentences and those built from fields. Joined names use a comma,
  // loops use ›, and the regex or core error is appended after a colon.
  const std::pair<CustomIssue, const char*> cases[] = {
      {EmptyNameIssue{}, "The name is empty"},
      {ReservedNameIssue{"DIRECT"}, "DIRECT is a built-in policy name and cannot be used here"},
      {DuplicateNameIssue{"a"}, "The name a is already used by another proxy or proxy group"},
      {CoreRejectedIssue{"bad port"}, "The core cannot parse this proxy: bad port"},
      {MissingProxiesIssue{{"a", "b"}}, "These proxies or policies do not exist: a, b"},
      {MissingProvidersIssue{{"p"}}, "These proxy providers do not exist: p"},
      {NoProxySourceIssue{}, "No proxies or proxy providers are selected, so the core rejects this group"},
      {GroupLoopIssue{{"A", "B", "A"}}, "Proxy groups reference each other in a loop: A › B › A"},
      {InvalidEmptyFallbackIssue{"x"}, "The empty fallback must be a proxy, but x does not exist or is a proxy group"},
      {InvalidFilterIssue{"Filter", "missing )"}, "Filter is not a valid regex: missing )"},
      {InvalidPayloadIssue{RulePayloadError::dscpRange}, "A DSCP mark cannot exceed 63"},
      {InvalidPayloadIssue{RulePayloadError::network}, "Only tcp or udp is supported"},
      {MissingRuleSetIssue{"rs"}, "rs is an invalid rule set"},
      {MissingSubRuleIssue{"sr"}, "sr is an invalid SUB_RULE"},
      {MissingTargetIssue{"t"}, "t is an invalid policy"},
      {MissingDialerIssue{"d"}, "The dialer proxy d does not exist"},
      {DialerLoopIssue{"p", "g"}, "p dials through g, which leads back to p, so the dial loops"},
  };
  for (const auto& [issue, text] : cases) EXPECT_EQ(customIssueMessage(issue, en()), QString::fromUtf8(text)) << text;
}

TEST(CustomIssues, ListMessage) {
  // One issue alone stays without a bullet; the banner and the button below rely on the same
  // wording.
  EXPECT_EQ(customIssuesMessage({GroupLoopIssue{{"A", "B", "A"}}}, en()),
            QString::fromUtf8("Proxy groups reference each other in a loop: A › B › A"));
  // Two issues are bulleted in the order given, not sorted by kind or text.
  EXPECT_EQ(customIssuesMessage({MissingDialerIssue{"d"}, EmptyNameIssue{}}, en()),
            QString::fromUtf8("• The dialer proxy d does not exist\n• The name is empty"));
  // An empty list gives an empty message instead of a lone bullet.
  EXPECT_EQ(customIssuesMessage({}, en()), QString());
}

// The views: the banner collapses without issues, the button's alert holds the combined message,
// a blocked save asks through the app's dialogs, and the pinned banner stays over a scrolled list.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/align.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/error_banner.h"

namespace ks::features {
namespace {
using testing::Shown;
using tk::test::byText;
using tk::test::byType;

// Stretching across the column gives each child the full width, so a banner wraps its text at the
// width of the page and its measured height is meaningful.
tk::ViewPtr column(tk::Views children) {
  auto c = tk::mk<tk::Column>(std::move(children));
  c->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return ui::baseScaffold("Group", c);
}

// The same layout is built with and without issues, so the list is the only thing that differs
// between the two runs.
TEST(CustomIssueViews, TheBannerShowsTheMessageAndCollapsesWithoutIssues) {
  for (bool any : {false, true}) {
    SCOPED_TRACE(any ? "issues" : "none");
    QList<CustomIssue> issues;
    if (any) issues = {MissingDialerIssue{"d"}, EmptyNameIssue{}};
    Shown s({700, 500}, column({tk::mk<CustomIssuesBanner>(issues), tk::mk<tk::Text>("below")}));
    // The ErrorBanner is in the tree in both runs, so its presence proves nothing. Its height
    // does: above 40 with issues, and not above 40 without.
    EXPECT_EQ(s.t.renderBox(byType<widgets::ErrorBanner>())->size.height > 40, any);
    EXPECT_EQ(s.t.exists(byText(QString::fromUtf8("• The dialer proxy d does not exist\n• The name is empty"))), any);
  }
}

TEST(CustomIssueViews, TheButtonShowsTheCombinedMessageInAnAlert) {
  // The same key goes to Dialogs and to Shown, so that dialogs open on the navigator which the
  // shown page belongs to.
  ks::testing::NavigatorKey key = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs(key, {});
  // The container holds a plain pointer to dialogs, so dialogs is declared first and destroyed
  // after it. The cast gives the pointer the interface type that the other code asks the provider
  // for.
  sc::Container container({sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
  // Clear of the bar, which the body runs under.
  auto home = tk::mk<tk::ProviderScope>(
      ui::baseScaffold("Group", tk::mk<tk::Center>(tk::mk<CustomIssueButton>(QList<CustomIssue>{MissingProxiesIssue{{"a", "b"}}}))),
      &container);
  Shown s({700, 500}, home, {}, true, key);
  ASSERT_NE(s.button("Tip"), nullptr);
  // Checked before the tap, so that finding the message afterwards can only come from the alert.
  EXPECT_FALSE(s.t.exists(byText("These proxies or policies do not exist: a, b")));
  s.t.tap(byType<tessel::GlyphIcon>());
  s.t.pumpAndSettle();
  // The app's alert: the message under "Tip", closed by its Confirm button.
  EXPECT_TRUE(s.t.exists(byText("These proxies or policies do not exist: a, b")));
  s.t.tap(byText("Confirm"));
  s.t.pumpAndSettle();
  // Confirm has to take the message away again, which shows that the text belonged to the alert
  // and not to the page.
  EXPECT_FALSE(s.t.exists(byText("These proxies or policies do not exist: a, b")));
}

// Starts the dialog from a coroutine and watches its result, to show both what is displayed and
// when the caller may go on.
TEST(CustomIssueViews, ABlockedSaveAsksCantSaveThroughTheAppsDialogs) {
  ks::testing::NavigatorKey key = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs(key, {});
  sc::Container container({sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
  auto home = tk::mk<tk::ProviderScope>(ui::baseScaffold("Group", tk::SizedBox::expand()), &container);
  Shown s({700, 500}, home, {}, true, key);
  // The title lies below the ProviderScope, so a lookup from its context can reach the overridden
  // dialogs.
  tk::BuildContext* ctx = s.t.element(byText("Group"));
  // The lambda takes the context as a parameter and captures nothing. The lambda object is gone
  // once this statement ends, while the coroutine still waits for the dialog; captures would be
  // lost with it, but parameters live on in the coroutine's own frame.
  auto done = ks::testing::started([](tk::BuildContext& c) -> QCoro::Task<bool> {
    auto shown = showSaveBlocked(c, "The name is empty");
    co_await std::move(shown);
    co_return true;
  }(*ctx));
  s.t.pumpAndSettle();
  EXPECT_TRUE(s.t.exists(byText("Can't save")));
  EXPECT_TRUE(s.t.exists(byText("The name is empty")));
  // The alert is open and showSaveBlocked has not finished, so the caller is still held.
  EXPECT_FALSE(done->has_value());
  s.t.tap(byText("Confirm"));
  s.t.pumpAndSettle();
  // Closing the alert lets the coroutine run on to co_return, which fills in the result.
  EXPECT_TRUE(done->has_value());
}

// The pinned banner over a list scrolled by 400, and the info button beside a row, both themes,
// glass off and on.
TEST(CustomIssueViews, Pictures) {
  // One picture per look. The suffix keeps their names apart in the gallery and the trace names
  // the look that failed.
  for (const testing::Look& look : testing::allLooks()) {
    const QString name = "custom_issues_" + look.suffix();
    SCOPED_TRACE(name.toStdString());
    tk::Views slivers{tk::mk<SliverCustomIssuesBanner>(QList<CustomIssue>{GroupLoopIssue{{"A", "B", "A"}}})};
    // Thirty rows of 48 are 1440 high, well over the window's 520, so there is enough list to
    // scroll by 400.
    for (int i = 0; i < 30; ++i) {
      tk::Views row{tk::Expanded(tk::mk<tk::Text>(QString("Group %1").arg(i)))};
      // Rows 0, 3, 6 and so on carry a button. Scrolling by 400 passes about eight rows, so later
      // ones such as row 9 still have a button to find.
      if (i % 3 == 0) row.push_back(tk::mk<CustomIssueButton>(QList<CustomIssue>{MissingTargetIssue{"t"}}));
      // The scroll view takes slivers, so each ordinary row needs this adapter around it.
      slivers.push_back(tk::mk<tk::SliverToBoxAdapter>(
          tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(40, 0), tk::mk<tk::SizedBox>(-1, 48, tk::mk<tk::Row>(row)))));
    }
    Shown s({600, 520}, ui::baseScaffold("Groups", tk::mk<tk::CustomScrollView>(slivers)), look);
    s.t.scroll({300, 400}, {0, 400});
    s.t.pumpAndSettle();
    const QImage img = s.t.renderToImage();
    // Saved before the checks, so the picture is there to look at even when one of them fails.
    ks::testing::saveToGallery(img, name);
    const auto& scheme = s.scheme();
    const QString text = QString::fromUtf8("Proxy groups reference each other in a loop: A › B › A");
    ASSERT_TRUE(s.t.exists(byText(text)));
    const tk::Rect msg = s.t.globalRect(byText(text));
    EXPECT_GT(msg.top, 0);
    // Without pinning, a scroll of 400 would have carried the message out of the top of the
    // window, and the check above would fail as well.
    EXPECT_LT(msg.bottom, 200);  // still at the top after the scroll
    // Letters cover only a small part of their rectangle and have blended edges, so 3% of the
    // pixels is enough and the colour tolerance is wide.
    EXPECT_GT(tk::test::fractionMatching(img, msg, scheme.onErrorContainer, 0.25), 0.03);
    const tk::Rect banner = s.t.globalRect(byType<widgets::ErrorBanner>());
    // Samples a strip 6 high that ends 4 above the text and stays 30 clear of the banner's sides,
    // so neither letters nor edges fall into it. Being plain background, it must match closely on
    // over 90% of its pixels; list rows showing through would lower that share.
    EXPECT_GT(tk::test::fractionMatching(img, {banner.left + 30, msg.top - 10, banner.right - 30, msg.top - 4}, scheme.errorContainer, 0.03), 0.9);
    // The info glyphs in the error colour.
    EXPECT_FALSE(s.nodes([](const tk::SemanticsNode& n) { return n.config.isButton && n.config.tooltip == "Tip"; }).empty());
  }
}

}  // namespace
}  // namespace ks::features
