#include "platform/toolkit/services/clipboard_channel.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tk {
namespace {

// qGuiApp is a plain cast: a core application would pass for a GUI one.
QClipboard* systemClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

ks::Json setData(const ks::Json& args) {
  if (!args.is_object() || !args.contains("text") || !args["text"].is_string())
    throw ks::ArgumentError(QStringLiteral("Clipboard.setData needs a text"));
  QClipboard* c = systemClipboard();
  if (!c) throw PlatformException(QStringLiteral("clipboard_unavailable"), QStringLiteral("No clipboard in this process"));
  const QString text = ks::toQ(args["text"].get<std::string>());
  c->setText(text);
  // The platform may refuse silently (another program holding the clipboard open): say so.
  if (c->text() != text)
    throw PlatformException(QStringLiteral("clipboard_write"), QStringLiteral("The clipboard did not take the text"));
  return nullptr;
}

ks::Json getData() {
  QClipboard* c = systemClipboard();
  const QMimeData* data = c ? c->mimeData() : nullptr;
  if (!data || !data->hasText()) return nullptr;
  ks::Json result = ks::Json::object();
  result["text"] = ks::toStd(data->text());
  return result;
}

}  // namespace

void installClipboardHandler(PlatformMessenger& messenger) {
  MethodChannel(kPlatformChannel, messenger).setMethodCallHandler([](MethodCall call) -> QCoro::Task<ks::Json> {
    if (call.method == QStringLiteral("Clipboard.setData")) co_return setData(call.arguments);
    if (call.method == QStringLiteral("Clipboard.getData")) co_return getData();
    throw MissingPluginException(call.method);
  });
}

}  // namespace tk
