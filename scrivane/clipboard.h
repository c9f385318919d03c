#pragma once
// The editor's clipboard channel: short texts through the toolkit's clipboard, long ones (65536
// UTF-16 units and more) as a "Clipboard.setData" call on the toolkit's platform channel, encoded
// in a background worker; reads are "Clipboard.getData" calls, long replies decoded in a worker.
// Writes are serialised process-wide, and a read waits for the pending write.
#include "platform/toolkit/services/platform_channel.h"
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace scrivane {

// Texts of fewer units go the direct way; replies of fewer bytes are decoded on the UI thread.
inline constexpr int kClipboardDirectLimit = 65536;

// True when the text reached the clipboard; false when the write failed with an exception.
QCoro::Task<bool> setClipboardText(QString text);
// The clipboard's plain text, or none. A missing handler or an error envelope throws.
QCoro::Task<std::optional<QString>> getClipboardText();

// Tests replace the handler of the toolkit's platform channel (a failing or absent one) with one
// over bytes; {} installs the toolkit's clipboard handler again.
using ClipboardChannelSend = tk::PlatformMessenger::Handler;
void setClipboardChannel(ClipboardChannelSend send);

// Bytes of a method call and of success and error envelopes in the channel's codec, for such
// handlers.
QByteArray encodeClipboardMethodCall(const QString& method, const QJsonValue& args);
QByteArray encodeClipboardSuccess(const QJsonValue& result);
QByteArray encodeClipboardError(const QString& code, const QString& message);

}  // namespace scrivane
