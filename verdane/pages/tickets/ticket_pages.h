#pragma once
// The support tickets: the list of the user's tickets ("My tickets") with creating and closing,
// and one ticket's conversation with replies. Both keep themselves current by polling the panel
// while shown and in the foreground (list every 15 s, an open conversation every 8 s), after any
// successful load. They reach the panel through `supportPanelProvider` and write the account
// page's badges (`ticketUnreadProvider`).
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <cstdint>

namespace ks::pages {

// "My tickets". Its state owns the ticket list, the unread marks seen on this page and the poll.
class TicketListPage : public tk::StatefulView {
 public:
  TicketListPage() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// One ticket's conversation; closes with true after the user closed the ticket. Its state owns
// the ticket, the reply field and the conversation's scroll position.
class TicketDetailPage : public tk::StatefulView {
 public:
  explicit TicketDetailPage(int64_t ticketId) : ticketId(ticketId) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t ticketId;
};

// Local time of a message: "yyyy-MM-dd HH:mm", `unknownTime` for 0 or less.
QString ticketMessageTime(int64_t unixTime);

}  // namespace ks::pages
