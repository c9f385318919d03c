// The applied configuration counts (the file read deciphered, the MD5 cache, the watch) and the
// profiles card of the retired card kind with its detail sheet and configuration preview.
#include "verdane/pages/editor/editor_page.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tests/verdane/ui/cut_texts.h"
#include "tessel_ui/overlays/paged_sheet.h"
#include "tests/support/wait_for.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/views/dashboard/widgets/applied_counts.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/profile_detail.h"
#include "verdane/views/dashboard/widgets/profiles_card.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/state_global.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::byText;
using tk::test::Tester;

// Follows the counts of an applied configuration from the file to the screen. Small files written
// here go through countConfigFile(), the results are joined with provider counts, watched for
// changes, and shown by the profiles card and its detail sheet. GlobalState carries counts that
// are already known, so a test either fills it and needs no read, or leaves it empty and points
// the path provider at a file that does not exist, to see the loading and failed states. The views
// are opened through taps or a captured build context and checked by text, semantics node and
// picture.
void writeFile(const QString& path, const QByteArray& bytes) {
  // QFile closes the file when it goes out of scope, so the bytes are written out by the time the
  // caller reads them back.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(AppliedCounts, TheFileIsReadDecipheredUpTo8MiBAndOnlyListsCount) {
  QByteArray secret;
  for (int i = 0; i < 32; ++i) secret.append(char(i * 7 + 5));
  // The secrets have to be in place before the sealed file is written, as both writing it and
  // reading it back depend on them. The base secret is a fixed pattern, so each run works with the
  // same key.
  storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(secret, "disk-label1", "xor-label1"));
  QTemporaryDir dir;
  const QString yaml = QStringLiteral("proxies:\n  - {name: a, type: ss}\n  - {name: b, type: ss}\n"
                                      "proxy-groups:\n  - {name: g, type: select, proxies: [a]}\n"
                                      "rules:\n  - MATCH,g\n");
  const QString sealed = dir.filePath("sealed.yaml");
  storage::writeEncryptedConfigFile(sealed, yaml);
  // The three counts are groups, proxies and rules, in that order: the text holds one group, two
  // proxies and one rule.
  EXPECT_EQ(countConfigFile(sealed), (AppliedConfigCounts{1, 2, 1}));  // the setup's own, enciphered form
  const QString plain = dir.filePath("plain.yaml");
  writeFile(plain, "proxies: {a: 1}\nrules: [x, y, z]\n");
  // The file is not enciphered and is still read. Its rule list has three entries, so a section of
  // the wrong kind does not spoil the count of the others.
  EXPECT_EQ(countConfigFile(plain), (AppliedConfigCounts{0, 0, 3}));  // a map under "proxies" counts 0
  const QString big = dir.filePath("big.yaml");
  // The filler stands behind a "#", so it is one long YAML comment: the file reaches the size
  // limit while its content stays valid.
  QByteArray body("rules: []\n#");
  body.append(QByteArray(kConfigCountLimit - body.size(), 'x'));
  writeFile(big, body);
  EXPECT_TRUE(countConfigFile(big).has_value());  // exactly 8 MiB is read
  writeFile(big, body + "x");
  // One byte over the limit gives an empty result and not an error, whereas a missing file throws.
  // Callers have to tell the two apart.
  EXPECT_FALSE(countConfigFile(big).has_value());
  EXPECT_ANY_THROW(countConfigFile(dir.filePath("missing.yaml")));
}

TEST(AppliedCounts, StatisticsAndTheCacheUnderTheAppliedMd5) {
  core::ExternalProvider a, b, r;
  a.type = b.type = "Proxy";
  a.count = 10, b.count = 5;
  r.type = "Rule";
  r.count = 100;
  // The 18 is the configuration's own 3 proxies plus 10 and 5 from the two proxy providers; the
  // rule provider's 100 is left out. The 3 before it is the number of providers, which the rule
  // provider does count towards, and 4 and 7 are the groups and rules carried over.
  EXPECT_EQ(profileStatsOf({4, 3, 7}, {a, b, r}), (ProfileStats{4, 3, 18, 7}));
  GlobalState g;
  // A new state has no counts, and that is different from counts of zero: the result is empty
  // until something has been stored.
  EXPECT_FALSE(cachedConfigCounts(g));
  g.appliedConfigCounts = AppliedConfigCounts{1, 2, 3};
  EXPECT_EQ(cachedConfigCounts(g), (AppliedConfigCounts{1, 2, 3}));
}

TEST(AppliedCounts, KnownCountsNeedNoReadAndUnchangedGroupsCauseNoRebuild) {
  GlobalState g;
  // The counts are stored before the watch is made, so it can start out with them and never enters
  // its loading state.
  g.appliedConfigCounts = AppliedConfigCounts{2, 5, 9};
  sc::Container root({sc::overrideWithValue(globalStateProvider, &g)});
  rt::TestLoop loop;
  int changes = 0;
  ConfigCountsWatch watch(root, [&] { ++changes; });
  EXPECT_EQ(watch.counts(), (AppliedConfigCounts{2, 5, 9}));
  EXPECT_FALSE(watch.loading());
  // The groups do change here, which makes the watch look again. It finds the same counts and must
  // stay silent, or views would be rebuilt for nothing.
  root.notifier(groupsProvider)->setValue({Group{}});
  loop.checkpoint();
  EXPECT_EQ(changes, 0);
  // Writing this plain field tells nobody. The watch learns of the new counts only when the groups
  // provider changes on the next line, and then reports exactly once.
  g.appliedConfigCounts = AppliedConfigCounts{3, 5, 9};
  root.notifier(groupsProvider)->setValue({});
  loop.checkpoint();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(watch.counts(), (AppliedConfigCounts{3, 5, 9}));
}

Profile profile(ProfileType type, std::optional<SubscriptionInfo> info) {
  Profile p;
  p.id = 7;
  p.label = QStringLiteral("Home");
  p.type = type;
  p.subscriptionInfo = info;
  // Three hours back gives the age line "3 hours ago" that the narrow card test looks for.
  p.lastUpdateDate = QDateTime::currentDateTime().addSecs(-3 * 3600);
  return p;
}

TEST(ProfilesCard, ShowsUsageOrCountsWithAPlaceholderWhileLoadingAndNoProfile) {
  const int64_t GB = 1024LL * 1024 * 1024;
  SubscriptionInfo heavy;
  heavy.total = 100 * GB;
  heavy.download = 90 * GB;
  // The extra 60 seconds keep the remaining time above five full days while the test runs; without
  // them it would drop below at once and the card would show one day less.
  heavy.expire = QDateTime::currentSecsSinceEpoch() + 5 * 86400 + 60;
  struct Case {
    const char* name;
    std::optional<Profile> profile;
    bool countsKnown;
  } cases[] = {
      {"none", std::nullopt, false},
      {"usage", profile(ProfileType::url, heavy), false},
      {"loading", profile(ProfileType::file, std::nullopt), false},
      {"counts", profile(ProfileType::file, std::nullopt), true},
  };
  for (const Case& c : cases) {
    for (auto density : {DashboardDensity::standard, DashboardDensity::mobile}) {
      GlobalState g;
      if (c.countsKnown) g.appliedConfigCounts = AppliedConfigCounts{12, 340, 5678};
      // No file exists at this path, so a read started for unknown counts can only fail. The card
      // then moves from its placeholder to a dash, never to a number.
      sc::Container root({sc::overrideWithValue(globalStateProvider, &g),
                          sc::overrideWithValue(appliedConfigPathProvider, QStringLiteral("/nonexistent/config.yaml")),
                          sc::overrideWithValue(currentProfileProvider, c.profile),
                          sc::overrideWithValue(profilesProvider, c.profile ? QList<Profile>{*c.profile, Profile{}} : QList<Profile>{})});
      testing::HostOptions o;
      o.density = density;
      Tester t({460, 300});
      const bool mobile = density == DashboardDensity::mobile;
      // The mobile card chooses its own height (-1), while the standard one is fixed at 200.
      t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(400, mobile ? -1 : 200, mk<ProfilesCard>())), &root, o));
      t.pump(tk::ms(300));
      const QString name = QStringLiteral("profiles-card-%1-%2").arg(c.name, mobile ? "mobile" : "standard");
      const QImage img = t.renderToImage();
      testing::saveToGallery(img, name);
      for (auto& e : t.takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
      // Without a profile the card offers to add one and has none of the parts checked below, so
      // the case ends here.
      if (!c.profile) {
        EXPECT_TRUE(t.exists(byText("Add profile")));
        EXPECT_FALSE(t.exists(byText("Proxies")));
        continue;
      }
      EXPECT_TRUE(t.exists(byText("Home")));
      // A document glyph heads the card; the switch button keeps the name row at the name's line height.
      EXPECT_EQ(static_cast<const DashboardCardHeader&>(t.element(tk::test::byType<DashboardCardHeader>())->view()).glyph,
                DashboardGlyphs::document());
      const auto switcher = tk::test::byPredicate([](tk::Element* e) {
        auto* b = dynamic_cast<const DashboardIconButton*>(&e->view());
        return b && b->tooltip == QStringLiteral("Switch profile");
      });
      ASSERT_TRUE(t.exists(switcher));
      // The button must not be taller than the name beside it, or the name row would grow. It is
      // compared with the headline style's line height and not with a fixed number.
      EXPECT_NEAR(t.globalRect(switcher).height(), tessel::AppTextStyles::metricsOf(tessel::AppTextStyle::headline).lineHeight, 0.5);
      if (mobile && c.profile->type == ProfileType::url) {
        // On mobile the sync button stands alone before the header's chevron, the header's 8 apart
        // (the trailing part is scaled down to the header's height: 32 wide buttons measure it).
        const auto sync = tk::test::byPredicate([](tk::Element* e) {
          auto* b = dynamic_cast<const DashboardIconButton*>(&e->view());
          return b && b->tooltip == QStringLiteral("Update");
        });
        const auto chevron = tk::test::descendant(tk::test::byType<DashboardCardHeader>(), tk::test::byPredicate([](tk::Element* e) {
          auto* g = dynamic_cast<const tessel::GlyphIcon*>(&e->view());
          return g && g->glyph == DashboardGlyphs::chevronRight();
        }));
        ASSERT_TRUE(t.exists(sync));
        ASSERT_TRUE(t.exists(chevron));
        // The button is 32 wide before scaling, so its drawn width gives the factor the header
        // applied. If it is drawn 24 wide, the factor is 0.75 and the gap to the chevron has to be
        // 6.
        const double scale = t.globalRect(sync).width() / 32;
        EXPECT_NEAR(t.globalRect(chevron).left - t.globalRect(sync).right, 8 * scale, 0.5);
      }
      if (c.profile->subscriptionInfo) {
        EXPECT_TRUE(t.exists(byText("90%")));
        EXPECT_TRUE(t.exists(byText("5 days left")));
        const auto dc = DashboardColors::fromScheme(*testing::pinnedTheme(tessel::Brightness::light)->colorScheme());
        // Any matching pixel is enough, because thin letters cover just a small part of the text's
        // box.
        EXPECT_GT(tk::test::fractionMatching(img, t.globalRect(byText("5 days left")), dc.warning, 0.1), 0) << "warning colour";
      } else {
        EXPECT_TRUE(t.exists(byText("Proxies")));
        // The same condition serves both file cases: the number appears when the counts are known
        // and must be absent when they are not.
        EXPECT_EQ(t.exists(byText("340")), c.countsKnown) << name.toStdString();
        EXPECT_FALSE(t.exists(byText("0"))) << "a placeholder, not 0, while loading";
        // Unknown counts: a placeholder until the (missing) file's read ends, then a dash.
        if (!c.countsKnown) { EXPECT_TRUE(t.exists(tk::test::byType<SkeletonText>()) || t.exists(byText("—"))); }
      }
    }
  }
  // Halves are rounded up: 89.5 becomes 90% and 0.5 becomes 1%.
  EXPECT_EQ(profilePercentOf(0.895), QStringLiteral("90%"));
  EXPECT_EQ(profilePercentOf(0.005), QStringLiteral("1%"));
  // A date two days in the past gives 0 days left and not a negative number.
  EXPECT_EQ(profileDaysLeft(QDateTime::currentDateTime().addDays(-2), QDateTime::currentDateTime()), 0);
}

// A narrow card keeps its lines whole: "Updated" goes and the bare age stays when the line does
// not hold both, and the " used" suffix goes before the amounts would be cut. The name is drawn
// with the emoji font.
TEST(ProfilesCard, NarrowCardsDropUpdatedAndTheUsedSuffixBeforeCutting) {
  const int64_t GB = 1024LL * 1024 * 1024;
  SubscriptionInfo info;
  info.total = 100 * GB;
  info.download = 90 * GB;
  info.expire = QDateTime::currentSecsSinceEpoch() + 5 * 86400 + 60;
  Profile p = profile(ProfileType::url, info);
  p.label = QStringLiteral("\U0001F1EF\U0001F1F5 Tokyo");
  const QString age = QStringLiteral("3 hours ago"), updated = QStringLiteral("Updated 3 hours ago");
  const QString amounts = QStringLiteral("90 GB / 100 GB");
  // These flags gather what was seen over all widths. Without them the loop would also pass if the
  // card showed the same form throughout.
  bool sawFull = false, sawBare = false, sawSuffix = false, sawNoSuffix = false;
  // The 28 widths run from clearly too narrow to ample. With 16 of padding on both sides the
  // widest needs 452, which still fits the surface of 460.
  for (double width = 150; width <= 420; width += 10) {
    SCOPED_TRACE(width);
    GlobalState g;
    sc::Container root({sc::overrideWithValue(globalStateProvider, &g),
                        sc::overrideWithValue(appliedConfigPathProvider, QStringLiteral("/nonexistent/config.yaml")),
                        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(p)),
                        sc::overrideWithValue(profilesProvider, QList<Profile>{p})});
    Tester t({460, 260});
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(width, 200, mk<ProfilesCard>())), &root));
    t.pump(tk::ms(300));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    if (width == 150 || width == 420) testing::saveToGallery(t.renderToImage(), QStringLiteral("profiles-card-width-%1").arg(width));
    // The name must be drawn by the emoji text view, since it starts with a flag made of two code
    // points; plain text elsewhere on the card would not satisfy this.
    EXPECT_TRUE(t.exists(tk::test::descendant(tk::test::byType<tessel::EmojiText>(), byText(p.label))));
    const QStringList cut = ks::testing::cutTexts(t);
    const bool full = t.exists(byText(updated)), bare = t.exists(byText(age));
    // Exactly one of the two forms may be present. The finder matches whole texts, so the long
    // line does not also count as the bare age.
    EXPECT_NE(full, bare);
    EXPECT_FALSE(cut.contains(updated));
    const bool suffix = t.exists(byText(" used"));
    // The amounts may be cut on a very narrow card, but only after the suffix has given up its
    // room. A cut amount next to a visible suffix means that the order of dropping is wrong.
    if (cut.contains(amounts)) {
      EXPECT_FALSE(suffix) << "the suffix goes first";
    }
    sawFull |= full, sawBare |= bare, sawSuffix |= suffix, sawNoSuffix |= !suffix;
  }
  EXPECT_TRUE(sawFull && sawBare && sawSuffix && sawNoSuffix);
}

TEST(ProfileDetailSheet, TileValuesAreDigitsADashOnFailureAndNothingWhileLoading) {
  using Texts = std::array<std::optional<QString>, 4>;
  // The tiles do not follow the field order of ProfileStats: groups come first, then proxies with
  // those of the providers (18), then rules, and the number of providers last. The rule count has
  // no thousands separator.
  EXPECT_EQ(profileStatTexts(ProfileStats{3, 2, 18, 12345}, false), (Texts{"3", "18", "12345", "2"}));
  EXPECT_EQ(profileStatTexts(std::nullopt, true), (Texts{"-", "-", "-", "-"}));
  // Neither stats nor a failure means that the read is still running. The four texts are then
  // unset, which the tiles can tell apart from the dash of a failed read.
  EXPECT_EQ(profileStatTexts(std::nullopt, false), Texts{});
}

// The first semantics node whose tooltip or label is `tip` (bar buttons carry their tooltips).
tk::SemanticsNode* nodeWithTip(Tester& t, const QString& tip) {
  std::function<tk::SemanticsNode*(tk::SemanticsNode*)> find = [&](tk::SemanticsNode* n) -> tk::SemanticsNode* {
    if (!n) return nullptr;
    // The match is on the whole tooltip or label, and a parent is tested before its children, so a
    // container with the same label as its button would be returned first.
    if (n->config.tooltip == tip || n->config.label == tip) return n;
    for (auto& k : n->children)
      if (auto* f = find(k.get())) return f;
    return nullptr;
  };
  return find(t.binding().semantics()->root());
}

// Records the banners of failures.
struct BannerLog final : AppDialogs {
  QStringList banners;
  void showBanner(const QString& message, BannerLevel) override { banners << message; }
  // Alerts are dropped, since no test here looks at them.
  void showAlert(const QString&, const QString&) override {}
};

// The sheet of the current profile in a side sheet: the sync action only for a subscription, the
// subscription section only with a total, the extend script row unless custom (a deleted script
// reads "None"), the providers section with the core's providers; the preview of a subscription
// is "Not available", that of a local profile a read-only text.
TEST(ProfileDetailSheet, SectionsAndActionsFollowTheProfile) {
  const int64_t GB = 1024LL * 1024 * 1024;
  SubscriptionInfo used;
  used.total = 100 * GB;
  used.download = 30 * GB;
  struct Case {
    const char* name;
    ProfileType type;
    std::optional<SubscriptionInfo> info;
    std::optional<int64_t> scriptId;
    bool countsKnown;
    bool sync, subscription;
    std::optional<QString> script;  // the extend script row's value, none: no row
    QStringList tiles;
  };
  // The local profile has subscription info but no total, so its section stays hidden. Its script
  // id 9 matches no stored script and reads "None", while id 4 resolves to "Rewrite". The proxy
  // tile reads 355 for 340 own proxies plus 10 and 5 from the providers, and the last tile counts
  // the two providers.
  const std::vector<Case> cases{
      {"subscription", ProfileType::url, used, 4, true, true, true, QStringLiteral("Rewrite"), {"12", "355", "5678", "2"}},
      {"local", ProfileType::file, SubscriptionInfo{}, 9, false, false, false, QStringLiteral("None"), {"-", "-", "-", "-"}},
      {"custom", ProfileType::custom, std::nullopt, std::nullopt, true, false, false, std::nullopt, {"12", "355", "5678", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlobalState g;
    if (c.countsKnown) g.appliedConfigCounts = AppliedConfigCounts{12, 340, 5678};
    Profile p = profile(c.type, c.info);
    p.scriptId = c.scriptId;
    core::ExternalProvider a, b;
    a.name = "airport";
    a.type = "Proxy";
    a.count = 10;
    b.name = "backup";
    b.type = "Proxy";
    b.count = 5;
    Script rewrite;
    rewrite.id = 4;
    rewrite.label = "Rewrite";
    BannerLog banners;
    sc::Container root({sc::overrideWithValue(globalStateProvider, &g),
                        sc::overrideWithValue(appliedConfigPathProvider, QStringLiteral("/nonexistent/config.yaml")),
                        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(p)),
                        sc::overrideWithValue(profilesProvider, QList<Profile>{p}),
                        sc::overrideWithValue(providersProvider, QList<core::ExternalProvider>{a, b}),
                        sc::overrideWithValue(scriptsProvider, QList<Script>{rewrite}),
                        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&banners))});
    auto nav = tk::globalKey<tk::NavigatorState>("root");
    testing::HostOptions o;
    o.navigatorKey = nav;
    o.density.reset();
    o.align = false;
    o.scopeOverRoutes = true;
    // The sheet has to be opened from a context inside the hosted tree. The builder stores its own
    // on the first build, and the check after pumping makes sure that it has run.
    tk::BuildContext* where = nullptr;
    auto opener = mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      where = &ctx;
      return tk::SizedBox::expand();
    });
    Tester t({1280, 720});
    t.binding().enableSemantics(true);
    t.pumpView(testing::host(opener, &root, o));
    ASSERT_TRUE(where);
    showProfileDetailSheet(*where);
    t.pumpAndSettle();
    t.pump(tk::ms(300));
    // Unknown counts are read in the background from a file that is not there: wait for the dash.
    if (!c.countsKnown) {
      // The read runs outside the tester's clock, so pumping a fixed span would not be enough.
      // Each poll draws a frame, because the dash appears only when the sheet is rebuilt with the
      // failure, and the guard time ends a wait that would never succeed.
      EXPECT_TRUE(kstest::waitFor(
          [&] {
            t.pump(tk::ms(16));
            return t.exists(byText("-"));
          },
          kstest::kGuardMs));
    }
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QStringLiteral("profile-detail-%1").arg(c.name));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    EXPECT_TRUE(t.exists(byText("Home")));
    for (const QString& tile : c.tiles) EXPECT_TRUE(t.exists(byText(tile))) << tile.toStdString();
    EXPECT_TRUE(t.exists(byText("External resources")));
    EXPECT_TRUE(t.exists(byText("airport")));
    // The button is looked up by its tooltip, as it has no text of its own to find.
    EXPECT_EQ(nodeWithTip(t, "Sync") != nullptr, c.sync);
    EXPECT_EQ(t.exists(byText("Subscription info")), c.subscription);
    EXPECT_EQ(t.exists(byText("Extend script")), bool(c.script));
    if (c.script) { EXPECT_TRUE(t.exists(byText(*c.script))); }

    tk::SemanticsNode* preview = nodeWithTip(t, "Runtime config");
    // An assertion and not an expectation, because the next line reads the node's rectangle.
    ASSERT_TRUE(preview);
    t.tapAt(preview->rect.center());
    t.pumpAndSettle();
    t.pump(tk::ms(300));
    testing::saveToGallery(t.renderToImage(), QStringLiteral("profile-preview-%1").arg(c.name));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    EXPECT_TRUE(t.exists(tk::test::byType<PreviewProfileView>()));
    // This and the editor check below exclude each other: a subscription shows the message and no
    // editor, any other type the editor and no message.
    EXPECT_EQ(t.exists(byText("Not available")), c.type == ProfileType::url);
    // Anything but a subscription shows in the code editor, read-only.
    EXPECT_EQ(t.exists(tk::test::byType<pages::EditorPage>()), c.type != ProfileType::url);
  }
}

// The card's detail action on a custom profile: a filled editor factory gets the profile's id and
// its page opens in a nested sheet; without an editor the profiles page opens as before.
TEST(ProfilesCard, ACustomProfileOpensItsEditorInANestedSheetElseTheProfilesPage) {
  for (const bool editor : {true, false}) {
    SCOPED_TRACE(editor ? "editor" : "no editor");
    Profile p = profile(ProfileType::custom, std::nullopt);
    // An id other than the helper's default of 7 shows that the factory receives the id of this
    // very profile.
    p.id = 4242;
    auto pages = std::make_shared<DashboardPages>();
    std::optional<int64_t> asked;
    pages->profiles = [] { return tk::ViewPtr(mk<tk::Text>(QStringLiteral("Profiles page"))); };
    // Without an editor the factory stays empty, and the card has to notice that and fall back to
    // the profiles page instead of calling it.
    if (editor)
      pages->customProfile = [&asked](int64_t id) {
        asked = id;
        return tk::ViewPtr(mk<tk::Text>(QStringLiteral("Editor %1").arg(id)));
      };
    GlobalState g;
    // With the counts known the card starts no background read, so nothing but the tap is at work
    // in this test.
    g.appliedConfigCounts = AppliedConfigCounts{1, 2, 3};
    sc::Container root({sc::overrideWithValue(globalStateProvider, &g),
                        sc::overrideWithValue(appliedConfigPathProvider, QStringLiteral("/nonexistent/config.yaml")),
                        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(p)),
                        sc::overrideWithValue(profilesProvider, QList<Profile>{p}),
                        sc::overrideWithValue(dashboardPagesProvider, DashboardPagesPtr(pages))});
    testing::HostOptions o;
    o.navigatorKey = tk::globalKey<tk::NavigatorState>("root");
    o.scopeOverRoutes = true;
    Tester t({1280, 720});
    t.binding().enableSemantics(true);
    t.pumpView(testing::host(mk<tk::SizedBox>(400, 200, mk<ProfilesCard>()), &root, o));
    t.pump(tk::ms(300));
    tk::SemanticsNode* details = nodeWithTip(t, "Profile details");
    ASSERT_TRUE(details);
    t.tapAt(details->rect.center());
    t.pumpAndSettle();
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    if (editor) {
      // Checking the id as well as the page shows that the factory was really called with it; the
      // page's text carries the same id.
      EXPECT_EQ(asked, std::optional<int64_t>(4242));
      EXPECT_TRUE(t.exists(tk::test::descendant(tk::test::byType<tessel::NestedPagedSheet>(), byText("Editor 4242"))));
      EXPECT_FALSE(t.exists(byText("Profiles page")));
      testing::saveToGallery(t.renderToImage(), QStringLiteral("profiles-card-custom-editor"));
    } else {
      EXPECT_TRUE(t.exists(byText("Profiles page")));
      // The profiles page is not wrapped in a nested sheet; that form belongs to the editor alone.
      EXPECT_FALSE(t.exists(tk::test::byType<tessel::NestedPagedSheet>()));
    }
  }
}

}  // namespace
}  // namespace ks::views
