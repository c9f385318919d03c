#include "module_test_util.h"
#include "verdane/common/modules/mitm_body.h"
#include "verdane/common/modules/mitm_export.h"
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ks;

namespace {

QString b64(const QByteArray& b) { return QString::fromLatin1(b.toBase64()); }
QByteArray gzipLike() { return QByteArray("\x1f\x8b\x08\x00binary", 10); }

MitmExchange exchange() {
  MitmExchange x;
  x.id = 7;
  x.start = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
  x.duration = 120;
  x.ttfb = 40;
  x.method = "POST";
  x.url = "https://api.example.com:8443/v1/items?id=1&id=2&q=a%20b";
  x.proto = "HTTP/1.1";
  x.status = 302;
  x.requestSize = 13;
  x.responseSize = 99;
  x.requestHeader.insert("Host", {"api.example.com:8443"});
  x.requestHeader.insert("Content-Length", {"13"});
  x.requestHeader.insert("Accept-Encoding", {"gzip, br"});
  x.requestHeader.insert("Content-Type", {"application/json"});
  x.requestHeader.insert("X-Quote", {"it's \"here\" $HOME `id` \\ \n!"});
  x.responseHeader.insert("Location", {"https://example.com/next"});
  x.responseHeader.insert("Content-Type", {"application/json"});
  return x;
}

// HAR 1.2: every member the format requires, with its type.
void expectHar12(const Json& har) {
  ASSERT_TRUE(har.is_object() && har.contains("log"));
  const Json& log = har["log"];
  EXPECT_EQ(log["version"], "1.2");
  ASSERT_TRUE(log["creator"].is_object());
  EXPECT_TRUE(log["creator"]["name"].is_string());
  EXPECT_TRUE(log["creator"]["version"].is_string());
  ASSERT_TRUE(log["entries"].is_array());
  for (const auto& e : log["entries"]) {
    ASSERT_TRUE(e["startedDateTime"].is_string());
    EXPECT_TRUE(QDateTime::fromString(toQ(e["startedDateTime"].get<std::string>()), Qt::ISODateWithMs).isValid());
    EXPECT_TRUE(e["time"].is_number());
    EXPECT_TRUE(e["cache"].is_object());
    for (const char* k : {"send", "wait", "receive"}) {
      ASSERT_TRUE(e["timings"][k].is_number()) << k;
      EXPECT_GE(e["timings"][k].get<double>(), -1) << k;
    }
    const Json& rq = e["request"];
    for (const char* k : {"method", "url", "httpVersion"}) EXPECT_TRUE(rq[k].is_string()) << k;
    for (const char* k : {"cookies", "headers", "queryString"}) EXPECT_TRUE(rq[k].is_array()) << k;
    for (const char* k : {"headersSize", "bodySize"}) EXPECT_TRUE(rq[k].is_number_integer()) << k;
    if (rq.contains("postData")) {
      EXPECT_TRUE(rq["postData"]["mimeType"].is_string());
      EXPECT_TRUE(rq["postData"]["text"].is_string());
    }
    for (const auto& list : {rq["headers"], rq["queryString"], e["response"]["headers"]})
      for (const auto& nv : list) EXPECT_TRUE(nv["name"].is_string() && nv["value"].is_string());
    const Json& rs = e["response"];
    EXPECT_TRUE(rs["status"].is_number_integer());
    for (const char* k : {"statusText", "httpVersion", "redirectURL"}) EXPECT_TRUE(rs[k].is_string()) << k;
    for (const char* k : {"cookies", "headers"}) EXPECT_TRUE(rs[k].is_array()) << k;
    for (const char* k : {"headersSize", "bodySize"}) EXPECT_TRUE(rs[k].is_number_integer()) << k;
    EXPECT_TRUE(rs["content"]["size"].is_number_integer());
    EXPECT_TRUE(rs["content"]["mimeType"].is_string());
  }
}

TEST(HarExport, HasTheRequiredStructure) {
  const MitmBody request{b64(R"({"a":"b"})"), true, {}};
  const MitmBody response{b64(gzipLike()), true, "gzip"};
  const Json har = Json::parse(mitmHar({exchange(), request, response, "1.2.3"}).toStdString());
  expectHar12(har);
  const Json& e = har["log"]["entries"][0];
  EXPECT_EQ(har["log"]["creator"]["name"], "Kestrova");
  EXPECT_EQ(e["startedDateTime"], "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(e["timings"], Json::parse(R"({"send":0,"wait":40,"receive":80})"));
  EXPECT_EQ(e["request"]["queryString"], Json::parse(R"([{"name":"id","value":"1"},{"name":"id","value":"2"},{"name":"q","value":"a b"}])"));
  EXPECT_EQ(e["request"]["postData"], Json::parse(R"({"mimeType":"application/json","text":"{\"a\":\"b\"}"})"));
  const Json& content = e["response"]["content"];
  EXPECT_EQ(content["encoding"], "base64");
  EXPECT_EQ(content["comment"], "truncated");
  EXPECT_EQ(content["size"], gzipLike().size());
  EXPECT_EQ(e["response"]["redirectURL"], "https://example.com/next");
  EXPECT_FALSE(e.contains("connection"));
}

TEST(HarExport, WithoutBodiesOrTimeToFirstByte) {
  MitmExchange x = exchange();
  x.ttfb = 0;
  x.connection = "c1";
  x.responseHeader = {};
  const Json har = Json::parse(mitmHar({x, MitmBody{}, std::nullopt, "1"}).toStdString());
  expectHar12(har);
  const Json& e = har["log"]["entries"][0];
  EXPECT_EQ(e["timings"]["wait"], 120);
  EXPECT_EQ(e["timings"]["receive"], 0);
  EXPECT_FALSE(e["request"].contains("postData"));
  EXPECT_EQ(e["response"]["content"]["size"], 99);
  EXPECT_EQ(e["response"]["content"]["mimeType"], "x-unknown");
  EXPECT_EQ(e["connection"], "c1");
}

// Runs the command through a POSIX shell with `curl` replaced by a script that prints each
// argument on its own line (NUL-separated) and then its standard input.
QStringList runCurl(const QString& command, QByteArray* stdinSeen) {
  QTemporaryDir dir;
  QFile fake(dir.filePath("curl"));
  fake.open(QIODevice::WriteOnly);
  fake.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done\nprintf 'STDIN\\0'\n"
             "case \" $* \" in *\" @- \"*) cat ;; esac\n");
  fake.close();
  fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess sh;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PATH", dir.path() + ":" + env.value("PATH"));
  sh.setProcessEnvironment(env);
  // A command longer than one argument may be (128 KiB) is read by the shell as a paste would be.
  if (command.toUtf8().size() < 128 * 1024) {
    sh.start("/bin/sh", {"-c", command});
  } else {
    sh.start("/bin/sh", {"-c", "eval \"$(cat)\""});
    sh.write(command.toUtf8());
    sh.closeWriteChannel();
  }
  EXPECT_TRUE(sh.waitForFinished(20000));
  EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
  const QByteArray out = sh.readAllStandardOutput();
  const qsizetype mark = out.indexOf(QByteArray("STDIN\0", 6));
  EXPECT_GE(mark, 0);
  *stdinSeen = out.mid(mark + 6);
  QStringList args;
  for (const auto& a : out.left(mark).split('\0'))
    if (!a.isEmpty()) args << QString::fromUtf8(a);
  return args;
}

TEST(CurlExport, ShellRunsTheSameRequest) {
  const MitmExchange x = exchange();
  const QString json = R"({"k":"it's"})";
  QByteArray in;
  const QStringList args = runCurl(mitmCurl(x, MitmBody{b64(json.toUtf8()), false, {}}), &in);
  EXPECT_EQ(args, (QStringList{x.url, "--globoff", "--path-as-is", "-H", "Accept-Encoding: gzip, br", "-H", "Content-Type: application/json", "-H",
                               QStringLiteral("X-Quote: it's \"here\" $HOME `id` \\ \n!"), "--compressed", "--data-raw",
                               json}));
  EXPECT_TRUE(in.isEmpty());
}

TEST(CurlExport, MethodsHostsAndBinaryBodies) {
  MitmExchange x = exchange();
  x.method = "GET";
  x.requestHeader = {};
  x.requestHeader.insert("Host", {"other.example.com"});
  QByteArray in;
  EXPECT_EQ(runCurl(mitmCurl(x, MitmBody{b64("q=1"), false, {}}), &in),
            (QStringList{x.url, "--globoff", "--path-as-is", "-X", "GET", "-H", "Host: other.example.com", "--data-raw", "q=1"}));
  x.method = "HEAD";
  EXPECT_EQ(runCurl(mitmCurl(x, std::nullopt), &in), (QStringList{x.url, "--globoff", "--path-as-is", "--head", "-H", "Host: other.example.com"}));
  x.method = "PUT";
  x.requestHeader.insert("Content-Encoding", {"gzip"});
  const QByteArray binary("\x00\x01\xff'\n", 5);
  const QString cmd = mitmCurl(x, MitmBody{b64(binary), false, {}});
  EXPECT_TRUE(cmd.startsWith("printf '%s' '"));
  EXPECT_EQ(runCurl(cmd, &in), (QStringList{x.url, "--globoff", "--path-as-is", "-X", "PUT", "-H", "Host: other.example.com", "--data-binary", "@-"}));
  EXPECT_EQ(in, binary);
}

TEST(CurlExport, EmptyHeadersAndLargeTextBodies) {
  MitmExchange x = exchange();
  x.requestHeader = {};
  x.requestHeader.insert("X-Empty", {""});
  QByteArray in;
  // "X-Empty:" would make curl drop the header.
  EXPECT_EQ(runCurl(mitmCurl(x, std::nullopt), &in), (QStringList{x.url, "--globoff", "--path-as-is", "-X", "POST", "-H", "X-Empty;"}));
  struct Case {
    qsizetype size;
    bool inline_;
  };
  for (const Case& c : {Case{128 * 1024 - 1, true}, Case{128 * 1024, false}, Case{300 * 1024, false}}) {
    QByteArray text(c.size, 'a');
    text[0] = '\'';
    const QString cmd = mitmCurl(x, MitmBody{b64(text), false, {}});
    EXPECT_EQ(cmd.startsWith("printf '%s' '"), !c.inline_) << c.size;
    const QStringList args = runCurl(cmd, &in);
    ASSERT_GE(args.size(), 2) << c.size;
    if (c.inline_) {
      EXPECT_EQ(args.mid(args.size() - 2), (QStringList{"--data-raw", QString::fromLatin1(text)}));
      EXPECT_TRUE(in.isEmpty());
    } else {
      EXPECT_EQ(args.mid(args.size() - 2), (QStringList{"--data-binary", "@-"}));
      EXPECT_EQ(in, text) << c.size;
    }
  }
}

// A leading byte-order mark is part of the body: every export keeps its three bytes.
TEST(BodyExports, KeepALeadingByteOrderMark) {
  const QByteArray bom = QByteArray("\xEF\xBB\xBF{\"k\":1}");
  MitmExchange x = exchange();
  x.requestHeader = {};
  const MitmBody body{b64(bom), false, {}};
  const Json har = Json::parse(mitmHar({x, body, body, "1"}).toStdString());
  EXPECT_EQ(har["log"]["entries"][0]["request"]["postData"]["text"], bom.toStdString());
  EXPECT_EQ(har["log"]["entries"][0]["response"]["content"]["text"], bom.toStdString());
  EXPECT_TRUE(mitmRawRequest({x, body}).toUtf8().endsWith("\n\n" + bom));
  EXPECT_TRUE(mitmRawResponse({x, body}).toUtf8().endsWith("\n\n" + bom));
  EXPECT_EQ(mitmBodyCopyText(body).toUtf8(), bom);
  // Compared as bytes: reading the argument back through QString would drop the mark again.
  EXPECT_TRUE(mitmCurl(x, body).toUtf8().endsWith("--data-raw '" + bom + "'"));
  const MitmBodyContent shown = readMitmBody({body, "text/plain", {}});
  EXPECT_EQ(shown.kind, MitmBodyKind::text);
  EXPECT_EQ(shown.bytes, bom);
}

TEST(RawExport, UsesLineFeedsAndABlankLineBeforeTheBody) {
  MitmExchange x = exchange();
  x.requestHeader.remove("X-Quote");
  const QString req = mitmRawRequest({x, MitmBody{b64("{}"), false, {}}});
  EXPECT_TRUE(req.startsWith("POST /v1/items?id=1&id=2&q=a%20b HTTP/1.1\nHost: api.example.com:8443\n"));
  EXPECT_TRUE(req.endsWith("\n\n{}"));
  EXPECT_FALSE(req.contains(QLatin1Char('\r')));
  x.url = "https://example.com";
  x.requestHeader = {};
  // Without a body nothing follows the head; an empty body counts as none.
  EXPECT_EQ(mitmRawRequest({x, std::nullopt}), QStringLiteral("POST / HTTP/1.1"));
  EXPECT_EQ(mitmRawRequest({x, MitmBody{QString(), false, {}}}), QStringLiteral("POST / HTTP/1.1"));
  EXPECT_EQ(mitmRawResponse({x, MitmBody{b64(QByteArray("\x00\x01", 2)), false, {}}}),
            QStringLiteral("HTTP/1.1 302\nLocation: https://example.com/next\nContent-Type: application/json\n\nAAE="));
}

}  // namespace
