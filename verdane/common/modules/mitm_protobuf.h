#pragma once
// Schema-less views of Protocol Buffers messages and gRPC streams: field numbers and
// values with guessed types, as indented text.
#include <QByteArray>
#include <QString>
#include <optional>

namespace ks {

// `cut`: the bytes may end early; `guessed`: no content type said Protocol Buffers.
std::optional<QString> mitmProtobufText(const QByteArray& bytes, bool cut = false, bool guessed = false);
// A gRPC (or gRPC-Web) stream of length-prefixed frames; `overLimitNote` is placed above
// a compressed frame that inflates past the stream's budget.
std::optional<QString> mitmGrpcText(const QByteArray& bytes, const QString& overLimitNote, bool truncated);

// Inflated bytes of a gzip (or zlib) payload, or none when corrupt or over `budget` bytes;
// `overLimit` tells the two apart.
std::optional<QByteArray> mitmGunzip(const QByteArray& payload, qint64 budget, bool* overLimit);

// Every byte as two lower-case hex digits in angle brackets; past 256 bytes cut with the length.
QString mitmProtobufHex(const QByteArray& bytes);

inline constexpr qint64 kMitmGrpcInflateBudget = 8388608;

}  // namespace ks
