/*
 * Answers the account pages' panel calls from plain public fields, so a test scripts replies and
 * failures by setting members. A typical call records itself, may fail as an ended session, waits
 * while held is set, throws its scripted error if there is one, and last copies out its answer.
 * Because the answer is read after the wait, a test can change it while a call is held and then
 * let it go with release(). Two calls also change the script: a created code joins invites and a
 * successful transfer moves money within user, so a later load shows the result.
 */
#pragma once
// A scripted account panel for the account page tests: answers, failures and held requests,
// and the calls it saw.
#include "tests/support/ended_session.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "verdane/pages/account/account_api.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace ks::pages::testing {

class FakeAccount : public AccountApi {
 public:
  UserInfo user = [] {
    UserInfo u;
    u.email = QStringLiteral("abc@uvw.xy.z");
    u.balance = 1234;
    u.commissionBalance = 500;
    return u;
  }();
  InviteCodeResponse invites;
  // An engaged value makes its call throw, with the string as the message. Even an empty string
  // throws, since only presence is tested.
  std::optional<QString> invitesError, createError, commissionError, logsError, giftError, methodsError, saveError;
  CommissionRecordsResponse commission;
  Json withdrawConfig = Json{{"withdraw_methods", Json::array({"alipay", "USDT"})}};
  bool withdrawAnswer = true, transferAnswer = true, giftAnswer = true, paid = true;
  std::exception_ptr giftFailure;  // thrown by a redemption as it is, when set
  QList<TrafficLog> logs;
  QList<PaymentMethod> methods;
  std::optional<QString> base = QStringLiteral("https://panel.example.com:8443/api/v1");
  // nullopt plays a save the user cancelled, which is not an error; saveError plays a failed one.
  std::optional<QUrl> savedTo = QUrl::fromLocalFile(QStringLiteral("/tmp/x.png"));
  // Read once as a call reaches hold(). Clearing it by hand does not wake calls already waiting;
  // only release() does.
  bool held = false;
  // Every call below that can end a session fails as an ended one while this is set.
  bool sessionOver = false;
  int sessionEnds = 0;
  static inline const QString kEnded = ks::testing::kEndedSession;

  int userCalls = 0, inviteCalls = 0, createCalls = 0, commissionCalls = 0, logCalls = 0, methodCalls = 0, clearCalls = 0;
  // Arguments joined by a bar, such as "1234|2" in orders for 1234 cents by method 2. A saved file
  // leaves its name and byte count, not its content.
  QStringList withdrawals, gifts, saved, orders, checkouts;
  QList<int64_t> transfers;

  void release() {
    held = false;
    // The list is emptied before anything completes, so a call that starts waiting during the loop
    // cannot disturb the iteration.
    auto waiting = std::move(waiting_);
    for (auto& c : waiting) c->complete();
  }

  QCoro::Task<UserInfo> fetchUserInfo() override {
    ++userCalls;
    co_await hold();
    UserInfo out = user;
    co_return out;
  }
  QCoro::Task<InviteCodeResponse> fetchInviteCodes() override {
    ++inviteCalls;
    co_await hold();
    if (invitesError) throw AppException("test", *invitesError);
    InviteCodeResponse out = invites;
    co_return out;
  }
  QCoro::Task<> createInviteCode() override {
    ++createCalls;
    // Checked before the wait, so sessionOver counts as it stood at the call, while createError
    // counts as it stands after release().
    endedCheck();
    co_await hold();
    if (createError) throw AppException("test", *createError);
    InviteCode c;
    // Numbered from the list's length: with one code present the new one is id 2, "NEW2".
    c.id = invites.codes.size() + 1;
    c.code = QStringLiteral("NEW%1").arg(c.id);
    c.createdAt = 1700000000;
    invites.codes.append(c);
  }
  QCoro::Task<CommissionRecordsResponse> fetchCommissionDetails() override {
    ++commissionCalls;
    endedCheck();
    co_await hold();
    if (commissionError) throw AppException("test", *commissionError);
    CommissionRecordsResponse out = commission;
    co_return out;
  }
  QCoro::Task<Json> fetchWithdrawConfig() override {
    endedCheck();
    Json out = withdrawConfig;
    co_return out;
  }
  QCoro::Task<bool> submitWithdraw(QString account, QString method) override {
    // Recorded before the session check, so a refused attempt still shows in the list.
    withdrawals << account + "|" + method;
    endedCheck();
    const bool out = withdrawAnswer;
    co_return out;
  }
  QCoro::Task<bool> transferCommission(int64_t cents) override {
    transfers << cents;
    endedCheck();
    const bool out = transferAnswer;
    // As the panel does: the commission moves into the balance.
    if (out) {
      // With the default figures a transfer of 500 leaves 0 commission and a balance of 1734.
      // Nothing limits cents here, and invites.stat keeps its own figures.
      user.commissionBalance -= cents;
      user.balance += cents;
    }
    co_return out;
  }
  QCoro::Task<QList<TrafficLog>> fetchTrafficLogs() override {
    ++logCalls;
    endedCheck();
    co_await hold();
    if (logsError) throw AppException("test", *logsError);
    QList<TrafficLog> out = logs;
    co_return out;
  }
  QCoro::Task<bool> redeemGiftCard(QString code, bool xboard) override {
    gifts << code + (xboard ? "|xboard" : "|v2board");
    // giftError wins when both failures are set. giftFailure lets a test choose the exception's
    // type and code.
    if (giftError) throw AppException("test", *giftError);
    if (giftFailure) std::rethrow_exception(giftFailure);
    const bool out = giftAnswer;
    co_return out;
  }
  QCoro::Task<PlanDetail> fetchPlanDetail(int64_t) override {
    PlanDetail out;
    co_return out;
  }
  QCoro::Task<QList<PaymentMethod>> fetchPaymentMethods() override {
    ++methodCalls;
    co_await hold();
    if (methodsError) throw AppException("test", *methodsError);
    QList<PaymentMethod> out = methods;
    co_return out;
  }
  QCoro::Task<account::OrderWithCheckout> createBalanceRechargeOrder(int64_t cents, int64_t methodId) override {
    orders << QString::number(cents) + "|" + QString::number(methodId);
    endedCheck();
    account::OrderWithCheckout out;
    out.orderNo = QStringLiteral("T1");
    co_return out;
  }
  QCoro::Task<bool> runCheckout(account::CheckoutScreen, std::optional<account::CheckoutResult>, int64_t methodId,
                                QString orderNo) override {
    checkouts << orderNo + "|" + QString::number(methodId);
    const bool out = paid;
    co_return out;
  }
  std::optional<QString> apiBase() const override { return base; }
  bool isSessionInvalid(const std::exception_ptr& e) const override { return ks::testing::isEndedSession(e); }
  void sessionEnded(std::exception_ptr) override { ++sessionEnds; }
  QCoro::Task<> clearLocalSession() override {
    ++clearCalls;
    co_return;
  }
  QCoro::Task<std::optional<QUrl>> saveFile(QString name, QByteArray bytes) override {
    saved << name + "|" + QString::number(bytes.size());
    if (saveError) throw AppException("test", *saveError);
    std::optional<QUrl> out = savedTo;
    co_return out;
  }

 private:
  // Called inside coroutines, so the throw is kept in their task and reaches the page where it
  // awaits the call.
  void endedCheck() const {
    if (sessionOver) throw AppException("test", kEnded);
  }
  // Each held call gets its own completer, shared between the list and the waiting coroutine, so
  // it outlives the list that release() empties.
  QCoro::Task<> hold() {
    if (!held) co_return;
    auto c = std::make_shared<rt::Completer<void>>();
    waiting_.push_back(c);
    co_await rt::toTask(c->future());
  }
  std::vector<std::shared_ptr<rt::Completer<void>>> waiting_;
};

}  // namespace ks::pages::testing
