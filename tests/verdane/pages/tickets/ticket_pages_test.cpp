// The ticket list and conversation over a scripted panel: their states in pictures, polling that
// starts after any successful load, the unread marks and badges, and replies and closes that
// count only when the panel agrees.
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/segmented_control.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/pages/tickets/ticket_pages.h"
#include "verdane/providers/account_state.h"

#include "../support_fake.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::PageRig;
using tk::test::byText;
using tk::test::bySemanticsLabel;

TicketMessage msg(const QString& text, bool mine, int64_t at) {
  TicketMessage m;
  m.message = text;
  m.isMe = mine;
  m.createdAt = at;
  return m;
}

Ticket ticket(int64_t id, QString subject, int64_t status, int64_t replyStatus, int64_t level) {
  Ticket t;
  t.id = id;
  t.subject = std::move(subject);
  t.status = status;
  t.replyStatus = replyStatus;
  t.level = level;
  t.createdAt = 1700000000;
  return t;
}

// Staff answered last on #1 (open), the user on #2 (open); #3 is closed.
QList<Ticket> sampleTickets() {
  return {ticket(1, "Cannot connect", 0, 1, 2), ticket(2, "Invoice address", 0, 0, 1), ticket(3, "Old question", 1, 0, 0)};
}

Ticket conversation(int64_t status = 0) {
  Ticket t = ticket(1, "Cannot connect", status, status == 0 ? 1 : 0, 2);
  t.messages = QList<TicketMessage>{msg("Nothing loads since this morning.", true, 1700000010),
                                    msg("Please update your subscription and try again.", false, 1700000100)};
  return t;
}

const AppLocalizations& en() { return currentAppLocalizations(); }

TEST(TicketList, EveryStateInPictures) {
  struct Size {
    const char* name;
    tk::Size size;
  };
  for (const Size s : {Size{"narrow", {420, 760}}, Size{"wide", {1100, 720}}})
    for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      const QString suffix = QString("-%1-%2").arg(s.name, b == tessel::Brightness::dark ? "dark" : "light");
      {
        PageRig rig(s.size);
        rig.panel.held = true;
        rig.show(tk::mk<TicketListPage>(), b);
        EXPECT_TRUE(rig.t.exists(bySemanticsLabel(en().loading())));
        rig.save("tickets-loading" + suffix);
        rig.panel.release();
      }
      {
        PageRig rig(s.size);
        rig.panel.listError = "Exception: Failed to get ticket list";
        rig.show(tk::mk<TicketListPage>(), b);
        // The list's load shows the failure's text form as it came.
        EXPECT_TRUE(rig.hasText("Exception: Failed to get ticket list"));
        EXPECT_TRUE(rig.hasText(en().retry()));
        rig.save("tickets-error" + suffix);
      }
      {
        PageRig rig(s.size);
        rig.show(tk::mk<TicketListPage>(), b);
        EXPECT_TRUE(rig.hasText(en().noTicket()));
        rig.save("tickets-empty" + suffix);
      }
      {
        PageRig rig(s.size);
        rig.panel.tickets = sampleTickets();
        rig.show(tk::mk<TicketListPage>(), b);
        EXPECT_TRUE(rig.hasText("Cannot connect"));
        EXPECT_TRUE(rig.hasText(en().ticketStatusClosed()));
        // Two open tickets offer the close button, the closed one its status.
        EXPECT_EQ(rig.t.elements(byText(en().closeTicket())).size(), 2u);
        const QImage img = rig.t.renderToImage();
        rig.save("tickets-list" + suffix);
        // The high-priority card's band carries the error container's tint.
        const auto scheme = tessel::Theme::of(*rig.t.element(byText("Cannot connect")))->colorScheme();
        const tk::Rect band = rig.t.globalRect(byText(en().priority() + ":" + ticket(1, "", 0, 0, 2).levelText()));
        const tk::Rect strip = tk::Rect::fromLTWH(band.left - 30, band.top, 20, band.height());
        EXPECT_GT(tk::test::fractionMatching(img, strip, scheme->errorContainer, 0.6), 0.5);
      }
    }
}

TEST(TicketList, PollingStartsWithTheInitialLoadOrOnReturnWithTickets) {
  PageRig rig;
  rig.panel.listError = "offline";
  rig.show(tk::mk<TicketListPage>());
  ASSERT_TRUE(rig.hasText("offline"));
  // A failed first load does not poll, nor does a successful retry after it.
  rig.advance(60'000);
  EXPECT_EQ(rig.panel.listCalls, 1);
  rig.panel.listError.reset();
  rig.panel.tickets = sampleTickets();
  rig.t.tap(byText(en().retry()));
  rig.settle();
  EXPECT_EQ(rig.panel.listCalls, 2);
  EXPECT_TRUE(rig.hasText("Cannot connect"));
  rig.advance(31'000);
  EXPECT_EQ(rig.panel.listCalls, 2);
  // Back in the foreground with tickets shown and no error: every 15 s from then on.
  rig.t.binding().platform().setLifecycleState(tk::AppLifecycleState::paused);
  rig.t.binding().platform().setLifecycleState(tk::AppLifecycleState::resumed);
  rig.settle();
  rig.advance(15'100);
  EXPECT_EQ(rig.panel.listCalls, 3);
  rig.advance(15'100);
  EXPECT_EQ(rig.panel.listCalls, 4);
  // A window hidden to the tray changes nothing; an inactive app stops.
  rig.t.binding().platform().setLifecycleState(tk::AppLifecycleState::hidden);
  rig.advance(15'100);
  EXPECT_EQ(rig.panel.listCalls, 5);
  rig.t.binding().platform().setLifecycleState(tk::AppLifecycleState::inactive);
  rig.advance(31'000);
  EXPECT_EQ(rig.panel.listCalls, 5);
}

// A window back from the tray (hidden, then resumed) starts polling when the list has tickets
// and no error, though nothing had stopped it; a running timer is left alone otherwise.
TEST(TicketList, AResumeFromAHiddenWindowStartsPollingWithTickets) {
  PageRig rig;
  rig.panel.listError = "offline";
  rig.show(tk::mk<TicketListPage>());
  rig.panel.listError.reset();
  rig.panel.tickets = sampleTickets();
  rig.t.tap(byText(en().retry()));
  rig.settle();
  rig.advance(31'000);
  EXPECT_EQ(rig.panel.listCalls, 2) << "a retry after a failed first load does not poll";
  rig.t.binding().platform().setLifecycleState(tk::AppLifecycleState::hidden);
  rig.t.binding().platform().setLifecycleState(tk::AppLifecycleState::resumed);
  rig.settle();
  rig.advance(15'100);
  EXPECT_EQ(rig.panel.listCalls, 3);
  rig.advance(15'100);
  EXPECT_EQ(rig.panel.listCalls, 4);
}

// Polls keep a fixed period of 15 s: a tick while one runs is skipped, and a slow poll does not
// push the next ones back.
TEST(TicketList, ASuccessfulInitialLoadPollsOnAFixedPeriod) {
  PageRig rig;
  rig.panel.tickets = sampleTickets();
  rig.show(tk::mk<TicketListPage>());
  EXPECT_EQ(rig.panel.listCalls, 1);
  rig.panel.held = true;
  rig.advance(15'100);
  EXPECT_EQ(rig.panel.listCalls, 2);
  rig.advance(15'000);  // 30.1 s: the poll still runs
  EXPECT_EQ(rig.panel.listCalls, 2);
  rig.advance(900);
  rig.panel.release();
  rig.settle();
  rig.advance(14'100);  // 45.1 s
  EXPECT_EQ(rig.panel.listCalls, 3);
}

TEST(TicketList, UnreadMarksStayUntilOpenedAndFeedTheBadges) {
  PageRig rig;
  rig.panel.tickets = sampleTickets();
  rig.panel.details[1] = conversation();
  rig.show(tk::mk<TicketListPage>());
  TicketUnread badges = rig.container->read(ticketUnreadProvider);
  EXPECT_TRUE(badges.unread);
  EXPECT_EQ(badges.openTickets, 2);
  const tk::Color error = tessel::Theme::of(*rig.t.element(byText("Cannot connect")))->colorScheme()->error;
  auto dotNear = [&](const QString& subject) {
    const tk::Rect r = rig.t.globalRect(byText(subject));
    return tk::test::fractionMatching(rig.t.renderToImage(), tk::Rect::fromLTWH(r.right + 4, r.top, 12, r.height()), error,
                                      0.15) > 0.05;
  };
  EXPECT_TRUE(dotNear("Cannot connect"));
  EXPECT_FALSE(dotNear("Invoice address"));
  // A later poll that reports it read keeps the mark.
  rig.panel.tickets[0].replyStatus = 0;
  rig.advance(15'100);
  EXPECT_TRUE(dotNear("Cannot connect"));
  EXPECT_FALSE(rig.container->read(ticketUnreadProvider).unread);
  // Opening the card drops it at once.
  rig.t.tap(byText("Cannot connect"));
  rig.settle();
  EXPECT_TRUE(rig.hasText("Please update your subscription and try again."));
  rig.save("tickets-detail-over-list");
}

// The subject takes the row's free width: the unread dot stands at its end, just before the close
// button, wherever the subject's text ends.
TEST(TicketList, TheUnreadDotStandsAtTheEndOfTheSubjectsRow) {
  for (const tk::Size size : {tk::Size{420, 760}, tk::Size{1100, 720}}) {
    SCOPED_TRACE(size.width);
    PageRig rig(size);
    rig.panel.tickets = sampleTickets();
    rig.show(tk::mk<TicketListPage>());
    const tk::Color error = tessel::Theme::of(*rig.t.element(byText("Cannot connect")))->colorScheme()->error;
    const QImage img = rig.t.renderToImage();
    const tk::Rect subject = rig.t.globalRect(byText("Cannot connect"));
    // The unread ticket's own close button.
    const tk::Rect button = rig.t.globalRect(tk::test::descendant(
        tk::test::ancestor(byText("Cannot connect"), tk::test::byType<tessel::Card>()), tk::test::byType<tessel::OutlinedButton>()));
    EXPECT_GT(button.left - subject.left, 150) << "the subject row is wide";
    const tk::Rect beforeButton = tk::Rect::fromLTWH(button.left - 12 - 8 - 2, subject.top, 12, subject.height());
    EXPECT_GT(tk::test::fractionMatching(img, beforeButton, error, 0.15), 0.05) << "the dot sits before the button";
  }
}

// In the narrow layout the conversation is a page over the list; the covered list keeps polling.
TEST(TicketList, ACoveredListKeepsPolling) {
  PageRig rig({420, 760});
  rig.panel.tickets = sampleTickets();
  rig.panel.details[1] = conversation();
  rig.show(tk::mk<TicketListPage>());
  rig.t.tap(byText("Cannot connect"));
  rig.settle();
  ASSERT_TRUE(rig.hasText("Please update your subscription and try again."));
  const int before = rig.panel.listCalls;
  rig.advance(15'100);
  EXPECT_EQ(rig.panel.listCalls, before + 1);
  rig.advance(15'100);
  EXPECT_EQ(rig.panel.listCalls, before + 2);
}

TEST(TicketList, CloseAsksThenReloadsAndGuardsRepeats) {
  PageRig rig;
  rig.panel.tickets = sampleTickets();
  rig.show(tk::mk<TicketListPage>());
  rig.tapFirst(byText(en().closeTicket()));
  rig.settle();
  ASSERT_TRUE(rig.hasText(en().confirmCloseTicket()));
  rig.save("tickets-close-confirm");
  rig.panel.tickets[0].status = 1;
  rig.t.tap(byText(en().confirm()));
  rig.settle();
  EXPECT_EQ(rig.panel.closed, QList<int64_t>{1});
  EXPECT_EQ(rig.panel.listCalls, 2);
  EXPECT_TRUE(rig.banners.contains(en().ticketClosed()));
  // A second close within 2 s of the first is ignored.
  rig.tapFirst(byText(en().closeTicket()));
  rig.settle();
  EXPECT_FALSE(rig.hasText(en().confirmCloseTicket()));
  rig.advance(2'100);
  rig.tapFirst(byText(en().closeTicket()));
  rig.settle();
  EXPECT_TRUE(rig.hasText(en().confirmCloseTicket()));
}

TEST(TicketList, FocusWalksTheBarThenTheCardsInOrder) {
  PageRig rig;
  rig.panel.tickets = sampleTickets();
  rig.show(tk::mk<TicketListPage>());
  QStringList order;
  for (int i = 0; i < 8; ++i) {
    rig.t.sendKey(Qt::Key_Tab);
    rig.t.pump();
    order << rig.focusedLabel();
  }
  // The bar's create and refresh come first, then each card with its close button.
  const qsizetype first = order.indexOf("Cannot connect"), second = order.indexOf("Invoice address");
  EXPECT_EQ(first, 2) << order.join('|').toStdString();
  EXPECT_GT(second, first) << order.join('|').toStdString();
  ASSERT_NE(rig.node("Cannot connect"), nullptr);
}

// The create dialog's priority label stands at the start side of the reading direction.
TEST(TicketList, TheCreateDialogsPriorityLabelStandsAtTheStart) {
  for (const bool rtl : {false, true}) {
    PageRig rig({420, 760});
    rig.rightToLeft = rtl;
    rig.show(tk::mk<TicketListPage>());
    rig.t.tap(testing::byTooltip(en().createTicket()));
    rig.settle();
    const tk::Rect label = rig.t.globalRect(byText(en().priority()));
    const tk::Rect field = rig.t.globalRect(tk::test::byType<tessel::SegmentedControl<int64_t>>());
    EXPECT_NEAR(rtl ? label.right : label.left, rtl ? field.right : field.left, 0.5) << rtl;
    rig.save(rtl ? "tickets-create-rtl-narrow-light" : "tickets-create-ltr-narrow-light");
  }
}

TEST(TicketList, CreateValidatesTrimsAndReloads) {
  PageRig rig({420, 760});
  rig.show(tk::mk<TicketListPage>());
  rig.t.tap(testing::byTooltip(en().createTicket()));
  rig.settle();
  ASSERT_TRUE(rig.hasText(en().ticketTitle()));
  // Blank fields keep the dialog open with their messages.
  rig.t.tap(byText(en().create()));
  rig.settle();
  EXPECT_TRUE(rig.hasText(en().pleaseInputTicketTitle()));
  EXPECT_TRUE(rig.hasText(en().pleaseInputTicketContent()));
  rig.save("tickets-create-invalid-narrow-light");
  auto fields = rig.t.elements(tk::test::byType<tk::EditableText>());
  ASSERT_EQ(fields.size(), 2u);
  rig.t.enterText(tk::test::byPredicate([e = fields[0]](tk::Element* x) { return x == e; }), "  VPN drops  ");
  rig.t.enterText(tk::test::byPredicate([e = fields[1]](tk::Element* x) { return x == e; }), " Every hour. ");
  rig.t.tap(byText(en().high()));
  rig.settle();
  rig.panel.tickets = {ticket(9, "VPN drops", 0, 0, 2)};
  rig.t.tap(byText(en().create()));
  rig.settle();
  EXPECT_EQ(rig.panel.created, QStringList{"VPN drops|2|Every hour."});
  EXPECT_TRUE(rig.banners.contains(en().ticketCreatedSuccessfully()));
  EXPECT_TRUE(rig.hasText("VPN drops"));
}

// A load or action whose failure means the session ended leads to the sign-in and shows nothing;
// the reload after a sent reply too.
// The pages' actions hand an ended session to the sign-in and show nothing of it; their loads
// show any failure's text in the error view, an ended session's too.
TEST(TicketPages, AnEndedSessionLeadsToTheSignInAndShowsNoFailure) {
  const QString ended = ks::testing::kEndedSession;
  struct Case {
    const char* name;
    std::function<void(PageRig&)> run;
    bool handedOver = true;
  };
  const Case cases[] = {
      {"list load",
       [&](PageRig& rig) {
         rig.panel.listError = ended;
         rig.show(tk::mk<TicketListPage>());
       },
       false},
      {"list refresh",
       [&](PageRig& rig) {
         rig.panel.tickets = sampleTickets();
         rig.show(tk::mk<TicketListPage>());
         rig.panel.listError = ended;
         rig.t.tap(testing::byTooltip(en().refresh()));
       },
       false},
      {"list close",
       [&](PageRig& rig) {
         rig.panel.tickets = sampleTickets();
         rig.show(tk::mk<TicketListPage>());
         rig.panel.closeError = ended;
         rig.tapFirst(byText(en().closeTicket()));
         rig.settle();
         rig.t.tap(byText(en().confirm()));
       }},
      {"list create",
       [&](PageRig& rig) {
         rig.show(tk::mk<TicketListPage>());
         rig.panel.createError = ended;
         rig.t.tap(testing::byTooltip(en().createTicket()));
         rig.settle();
         auto fields = rig.t.elements(tk::test::byType<tk::EditableText>());
         ASSERT_EQ(fields.size(), 2u);
         rig.t.enterText(tk::test::byPredicate([e = fields[0]](tk::Element* x) { return x == e; }), "VPN drops");
         rig.t.enterText(tk::test::byPredicate([e = fields[1]](tk::Element* x) { return x == e; }), "Every hour.");
         rig.t.tap(byText(en().create()));
       }},
      {"detail load",
       [&](PageRig& rig) {
         rig.panel.detailError = ended;
         rig.show(tk::mk<TicketDetailPage>(1));
       },
       false},
      {"detail reply",
       [&](PageRig& rig) {
         rig.panel.details[1] = conversation();
         rig.show(tk::mk<TicketDetailPage>(1));
         rig.panel.replyError = ended;
         rig.t.enterText(tk::test::byType<tk::EditableText>(), "Still broken");
         rig.t.tap(byText(en().send()));
       }},
      {"detail reload after a sent reply",
       [&](PageRig& rig) {
         rig.panel.details[1] = conversation();
         rig.show(tk::mk<TicketDetailPage>(1));
         rig.panel.detailError = ended;
         rig.t.enterText(tk::test::byType<tk::EditableText>(), "Still broken");
         rig.t.tap(byText(en().send()));
       }},
      {"detail close",
       [&](PageRig& rig) {
         rig.panel.details[1] = conversation();
         rig.show(tk::mk<TicketDetailPage>(1));
         rig.panel.closeError = ended;
         rig.t.tap(testing::byTooltip(en().closeTicket()));
       }},
  };
  for (const Case& c : cases) {
    PageRig rig;
    c.run(rig);
    rig.settle();
    EXPECT_EQ(rig.panel.sessionEnds, c.handedOver ? 1 : 0) << c.name;
    EXPECT_EQ(rig.hasText(ended, true), !c.handedOver) << c.name;
    EXPECT_TRUE(rig.banners.isEmpty()) << c.name << " " << rig.banners.join('|').toStdString();
  }
}

// A refresh that met an ended session shows it as its failure and leaves the refresh usable.
TEST(TicketList, ARefreshThatMetAnEndedSessionLeavesRefreshUsable) {
  PageRig rig;
  rig.panel.tickets = sampleTickets();
  rig.show(tk::mk<TicketListPage>());
  rig.panel.listError = ks::testing::kEndedSession;
  rig.t.tap(testing::byTooltip(en().refresh()));
  rig.settle();
  ASSERT_EQ(rig.panel.sessionEnds, 0);
  EXPECT_TRUE(rig.hasText(ks::testing::kEndedSession, true));
  const int calls = rig.panel.listCalls;
  rig.panel.listError.reset();
  rig.panel.tickets = {ticket(4, "New question", 0, 0, 0)};
  rig.t.tap(testing::byTooltip(en().refresh()));
  rig.settle();
  EXPECT_EQ(rig.panel.listCalls, calls + 1);
  EXPECT_TRUE(rig.hasText("New question"));
}

TEST(TicketDetail, ConversationStatesInPictures) {
  for (const bool glass : {false, true})
  for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark})
    for (const tk::Size size : {tk::Size{420, 760}, tk::Size{1100, 720}}) {
      const QString suffix = QString("-%1-%2%3").arg(size.width < 600 ? "narrow" : "wide",
                                                     b == tessel::Brightness::dark ? "dark" : "light", glass ? "-glass" : "");
      PageRig rig(size);
      rig.panel.details[1] = conversation();
      rig.show(tk::mk<TicketDetailPage>(1), b, glass);
      EXPECT_TRUE(rig.hasText("Nothing loads since this morning."));
      EXPECT_TRUE(rig.hasText(en().inputReplyContent()));
      const QImage img = rig.t.renderToImage();
      rig.save("ticket-detail" + suffix);
      // The user's bubble stands at the end side in the primary colour.
      const auto scheme = tessel::Theme::of(*rig.t.element(byText("Cannot connect")))->colorScheme();
      const tk::Rect mine = rig.t.globalRect(byText("Nothing loads since this morning."));
      const tk::Rect theirs = rig.t.globalRect(byText("Please update your subscription and try again."));
      EXPECT_GT(mine.center().dx, theirs.center().dx);
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(mine.left - 10, mine.top, 6, mine.height()), scheme->primary, 0.1),
                0.5);

      // Reply busy: the send button turns into an on-primary spinner on the primary fill and stays
      // disabled.
      rig.panel.held = true;
      rig.t.enterText(tk::test::byType<tk::EditableText>(), "Still broken");
      rig.settle();
      rig.t.tap(byText(en().send()));
      rig.settle();
      EXPECT_FALSE(rig.hasText(en().send()));
      const QImage busy = rig.t.renderToImage();
      rig.save("ticket-detail-reply-busy" + suffix);
      const tk::Rect button = rig.t.globalRect(bySemanticsLabel(en().send()));
      const tk::Rect spin = tk::Rect::fromLTWH(button.center().dx - 10, button.center().dy - 10, 20, 20);
      EXPECT_GT(tk::test::fractionMatching(busy, tk::Rect::fromLTWH(button.left + 2, button.top + 4, 8, button.height() - 8),
                                           scheme->primary, 0.1),
                0.8);
      // The arc is short at this frame of its turn; its faint track rings the rest.
      EXPECT_GT(tk::test::fractionMatching(busy, spin, scheme->onPrimary, 0.15), 0.01);
      EXPECT_LT(tk::test::fractionMatching(busy, spin, scheme->primary, 0.05), 0.8);
      rig.panel.release();
      rig.settle();
    }
  for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const QString suffix = b == tessel::Brightness::dark ? "-dark" : "-light";
    {
      PageRig rig({420, 760});
      rig.panel.held = true;
      rig.show(tk::mk<TicketDetailPage>(1), b);
      rig.save("ticket-detail-loading" + suffix);
      rig.panel.release();
    }
    {
      PageRig rig({420, 760});
      rig.panel.detailError = "Failed to get ticket detail";
      rig.show(tk::mk<TicketDetailPage>(1), b);
      EXPECT_TRUE(rig.hasText("Failed to get ticket detail"));
      rig.save("ticket-detail-error" + suffix);
    }
  }
}

TEST(TicketDetail, ReplyCountsOnlyWhenThePanelAgreesAndKeepsTheText) {
  PageRig rig;
  rig.panel.details[1] = conversation();
  rig.show(tk::mk<TicketDetailPage>(1));
  auto field = tk::test::byType<tk::EditableText>();
  auto fieldText = [&] { return static_cast<const tk::EditableText&>(rig.t.element(field)->view()).controller->text(); };

  struct Case {
    const char* name;
    bool answer;
    std::optional<QString> error;
    bool cleared;
    QString banner;
  };
  const Case cases[] = {
      {"refused", false, std::nullopt, false, en().replyFailed()},
      {"failed", true, QString("Exception: busy"), false, en().replyFailed() + ":busy"},
      {"agreed", true, std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    rig.banners.clear();
    rig.panel.replyAnswer = c.answer;
    rig.panel.replyError = c.error;
    rig.advance(2'100);  // past the action guard
    rig.t.enterText(field, "Still broken");
    rig.settle();
    rig.t.tap(byText(en().send()));
    rig.settle();
    EXPECT_EQ(fieldText().isEmpty(), c.cleared) << c.name;
    if (c.banner.isEmpty()) EXPECT_TRUE(rig.banners.isEmpty()) << c.name;
    else EXPECT_TRUE(rig.banners.contains(c.banner)) << c.name << " " << rig.banners.join('|').toStdString();
  }
  // The accepted reply shows after the reload.
  EXPECT_TRUE(rig.hasText("Still broken"));
}

TEST(TicketDetail, CloseCountsOnlyWhenThePanelAgrees) {
  PageRig rig;
  rig.panel.details[1] = conversation();
  rig.show(tk::mk<TicketDetailPage>(1));
  rig.panel.closeAnswer = false;
  rig.t.tap(testing::byTooltip(en().closeTicket()));
  rig.settle();
  EXPECT_TRUE(rig.banners.contains(en().failedToCloseTicket()));
  EXPECT_TRUE(rig.hasText(en().inputReplyContent()));
  // Polling goes on for the still open ticket.
  const int calls = rig.panel.detailCalls;
  rig.advance(8'100);
  EXPECT_EQ(rig.panel.detailCalls, calls + 1);
}

// The user's bubbles stand at the end side and the staff's at the start side of the reading
// direction, the user's with its small corner at the bottom on the sender's side, its time under it.
TEST(TicketDetail, BubblesFollowTheReadingDirection) {
  for (const bool rtl : {false, true}) {
    PageRig rig({420, 760});
    Ticket t = conversation();
    (*t.messages)[0].createdAt = 1700007200;  // a minute of its own, apart from the ticket's
    rig.panel.details[1] = t;
    rig.rightToLeft = rtl;
    rig.show(tk::mk<TicketDetailPage>(1));
    rig.save(rtl ? "ticket-detail-rtl-narrow-light" : "ticket-detail-ltr-narrow-light");
    const QImage img = rig.t.renderToImage();
    const auto scheme = tessel::Theme::of(*rig.t.element(byText("Cannot connect")))->colorScheme();
    // The bubble is its text with 14 across and 10 down around it.
    auto bubbleOf = [&](const QString& text) {
      const tk::Rect r = rig.t.globalRect(byText(text));
      return tk::Rect{r.left - 14, r.top - 10, r.right + 14, r.bottom + 10};
    };
    // A point 2.5 in from both edges of a bottom corner is filled under a radius of 6, not of 18.
    auto filledAt = [&](const tk::Rect& b, bool right, tk::Color c) {
      const double x = right ? b.right - 3 : b.left + 2;
      return tk::test::fractionMatching(img, tk::Rect::fromLTWH(x, b.bottom - 3, 1, 1), c, 0.1) > 0.5;
    };
    const tk::Rect mine = bubbleOf("Nothing loads since this morning.");
    const tk::Rect theirs = bubbleOf("Please update your subscription and try again.");
    const tessel::ColorScheme& s = *scheme;
    EXPECT_EQ(mine.center().dx > theirs.center().dx, !rtl) << rtl;
    EXPECT_TRUE(filledAt(mine, !rtl, s.primary)) << rtl;
    EXPECT_FALSE(filledAt(mine, rtl, s.primary)) << rtl;
    const tk::Rect time = rig.t.globalRect(byText(ticketMessageTime(1700007200)));
    EXPECT_NEAR(rtl ? time.left : time.right, rtl ? mine.left + 6 : mine.right - 6, 0.5) << rtl;
  }
}

TEST(TicketDetail, AClosedTicketHasNoReplyBarAndIsNotPolled) {
  PageRig rig({420, 760});
  rig.panel.details[1] = conversation(1);
  rig.show(tk::mk<TicketDetailPage>(1));
  EXPECT_FALSE(rig.hasText(en().inputReplyContent()));
  EXPECT_FALSE(rig.t.exists(testing::byTooltip(en().closeTicket())));
  rig.save("ticket-detail-closed-narrow-light");
  rig.advance(30'000);
  EXPECT_EQ(rig.panel.detailCalls, 1);
}

TEST(TicketDetail, APollThatClosesTheTicketStopsPolling) {
  PageRig rig;
  rig.panel.details[1] = conversation();
  rig.show(tk::mk<TicketDetailPage>(1));
  rig.panel.details[1].status = 1;
  rig.advance(8'100);
  EXPECT_EQ(rig.panel.detailCalls, 2);
  EXPECT_FALSE(rig.hasText(en().inputReplyContent()));
  rig.advance(30'000);
  EXPECT_EQ(rig.panel.detailCalls, 2);
}

// A resume before the ticket loaded leaves polling to the loads: a later successful retry is no
// initial load and starts none.
TEST(TicketDetail, AResumeBeforeTheTicketLoadedLeavesARetryUnpolled) {
  PageRig rig;
  rig.panel.detailError = "Failed to get ticket detail";
  rig.show(tk::mk<TicketDetailPage>(1));
  rig.t.binding().platform().setLifecycleState(tk::AppLifecycleState::paused);
  rig.t.binding().platform().setLifecycleState(tk::AppLifecycleState::resumed);
  rig.settle();
  rig.panel.detailError.reset();
  rig.panel.details[1] = conversation();
  rig.t.tap(byText(en().retry()));
  rig.settle();
  ASSERT_TRUE(rig.hasText(en().inputReplyContent())) << "the retry loaded the ticket";
  const int calls = rig.panel.detailCalls;
  rig.advance(20'000);
  EXPECT_EQ(rig.panel.detailCalls, calls);
}

TEST(TicketTexts, MessageTimes) {
  EXPECT_EQ(ticketMessageTime(0), en().unknownTime());
  EXPECT_EQ(ticketMessageTime(-5), en().unknownTime());
  EXPECT_EQ(ticketMessageTime(1700000000), QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyy-MM-dd HH:mm"));
}

}  // namespace
}  // namespace ks::pages
