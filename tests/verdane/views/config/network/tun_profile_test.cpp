// A profile's TUN page over a real database: stored keys outside the eight offered (from an
// imported profile) are listed with their fields and removable, never offered in the add sheet,
// and do not hold the add action open once every offered key is set.
#include "tests/verdane/views/profiles/editor_rig.h"

#include "platform/toolkit/rendering/semantics.h"
#include "tests/support/gallery.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/views/config/network/tun_settings.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

using features::testing::Look;
using testing::EditorRig;
using Key = TunOverrideKey;

constexpr int64_t kImported = 1, kFull = 2;

void seed(db::Database& d) {
  Profile imported = Profile::custom(kImported, "Imported");
  imported.overrides.tunOverrideKeys = {Key::gso, Key::excludeDstPort, Key::mtu};
  imported.overrides.tun.gso = true;
  imported.overrides.tun.excludeDstPort = {53, 853};
  imported.overrides.tun.mtu = 1500;
  d.profilesDao().put(imported);
  Profile full = Profile::custom(kFull, "Full");
  for (Key k : offeredTunKeys()) full.overrides.tunOverrideKeys.insert(k);
  full.overrides.tunOverrideKeys.insert(Key::includeUid);
  full.overrides.tun.includeUid = {1000};
  d.profilesDao().put(full);
}

struct TunProfileRig : EditorRig {
  explicit TunProfileRig(Look look = {}, tk::Size size = {800, 1000}) : EditorRig(size, look, seed) {
    start(size, std::make_shared<ui::PageLinks>());
  }
  // The remove button on the row whose title is `title`.
  bool removeRow(const QString& title) {
    const double y = t.globalRect(tk::test::byText(title)).center().dy;
    for (tk::SemanticsNode* n : nodes([](const tk::SemanticsNode& n) { return n.config.tooltip == "Remove" || n.config.label == "Remove"; }))
      if (n->rect.top <= y && y <= n->rect.bottom) {
        t.tapAt(n->rect.center());
        settle();
        return true;
      }
    return false;
  }
  void picture(const QString& name) {
    t.renderToImage().save(kstest::galleryFolder(QStringLiteral("config-network")) + "/" + name + "-" + look.suffix() + ".png");
  }
};

TEST(TunProfilePage, StoredKeysOutsideTheOfferAreNotListedAndStay) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    TunProfileRig rig(look);
    rig.push(tk::mk<TunView>(kImported));
    for (const char* text : {"MTU", "1500"}) EXPECT_TRUE(rig.shows(text)) << text;
    for (const char* text : {"GSO", "Excluded destination ports"}) EXPECT_FALSE(rig.shows(text)) << text;
    rig.picture("tun-profile-stored");
  }
  TunProfileRig rig;
  rig.push(tk::mk<TunView>(kImported));
  // The add sheet offers the seven missing offered keys only.
  tk::SemanticsNode* add = rig.withTooltip("Add setting");
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(add->config.actions.count(tk::SemanticsAction::tap));
  add->config.actions.at(tk::SemanticsAction::tap)();
  rig.settle();
  EXPECT_TRUE(rig.shows("UDP timeout"));
  EXPECT_TRUE(rig.t.elements(tk::test::byText("GSO")).empty()) << "GSO offered in the add sheet";
  rig.t.pumpView(tk::SizedBox::expand());
  rig.settle();

  // Removing a listed entry keeps the stored-only ones, which still apply.
  TunProfileRig again;
  again.push(tk::mk<TunView>(kImported));
  ASSERT_TRUE(again.removeRow("MTU")) << "no remove button on the MTU row";
  const Profile p = again.stored(kImported);
  EXPECT_FALSE(p.overrides.tunOverrideKeys.contains(Key::mtu));
  EXPECT_TRUE(p.overrides.tunOverrideKeys.contains(Key::gso));
  EXPECT_TRUE(p.overrides.tun.gso);
  EXPECT_TRUE(p.overrides.tunOverrideKeys.contains(Key::excludeDstPort));
  EXPECT_EQ(p.overrides.tun.excludeDstPort, (QList<int64_t>{53, 853}));
}

// Every offered key set: a stored-only entry does not leave the add action pointing at nothing.
TEST(TunProfilePage, AStoredOnlyEntryDoesNotKeepTheAddActionOpen) {
  TunProfileRig rig({}, {800, 1400});
  rig.push(tk::mk<TunView>(kFull));
  EXPECT_FALSE(rig.shows("Included user IDs"));
  tk::SemanticsNode* add = rig.withTooltip("Add setting");
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(add->config.actions.count(tk::SemanticsAction::tap)) << "the add action is live with nothing to add";
  rig.picture("tun-profile-full");
}

}  // namespace
}  // namespace ks::views
