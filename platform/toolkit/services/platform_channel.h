#pragma once
// Platform channels: encoded messages between the toolkit and the platform side by channel name,
// the JSON method-call codec, and method channels on both.
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tk {

// The channel the toolkit's system services (the clipboard) answer on.
inline const QString kPlatformChannel = QStringLiteral("tk/platform");

// A method call: the method's name and its arguments (any JSON value, null without any).
struct MethodCall {
  QString method;
  ks::Json arguments;
};

// The handler of a channel answered with an error envelope: its code, message and details.
class PlatformException : public ks::AppException {
 public:
  using AppException::AppException;
};

// Nothing answered a call: no handler exists on the channel or it does not take the method.
class MissingPluginException : public ks::AppException {
 public:
  explicit MissingPluginException(QString message) : AppException(QStringLiteral("missing_plugin"), std::move(message)) {}
};

// The JSON method-call codec. A call is {"method": name, "args": arguments}; a reply is a success
// envelope [result] or an error envelope [code, message, details].
struct JsonMethodCodec {
  static QByteArray encodeMethodCall(const MethodCall& call);
  // The call in the bytes; ks::FormatError for anything else.
  static MethodCall decodeMethodCall(const QByteArray& bytes);
  static QByteArray encodeSuccessEnvelope(const ks::Json& result);
  static QByteArray encodeErrorEnvelope(const QString& code, const QString& message, const ks::Json& details = nullptr);
  // The result of a success envelope; PlatformException for an error envelope, ks::FormatError
  // for bytes that are neither.
  static ks::Json decodeEnvelope(const QByteArray& bytes);
  // A reply as a method channel sees it: none is MissingPluginException naming the channel,
  // otherwise decodeEnvelope. Safe on any thread (long replies are decoded in workers).
  static ks::Json decodeReply(const std::optional<QByteArray>& reply, const QString& channel);
};

// Carries messages by channel name to the handler set for it. A handler answers with reply bytes,
// or with none when it does not take the message; a message on a channel without a handler gets
// none. A handler's own exception reaches the sender. Process-wide, UI thread only; it starts with
// the clipboard's handler on kPlatformChannel.
class PlatformMessenger {
 public:
  using Reply = std::optional<QByteArray>;
  using Handler = std::function<QCoro::Task<Reply>(QByteArray message)>;
  static PlatformMessenger& instance();
  // Sets or (with {}) removes the channel's handler.
  void setHandler(const QString& channel, Handler handler);
  bool hasHandler(const QString& channel) const { return handlers_.count(channel) > 0; }
  QCoro::Task<Reply> send(QString channel, QByteArray message);

 private:
  std::map<QString, Handler> handlers_;
};

// Method calls on one channel of a messenger, in the JSON method-call codec.
class MethodChannel {
 public:
  explicit MethodChannel(QString name, PlatformMessenger& messenger = PlatformMessenger::instance())
      : name_(std::move(name)), messenger_(messenger) {}
  const QString& name() const { return name_; }
  // The result of the call; PlatformException for an error envelope, MissingPluginException when
  // nothing answered.
  QCoro::Task<ks::Json> invokeMethod(QString method, ks::Json arguments = nullptr);
  // Answers the channel's calls: a result goes back in a success envelope, a PlatformException
  // or any other failure in an error envelope, a MissingPluginException as no reply. {} removes it.
  using CallHandler = std::function<QCoro::Task<ks::Json>(MethodCall call)>;
  void setMethodCallHandler(CallHandler handler);

 private:
  QString name_;
  PlatformMessenger& messenger_;
};

}  // namespace tk
