// The TUN entries: the keys offered and their starting values, the numbers-list check, the
// network page's TUN section (the bypass switch first, the add row, stored keys outside the
// offer listed and removable).
#include "verdane/l10n/app_localizations.h"
#include "verdane/views/config/network/tun_settings.h"

#include "network_rig.h"

#include "tessel_ui/overlays/text_field.h"

namespace ks::views {
namespace {

using testing::Look;
using testing::NetRig;
using tk::test::byText;
using Key = TunOverrideKey;

// The order of the keys is checked as well as their number, since lists compare element by
// element.
TEST(TunSpec, OffersTheEightKeysAtTheirDefaults) {
  const TunOverrideSpecPtr entrySpec = appTunOverrideSpec();
  EXPECT_EQ(entrySpec->values(), (QList<Key>{Key::mtu, Key::congestionController, Key::strictRoute, Key::routeAddress,
                                        Key::routeExcludeAddress, Key::dnsHijack, Key::udpTimeout, Key::disableIcmpForwarding}));
  // Start from a record whose values all differ from the defaults: each new entry takes its default.
  ProfileTun odd;
  odd.mtu = 1500;
  odd.congestionController = "bbr";
  odd.strictRoute = true;
  odd.dnsHijack = {};
  odd.udpTimeout = 5;
  // No keys are set although the model holds values, so a value left over from `odd` would show up
  // in the checks below.
  OverridePair<Key, ProfileTun> pair{{}, odd};
  // Each call takes the pair returned by the last one, so keys and defaults build up: mtu goes
  // from 1500 to 9000 on the first pass, and eight keys are set at the end.
  for (Key k : entrySpec->values()) pair = entrySpec->withKey(pair, k);
  EXPECT_EQ(pair.model.mtu, 9000);
  EXPECT_EQ(pair.model.congestionController, "cubic");
  EXPECT_FALSE(pair.model.strictRoute);
  EXPECT_EQ(pair.model.dnsHijack, QStringList{"any:53"});
  EXPECT_EQ(pair.model.udpTimeout, 300);
  EXPECT_EQ(pair.keys.size(), 8);
  const AppLocalizations& l = currentAppLocalizations();
  EXPECT_EQ(entrySpec->label(Key::mtu, l), "MTU");
  // GSO is not among the offered keys but still has a label.
  EXPECT_EQ(entrySpec->label(Key::gso, l), "GSO");
  EXPECT_EQ(entrySpec->target().descriptionText(l), l.tunOverrideDesc());
  // No profile 7 is stored here; the description is read from the target without one.
  EXPECT_EQ(profileTunOverrideSpec(7)->target().descriptionText(l), l.profileTunSettingsDesc());
}

// Both bounds are inclusive. For ports, 0 and 65536 each lie one step outside 1 to 65535. For user
// IDs, 4294967295 is the largest unsigned 32-bit number and passes, while one more is refused, so
// the parse has to be wider than 32 bits.
TEST(TunSpec, NumbersListItems) {
  const AppLocalizations& l = currentAppLocalizations();
  const QString port = l.excludeDstPort(), uid = l.includeUid();
  // An `issue` of nullopt means the item is accepted.
  struct Case {
    QString label;
    const char* text;
    int64_t min, max;
    std::optional<QString> issue;
  } cases[] = {
      {port, "0", 1, 65535, l.numberRangeTip(port, "1", "65535")},
      {port, "65536", 1, 65535, l.numberRangeTip(port, "1", "65535")},
      {port, " 443 ", 1, 65535, std::nullopt},
      {port, "https", 1, 65535, l.numberTip(port)},
      {uid, "4294967295", 0, 4294967295LL, std::nullopt},
      {uid, "4294967296", 0, 4294967295LL, l.numberRangeTip(uid, "0", "4294967295")},
  };
  // " 443 " passes, so spaces around a number are ignored. "https" gets the message for text that
  // is not a number, not the range message.
  for (const Case& c : cases) EXPECT_EQ(tunNumberItemIssue(l, c.label, c.text, c.min, c.max), c.issue) << c.text;
}

TEST(TunSection, BypassSwitchLeadsEvenWithoutEntries) {
  for (const Look& look : testing::everyLook()) {
    // A new rig for each look, so the tap always starts from the default. The switch starts on,
    // and one tap turns it off.
    NetRig rig({700, 600});
    rig.showIn(tk::mk<TunSection>(), look);
    ASSERT_TRUE(rig.shows("Bypass private addresses"));
    ASSERT_TRUE(rig.shows("TUN"));
    // A smaller top is higher on the page: the heading stands above the switch.
    EXPECT_LT(rig.topOf("TUN"), rig.topOf("Bypass private addresses"));
    rig.tapFirst(byText("Bypass private addresses"));
    EXPECT_FALSE(rig.network().bypassPrivateRoute);
    rig.saveIn("tun-section-empty" + look.suffix());
  }
}

// `stored` is the MTU expected after Return. The key is set below without a value, so it starts at
// the default 9000, and a refused entry must leave it there. " 65535 " is accepted at the upper
// bound, spaces ignored; "1279" is one below the lower.
TEST(TunSection, MtuEntryChecksItsBounds) {
  struct Case {
    const char* text;
    int64_t stored;
    const char* message;
  } cases[] = {{"1279", 9000, "MTU must be between 1280 and 65535"}, {" 65535 ", 65535, nullptr}, {"big", 9000, "MTU must be a number"}};
  for (const Case& c : cases) {
    NetRig rig({700, 700});
    rig.editPatch([](PatchClashConfig& p) {
      p.tunOverrideKeys = {Key::mtu, Key::routeAddress};
      p.tunOverride.routeAddress = {"10.0.0.0/8"};
    });
    rig.showIn(tk::mk<TunSection>(), {});
    ASSERT_TRUE(rig.shows("MTU"));
    EXPECT_TRUE(rig.shows("Route addresses"));
    if (c.message) rig.saveIn("tun-section-entries-light");
    rig.tapFirst(byText("MTU"));
    rig.t.enterText(tk::test::byType<tessel::TextField>(), c.text);
    rig.settle();
    if (c.message) {
      EXPECT_TRUE(rig.shows(c.message)) << c.text;
    }
    // Sent in the refused cases too: Return must not store a value while the message stands.
    rig.t.sendKey(Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(rig.patch().tunOverride.mtu, c.stored) << c.text;
    EXPECT_EQ(rig.patch().tunOverride.routeAddress, QStringList{"10.0.0.0/8"}) << "other entries kept";
  }
}

// Keys from an imported set that the add sheet never offers: not listed, not removable here, and
// kept (they still apply) when the listed entries change.
TEST(TunSection, StoredKeysOutsideTheOfferAreNotListedAndStay) {
  NetRig rig({700, 900});
  // Each key is set together with a value, so the checks at the end can tell a lost key from a
  // reset value.
  rig.editPatch([](PatchClashConfig& p) {
    p.tunOverrideKeys = {Key::gso, Key::excludeDstPort, Key::mtu};
    p.tunOverride.gso = true;
    p.tunOverride.excludeDstPort = {53, 853};
    p.tunOverride.mtu = 1500;
  });
  rig.showIn(tk::mk<TunSection>(), {tessel::Brightness::dark, false});
  ASSERT_TRUE(rig.shows("MTU"));
  EXPECT_FALSE(rig.shows("GSO"));
  EXPECT_FALSE(rig.shows("Excluded destination ports"));
  rig.saveIn("tun-section-stored-dark");
  // The remove button on the MTU row leaves the others as they were.
  const double y = rig.t.globalRect(byText("MTU")).center().dy;
  bool removed = false;
  // The buttons carry no name of their entry, so the right one is found by position: its bounds
  // must enclose the middle of the MTU text.
  for (tk::SemanticsNode* n : rig.tips("Remove")) {
    const tk::Rect r = n->rect;
    if (r.top <= y && y <= r.bottom) {
      rig.t.tapAt(r.center());
      rig.settle();
      removed = true;
      // The nodes were gathered before the tap, and the page has since been rebuilt, so the loop
      // must not go on to read them.
      break;
    }
  }
  ASSERT_TRUE(removed) << "no remove button on the MTU row";
  // Read after settling. Values are checked beside their keys, because a removal that kept the key
  // but reset `gso` or the ports would also lose settings.
  const PatchClashConfig p = rig.patch();
  EXPECT_FALSE(p.tunOverrideKeys.contains(Key::mtu));
  EXPECT_TRUE(p.tunOverrideKeys.contains(Key::gso));
  EXPECT_TRUE(p.tunOverride.gso);
  EXPECT_TRUE(p.tunOverrideKeys.contains(Key::excludeDstPort));
  EXPECT_EQ(p.tunOverride.excludeDstPort, (QList<int64_t>{53, 853}));
}

}  // namespace
}  // namespace ks::views
