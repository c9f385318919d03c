#include "verdane/common/modules/mitm_body.h"
#include "verdane/common/modules/mitm_parser_p.h"
#include "verdane/common/modules/mitm_protobuf.h"
#include <QRegularExpression>
#include <QStringDecoder>

namespace ks {

namespace {

constexpr int kPreviewChars = 3000;
constexpr int kPreviewLines = 30;

QString mediaTypeOf(const QString& contentType) {
  const qsizetype semi = contentType.indexOf(QLatin1Char(';'));
  return (semi < 0 ? contentType : contentType.left(semi)).trimmed().toLower();
}

// A leading byte-order mark is part of the recorded bytes: copies and exports must keep it.
std::optional<QString> decodeUtf8(const QByteArray& bytes, bool replace) {
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString s = dec(bytes);
  if (dec.hasError() && !replace) return std::nullopt;
  return s;
}

std::optional<QString> readableText(const QString& text) {
  int controls = 0;
  for (QChar c : text) {
    const ushort u = c.unicode();
    if (u == 0) return std::nullopt;
    if (u < 32 && u != 9 && u != 10 && u != 13) ++controls;
  }
  if (controls == 0) return text;
  if (qint64(controls) * 100 > text.size()) return std::nullopt;
  QString out = text;
  for (QChar& c : out) {
    const ushort u = c.unicode();
    if (u < 32 && u != 9 && u != 10 && u != 13) c = QChar(0xFFFD);
  }
  return out;
}

QString previewOf(const QString& text) {
  const qsizetype limit = std::min<qsizetype>(text.size(), kPreviewChars);
  int feeds = 0;
  for (qsizetype i = 0; i < limit; ++i)
    if (text[i] == QLatin1Char('\n') && ++feeds == kPreviewLines) return text.left(i);
  return text.left(limit);
}

HighlightLanguage languageOf(const QString& media, const QString& text) {
  if (media.contains(QLatin1String("json"))) return HighlightLanguage::json;
  if (media.contains(QLatin1String("javascript")) || media.contains(QLatin1String("ecmascript"))) return HighlightLanguage::javaScript;
  if (media.contains(QLatin1String("xml")) || media.contains(QLatin1String("html"))) return HighlightLanguage::xml;
  if (!media.isEmpty()) return HighlightLanguage::text;
  for (QChar c : text) {
    if (c.isSpace()) continue;
    return (c == QLatin1Char('{') || c == QLatin1Char('[')) ? HighlightLanguage::json : HighlightLanguage::text;
  }
  return HighlightLanguage::text;
}

MitmBodyContent textContent(const QByteArray& bytes, const QString& text, const QString& media, bool truncated,
                            const QString& charset = {}) {
  MitmBodyContent c;
  c.kind = MitmBodyKind::text;
  c.bytes = bytes;
  c.language = languageOf(media, text);
  c.text = text;
  if (c.language == HighlightLanguage::json) {
    if (auto parsed = tryParseJson(text.toStdString())) c.text = toQ(parsed->dump(2));
  }
  c.preview = previewOf(c.text);
  c.truncated = truncated;
  c.charset = charset;
  return c;
}

MitmBodyContent protobufContent(const QByteArray& bytes, const QString& text, bool truncated) {
  MitmBodyContent c;
  c.kind = MitmBodyKind::text;
  c.bytes = bytes;
  c.text = text;
  c.preview = previewOf(text);
  c.truncated = truncated;
  c.format = MitmBodyFormat::protobuf;
  return c;
}

}  // namespace

QString mitmDeclaredCharset(const QByteArray& bytes, const QString& contentType) {
  // The parameter name is matched in any letter case: "Charset=GBK" is as valid as "charset=gbk".
  static const QRegularExpression param(
      withEcmaScriptSpaces(QStringLiteral(R"(charset\s*=\s*["']?([\w.:-]+))")),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression markup(
      withEcmaScriptSpaces(QStringLiteral(R"(<(?:meta[^>]+charset|\?xml[^>]+encoding)\s*=\s*["']?([\w.:-]+))")),
      QRegularExpression::CaseInsensitiveOption);
  QString found;
  if (auto m = param.match(contentType); m.hasMatch()) {
    found = m.captured(1);
  } else {
    const QString media = mediaTypeOf(contentType);
    if (media.isEmpty() || media.contains(QLatin1String("ml"))) {
      if (auto mm = markup.match(QString::fromLatin1(bytes.left(1024))); mm.hasMatch()) found = mm.captured(1);
    }
  }
  found = found.toLower();
  if (found == QLatin1String("utf-8") || found == QLatin1String("utf8") || found == QLatin1String("us-ascii") ||
      found == QLatin1String("ascii"))
    return {};
  return found;
}

MitmBodyContent readMitmBody(const MitmBodyRead& in) {
  const QByteArray bytes = QByteArray::fromBase64(in.body.data.toLatin1());
  const QString media = mediaTypeOf(in.contentType);
  const bool cut = in.body.truncated;
  MitmBodyContent bin;
  bin.bytes = bytes;
  bin.truncated = cut;
  if (!in.body.encoding.isEmpty()) {
    bin.encoding = in.body.encoding;
    return bin;
  }
  if (media.startsWith(QLatin1String("image/")) && !media.contains(QLatin1String("svg"))) {
    bin.kind = MitmBodyKind::image;
    return bin;
  }
  if (media.startsWith(QLatin1String("application/grpc"))) {
    if (auto t = mitmGrpcText(bytes, in.grpcOverLimitNote, cut)) return protobufContent(bytes, *t, cut);
  } else if (media.contains(QLatin1String("proto"))) {
    if (auto t = mitmProtobufText(bytes, cut)) return protobufContent(bytes, *t, cut);
  }
  const QString charset = mitmDeclaredCharset(bytes, in.contentType);
  if (auto text = decodeUtf8(bytes, cut))
    if (auto readable = readableText(*text)) return textContent(bytes, *readable, media, cut, charset);
  if (!charset.isEmpty()) {
    bin.charset = charset;
    return bin;
  }
  if (!cut && (media.isEmpty() || media == QLatin1String("application/octet-stream")))
    if (auto t = mitmProtobufText(bytes, false, true)) return protobufContent(bytes, *t, cut);
  return bin;
}

MitmBodyContent readMitmCharsetText(const MitmCharsetRead& in) {
  auto text = decodeUtf8(in.transcoded, true);
  auto readable = text ? readableText(*text) : std::nullopt;
  if (!readable) return in.first;
  return textContent(in.first.bytes, *readable, mediaTypeOf(in.contentType), in.first.truncated);
}

std::optional<QString> mitmBodyText(const QByteArray& bytes, bool truncated) {
  auto text = decodeUtf8(bytes, truncated);
  if (!text) return std::nullopt;
  for (QChar c : *text) {
    const ushort u = c.unicode();
    if (u < 32 && u != 9 && u != 10 && u != 13) return std::nullopt;
  }
  return text;
}

QString mitmBodyCopyText(const MitmBody& body) {
  if (!body.encoding.isEmpty()) return body.data;
  if (auto t = mitmBodyText(QByteArray::fromBase64(body.data.toLatin1()), body.truncated)) return *t;
  return body.data;
}

QString mitmHeaderValue(const MitmHeaders& headers, const QString& name) {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0 && !v.isEmpty()) return v.front();
  return {};
}

int mitmHexOffsetDigits(qint64 total) {
  int digits = 1;
  for (quint64 v = quint64(total); v >= 16; v >>= 4) ++digits;
  return std::max(6, digits);
}

QString mitmHexLine(const QByteArray& bytes, qsizetype start, int count) {
  static const char* hex = "0123456789abcdef";
  QString out = QStringLiteral("%1").arg(quint64(start), mitmHexOffsetDigits(bytes.size()), 16, QLatin1Char('0'));
  out += QStringLiteral("  ");
  QString chars;
  for (qsizetype i = start; i < start + count; ++i) {
    if (i < bytes.size()) {
      const uchar b = uchar(bytes[i]);
      out += QLatin1Char(hex[b >> 4]);
      out += QLatin1Char(hex[b & 15]);
      out += QLatin1Char(' ');
      chars += (b < 32 || b > 126) ? QLatin1Char('.') : QLatin1Char(char(b));
    } else {
      out += QStringLiteral("   ");
    }
  }
  return out + QLatin1Char(' ') + chars;
}

}  // namespace ks
