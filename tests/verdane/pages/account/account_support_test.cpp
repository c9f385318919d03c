// The account tab's support rows: which show for which remote configuration, and that each opens
// its page (the ticket list after the unread mark is cleared).
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/account/account_support.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"

#include "../support_fake.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::PageRig;
using tk::test::byText;

RemoteConfig configWith(int64_t tickets, QString crisp, int64_t knowledge) {
  RemoteConfig c;
  c.onlineTicket = tickets;
  c.crisp = std::move(crisp);
  c.knowledgeCenter = knowledge;
  return c;
}

TEST(AccountSupportRows, ShownByTheRemoteConfiguration) {
  struct Case {
    const char* name;
    std::optional<RemoteConfig> config;
    AccountSupportRows rows;
  } cases[] = {
      {"none loaded", std::nullopt, {true, false, true}},
      {"defaults", RemoteConfig{}, {false, false, true}},
      {"all on", configWith(1, "site-1", 1), {true, true, true}},
      {"blank chat, no documents", configWith(1, "  ", 0), {true, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(accountSupportRows(c.config), c.rows) << c.name;
}

struct FixedRemoteSource final : RemoteConfigSource {
  std::optional<RemoteConfig> config;
  std::optional<RemoteConfig> current() const override { return config; }
};

TEST(AccountSupportPage, RowsOpenTheirPages) {
  FixedRemoteSource source;
  source.config = configWith(1, "", 1);
  PageRig rig({1100, 720}, {sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(&source))});
  TicketUnread unread;
  unread.unread = true;
  rig.container->notifier(ticketUnreadProvider)->setValue(unread);
  rig.show(tk::mk<AccountSupportPage>(QStringLiteral("Profile")));
  EXPECT_TRUE(rig.t.exists(byText("My tickets")));
  EXPECT_TRUE(rig.t.exists(byText("Usage documentation")));
  EXPECT_FALSE(rig.t.exists(byText("Online customer service")));
  ASSERT_NE(rig.node(QStringLiteral("My tickets")), nullptr);
  rig.save("account-support-rows");
  // Opening the tickets clears the unread mark.
  rig.tapFirst(byText("My tickets"));
  rig.settle();
  EXPECT_FALSE(rig.container->read(ticketUnreadProvider).unread);
  EXPECT_GE(rig.t.elements(byText("My tickets")).size(), 2u);
  rig.save("account-support-tickets");
  rig.nav->currentState()->pop();
  rig.settle();
  rig.tapFirst(byText("Usage documentation"));
  rig.settle();
  EXPECT_GE(rig.t.elements(byText("Usage documentation")).size(), 2u);
  EXPECT_EQ(rig.panel.languages.size(), 1);  // the list asked the panel
}

}  // namespace
}  // namespace ks::pages
