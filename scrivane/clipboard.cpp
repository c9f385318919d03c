/*
 * Moves plain text to and from the clipboard without blocking the UI thread on long texts. A short
 * write with nothing pending goes straight to the toolkit; any other write joins a chain in which
 * each one waits for the completion signal of the one before. Reads wait for the newest signal,
 * then send a request and decode the reply. The one shared state is the signal slot in
 * pendingWrite().
 */
#include "scrivane/clipboard.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/services/clipboard_channel.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace scrivane {

namespace {

const QString kSetData = QStringLiteral("Clipboard.setData");
const QString kGetData = QStringLiteral("Clipboard.getData");

// Completion of the newest long or queued write (shared by every editor of the process).
std::shared_ptr<rt::Future<void>>& pendingWrite() {
  static std::shared_ptr<rt::Future<void>> p;
  return p;
}

QCoro::Task<std::optional<QByteArray>> sendOnPlatformChannel(QByteArray message) {
  auto sending = tk::PlatformMessenger::instance().send(tk::kPlatformChannel, std::move(message));
  co_return co_await std::move(sending);
}

// Also called from a worker, so it must not touch UI state.
ks::Json decodeReply(const std::optional<QByteArray>& reply) {
  return tk::JsonMethodCodec::decodeReply(reply, tk::kPlatformChannel);
}

QByteArray encodeSetData(QString text) {
  ks::Json args = ks::Json::object();
  args["text"] = ks::toStd(text);
  return tk::JsonMethodCodec::encodeMethodCall({kSetData, std::move(args)});
}

QCoro::Task<bool> toolkitWrite(QString text) {
  auto writing = rt::toTask(tk::Clipboard::instance().setText(text));
  co_return co_await std::move(writing);
}

// Runs one link of the chain: waits for the previous write, if there is one, then picks the route
// by length. 65535 units still go through the toolkit, 65536 are encoded in a worker.
QCoro::Task<bool> write(std::shared_ptr<rt::Future<void>> previous, QString text) {
  if (previous) {
    try {
      co_await *previous;
    } catch (...) {
      // a failed earlier write does not hold up this one
    }
  }
  if (text.size() >= kClipboardDirectLimit) {
    auto encoding = rt::inWorker(encodeSetData, std::move(text));
    QByteArray message = co_await std::move(encoding);
    auto sending = sendOnPlatformChannel(std::move(message));
    std::optional<QByteArray> reply = co_await std::move(sending);
    // Called for its exceptions only: an error reply throws here, so the true below is reached
    // only after a success.
    decodeReply(reply);
    co_return true;
  }
  auto writing = toolkitWrite(std::move(text));
  co_return co_await std::move(writing);
}

ks::Json toJson(const QJsonValue& v) {
  // A QJsonDocument holds just an array or an object at its root, so the value travels inside a
  // one-element array: "a" becomes ["a"], and [0] takes it out again.
  return ks::parseJson(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))[0];
}

}  // namespace

QByteArray encodeClipboardMethodCall(const QString& method, const QJsonValue& args) {
  return tk::JsonMethodCodec::encodeMethodCall({method, toJson(args)});
}

QByteArray encodeClipboardSuccess(const QJsonValue& result) { return tk::JsonMethodCodec::encodeSuccessEnvelope(toJson(result)); }

QByteArray encodeClipboardError(const QString& code, const QString& message) {
  return tk::JsonMethodCodec::encodeErrorEnvelope(code, message);
}

void setClipboardChannel(ClipboardChannelSend send) {
  if (send) tk::PlatformMessenger::instance().setHandler(tk::kPlatformChannel, std::move(send));
  else tk::installClipboardHandler();
}

QCoro::Task<bool> setClipboardText(QString text) {
  if (!pendingWrite() && text.size() < kClipboardDirectLimit) {
    auto direct = toolkitWrite(std::move(text));
    co_return co_await std::move(direct);
  }
  rt::Completer<void> done;
  auto signal = std::make_shared<rt::Future<void>>(done.future());
  // No co_await stands between reading the old signal and storing the new one, so calls on one
  // thread queue in the order they were made.
  auto previous = pendingWrite();
  pendingWrite() = signal;
  bool ok = false;
  std::exception_ptr other;
  try {
    auto writing = write(std::move(previous), std::move(text));
    ok = co_await std::move(writing);
  } catch (const ks::AppException&) {
    ok = false;  // an error envelope, no handler, or a reply in no known shape
  } catch (...) {
    // Kept rather than thrown at once: the signal below must complete first, or every waiting read
    // and write would hang.
    other = std::current_exception();
  }
  done.complete();
  // Cleared only while the slot is still this write's. If B queued behind A, the slot holds B's
  // signal when A ends, and B clears it later.
  if (pendingWrite() == signal) pendingWrite().reset();
  if (other) std::rethrow_exception(other);
  co_return ok;
}

QCoro::Task<std::optional<QString>> getClipboardText() {
  // The copy keeps the future alive while the writer empties the slot. Just the write pending at
  // this moment is awaited.
  if (auto pending = pendingWrite()) {
    co_await *pending;
  }
  auto message = tk::JsonMethodCodec::encodeMethodCall({kGetData, "text/plain"});
  auto sending = sendOnPlatformChannel(std::move(message));
  std::optional<QByteArray> reply = co_await std::move(sending);
  ks::Json result;
  // An absent reply is decoded here as well, so its error is raised without a trip to a worker.
  if (!reply || reply->size() < kClipboardDirectLimit) {
    result = decodeReply(reply);
  } else {
    auto decoding = rt::inWorker([](QByteArray r) { return decodeReply(std::optional<QByteArray>(std::move(r))); }, *reply);
    result = co_await std::move(decoding);
  }
  if (result.is_null()) co_return std::nullopt;
  if (!result.is_object()) throw ks::FormatError(QStringLiteral("The clipboard answered no map"));
  auto text = result.find("text");
  // A map without a string under "text" counts as an empty clipboard, not as an error.
  if (text == result.end() || !text->is_string()) co_return std::nullopt;
  co_return ks::toQ(text->get<std::string>());
}

}  // namespace scrivane
