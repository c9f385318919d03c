#pragma once
// Captured bodies decoded for display: text with a preview and a highlighting language,
// Protocol Buffers or gRPC text, an image, or bytes for a hex view.
#include "verdane/core/models/mitm_records.h"
#include "verdane/common/modules/mitm_shared_types.h"
#include <QByteArray>
#include <optional>

namespace ks {

enum class MitmBodyKind { text, image, binary };
KS_ENUM(MitmBodyKind, KS_E(text), KS_E(image), KS_E(binary))
enum class MitmBodyFormat { plain, protobuf };
KS_ENUM(MitmBodyFormat, KS_E(plain), KS_E(protobuf))

struct MitmBodyContent {
  MitmBodyKind kind = MitmBodyKind::binary;
  QByteArray bytes;
  QString text;
  QString preview;
  HighlightLanguage language = HighlightLanguage::text;
  bool truncated = false;
  QString encoding;
  MitmBodyFormat format = MitmBodyFormat::plain;
  QString charset;
  friend bool operator==(const MitmBodyContent&, const MitmBodyContent&) = default;
};

struct MitmBodyRead {
  MitmBody body;
  QString contentType;
  QString grpcOverLimitNote;
};

struct MitmCharsetRead {
  MitmBodyContent first;
  QByteArray transcoded;
  QString contentType;
};

MitmBodyContent readMitmBody(const MitmBodyRead& input);
MitmBodyContent readMitmCharsetText(const MitmCharsetRead& input);

std::optional<QString> mitmBodyText(const QByteArray& bytes, bool truncated = false);
QString mitmBodyCopyText(const MitmBody& body);
QString mitmHeaderValue(const MitmHeaders& headers, const QString& name);
// The declared character set in lower case; empty for none and for UTF-8 or ASCII.
QString mitmDeclaredCharset(const QByteArray& bytes, const QString& contentType);

int mitmHexOffsetDigits(qint64 total);
QString mitmHexLine(const QByteArray& bytes, qsizetype start, int count);

}  // namespace ks
