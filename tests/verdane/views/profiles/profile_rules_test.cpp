// The profile pages' rules without drawing: the card grid, the name and edit checks, the profile
// an edit saves, the card's subtitle and menu, the export name, and when "Apply now" shows.
#include "verdane/l10n/app_localizations.h"
#include "verdane/views/profiles/extend/extend_view.h"
#include "verdane/views/profiles/profile_item.h"
#include "verdane/views/profiles/profile_names.h"
#include "verdane/widgets/card_grid.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

// These tests call the rules behind the profile pages directly with literal values, without a
// window, a database or a container, so a failure points at a rule and not at drawing or timing.
// Most are tables that keep each input beside its expected result and print the case when it
// fails. Expected texts are the English ones, fetched through one helper, so rewording a message
// or a menu label means changing them here too.
const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

// A count of n columns needs n cards of the minimum width plus n - 1 gaps. The result is held
// between 1 and 3, so a zero or negative width still gives one column and a very wide window no
// more than three.
TEST(CardGrid, ColumnsFitTheWidthBetweenOneAndThree) {
  // With cards of 300 and gaps of 12, two columns need 2 × 300 + 12 = 612, so 612 gives two and
  // 611 gives one. Three need 924, which 936 covers.
  struct Case {
    double width, minItem, spacing;
    int columns;
  } cases[] = {
      {612, 300, 12, 2}, {611, 300, 12, 1}, {0, 300, 12, 1},    {-40, 300, 8, 1},   {936, 300, 12, 3},
      {5000, 300, 16, 3}, {900, 450, 8, 1}, {908, 450, 8, 2},   {608, 300, 8, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(widgets::getProfilesColumns(c.width, c.minItem, c.spacing), c.columns) << c.width << " " << c.minItem;
}

TEST(CardGrid, SpacingByModeShrinksWithSmallTextAndNeverGrows) {
  struct Case {
    ViewMode mode;
    double textScale, spacing;
  } cases[] = {
      {ViewMode::mobile, 1, 8},   {ViewMode::laptop, 1, 12},  {ViewMode::desktop, 1, 16},
      {ViewMode::desktop, 1.4, 16}, {ViewMode::desktop, 2, 16}, {ViewMode::desktop, 0.8, 14.4},
      {ViewMode::mobile, 0.8, 7.2},
  };
  // Only half of the text scale's distance from 1 is passed on. A scale of 0.8 becomes 0.9, so 16
  // shrinks to 14.4; 1.4 becomes 1.2, yet the spacing stays at 16 because growth is cut off.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(widgets::cardSpacingFor(c.mode, 1 + (c.textScale - 1) * 0.5), c.spacing) << int(c.mode) << " " << c.textScale;
}

TEST(ProfileNames, OnlyTheEmptyNameIsRefused) {
  EXPECT_EQ(validateProfileName(en(), QString()), QStringLiteral("Please enter the profile name"));
  // Names made of spaces pass, so the check must not trim before it tests for emptiness.
  for (const QString& name : {QStringLiteral(" "), QStringLiteral("   "), QStringLiteral("Work"), QString(64, 'x')})
    EXPECT_FALSE(validateProfileName(en(), name)) << name.toStdString();
}

// A subscription address is a web address with a host, as typed: http, https or ftp; never a
// local scheme or a bare host.
TEST(ProfileEdit, TheUrlCheckTakesWebAddressesWithAHost) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"http://example.com/sub", true}, {"https://a.b/c?token=1", true}, {"https://user@host/x", true},
      {"ftp://example.com/sub", true},  {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
      {"https://", false},              {"example.com", false},
      {"data:text/plain,x", false},
  };
  for (const Case& c : cases) {
    // The name, the interval and the switch are all valid here, so an issue can come only from the
    // address.
    const auto issue = profileEditIssue(en(), ProfileType::url, {"a", QString::fromUtf8(c.text), "", "5", true});
    EXPECT_EQ(!issue.has_value(), c.ok) << c.text;
  }
}

TEST(ProfileEdit, ChecksRunInOrderAndTheFirstFailureBlamesItsField) {
  using F = ProfileField;
  // In the first row the name, the address and the interval are all empty, and the name is blamed:
  // that fixes the order. A file profile passes with an interval of 0, since neither address nor
  // interval is checked for it, and a URL profile passes with an empty interval while auto update
  // is off.
  struct Case {
    const char* name;
    ProfileType type;
    ProfileEditInput in;
    std::optional<ProfileIssue> issue;
  } cases[] = {
      {"empty name first", ProfileType::url, {"", "", "", "", true}, ProfileIssue{F::label, "Please enter the profile name"}},
      {"spaces pass", ProfileType::file, {"  ", "", "", "", true}, std::nullopt},
      {"file ignores url", ProfileType::file, {"a", "ftp://x", "", "0", true}, std::nullopt},
      {"empty url", ProfileType::url, {"a", "", "", "5", true}, ProfileIssue{F::url, "Please enter the profile URL"}},
      {"ftp url", ProfileType::url, {"a", "ftp://h/x", "", "5", true}, std::nullopt},
      {"local url", ProfileType::url, {"a", "file:///x", "", "5", true}, ProfileIssue{F::url, "Please enter a valid profile URL"}},
      {"no host", ProfileType::url, {"a", "https://", "", "5", true}, ProfileIssue{F::url, "Please enter a valid profile URL"}},
      {"interval off", ProfileType::url, {"a", "https://h/x", "", "", false}, std::nullopt},
      {"interval empty", ProfileType::url, {"a", "https://h/x", "", "", true},
       ProfileIssue{F::autoUpdateInterval, "Please enter the auto-update interval"}},
      {"interval zero", ProfileType::url, {"a", "https://h/x", "", "0", true},
       ProfileIssue{F::autoUpdateInterval, "Please enter a valid interval"}},
      {"interval fine", ProfileType::url, {"a", "https://h/x", "", "90", true}, std::nullopt},
  };
  // Comparing the whole optional checks the blamed field and the message together; an empty one
  // means that the edit may be saved.
  for (const Case& c : cases) EXPECT_EQ(profileEditIssue(en(), c.type, c.in), c.issue) << c.name;
}

TEST(ProfileEdit, TheSavedProfileKeepsWhatThePageDoesNotEdit) {
  Profile stored = Profile::normal(5, QStringLiteral("Old"), QStringLiteral("https://h/a"));
  stored.type = ProfileType::url;
  // 90 seconds are 1.5 minutes, and the text expected below is 1: the part of a minute is dropped,
  // not rounded up.
  stored.autoUpdateDuration = std::chrono::seconds(90);
  stored.ageSecretKey = QStringLiteral("AGE-KEY");
  stored.scriptId = 7;
  EXPECT_EQ(intervalMinutesText(stored), QStringLiteral("1"));
  stored.autoUpdateDuration = std::chrono::seconds(86400);
  EXPECT_EQ(intervalMinutesText(stored), QStringLiteral("1440"));

  // The label-only row has spaces around the key, yet the source counts as unchanged, because the
  // trimmed key equals the stored one. Its 30 minutes become 1800 seconds. An interval of 0 or an
  // empty one leaves the stored 86400 seconds in place.
  struct Case {
    const char* name;
    ProfileEditInput in;
    std::chrono::seconds duration;
    bool sourceChanged;
  } cases[] = {
      {"same", {"Old", "https://h/a", "AGE-KEY", "1440", true}, std::chrono::seconds(86400), false},
      {"label only", {" New ", "https://h/a", " AGE-KEY ", "30", true}, std::chrono::seconds(1800), false},
      {"key changed", {"Old", "https://h/a", "OTHER", "1440", true}, std::chrono::seconds(86400), true},
      {"url changed", {"Old", "https://h/b", "AGE-KEY", "1440", true}, std::chrono::seconds(86400), true},
      {"bad interval kept", {"Old", "https://h/a", "AGE-KEY", "0", false}, std::chrono::seconds(86400), false},
      {"empty interval kept", {"Old", "https://h/a", "AGE-KEY", "", false}, std::chrono::seconds(86400), false},
  };
  for (const Case& c : cases) {
    const Profile edited = editedProfile(stored, c.in);
    // The label keeps its outer spaces while the key loses them, so the two must not share one
    // clean-up step.
    EXPECT_EQ(edited.label, c.in.label) << c.name;  // as typed
    EXPECT_EQ(edited.ageSecretKey, c.in.ageSecretKey.trimmed()) << c.name;
    EXPECT_EQ(edited.autoUpdateDuration, std::chrono::duration_cast<Duration>(c.duration)) << c.name;
    // The script and the id are not part of the page's input, so they have to be carried over from
    // the stored profile; building the result from the input alone would lose them.
    EXPECT_EQ(edited.scriptId, std::optional<int64_t>(7)) << c.name;
    EXPECT_EQ(edited.id, 5) << c.name;
    // Only a new address or a new key counts as a changed source; a new label or interval does
    // not.
    EXPECT_EQ(profileSourceChanged(stored, edited), c.sourceChanged) << c.name;
  }
}

TEST(ProfileCard, SubtitleAndExportName) {
  // The LL suffix makes the whole product 64-bit, which the 100 GB total below needs.
  const int64_t GB = 1024LL * 1024 * 1024;
  auto url = [](std::optional<SubscriptionInfo> info) {
    Profile p = Profile::normal(1, QStringLiteral("Sub"), QStringLiteral("https://h.example/x"));
    p.type = ProfileType::url;
    p.subscriptionInfo = info;
    return p;
  };
  // An info without any figures must read like no info at all, so the card says Remote and not a
  // pair of zeros.
  SubscriptionInfo zero;
  // The first two figures are added as the used amount: 0.5 GB + 1 GB is shown as 1.5GB, against a
  // total of 100GB.
  SubscriptionInfo used{GB / 2, GB, 100 * GB, 0};
  Profile file = Profile::normal(2, QStringLiteral("Work.YML"));
  Profile custom = Profile::custom(3, QStringLiteral("Mine"));
  EXPECT_EQ(profileSubtitle(en(), url(std::nullopt)), QStringLiteral("Remote"));
  EXPECT_EQ(profileSubtitle(en(), url(zero)), QStringLiteral("Remote"));
  EXPECT_EQ(profileSubtitle(en(), url(used)), QStringLiteral("1.5GB / 100GB"));
  EXPECT_EQ(profileSubtitle(en(), file), QStringLiteral("Local"));
  EXPECT_EQ(profileSubtitle(en(), custom), QStringLiteral("Custom"));
  EXPECT_FALSE(url(zero).subscriptionInfo->expireDate());

  // The label is kept when it already ends in .yml or .yaml in either case, and gets .yaml
  // otherwise. Only the ending counts, so x.yaml.txt becomes x.yaml.txt.yaml. An empty label falls
  // back to the address's host.
  struct Name {
    const char* label;
    const char* url;
    const char* file;
  } names[] = {{"Work.YML", "", "Work.YML"}, {"Work", "", "Work.yaml"}, {"a.yml", "", "a.yml"},
               {"", "https://sub.example.com/x", "sub.example.com.yaml"}, {"x.yaml.txt", "", "x.yaml.txt.yaml"}};
  for (const Name& n : names) {
    Profile p = Profile::normal(9, QString::fromUtf8(n.label), QString::fromUtf8(n.url));
    EXPECT_EQ(p.exportFileName(), QString::fromUtf8(n.file)) << n.label;
  }
}

TEST(ProfileCard, MenuByKind) {
  ProfileMenuHandlers on;
  QStringList ran;
  // Each handler keeps only a pointer to its word, which is enough because string literals live as
  // long as the program; the list is captured by reference so that all handlers write to the same
  // one.
  auto record = [&ran](const char* what) { return [&ran, what](const Profile&) { ran << QString::fromUtf8(what); }; };
  on.edit = record("edit");
  on.rename = record("rename");
  on.extend = record("extend");
  on.sync = record("sync");
  on.runtimeConfig = record("runtime");
  on.exportFile = record("export");
  on.remove = record("delete");
  // Flattens a menu into one line, with a submenu's rows in brackets after its parent, so that
  // order, nesting and labels are compared in a single check.
  auto labels = [](const std::vector<tessel::PopupMenuItemPtr>& items) {
    QStringList out;
    for (const auto& i : items) {
      QString l = i->label;
      if (!i->children.empty()) {
        QStringList sub;
        for (const auto& c : i->children) sub << c->label;
        l += QStringLiteral("(") + sub.join(QStringLiteral(", ")) + QStringLiteral(")");
      }
      out << l;
    }
    return out.join(QStringLiteral(" | "));
  };
  Profile url = Profile::normal(1, QStringLiteral("u"), QStringLiteral("https://h/x"));
  url.type = ProfileType::url;
  const Profile file = Profile::normal(2, QStringLiteral("f"));
  const Profile custom = Profile::custom(3, QStringLiteral("c"));
  EXPECT_EQ(labels(profileMenuItems(url, on)), QStringLiteral("Edit | Extend | Sync | Delete"));
  EXPECT_EQ(labels(profileMenuItems(file, on)), QStringLiteral("Edit | Extend | More(Runtime config, Export file) | Delete"));
  // Rename is offered for the custom profile alone, and its runtime config stands at the top level
  // instead of under More.
  EXPECT_EQ(labels(profileMenuItems(custom, on)), QStringLiteral("Edit | Rename | Runtime config | Delete"));
  EXPECT_TRUE(profileMenuItems(url, on).back()->destructive);

  // Each row runs its own operation on its own profile.
  for (const auto& i : profileMenuItems(file, on)) {
    // A row that only opens a submenu may have no action of its own, so the handler is tested
    // before the call; the children are expected to have one.
    if (i->onTap) i->onTap();
    for (const auto& c : i->children) c->onTap();
  }
  // The order follows the menu, with the submenu's rows in their parent's place. Sync and rename
  // are absent because a file profile does not offer them.
  EXPECT_EQ(ran, (QStringList{"edit", "extend", "runtime", "export", "delete"}));
}

TEST(ExtendPage, ApplyNowShowsForTheCurrentProfileWhenItsInputsAreNotApplied) {
  Rule r = Rule::parse(QStringLiteral("DOMAIN,a.com,DIRECT"), 1);
  // The table passes this value as the applied state, so a case given the same value has nothing
  // left to apply.
  const ExtendInputs base{std::nullopt, {}, {r}, {}};
  ExtendInputs edited = base;
  edited.disabledRuleIds = {4};
  ExtendInputs script = base;
  script.scriptId = 2;
  struct Case {
    const char* name;
    bool applying, current;
    // No value means that the inputs are still loading; the button then stays hidden even with
    // unapplied changes, unless an apply is already running.
    std::optional<ExtendInputs> inputs;
    bool unapplied, shows;
  } cases[] = {
      {"unchanged", false, true, base, false, false},
      {"edited", false, true, edited, false, true},
      {"script", false, true, script, false, true},
      {"undone", false, true, base, false, false},
      {"unapplied on open", false, true, base, true, true},
      {"other profile", false, false, edited, true, false},
      {"loading", false, true, std::nullopt, true, false},
      {"applying", true, false, std::nullopt, false, true},
  };
  // A running apply wins over everything else, even for another profile with no inputs. After that
  // the profile must be current and its inputs loaded, and then either a difference from the base
  // or the unapplied flag is enough.
  for (const Case& c : cases) EXPECT_EQ(showsApplyNow(c.applying, c.current, c.inputs, base, c.unapplied), c.shows) << c.name;
}

}  // namespace
}  // namespace ks::views
