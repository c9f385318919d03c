#include "verdane/common/modules/mitm_export.h"
#include "verdane/common/modules/mitm_body.h"
#include <QUrl>
#include <QUrlQuery>

namespace ks {

namespace {

constexpr qsizetype kInlineBodyLimit = 128 * 1024;

std::string utf8(const QString& s) { return s.toStdString(); }

Json harText(const MitmBody& body) {
  const QByteArray bytes = QByteArray::fromBase64(body.data.toLatin1());
  std::optional<QString> text;
  if (body.encoding.isEmpty()) text = mitmBodyText(bytes);
  Json out = Json::object();
  out["text"] = utf8(text ? *text : body.data);
  if (!text) out["encoding"] = "base64";
  if (body.truncated) out["comment"] = "truncated";
  return out;
}

Json harHeaders(const MitmHeaders& headers) {
  Json out = Json::array();
  for (const auto& [name, values] : headers)
    for (const auto& v : values) out.push_back(Json{{"name", utf8(name)}, {"value", utf8(v)}});
  return out;
}

QString authorityOf(const QUrl& url) {
  QString a = url.host(QUrl::FullyEncoded);
  if (a.contains(QLatin1Char(':'))) a = QLatin1Char('[') + a + QLatin1Char(']');
  if (url.port() >= 0) a += QLatin1Char(':') + QString::number(url.port());
  return a;
}

// Text to read and copy: lines end with a line feed, and a blank line stands before the body.
QString rawMessage(const QString& firstLine, const MitmHeaders& headers, const std::optional<MitmBody>& body) {
  QString out = firstLine;
  for (const auto& [name, values] : headers)
    for (const auto& v : values) out += QLatin1Char('\n') + name + QStringLiteral(": ") + v;
  if (body && !body->data.isEmpty()) out += QStringLiteral("\n\n") + mitmBodyCopyText(*body);
  return out;
}

}  // namespace

QString mitmShellQuoted(const QString& text) {
  return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

QString mitmHar(const MitmHarInput& in) {
  const MitmExchange& x = in.exchange;
  const qint64 ttfb = x.ttfb > 0 ? x.ttfb : x.duration;
  std::optional<Json> responseText, requestText;
  if (in.responseBody) responseText = harText(*in.responseBody);
  if (in.requestBody && !in.requestBody->data.isEmpty()) requestText = harText(*in.requestBody);

  Json query = Json::array();
  const QUrl url(x.url);
  if (url.isValid())
    for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
      query.push_back(Json{{"name", utf8(k)}, {"value", utf8(v)}});

  Json request = Json::object();
  request["method"] = utf8(x.method);
  request["url"] = utf8(x.url);
  request["httpVersion"] = utf8(x.proto);
  request["cookies"] = Json::array();
  request["headers"] = harHeaders(x.requestHeader);
  request["queryString"] = query;
  request["headersSize"] = -1;
  request["bodySize"] = x.requestSize;
  if (requestText) {
    Json post = Json::object();
    post["mimeType"] = utf8(mitmHeaderValue(x.requestHeader, QStringLiteral("Content-Type")));
    post["text"] = (*requestText)["text"];
    if (requestText->contains("encoding")) post["_encoding"] = (*requestText)["encoding"];
    request["postData"] = post;
  }

  Json content = Json::object();
  content["size"] = in.responseBody ? qint64(QByteArray::fromBase64(in.responseBody->data.toLatin1()).size()) : x.responseSize;
  const QString mime = mitmHeaderValue(x.responseHeader, QStringLiteral("Content-Type"));
  content["mimeType"] = utf8(mime.isEmpty() ? QStringLiteral("x-unknown") : mime);
  if (responseText)
    for (auto it = responseText->begin(); it != responseText->end(); ++it) content[it.key()] = it.value();

  Json response = Json::object();
  response["status"] = x.status;
  response["statusText"] = "";
  response["httpVersion"] = utf8(x.proto);
  response["cookies"] = Json::array();
  response["headers"] = harHeaders(x.responseHeader);
  response["content"] = content;
  response["redirectURL"] = utf8(mitmHeaderValue(x.responseHeader, QStringLiteral("Location")));
  response["headersSize"] = -1;
  response["bodySize"] = x.responseSize;

  Json entry = Json::object();
  entry["startedDateTime"] = utf8(x.start.toUTC().toString(Qt::ISODateWithMs));
  entry["time"] = x.duration;
  entry["request"] = request;
  entry["response"] = response;
  entry["cache"] = Json::object();
  entry["timings"] = Json{{"send", 0}, {"wait", ttfb}, {"receive", ttfb < x.duration ? x.duration - ttfb : 0}};
  if (!x.connection.isEmpty()) entry["connection"] = utf8(x.connection);

  Json log = Json::object();
  log["version"] = "1.2";
  log["creator"] = Json{{"name", "Kestrova"}, {"version", utf8(in.appVersion)}};
  log["entries"] = Json::array({entry});
  return toQ(Json{{"log", log}}.dump(2));
}

QString mitmCurl(const MitmExchange& x, const std::optional<MitmBody>& requestBody) {
  std::optional<QByteArray> bytes;
  if (requestBody) bytes = QByteArray::fromBase64(requestBody->data.toLatin1());
  if (bytes && bytes->isEmpty()) bytes.reset();
  const QUrl url(x.url);
  const std::optional<QString> authority = url.isValid() ? std::optional<QString>(authorityOf(url)) : std::nullopt;

  // The URL goes out as captured: no [] or {} globbing, no folding of "/../" segments.
  QStringList args{mitmShellQuoted(x.url), QStringLiteral("--globoff"), QStringLiteral("--path-as-is")};
  if (x.method == QLatin1String("HEAD")) args << QStringLiteral("--head");
  else if (x.method != (bytes ? QStringLiteral("POST") : QStringLiteral("GET")))
    args << QStringLiteral("-X ") + mitmShellQuoted(x.method);
  bool compressed = false;
  for (const auto& [name, values] : x.requestHeader) {
    const QString low = name.toLower();
    if (low == QLatin1String("accept-encoding")) compressed = true;
    for (const auto& v : values) {
      if (low == QLatin1String("content-length")) continue;
      if (low == QLatin1String("host") && authority && v == *authority) continue;
      if (low == QLatin1String("content-encoding") && bytes && requestBody->encoding.isEmpty()) continue;
      // "Name:" with nothing after it tells curl to drop the header; "Name;" sends it empty.
      args << QStringLiteral("-H ") + mitmShellQuoted(v.isEmpty() ? name + QLatin1Char(';') : name + QStringLiteral(": ") + v);
    }
  }
  if (compressed) args << QStringLiteral("--compressed");
  std::optional<QString> text;
  if (bytes) {
    // One argument may hold less than 128 KiB (Linux's MAX_ARG_STRLEN, its NUL included), so
    // larger text goes through standard input like binary bodies.
    if (bytes->size() < kInlineBodyLimit) text = mitmBodyText(*bytes);
    args << (text ? QStringLiteral("--data-raw ") + mitmShellQuoted(*text) : QStringLiteral("--data-binary @-"));
  }
  QString command = QStringLiteral("curl ") + args.join(QStringLiteral(" \\\n  "));
  if (bytes && !text)
    command = QStringLiteral("printf '%s' '") + QString::fromLatin1(bytes->toBase64()) +
              QStringLiteral("' | base64 --decode | ") + command;
  return command;
}

QString mitmRawRequest(const MitmRawInput& in) {
  const MitmExchange& x = in.exchange;
  const QUrl url(x.url);
  QString target = x.url;
  if (url.isValid() && !url.authority().isEmpty()) {
    target = url.path(QUrl::FullyEncoded);
    if (target.isEmpty()) target = QStringLiteral("/");
    if (url.hasQuery()) target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
  }
  return rawMessage(x.method + QLatin1Char(' ') + target + QLatin1Char(' ') + x.proto, x.requestHeader, in.body);
}

QString mitmRawResponse(const MitmRawInput& in) {
  const MitmExchange& x = in.exchange;
  return rawMessage(x.proto + QLatin1Char(' ') + QString::number(x.status), x.responseHeader, in.body);
}

}  // namespace ks
