#pragma once
// The editor's clipboard channel: short texts through the toolkit's clipboard, long ones (65536
// UTF-16 units and more) as a "Clipboard.setData" method call encoded in a background worker.
// Writes are serialised process-wide, and a read waits for the pending write.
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

// The platform channel the long path talks to: a JSON method call in, the encoded reply envelope
// out, or none when no handler answers. The default one answers "Clipboard.setData" and
// "Clipboard.getData" from the toolkit's clipboard (tk::Clipboard::instance()).
using ClipboardChannelSend = std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray message)>;
// Replaces the channel (tests: a failing or absent handler); {} restores the default.
void setClipboardChannel(ClipboardChannelSend send);

// Bytes of a method call {"method": ..., "args": ...}, and of success and error envelopes
// ([result] / [code, message, details]), as the channel carries them.
QByteArray encodeClipboardMethodCall(const QString& method, const QJsonValue& args);
QByteArray encodeClipboardSuccess(const QJsonValue& result);
QByteArray encodeClipboardError(const QString& code, const QString& message);

}  // namespace scrivane
