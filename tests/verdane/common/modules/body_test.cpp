#include "module_test_util.h"
#include "verdane/common/modules/mitm_body.h"
#include "verdane/common/modules/mitm_protobuf.h"
#include <zlib.h>

using namespace ks;

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

QByteArray gzip(const QByteArray& plain) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(int(deflateBound(&zs, uLong(plain.size()))) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
  zs.avail_in = uInt(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(qsizetype(zs.total_out));
  deflateEnd(&zs);
  return out;
}

QByteArray frame(uchar flags, const QByteArray& payload) {
  QByteArray f;
  f.append(char(flags));
  const quint32 n = quint32(payload.size());
  f.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
  return f + payload;
}

QByteArray lengthDelimited(int field, const QByteArray& payload) {
  QByteArray out;
  out.append(char((field << 3) | 2));
  quint64 n = quint64(payload.size());
  do {
    uchar b = n & 0x7f;
    n >>= 7;
    if (n) b |= 0x80;
    out.append(char(b));
  } while (n);
  return out + payload;
}

TEST(Protobuf, Values) {
  const std::pair<const char*, const char*> cases[] = {
      {"089601", "1: 150"},
      {"08ffffffffffffffffff01", "1: 18446744073709551615"},
      {"110100000000000000", "2: 0x0000000000000001"},
      {"1d78563412", "3: 0x12345678"},
      {"220568656c6c6f", "4: \"hello\""},
      {"2a00", "5: \"\""},
      {"2a03089601", "5 {\n  1: 150\n}"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mitmProtobufText(hex(in)), QString::fromUtf8(out)) << in;
  EXPECT_EQ(mitmProtobufText(QByteArray()), std::nullopt);
  EXPECT_EQ(mitmProtobufText(hex("0b")), std::nullopt);              // start group
  EXPECT_EQ(mitmProtobufText(hex("0896010b"), true), QStringLiteral("1: 150"));
  EXPECT_EQ(mitmProtobufText(hex("2a020b00")), QStringLiteral("5: <0b00>"));  // a group inside falls back to bytes
  EXPECT_EQ(mitmProtobufText(hex("b0a22101"), false, true), std::nullopt);  // field 70000 when guessed
  EXPECT_TRUE(mitmProtobufText(hex("b0a22101")));
}

TEST(Protobuf, NestingLimitAndLongBytes) {
  QByteArray msg = hex("0801");
  for (int i = 0; i < 17; ++i) msg = lengthDelimited(1, msg);
  const QString text = *mitmProtobufText(msg);
  EXPECT_EQ(text.count(QLatin1Char('{')), 16);
  EXPECT_TRUE(text.contains(QStringLiteral("1: <")));
  QByteArray blob(300, '\x01');
  blob[0] = char(0xff);
  const QString big = *mitmProtobufText(lengthDelimited(2, blob));
  EXPECT_TRUE(big.startsWith(QStringLiteral("2: <ff0101")));
  EXPECT_TRUE(big.endsWith(QString(QChar(0x2026)) + QStringLiteral(" 300 bytes>")));
}

TEST(Grpc, Frames) {
  const QByteArray two = frame(0, hex("089601")) + frame(0, hex("1001"));
  EXPECT_EQ(mitmGrpcText(two, "note", false), QStringLiteral("# 1\n1: 150\n# 2\n2: 1"));
  EXPECT_EQ(mitmGrpcText(two + hex("000102"), "note", false), std::nullopt);
  EXPECT_EQ(mitmGrpcText(two + hex("000102"), "note", true), QStringLiteral("# 1\n1: 150\n# 2\n2: 1"));
  EXPECT_EQ(mitmGrpcText(QByteArray(), "note", false), std::nullopt);
  EXPECT_EQ(mitmGrpcText(frame(0x80, "grpc-status: 0\r\n"), "note", false), QStringLiteral("# 1\ngrpc-status: 0"));
  EXPECT_EQ(mitmGrpcText(frame(1, gzip(hex("089601"))), "note", false), QStringLiteral("# 1\n1: 150"));
}

// The inflate budget is shared by all frames of a stream: a bomb shows its compressed bytes.
TEST(Grpc, InflateBudget) {
  const QByteArray bomb = gzip(QByteArray(9 * 1024 * 1024, '\0'));
  const QString text = *mitmGrpcText(frame(1, bomb), "Inflates past 8 MB; shown compressed", false);
  EXPECT_TRUE(text.startsWith(QStringLiteral("# 1\nInflates past 8 MB; shown compressed\n<")));
  const QByteArray half = gzip(QByteArray(5 * 1024 * 1024, '\0'));
  const QString shared = *mitmGrpcText(frame(1, half) + frame(1, half), "over", false);
  EXPECT_EQ(shared.count(QStringLiteral("over")), 1);
  bool over = false;
  EXPECT_EQ(mitmGunzip(QByteArray("not gzip"), 100, &over), std::nullopt);
  EXPECT_FALSE(over);
  EXPECT_EQ(mitmGunzip(gzip("hello"), 100, &over), QByteArray("hello"));
  EXPECT_EQ(mitmGunzip(gzip(QByteArray(1000, 'a')), 999, &over), std::nullopt);
  EXPECT_TRUE(over);
}

MitmBodyContent body(const QByteArray& bytes, const QString& contentType, bool truncated = false, const QString& encoding = {}) {
  return readMitmBody({MitmBody{QString::fromLatin1(bytes.toBase64()), truncated, encoding}, contentType, "note"});
}

TEST(BodyViews, Kinds) {
  EXPECT_EQ(body("{}", "application/json", false, "br").kind, MitmBodyKind::binary);
  EXPECT_EQ(body("{}", "application/json", false, "br").encoding, QStringLiteral("br"));
  EXPECT_EQ(body("\x89PNG", "image/png").kind, MitmBodyKind::image);
  const auto svg = body("<svg/>", "image/svg+xml");
  EXPECT_EQ(svg.kind, MitmBodyKind::text);
  EXPECT_EQ(svg.language, HighlightLanguage::xml);
  const auto grpc = body("not frames", "application/grpc-web+proto");
  EXPECT_EQ(grpc.kind, MitmBodyKind::text);
  EXPECT_EQ(grpc.format, MitmBodyFormat::plain);
  const auto nul = body(hex("0800"), "application/octet-stream");
  EXPECT_EQ(nul.format, MitmBodyFormat::protobuf);
  EXPECT_EQ(nul.text, QStringLiteral("1: 0"));
  const auto json = body(R"({"a":[1,2]})", "");
  EXPECT_EQ(json.language, HighlightLanguage::json);
  EXPECT_EQ(json.text, QStringLiteral("{\n  \"a\": [\n    1,\n    2\n  ]\n}"));
  const auto cut = body(R"({"a":[1,)", "application/json", true);
  EXPECT_EQ(cut.text, QStringLiteral(R"({"a":[1,)"));
  EXPECT_EQ(cut.language, HighlightLanguage::json);
  // Nested too deep to lay out safely: shown as it came.
  const QByteArray deep = QByteArray(600, '[') + QByteArray(600, ']');
  EXPECT_EQ(body(deep, "application/json").text, QString::fromLatin1(deep));
  EXPECT_EQ(body("x", "text/javascript").language, HighlightLanguage::javaScript);
}

TEST(BodyViews, ControlCharacters) {
  QByteArray two(200, 'a'), three(200, 'a');
  two[10] = two[20] = '\f';
  three[10] = three[20] = three[30] = '\f';
  const auto ok = body(two, "text/plain");
  EXPECT_EQ(ok.kind, MitmBodyKind::text);
  EXPECT_EQ(ok.text.count(QChar(0xFFFD)), 2);
  EXPECT_EQ(body(three, "text/plain").kind, MitmBodyKind::binary);
}

TEST(BodyViews, DeclaredCharset) {
  QByteArray meta = "<html><head><meta charset=\"gbk\"></head>";
  EXPECT_EQ(body(meta + "\xb0\xa1", "text/html").charset, QStringLiteral("gbk"));
  QByteArray late = QByteArray(1100, ' ') + meta + "\xb0\xa1";
  EXPECT_EQ(body(late, "text/html").charset, QString());
  EXPECT_EQ(body("x", "text/plain; charset=UTF-8").charset, QString());
  // The parameter name is found whatever its case, and any white space may stand around its "=".
  for (const char* ct : {"text/plain; charset=GBK", "text/plain; Charset=gbk", "text/plain; CHARSET = \"gbk\"",
                         "text/plain; charset\u00a0=\u3000gbk"})
    EXPECT_EQ(mitmDeclaredCharset("\xb0\xa1", QString::fromUtf8(ct)), QStringLiteral("gbk")) << ct;
  EXPECT_EQ(body("<meta charset\xa0=\xa0\"gbk\">\xb0\xa1", "text/html").charset, QStringLiteral("gbk"));
  const auto first = body("\xb0\xa1\xb0\xa1", "text/plain; Charset=GBK");
  EXPECT_EQ(first.kind, MitmBodyKind::binary);
  EXPECT_EQ(first.charset, QStringLiteral("gbk"));
  const auto second = readMitmCharsetText({first, QByteArray("\xe5\x95\x8a\xe5\x95\x8a"), "text/plain; Charset=GBK"});
  EXPECT_EQ(second.kind, MitmBodyKind::text);
  EXPECT_EQ(second.text, QString::fromUtf8("\xe5\x95\x8a\xe5\x95\x8a"));
  EXPECT_EQ(second.bytes, first.bytes);
  EXPECT_EQ(second.charset, QString());
}

TEST(BodyViews, Preview) {
  QString many;
  for (int i = 0; i < 10000; ++i) many += QStringLiteral("0123456789\n");
  const auto lines = body(many.toUtf8(), "text/plain");
  EXPECT_EQ(lines.preview.count(QLatin1Char('\n')), 29);
  EXPECT_EQ(lines.preview.size(), 30 * 11 - 1);
  EXPECT_EQ(body(QByteArray(5000, 'x'), "text/plain").preview.size(), 3000);
}

TEST(BodyViews, TextHelpers) {
  EXPECT_EQ(mitmBodyText("a\tb\r\n"), QStringLiteral("a\tb\r\n"));
  EXPECT_EQ(mitmBodyText(QByteArray("a\0b", 3)), std::nullopt);
  EXPECT_EQ(mitmBodyText("\xe5\x95"), std::nullopt);
  EXPECT_TRUE(mitmBodyText("\xe5\x95", true));
  EXPECT_EQ(mitmBodyCopyText({QStringLiteral("aGk="), false, {}}), QStringLiteral("hi"));
  EXPECT_EQ(mitmBodyCopyText({QStringLiteral("aGk="), false, QStringLiteral("gzip")}), QStringLiteral("aGk="));
  MitmHeaders h;
  h.insert("X-Empty", {});
  h.insert("content-type", {"a/b", "c/d"});
  EXPECT_EQ(mitmHeaderValue(h, "Content-Type"), QStringLiteral("a/b"));
  EXPECT_EQ(mitmHeaderValue(h, "X-Empty"), QString());
}

TEST(BodyViews, HexLines) {
  const QByteArray bytes = QByteArray("0123456789abcdefABCD");
  EXPECT_EQ(mitmHexLine(bytes, 16, 16), QStringLiteral("000010  41 42 43 44 ") + QString(36, QLatin1Char(' ')) + QStringLiteral(" ABCD"));
  EXPECT_EQ(mitmHexLine(QByteArray("\x00\x7f", 2), 0, 4), QStringLiteral("000000  00 7f        .."));
  EXPECT_EQ(mitmHexOffsetDigits(0x1000000), 7);
  EXPECT_EQ(mitmHexOffsetDigits(20), 6);
}

}  // namespace
