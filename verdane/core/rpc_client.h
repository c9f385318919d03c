#pragma once
// Calls of core methods over the pipe: ids, replies matched by id, time limits, failure of
// outstanding calls when the pipe breaks, and pushes handed to the event manager.
#include "verdane/core/desktop/transport.h"
#include "verdane/core/spill.h"
#include "verdane/core/waits.h"
#include <array>
#include <chrono>
#include <deque>
#include <map>

namespace ks::core {

struct RpcTiming {
  std::chrono::milliseconds defaultTimeout{180000};
  std::chrono::milliseconds connectionWait{10000};
  std::chrono::milliseconds responseGrace{30000};
  // After sending the only call in flight the UI thread looks for its answer this long before
  // it goes back to the event loop: a local core answers a small call well within it.
  std::chrono::microseconds answerWindow{50};
  // Answers taken that way between two turns of the event loop take at most this long, so that
  // a run of calls never keeps the loop from its events for longer.
  std::chrono::microseconds takenPerTurn{1000};
};

class CoreRpcClient {
 public:
  static constexpr qsizetype largeFrameThreshold = 51200;
  // A method whose answer did not come within the window is not looked for the next times.
  static constexpr int missedAnswerPause = 16;

  explicit CoreRpcClient(IpcCoreTransport& transport, RpcTiming timing = {});
  CoreRpcClient(const CoreRpcClient&) = delete;
  // Fails the outstanding calls as a close does; steps still suspended (a frame decoding in a
  // worker, a spilled reply being read) end without touching the client.
  ~CoreRpcClient();

  // The reply's result (after the model, when there is one). Fails with CoreMethodException or
  // TimeoutError.
  QCoro::Task<CoreValue> invoke(CoreMethod method, Json arguments = nullptr, CoreResultModel model = nullptr,
                                std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  rt::Future<void> close();
  bool isClosed() const { return bool(closing_); }
  size_t pendingCount() const { return pending_.size(); }

 private:
  struct Pending {
    rt::Completer<CoreValue> handle;
    CoreResultModel model;
  };
  struct InboxItem {
    bool isFrame = true;
    QByteArray frame;
    std::optional<CoreMethodException> failure;
    std::vector<int64_t> ids;
  };

  QCoro::Task<CoreValue> awaitResponse(rt::Completer<CoreValue> handle, rt::Millis callStart, std::chrono::milliseconds timeout,
                                       CoreMethod method);
  void removePending(int64_t id, const rt::Completer<CoreValue>& handle);
  void sendCall(int64_t id, CoreMethod method, const Json& arguments);
  // Looks for the answer of the call just sent on the pipe itself, within the window and budget.
  void takeAnswer(CoreMethod method, const rt::Future<CoreValue>& answered);
  void receive(InboxItem item);
  void handleItem(InboxItem& item);
  QCoro::Task<> drainInbox();
  void handleFrame(const QByteArray& bytes);
  QCoro::Task<> handleLargeFrame(QByteArray bytes);
  void handleData(DecodedFrame frame);
  void handleMethodCall(const CoreMethodCall& call);
  void handleResponse(CoreMethodResponse reply, std::any modelled, bool hasModel,
                      std::optional<std::optional<int64_t>> parsedId = std::nullopt);
  void complete(rt::Completer<CoreValue> handle, CoreMethodResponse reply, std::any modelled, bool hasModel);
  void receiveEvent(const TransportEvent& e);
  void failPending(const CoreMethodException& failure, const std::vector<int64_t>* ids);
  std::map<int64_t, CoreResultModel> pendingModels() const;
  static std::optional<int64_t> parseId(const std::optional<QString>& id);
  static std::optional<int64_t> parseId(std::string_view id);
  void logParseFailure(const QString& text);

  // Expires with the client: a coroutine that resumes checks it before it touches a member.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  IpcCoreTransport& transport_;
  RpcTiming timing_;
  std::map<int64_t, Pending> pending_;
  std::deque<InboxItem> inbox_;
  bool draining_ = false;
  int64_t idCounter_ = 0;
  std::optional<rt::Future<void>> closing_;
  rt::Millis lastActivity_ = 0;  // runtime clock of the last reply
  QByteArray outFrame_;          // the request being written, kept for its capacity
  std::chrono::steady_clock::time_point takenSince_{};  // first take since the last turn; none when zero
  // Frames taken off the pipe and handled here whose delivery through `frames` is still to come.
  int takenAhead_ = 0;
  std::array<uint8_t, 64> answerPauses_{};              // per method: calls left without a look
  Broadcast<QByteArray>::Subscription frameSubscription_;
  Broadcast<TransportEvent>::Subscription eventSubscription_;
};

}  // namespace ks::core
