/*
 * Matches the core's replies to waiting callers by id. invoke registers a call in pending_, waits
 * for a connection if there is none, writes the request, looks briefly for its answer on the pipe
 * and then awaits it under two limits. Incoming frames and pipe failures enter through receive,
 * which handles small items at once and queues the others in inbox_, so order holds while a large
 * frame decodes on a worker. Coroutines that use the client after a suspension keep a weak copy of
 * alive_ and test it first.
 */
#include "verdane/core/rpc_client.h"
#include "platform/base/logger.h"
#include "verdane/core/events.h"
#include <charconv>

namespace ks::core {

using std::chrono::milliseconds;

namespace {
milliseconds shorter(milliseconds a, milliseconds b) { return a < b ? a : b; }

// Brings a worker's outcome back as a value: on failure error holds the exception, which
// handleLargeFrame rethrows after its wait.
struct WorkerResult {
  DecodedFrame frame;
  std::exception_ptr error;
};

// Looks the model up in a copied map because it runs on a worker, away from pending_. An id that
// is missing, not text, not a number or not in the map leaves the model empty, and the object then
// passes through unchanged.
DecodedFrame decodeFrameWithModel(const QByteArray& bytes, const std::map<int64_t, CoreResultModel>& models) {
  Json object = decodeFrame(bytes);
  if (isPushFrame(object)) return DecodedFrame{std::move(object), {}, false};
  CoreResultModel model;
  auto id = object.find("id");
  if (id != object.end() && id->is_string()) {
    bool ok = false;
    int64_t n = toQ(id->get_ref<const std::string&>()).toLongLong(&ok);
    if (ok) {
      auto it = models.find(n);
      if (it != models.end()) model = it->second;
    }
  }
  return withResultModel(model, std::move(object));
}

struct DecodeJob {
  QByteArray bytes;
  std::map<int64_t, CoreResultModel> models;
};

WorkerResult decodeInWorker(DecodeJob job) {
  WorkerResult r;
  try {
    r.frame = decodeFrameWithModel(job.bytes, job.models);
  } catch (...) {
    r.error = std::current_exception();
  }
  return r;
}
}  // namespace

// The transport is held by reference and must outlive the client. Both subscriptions capture this,
// so close and the destructor cancel them.
CoreRpcClient::CoreRpcClient(IpcCoreTransport& transport, RpcTiming timing) : transport_(transport), timing_(timing) {
  frameSubscription_ = transport_.frames().subscribe([this](const QByteArray& frame) {
    // The transport delivers frames in order, so the next ones are those taken here already.
    if (takenAhead_ > 0) {
      // A frame that takeAnswer handled early is still delivered here later. With takenAhead_ at
      // 2, the next two deliveries are dropped and the third is received.
      --takenAhead_;
      return;
    }
    receive(InboxItem{true, frame, std::nullopt, {}});
  });
  eventSubscription_ = transport_.events().subscribe([this](const TransportEvent& e) { receiveEvent(e); });
  lastActivity_ = rt::Clock::now();
}

CoreRpcClient::~CoreRpcClient() {
  // Must come first: failing the calls can resume coroutines, which have to see the client as gone
  // and leave its members alone.
  alive_.reset();
  frameSubscription_.cancel();
  eventSubscription_.cancel();
  failPending(clientClosedError(), nullptr);
}

std::optional<int64_t> CoreRpcClient::parseId(std::string_view id) {
  // Only the number's own text (what QString::number gives): no sign, no leading zero, no "-0".
  if (id.empty() || id.front() == '+') return std::nullopt;
  // The next test refuses "07" and "-07" but lets a lone "0" through. "-0" gets past it as well,
  // hence its own test.
  const size_t digitsAt = id.front() == '-' ? 1 : 0;
  if (id.size() > digitsAt + 1 && id[digitsAt] == '0') return std::nullopt;
  if (id == "-0") return std::nullopt;
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return n;
}

std::optional<int64_t> CoreRpcClient::parseId(const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  const QByteArray text = id->toUtf8();
  return parseId(std::string_view(text.constData(), size_t(text.size())));
}

QCoro::Task<CoreValue> CoreRpcClient::invoke(CoreMethod method, Json arguments, CoreResultModel model,
                                             std::optional<milliseconds> timeout) {
  if (closing_) throw clientClosedError();
  const std::weak_ptr<bool> life = alive_;
  const int64_t id = ++idCounter_;
  rt::Completer<CoreValue> handle;
  // Registered before the wait for a connection, so a close or a pipe failure meanwhile settles
  // this call too. A model given by the caller wins over the method's own.
  pending_.emplace(id, Pending{handle, model ? std::move(model) : coreResultModelOf(method)});
  const milliseconds limit = timeout.value_or(timing_.defaultTimeout);
  const rt::Millis callStart = rt::Clock::now();
  std::exception_ptr failure;
  constexpr int timedOut = 1, coreFailure = 2, other = 3;
  int kind = 0;
  try {
    rt::Future<CoreValue> answered = handle.future();
    // Connected already (the usual case): no wait to set up.
    if (!transport_.connection()) {
      // Connecting counts against the call's limit: with the default wait of 10000 ms, a call
      // limited to 3000 waits 3000 at most. The answer is watched as well, since the call can be
      // failed before a connection exists.
      rt::Future<TransportConnected> connected = transport_.waitUntilConnected(shorter(timing_.connectionWait, limit));
      FirstSettled first({connected, answered});
      co_await first;
      if (answered.isDone()) co_return co_await answered;
      if (life.expired()) throw clientClosedError();
      (void)connected.get();
      // If connecting used up the limit, the request is not sent.
      if (rt::Clock::now() - callStart >= limit.count()) throw TimeoutError(timeoutMessage(method));
    } else if (limit.count() <= 0) {
      throw TimeoutError(timeoutMessage(method));
    }
    sendCall(id, method, arguments);
    takeAnswer(method, answered);
    if (answered.isDone()) co_return co_await answered;
    co_return co_await awaitResponse(handle, callStart, limit, method);
  } catch (const TimeoutError&) {
    failure = std::current_exception();
    kind = timedOut;
  } catch (const CoreMethodException&) {
    failure = std::current_exception();
    kind = coreFailure;
  } catch (...) {
    failure = std::current_exception();
    kind = other;
  }
  // The cleanup below touches members, so with the client destroyed the failure goes out as it is.
  if (life.expired()) std::rethrow_exception(failure);
  if (kind == timedOut) {
    commonPrint().log(QStringLiteral("Core method %1 timed out after %2ms").arg(wireName(method)).arg(rt::Clock::now() - callStart),
                      LogLevel::warning);
    removePending(id, handle);
    std::rethrow_exception(failure);
  }
  if (kind == coreFailure) {
    // handleResponse or failPending has usually removed the entry already; erasing an absent id
    // does nothing.
    pending_.erase(id);
    std::rethrow_exception(failure);
  }
  removePending(id, handle);
  throw unableToSendError(method, failureText(failure));
}

QCoro::Task<CoreValue> CoreRpcClient::awaitResponse(rt::Completer<CoreValue> handle, rt::Millis callStart, milliseconds timeout,
                                                    CoreMethod method) {
  // A timeout of 5000 ms with the default grace gives min(15000, 35000) = 15000 as the hard limit;
  // 180000 gives min(540000, 210000) = 210000.
  const milliseconds hard = shorter(timeout * 3, timeout + timing_.responseGrace);
  rt::Future<CoreValue> answered = handle.future();
  const std::weak_ptr<bool> life = alive_;
  for (;;) {
    // Any reply on the pipe counts as activity: a busy core gets the idle limit again, up to the hard one.
    const rt::Millis now = rt::Clock::now();
    int64_t sinceActivity = now - lastActivity_;
    int64_t age = now - callStart;
    // Activity from before the call counts as the call's own age, so a new call starts with its
    // full limit. With a timeout of 5000, an age of 6000 and a reply 1000 ms ago, idle is 4000 and
    // left is 9000: it waits 4000 and then reckons again.
    int64_t idle = timeout.count() - std::min(sinceActivity, age);
    int64_t left = hard.count() - age;
    int64_t wait = std::min(idle, left);
    if (wait <= 0) throw TimeoutError(timeoutMessage(method));
    FirstSettled replied({answered}, milliseconds(wait));
    int r = co_await replied;
    if (r == 0) co_return co_await answered;
    if (life.expired()) throw clientClosedError();
  }
}

namespace {
// The wire names as bytes, made once.
const QByteArray& wireNameBytes(CoreMethod method) {
  // The table is filled up to message; a method numbered above it would be sent with an empty
  // name. answerPauses_ has 64 places too and is indexed the same way.
  static_assert(int(CoreMethod::message) < 64);
  static const std::array<QByteArray, 64> names = [] {
    std::array<QByteArray, 64> out;
    for (int i = 0; i <= int(CoreMethod::message); ++i) out[size_t(i)] = wireName(CoreMethod(i)).toUtf8();
    return out;
  }();
  return names[size_t(method)];
}
}  // namespace

// The bytes of encodeFrame(call) written into one kept buffer: no record, no JSON object.
void CoreRpcClient::sendCall(int64_t id, CoreMethod method, const Json& arguments) {
  // An int64_t takes at most 20 characters with its sign, so to_chars cannot run out of room.
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id);
  (void)ec;
  outFrame_.resize(0);
  outFrame_.append(R"({"id":")").append(digits, qsizetype(end - digits)).append(R"(","method":")");
  outFrame_.append(wireNameBytes(method)).append(R"(","arguments":)");
  if (arguments.is_null()) {
    outFrame_.append("null");
  } else {
    // Invalid UTF-8 in the arguments is replaced; the default handler would throw and fail the
    // call.
    const std::string text = arguments.dump(-1, ' ', false, Json::error_handler_t::replace);
    outFrame_.append(text.data(), qsizetype(text.size()));
  }
  outFrame_.append('}');
  transport_.send(outFrame_);
}

void CoreRpcClient::takeAnswer(CoreMethod method, const rt::Future<CoreValue>& answered) {
  // With other calls out the event loop serves the answers together; after a miss the method
  // is left alone for a while; a pipe without the direct take never answers here.
  if (pending_.size() != 1 || answered.isDone()) return;
  uint8_t& pause = answerPauses_[size_t(method)];
  // After a miss, the next 16 lone calls of this method return here, each lowering the count by
  // one, and the one after them looks again.
  if (pause > 0) {
    --pause;
    return;
  }
  using steady = std::chrono::steady_clock;
  const steady::time_point start = steady::now();
  if (takenSince_ == steady::time_point{}) {
    takenSince_ = start;
    // The budget comes back with the next turn, after the events queued meanwhile.
    rt::post([life = std::weak_ptr<bool>(alive_), this] {
      if (!life.expired()) takenSince_ = {};
    });
  } else if (start - takenSince_ >= timing_.takenPerTurn) {
    // The budget is time elapsed since the turn's first look and is tested before a look starts,
    // so with the defaults one begun at 990 microseconds may still use its window of 50.
    return;
  }
  const std::weak_ptr<bool> life = alive_;
  const steady::time_point until = start + timing_.answerWindow;
  for (;;) {
    // Rounded up so that a remainder below one microsecond still gives a positive wait.
    const auto left = std::chrono::ceil<std::chrono::microseconds>(until - steady::now());
    if (left.count() <= 0) break;
    std::optional<QByteArray> frame = transport_.takeFrame(left);
    if (!frame) break;
    // Counted before the frame is handled, so the subscription already knows to skip its later
    // delivery.
    ++takenAhead_;
    receive(InboxItem{true, std::move(*frame), std::nullopt, {}});
    if (life.expired()) return;
    // Answered, or a frame now waits in the inbox (a large one decoding): the loop goes on.
    if (answered.isDone() || draining_) break;
  }
  if (!answered.isDone()) pause = missedAnswerPause;
}

void CoreRpcClient::removePending(int64_t id, const rt::Completer<CoreValue>& handle) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  // The entry is erased before completion, so whatever that sets going finds the call gone. The
  // empty value settles a future that invoke no longer awaits.
  rt::Completer<CoreValue> removed = it->second.handle;
  pending_.erase(it);
  if (removed.future().sameAs(handle.future()) && !removed.isCompleted()) removed.complete(CoreValue{});
}

void CoreRpcClient::receive(InboxItem item) {
  // The usual frame is handled right here; the inbox keeps the order while one is being handled
  // or waits for its decoding.
  if (!draining_ && inbox_.empty() && !(item.isFrame && item.frame.size() >= largeFrameThreshold)) {
    const std::weak_ptr<bool> life = alive_;
    // Marks the client busy: a frame received from within handleItem goes to inbox_ and is drained
    // below, after this one.
    draining_ = true;
    handleItem(item);
    if (life.expired()) return;
    draining_ = false;
    if (!inbox_.empty()) drainInbox();
    return;
  }
  // A frame of 51200 bytes or more comes here even when nothing is queued; one of 51199 can still
  // be handled above.
  inbox_.push_back(std::move(item));
  if (!draining_) drainInbox();
}

// Ends a std::exception as a log line, so that one bad item does not leave draining_ set and block
// the inbox.
void CoreRpcClient::handleItem(InboxItem& item) {
  try {
    if (!item.isFrame) failPending(*item.failure, &item.ids);
    else handleFrame(item.frame);
  } catch (const std::exception& e) {
    logParseFailure(errorText(e));
  }
}

QCoro::Task<> CoreRpcClient::drainInbox() {
  const std::weak_ptr<bool> life = alive_;
  // Stays set across the wait for a worker, so a small reply that arrives after a large one queues
  // behind it.
  draining_ = true;
  while (!inbox_.empty()) {
    // Moved out and popped before the wait, because receive may push onto inbox_ meanwhile.
    InboxItem item = std::move(inbox_.front());
    inbox_.pop_front();
    if (!item.isFrame || item.frame.size() < largeFrameThreshold) {
      handleItem(item);
    } else {
      try {
        co_await handleLargeFrame(std::move(item.frame));
      } catch (const std::exception& e) {
        logParseFailure(errorText(e));
      }
    }
    if (life.expired()) co_return;
  }
  draining_ = false;
}

void CoreRpcClient::logParseFailure(const QString& text) {
  commonPrint().log(QStringLiteral("Failed to parse transport data: ") + text, LogLevel::error);
}

namespace {
// The answer the core writes most, {"id":"<digits>","result":<value>} and nothing else, read
// without building the envelope (a literal result without the JSON reader at all). Any other
// frame, and any doubt, goes the general way, which also reports what is wrong with it.
struct PlainAnswer {
  // Points into the frame's bytes and is valid only as long as they are.
  std::string_view id;
  Json result;
};
std::optional<PlainAnswer> plainAnswer(const QByteArray& bytes) {
  // In {"id":"12","result":true} the id ends at 9 and the value starts at 20; without the closing
  // brace it is the four characters true.
  constexpr std::string_view head = R"({"id":")", mid = R"(","result":)";
  const std::string_view s(bytes.constData(), size_t(bytes.size()));
  // The prefix test also rules out an empty frame, on which back() would be undefined.
  if (!s.starts_with(head) || s.back() != '}') return std::nullopt;
  size_t idEnd = head.size();
  while (idEnd < s.size() && s[idEnd] >= '0' && s[idEnd] <= '9') ++idEnd;
  if (idEnd == head.size() || s.substr(idEnd, mid.size()) != mid) return std::nullopt;
  const size_t valueAt = idEnd + mid.size();
  if (valueAt >= s.size() - 1) return std::nullopt;
  // For {"id":"1","result":1,"file":"x"} this cut is 1,"file":"x", which does not parse as one
  // value, so the frame goes the general way.
  const std::string_view value = s.substr(valueAt, s.size() - 1 - valueAt);
  PlainAnswer out{s.substr(head.size(), idEnd - head.size()), Json()};
  // A frame that matches a literal is plain ASCII throughout, so the UTF-8 check is left to the
  // other values.
  if (value == "true") out.result = true;
  else if (value == "false") out.result = false;
  else if (value == "null") out.result = nullptr;
  else if (!QByteArrayView(bytes).isValidUtf8()) return std::nullopt;
  else if (auto parsed = tryParseJson(value)) out.result = std::move(*parsed);
  else return std::nullopt;  // not one value: more keys follow, or the frame is broken
  return out;
}
}  // namespace

void CoreRpcClient::handleFrame(const QByteArray& bytes) {
  try {
    if (auto plain = plainAnswer(bytes)) {
      const std::optional<int64_t> n = parseId(plain->id);
      auto it = n ? pending_.find(*n) : pending_.end();
      // A call with a model takes the general way, which runs it over the decoded frame.
      if (it == pending_.end() || !it->second.model) {
        CoreMethodResponse reply;
        reply.result = std::move(plain->result);
        // The reply's own id is not filled in here, so the parsed one goes along. The outer
        // optional says that parsing was done, the inner one whether it gave a number.
        handleResponse(std::move(reply), {}, false, std::optional<std::optional<int64_t>>(n));
        return;
      }
    }
    Json object = decodeFrame(bytes);
    // A push only queues its events for later turns, also when it was taken by a waiting call.
    if (isPushFrame(object)) {
      handleData(DecodedFrame{std::move(object), {}, false});
      return;
    }
    // Only the model of the call this frame answers is needed here.
    std::optional<int64_t> n;
    auto id = object.find("id");
    if (id != object.end() && id->is_string()) n = parseId(std::string_view(id->get_ref<const std::string&>()));
    CoreResultModel model;
    if (n) {
      auto it = pending_.find(*n);
      if (it != pending_.end() && it->second.model) model = it->second.model;
    }
    DecodedFrame frame = withResultModel(model, std::move(object));
    // A present "id" that is not text fails in fromJson, as before; otherwise n is its number.
    handleResponse(CoreMethodResponse::fromJson(std::move(frame.object)), std::move(frame.modelled), frame.hasModel,
                   std::optional<std::optional<int64_t>>(n));
  } catch (const std::exception& e) {
    logParseFailure(errorText(e));
  }
}

QCoro::Task<> CoreRpcClient::handleLargeFrame(QByteArray bytes) {
  const std::weak_ptr<bool> life = alive_;
  try {
    // The models are copied before the worker starts, as it must not read pending_. The bytes move
    // into the job, which therefore depends on nothing in the client.
    auto decoding = rt::inWorker(&decodeInWorker, DecodeJob{std::move(bytes), pendingModels()});
    WorkerResult r = co_await std::move(decoding);
    if (life.expired()) {
      // Nobody waits for it any more; a spilled reply's file still goes.
      if (!r.error && !isPushFrame(r.frame.object)) {
        std::optional<CoreMethodResponse> orphan;
        try {
          orphan = CoreMethodResponse::fromJson(std::move(r.frame.object));
        } catch (const std::exception&) {
          // not a reply: nothing to discard
        }
        if (orphan) rt::spawn(discardSpilledResponse(std::move(*orphan)), QStringLiteral("orphaned reply"));
      }
      co_return;
    }
    if (r.error) std::rethrow_exception(r.error);
    handleData(std::move(r.frame));
  } catch (const std::exception& e) {
    logParseFailure(errorText(e));
  }
}

std::map<int64_t, CoreResultModel> CoreRpcClient::pendingModels() const {
  std::map<int64_t, CoreResultModel> out;
  for (const auto& [id, p] : pending_)
    if (p.model) out.emplace(id, p.model);
  return out;
}

void CoreRpcClient::handleData(DecodedFrame frame) {
  if (isPushFrame(frame.object)) handleMethodCall(CoreMethodCall::fromJson(frame.object));
  else handleResponse(CoreMethodResponse::fromJson(std::move(frame.object)), std::move(frame.modelled), frame.hasModel);
}

void CoreRpcClient::handleMethodCall(const CoreMethodCall& call) {
  if (call.method != CoreMethod::message) {
    commonPrint().log(QStringLiteral("Unknown core callback method: ") + wireName(call.method), LogLevel::warning);
    return;
  }
  for (const auto& e : coreEventsFromData(call.arguments)) CoreEventManager::instance().sendEvent(e);
}

void CoreRpcClient::handleResponse(CoreMethodResponse reply, std::any modelled, bool hasModel,
                                   std::optional<std::optional<int64_t>> parsedId) {
  // Set before matching, so even a reply nobody waits for extends the idle limit of the calls
  // still out.
  lastActivity_ = rt::Clock::now();
  std::optional<Pending> entry;
  if (auto id = parsedId ? *parsedId : parseId(reply.id)) {
    auto it = pending_.find(*id);
    if (it != pending_.end()) {
      // Taken out before completion, so a second reply with the same id finds no call and is
      // discarded.
      entry = std::move(it->second);
      pending_.erase(it);
    }
  }
  if (!entry || entry->handle.isCompleted()) {
    discardSpilledResponse(reply);
    return;
  }
  if (!reply.file) {
    complete(entry->handle, std::move(reply), std::move(modelled), hasModel);
    return;
  }
  // The lambda captures nothing: parameters live in the coroutine's frame, while captures would
  // vanish with the temporary lambda at the first suspension.
  [](std::weak_ptr<bool> life, CoreRpcClient* self, rt::Completer<CoreValue> handle, CoreMethodResponse reply,
     CoreResultModel model) -> QCoro::Task<> {
    ResolvedReply r = co_await resolveSpilledResponse(std::move(reply), std::move(model));
    if (life.expired()) {
      // The entry has left pending_, so failPending cannot reach this handle and it has to be
      // settled here.
      if (!handle.isCompleted()) handle.completeError(std::make_exception_ptr(clientClosedError()));
      co_return;
    }
    self->complete(handle, std::move(r.reply), std::move(r.modelled), r.hasModel);
  }(alive_, this, entry->handle, std::move(reply), entry->model);
}

void CoreRpcClient::complete(rt::Completer<CoreValue> handle, CoreMethodResponse reply, std::any modelled, bool hasModel) {
  if (handle.isCompleted()) return;
  if (!reply.error) handle.complete(CoreValue{std::move(reply.result), std::move(modelled), hasModel});
  else handle.completeError(std::make_exception_ptr(CoreMethodException(reply.error->code, reply.error->message, reply.error->details)));
}

void CoreRpcClient::receiveEvent(const TransportEvent& e) {
  std::optional<CoreMethodException> failure;
  if (e.kind == TransportEvent::Kind::failed) failure = transportFailedError(failureText(e.error));
  else if (e.kind == TransportEvent::Kind::disconnected) failure = transportDisconnectedError();
  if (!failure) return;
  std::vector<int64_t> ids;
  for (const auto& [id, p] : pending_) ids.push_back(id);
  // The failure queues behind frames already received. If reply 4 is decoding when the pipe breaks
  // with 4 and 5 outstanding, 4 can still be answered and 5 fails; a call made later is not on the
  // list.
  receive(InboxItem{false, {}, failure, std::move(ids)});
}

// A null ids means every outstanding call. The handles are gathered and their entries erased
// before the first completion, because a resumed caller may invoke again and change pending_.
void CoreRpcClient::failPending(const CoreMethodException& failure, const std::vector<int64_t>* ids) {
  std::vector<rt::Completer<CoreValue>> handles;
  if (ids) {
    for (int64_t id : *ids) {
      auto it = pending_.find(id);
      if (it == pending_.end()) continue;
      handles.push_back(it->second.handle);
      pending_.erase(it);
    }
  } else {
    for (auto& [id, p] : pending_) handles.push_back(p.handle);
    pending_.clear();
  }
  for (auto& h : handles)
    if (!h.isCompleted()) h.completeError(std::make_exception_ptr(failure));
}

rt::Future<void> CoreRpcClient::close() {
  if (closing_) return *closing_;
  // Set before the calls are failed, so a caller that retries at once is refused. A repeated close
  // returns this same future.
  closing_ = settledFuture();
  failPending(clientClosedError(), nullptr);
  frameSubscription_.cancel();
  eventSubscription_.cancel();
  return *closing_;
}

}  // namespace ks::core
