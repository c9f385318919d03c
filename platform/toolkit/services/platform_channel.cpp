#include "platform/toolkit/services/platform_channel.h"
#include "platform/toolkit/services/clipboard_channel.h"
#include <memory>
#include <utility>

namespace tk {

QByteArray JsonMethodCodec::encodeMethodCall(const MethodCall& call) {
  ks::Json j = ks::Json::object();
  j["method"] = ks::toStd(call.method);
  j["args"] = call.arguments;
  return ks::jsonBytes(j);
}

MethodCall JsonMethodCodec::decodeMethodCall(const QByteArray& bytes) {
  const ks::Json j = ks::parseJson(bytes);
  if (!j.is_object() || !j.contains("method") || !j["method"].is_string())
    throw ks::FormatError(QStringLiteral("Invalid method call"));
  return {ks::toQ(j["method"].get<std::string>()), j.value("args", ks::Json())};
}

QByteArray JsonMethodCodec::encodeSuccessEnvelope(const ks::Json& result) { return ks::jsonBytes(ks::Json::array({result})); }

QByteArray JsonMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message, const ks::Json& details) {
  return ks::jsonBytes(ks::Json::array({ks::toStd(code), ks::toStd(message), details}));
}

ks::Json JsonMethodCodec::decodeEnvelope(const QByteArray& bytes) {
  const ks::Json j = ks::parseJson(bytes);
  if (j.is_array() && j.size() == 1) return j[0];
  if (j.is_array() && j.size() == 3 && j[0].is_string() && (j[1].is_string() || j[1].is_null()))
    throw PlatformException(ks::toQ(j[0].get<std::string>()), j[1].is_null() ? QString() : ks::toQ(j[1].get<std::string>()), j[2]);
  throw ks::FormatError(QStringLiteral("Invalid envelope"));
}

ks::Json JsonMethodCodec::decodeReply(const std::optional<QByteArray>& reply, const QString& channel) {
  if (!reply) throw MissingPluginException(QStringLiteral("No implementation found on channel ") + channel);
  return decodeEnvelope(*reply);
}

PlatformMessenger& PlatformMessenger::instance() {
  static PlatformMessenger* m = [] {
    auto* made = new PlatformMessenger;
    installClipboardHandler(*made);
    return made;
  }();
  return *m;
}

void PlatformMessenger::setHandler(const QString& channel, Handler handler) {
  if (handler) handlers_[channel] = std::move(handler);
  else handlers_.erase(channel);
}

QCoro::Task<PlatformMessenger::Reply> PlatformMessenger::send(QString channel, QByteArray message) {
  auto it = handlers_.find(channel);
  if (it == handlers_.end()) co_return std::nullopt;
  Handler handler = it->second;  // the handler may replace itself while it answers
  auto answering = handler(std::move(message));
  co_return co_await std::move(answering);
}

QCoro::Task<ks::Json> MethodChannel::invokeMethod(QString method, ks::Json arguments) {
  QByteArray message = JsonMethodCodec::encodeMethodCall({std::move(method), std::move(arguments)});
  auto sending = messenger_.send(name_, std::move(message));
  PlatformMessenger::Reply reply = co_await std::move(sending);
  co_return JsonMethodCodec::decodeReply(reply, name_);
}

void MethodChannel::setMethodCallHandler(CallHandler handler) {
  if (!handler) {
    messenger_.setHandler(name_, {});
    return;
  }
  auto shared = std::make_shared<CallHandler>(std::move(handler));
  messenger_.setHandler(name_, [shared](QByteArray message) -> QCoro::Task<PlatformMessenger::Reply> {
    std::optional<QByteArray> reply;
    try {
      MethodCall call = JsonMethodCodec::decodeMethodCall(message);
      auto answering = (*shared)(std::move(call));
      ks::Json result = co_await std::move(answering);
      reply = JsonMethodCodec::encodeSuccessEnvelope(result);
    } catch (const MissingPluginException&) {
      reply.reset();
    } catch (const ks::AppException& e) {
      reply = JsonMethodCodec::encodeErrorEnvelope(e.code(), e.message(), e.details());
    } catch (const std::exception& e) {
      reply = JsonMethodCodec::encodeErrorEnvelope(QStringLiteral("error"), QString::fromUtf8(e.what()));
    }
    co_return reply;
  });
}

}  // namespace tk
