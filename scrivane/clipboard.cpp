#include "scrivane/clipboard.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/services/clipboard.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace scrivane {

namespace {

const QString kChannel = QStringLiteral("scrivane/platform");
const QString kSetData = QStringLiteral("Clipboard.setData");
const QString kGetData = QStringLiteral("Clipboard.getData");

// Completion of the newest long or queued write (shared by every editor of the process).
std::shared_ptr<rt::Future<void>>& pendingWrite() {
  static std::shared_ptr<rt::Future<void>> p;
  return p;
}

// The default channel: answers the two clipboard calls from the toolkit's clipboard.
QCoro::Task<std::optional<QByteArray>> toolkitChannel(QByteArray message) {
  const QJsonObject call = QJsonDocument::fromJson(message).object();
  const QString method = call.value(QStringLiteral("method")).toString();
  if (method == kSetData) {
    const QString text = call.value(QStringLiteral("args")).toObject().value(QStringLiteral("text")).toString();
    auto writing = rt::toTask(tk::Clipboard::instance().setText(text));
    const bool ok = co_await std::move(writing);
    if (!ok) co_return encodeClipboardError(QStringLiteral("clipboard_write"), QStringLiteral("The clipboard refused the text"));
    co_return encodeClipboardSuccess(QJsonValue());
  }
  if (method == kGetData) {
    auto reading = rt::toTask(tk::Clipboard::instance().getText());
    const std::optional<QString> text = co_await std::move(reading);
    if (!text) co_return encodeClipboardSuccess(QJsonValue());
    co_return encodeClipboardSuccess(QJsonObject{{QStringLiteral("text"), *text}});
  }
  co_return std::nullopt;  // no handler for that method
}

ClipboardChannelSend& channelSlot() {
  static ClipboardChannelSend send = toolkitChannel;
  return send;
}

QCoro::Task<std::optional<QByteArray>> send(QByteArray message) {
  auto sending = channelSlot()(std::move(message));
  co_return co_await std::move(sending);
}

// The result of a reply envelope; a missing reply or an error envelope throws.
QJsonValue decodeReply(const std::optional<QByteArray>& reply) {
  if (!reply)
    throw ks::AppException(QStringLiteral("missing_plugin"),
                           QStringLiteral("No implementation found for the clipboard on channel ") + kChannel);
  const QJsonArray envelope = QJsonDocument::fromJson(*reply).array();
  if (envelope.size() == 1) return envelope.at(0);
  if (envelope.size() >= 2)
    throw ks::AppException(envelope.at(0).toString(QStringLiteral("error")), envelope.at(1).toString());
  throw ks::FormatError(QStringLiteral("Invalid envelope on channel ") + kChannel);
}

QByteArray encodeSetData(QString text) {
  return encodeClipboardMethodCall(kSetData, QJsonObject{{QStringLiteral("text"), text}});
}

QCoro::Task<bool> toolkitWrite(QString text) {
  auto writing = rt::toTask(tk::Clipboard::instance().setText(text));
  co_return co_await std::move(writing);
}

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
    auto sending = send(std::move(message));
    std::optional<QByteArray> reply = co_await std::move(sending);
    decodeReply(reply);
    co_return true;
  }
  auto writing = toolkitWrite(std::move(text));
  co_return co_await std::move(writing);
}

}  // namespace

QByteArray encodeClipboardMethodCall(const QString& method, const QJsonValue& args) {
  return QJsonDocument(QJsonObject{{QStringLiteral("method"), method}, {QStringLiteral("args"), args}})
      .toJson(QJsonDocument::Compact);
}

QByteArray encodeClipboardSuccess(const QJsonValue& result) {
  return QJsonDocument(QJsonArray{result}).toJson(QJsonDocument::Compact);
}

QByteArray encodeClipboardError(const QString& code, const QString& message) {
  return QJsonDocument(QJsonArray{code, message, QJsonValue()}).toJson(QJsonDocument::Compact);
}

void setClipboardChannel(ClipboardChannelSend send) { channelSlot() = send ? std::move(send) : toolkitChannel; }

QCoro::Task<bool> setClipboardText(QString text) {
  if (!pendingWrite() && text.size() < kClipboardDirectLimit) {
    auto direct = toolkitWrite(std::move(text));
    co_return co_await std::move(direct);
  }
  rt::Completer<void> done;
  auto signal = std::make_shared<rt::Future<void>>(done.future());
  auto previous = pendingWrite();
  pendingWrite() = signal;
  bool ok = false;
  std::exception_ptr other;
  try {
    auto writing = write(std::move(previous), std::move(text));
    ok = co_await std::move(writing);
  } catch (const ks::AppException&) {
    ok = false;
  } catch (...) {
    other = std::current_exception();
  }
  done.complete();
  if (pendingWrite() == signal) pendingWrite().reset();
  if (other) std::rethrow_exception(other);
  co_return ok;
}

QCoro::Task<std::optional<QString>> getClipboardText() {
  if (auto pending = pendingWrite()) {
    co_await *pending;
  }
  auto message = encodeClipboardMethodCall(kGetData, QStringLiteral("text/plain"));
  auto sending = send(std::move(message));
  std::optional<QByteArray> reply = co_await std::move(sending);
  QJsonValue result;
  if (!reply || reply->size() < kClipboardDirectLimit) {
    result = decodeReply(reply);
  } else {
    auto decoding = rt::inWorker([](QByteArray r) { return decodeReply(std::optional<QByteArray>(std::move(r))); }, *reply);
    result = co_await std::move(decoding);
  }
  if (result.isNull() || result.isUndefined()) co_return std::nullopt;
  if (!result.isObject()) throw ks::FormatError(QStringLiteral("The clipboard answered no map"));
  const QJsonValue text = result.toObject().value(QStringLiteral("text"));
  if (!text.isString()) co_return std::nullopt;
  co_return text.toString();
}

}  // namespace scrivane
