#include "verdane/common/modules/mitm_protobuf.h"
#include "platform/base/json.h"
#include <QStringDecoder>
#include <memory>
#include <vector>
#include <zlib.h>

namespace ks {

namespace {

constexpr uint64_t kMaxField = 536870911;
constexpr int kMaxDepth = 16;

struct Field {
  enum Kind { varint, fixed64, fixed32, text, message, bytes } kind = varint;
  uint64_t number = 0;
  uint64_t value = 0;
  qsizetype start = 0, length = 0;  // payload range in the input
  QString str;
  std::vector<Field> children;
};

bool readVarint(const uchar* d, qsizetype end, qsizetype& pos, uint64_t& out) {
  out = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos >= end) return false;
    const uchar b = d[pos++];
    out |= uint64_t(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) return true;
  }
  return false;
}

std::optional<QString> strictUtf8(const uchar* d, qsizetype len) {
  for (qsizetype i = 0; i < len; ++i) {
    const uchar b = d[i];
    if (b < 32 && b != 9 && b != 10 && b != 13) return std::nullopt;
  }
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = dec(QByteArrayView(reinterpret_cast<const char*>(d), len));
  if (dec.hasError()) return std::nullopt;
  return s;
}

bool parse(const uchar* d, qsizetype start, qsizetype end, int depth, bool cut, std::vector<Field>& out);

void classify(const uchar* d, Field& f, int depth) {
  if (auto s = strictUtf8(d + f.start, f.length)) {
    f.kind = Field::text;
    f.str = *s;
    return;
  }
  if (depth < kMaxDepth) {
    std::vector<Field> nested;
    if (parse(d, f.start, f.start + f.length, depth + 1, false, nested) && !nested.empty()) {
      f.kind = Field::message;
      f.children = std::move(nested);
      return;
    }
  }
  f.kind = Field::bytes;
}

bool parse(const uchar* d, qsizetype start, qsizetype end, int depth, bool cut, std::vector<Field>& out) {
  qsizetype pos = start;
  auto fail = [&]() { return cut && !out.empty(); };
  while (pos < end) {
    uint64_t key = 0;
    if (!readVarint(d, end, pos, key)) return fail();
    Field f;
    f.kind = Field::varint;
    f.number = key >> 3;
    if (f.number == 0 || f.number > kMaxField) return fail();
    switch (key & 7) {
      case 0:
        if (!readVarint(d, end, pos, f.value)) return fail();
        break;
      case 1:
        if (end - pos < 8) return fail();
        for (int i = 7; i >= 0; --i) f.value = (f.value << 8) | d[pos + i];
        pos += 8;
        f.kind = Field::fixed64;
        break;
      case 5:
        if (end - pos < 4) return fail();
        for (int i = 3; i >= 0; --i) f.value = (f.value << 8) | d[pos + i];
        pos += 4;
        f.kind = Field::fixed32;
        break;
      case 2: {
        uint64_t len = 0;
        if (!readVarint(d, end, pos, len)) return fail();
        if (len > uint64_t(end - pos)) return fail();
        f.start = pos;
        f.length = qsizetype(len);
        pos += qsizetype(len);
        classify(d, f, depth);
        break;
      }
      default:
        return fail();
    }
    out.push_back(std::move(f));
  }
  return true;
}

QString hexDigits(const uchar* d, qsizetype len) {
  static const char* digits = "0123456789abcdef";
  QString s;
  s.reserve(len * 2);
  for (qsizetype i = 0; i < len; ++i) {
    s += QLatin1Char(digits[d[i] >> 4]);
    s += QLatin1Char(digits[d[i] & 15]);
  }
  return s;
}

QString hexForm(const uchar* d, qsizetype len) {
  if (len <= 256) return QLatin1Char('<') + hexDigits(d, len) + QLatin1Char('>');
  return QLatin1Char('<') + hexDigits(d, 256) + QChar(0x2026) + QLatin1Char(' ') + QString::number(len) +
         QStringLiteral(" bytes>");
}

void write(const uchar* d, const std::vector<Field>& fields, const QString& indent, QString& out) {
  for (const auto& f : fields) {
    out += indent;
    out += QString::number(f.number);
    switch (f.kind) {
      case Field::varint: out += QStringLiteral(": ") + QString::number(f.value); break;
      case Field::fixed64: out += QStringLiteral(": 0x") + QStringLiteral("%1").arg(f.value, 16, 16, QLatin1Char('0')); break;
      case Field::fixed32: out += QStringLiteral(": 0x") + QStringLiteral("%1").arg(f.value, 8, 16, QLatin1Char('0')); break;
      case Field::text: out += QStringLiteral(": ") + toQ(Json(f.str.toStdString()).dump()); break;
      case Field::bytes: out += QStringLiteral(": ") + hexForm(d + f.start, f.length); break;
      case Field::message:
        out += QStringLiteral(" {\n");
        write(d, f.children, indent + QStringLiteral("  "), out);
        out += indent + QLatin1Char('}');
        break;
    }
    out += QLatin1Char('\n');
  }
}

QString trimEnd(QString s) {
  qsizetype n = s.size();
  while (n > 0 && s[n - 1].isSpace()) --n;
  s.truncate(n);
  return s;
}

}  // namespace

QString mitmProtobufHex(const QByteArray& bytes) {
  return hexForm(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

std::optional<QString> mitmProtobufText(const QByteArray& bytes, bool cut, bool guessed) {
  if (bytes.isEmpty()) return std::nullopt;
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  std::vector<Field> fields;
  if (!parse(d, 0, bytes.size(), 0, cut, fields) || fields.empty()) return std::nullopt;
  if (guessed)
    for (const auto& f : fields)
      if (f.number > 65536) return std::nullopt;
  QString out;
  write(d, fields, QString(), out);
  return trimEnd(out);
}

std::optional<QByteArray> mitmGunzip(const QByteArray& payload, qint64 budget, bool* overLimit) {
  *overLimit = false;
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;  // gzip or zlib header
  std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&zs, [](z_stream* z) { inflateEnd(z); });
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData()));
  zs.avail_in = uInt(payload.size());
  QByteArray out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return std::nullopt;
    const qsizetype got = qsizetype(sizeof chunk - zs.avail_out);
    if (out.size() + got > budget) {
      *overLimit = true;
      return std::nullopt;
    }
    out.append(chunk, got);
    if (rc == Z_OK && got == 0 && zs.avail_in == 0) return std::nullopt;  // stream ends early
  }
  return out;
}

std::optional<QString> mitmGrpcText(const QByteArray& bytes, const QString& note, bool truncated) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype pos = 0;
  int frame = 0;
  qint64 inflated = 0;
  QString out;
  while (n - pos >= 5) {
    const uchar flags = d[pos];
    const quint64 len = (quint64(d[pos + 1]) << 24) | (quint64(d[pos + 2]) << 16) | (quint64(d[pos + 3]) << 8) | d[pos + 4];
    if (len > quint64(n - pos - 5)) {
      if (truncated) break;
      return std::nullopt;
    }
    const QByteArray payload = bytes.mid(pos + 5, qsizetype(len));
    pos += 5 + qsizetype(len);
    out += QStringLiteral("# ") + QString::number(++frame) + QLatin1Char('\n');
    if (flags & 0x80) {
      out += QString::fromLatin1(payload).trimmed();
    } else if (flags & 0x01) {
      bool over = false;
      auto plain = mitmGunzip(payload, kMitmGrpcInflateBudget - inflated, &over);
      if (plain) inflated += plain->size();
      if (over) out += note + QLatin1Char('\n');
      if (plain && !plain->isEmpty()) {
        auto t = mitmProtobufText(*plain);
        out += t ? *t : mitmProtobufHex(*plain);
      } else {
        out += mitmProtobufHex(payload);
      }
    } else {
      auto t = mitmProtobufText(payload);
      out += t ? *t : mitmProtobufHex(payload);
    }
    out += QLatin1Char('\n');
  }
  if (frame == 0 || (!truncated && pos != n)) return std::nullopt;
  return trimEnd(out);
}

}  // namespace ks
