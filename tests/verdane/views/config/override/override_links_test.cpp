// The override pages as the product opens them: through the app's own page links, per profile
// (the custom-profile page's further sections) and app-wide (the advanced settings' DNS row).
#include "tests/verdane/views/profiles/editor_rig.h"

#include "verdane/app/app_pages.h"
#include "verdane/models/app/settings/settings_providers.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

constexpr int64_t kProfile = 5;

// A key in the set is what makes an entry; its value is separate. Only NTP gets a value here, so
// the DNS fallback and the TLS entry show with their defaults.
void seed(db::Database& d) {
  Profile p = Profile::custom(kProfile, "Linked");
  p.overrides.ntpOverrideKeys = {NtpOverrideKey::server};
  p.overrides.ntp.server = QStringLiteral("clock.example.org");
  p.overrides.snifferOverrideKeys = {SnifferOverrideKey::sniffTls};
  p.overrides.dnsOverrideKeys = {DnsOverrideKey::fallback};
  d.profilesDao().put(p);
}

struct LinkedRig : testing::EditorRig {
  ui::PageLinksPtr links;
  LinkedRig() : EditorRig({800, 900}, {}, seed) {
    // The container is needed just to build the links through `appPageLinks`. It goes away with
    // the constructor, while `links` keeps the result for the test; the rig starts with a copy of
    // it.
    sc::Container product({sc::overrideBuild(ui::pageLinksProvider, &appPageLinks)});
    links = product.read(ui::pageLinksProvider);
    start({800, 900}, std::make_shared<ui::PageLinks>(*links));
    kept.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
  }
};

TEST(OverrideLinks, TheProductBuildsEachOverridePage) {
  LinkedRig rig;
  const ui::PageLinks& l = *rig.links;
  // Checked first because the links are called while the cases are built.
  ASSERT_TRUE(l.dnsSettings && l.ntpSettings && l.snifferSettings);
  struct Case {
    const char* name;
    tk::ViewPtr page;
    std::vector<const char*> shown;
  };
  const std::vector<Case> cases{
      {"profile DNS", l.dnsSettings(kProfile), {"DNS", "Fallback", "Nameserver"}},
      {"app-wide DNS", l.dnsSettings(std::nullopt), {"DNS", "No Override entries yet"}},
      {"profile NTP", l.ntpSettings(kProfile), {"NTP", "clock.example.org"}},
      {"profile sniffer", l.snifferSettings(kProfile), {"Sniffer", "TLS", "Protocols"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.page);
    rig.push(c.page);
    for (const char* text : c.shown) EXPECT_TRUE(rig.shows(text)) << text;
    // Back to the first page before the next case. "DNS" is expected in two cases, and a page left
    // open could satisfy the wrong one.
    rig.nav->currentState()->maybePop();
    rig.settle();
  }
  // NTP and the sniffer have no app-wide page.
  EXPECT_EQ(l.ntpSettings(std::nullopt), nullptr);
  // The links answer null rather than a page, so whoever calls them without a profile has to
  // handle that.
  EXPECT_EQ(l.snifferSettings(std::nullopt), nullptr);
}

}  // namespace
}  // namespace ks::views
