#pragma once
// What the support pages (tickets, knowledge base, links) ask of the account panel. Start-up's
// account services answer; a test overrides the provider with a fake. Failures are thrown as the
// user-facing texts of the panel client.
#include "platform/state/container.h"
#include "verdane/models/app/account.h"
#include "verdane/models/app/knowledge.h"
#include "verdane/models/app/remote_config.h"
#include <QList>
#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks {

// The support calls; the implementation belongs to the start-up object (its account services).
class SupportPanel {
 public:
  virtual ~SupportPanel() = default;
  virtual QCoro::Task<QList<Ticket>> fetchTickets() = 0;
  virtual QCoro::Task<Ticket> fetchTicketDetail(int64_t id) = 0;
  // Whether the panel took the write; false means it refused without a message.
  virtual QCoro::Task<bool> createTicket(QString subject, int64_t level, QString message) = 0;
  virtual QCoro::Task<bool> replyTicket(int64_t id, QString message) = 0;
  virtual QCoro::Task<bool> closeTicket(int64_t id) = 0;
  // language: the panel language code ("zh-CN", "zh-TW", "en", ...).
  virtual QCoro::Task<KnowledgeListResponse> fetchKnowledgeList(QString language) = 0;
  virtual QCoro::Task<KnowledgeDetailResponse> fetchKnowledgeDetail(int64_t id, QString language) = 0;
  // The link groups the remote configuration's "More" value names; none on any failure.
  virtual QCoro::Task<std::optional<MoreLinkConfig>> fetchMoreLinkConfig(QString source) = 0;
  // Whether a failure means the panel session ended; a page then shows nothing of it and hands
  // it to sessionEnded, which leads to the sign-in.
  virtual bool isSessionInvalid(const std::exception_ptr& error) const = 0;
  virtual void sessionEnded(std::exception_ptr error) = 0;
};

// The account panel's support side when the installed account panel has one; else null.
SupportPanel* accountSupportPanel(sc::Ref ref);
inline constexpr sc::Provider<SupportPanel*> supportPanelProvider{"supportPanelProvider", sc::keepAlive,
                                                                  &accountSupportPanel};

// The support side answered last on a ticket that is still open.
bool ticketIsUnread(const Ticket& ticket);

}  // namespace ks
