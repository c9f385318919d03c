/*
 * Converts proxy share links to definitions in JSON and back. Reading goes from readShareLink to
 * readOne, which picks a reader by scheme; most readers cut the link with split(), start from
 * base() and add fields with putText, putTls and putTransport. Writing goes from shareLinkOf to
 * the writer for the type, which reads fields with textOf and textAt and joins them with
 * queryText. Anything unreadable is thrown as Unreadable by fail(), from any depth, and becomes a
 * reason in readShareLink. No state is kept between calls, so links are independent of each other.
 */
#include "tools/core_standin/share_links.h"

#include "platform/base/errors.h"
#include <QByteArray>
#include <QHostAddress>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>
#include <cstdio>
#include <optional>
#include <utility>

namespace standin {

using ks::Json;

namespace {

// A line that cannot be read; the text says what is wrong, never what the line holds.
struct Unreadable {
  QString reason;
};
// Marked as not returning, so functions that end in fail() need no value after it.
[[noreturn]] void fail(const QString& reason) { throw Unreadable{reason}; }

std::string utf8(const QString& s) { return s.toStdString(); }

// Strict UTF-8 without NUL or other C0 controls: decoded names and values reach YAML and the UI.
QString cleanText(const QByteArray& bytes, const char* what) {
  // Stateless makes a sequence cut off at the end of the bytes an error, where a stateful decoder
  // would wait for more input. hasError() has a meaning only after the conversion below has run.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) fail(QStringLiteral("%1 is not UTF-8").arg(QLatin1String(what)));
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) fail(QStringLiteral("%1 holds a control character").arg(QLatin1String(what)));
  return text;
}

// Returns -1 for anything that is not a hex digit; unescape relies on the negative value.
int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Percent-decoding that refuses a "%" not followed by two hex digits.
QString unescape(QStringView s, const char* what) {
  // Bytes are collected first and decoded together at the end, because one character may be spread
  // over several escapes: "%C3%A9" is a single letter, and neither half is valid UTF-8 alone.
  QByteArray bytes;
  bytes.reserve(s.size());
  qsizetype run = 0;  // start of the plain run not yet copied
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != u'%') continue;
    bytes.append(s.mid(run, i - run).toUtf8());
    // For "a%20b" the "a" is copied at i = 1, the digits 2 and 0 give 2 * 16 + 0 = 32, a space,
    // and the next run starts at 4 with "b". An escape cut short by the end of the text gets -1
    // and is refused. A "+" is not special and stays a plus.
    const int hi = i + 1 < s.size() ? hexValue(s[i + 1]) : -1, lo = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) fail(QStringLiteral("bad escape in %1").arg(QLatin1String(what)));
    bytes.append(char(hi * 16 + lo));
    i += 2;
    run = i + 1;
  }
  bytes.append(s.mid(run).toUtf8());
  return cleanText(bytes, what);
}

// The counterpart of unescape. Besides letters, digits and "-._~" everything is escaped, so the
// result can stand in any part of a link without being taken for a separator.
QString escape(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

// Base64 in either alphabet, padded or not.
QByteArray unbase64(QStringView s, const char* what) {
  // Padding is stripped here and rebuilt below, so both spellings take one path: "YQ" and "YQ=="
  // both reach the decoder as "YQ==", which is "a".
  QByteArray in = s.trimmed().toLatin1();
  while (in.endsWith('=')) in.chop(1);
  if (in.isEmpty()) fail(QStringLiteral("%1 is empty").arg(QLatin1String(what)));
  for (char& c : in) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      fail(QStringLiteral("%1 is not base64").arg(QLatin1String(what)));
  }
  // A remainder of one character carries six bits, too few for a byte, so no padding can make it
  // valid.
  if (in.size() % 4 == 1) fail(QStringLiteral("%1 is not base64").arg(QLatin1String(what)));
  while (in.size() % 4) in.append('=');
  auto decoded = QByteArray::fromBase64Encoding(in, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) fail(QStringLiteral("%1 is not base64").arg(QLatin1String(what)));
  return *decoded;
}

// The URL alphabet without padding has none of "+", "/" and "=", so the result needs no
// percent-escaping.
QString base64Url(const QString& s) {
  return QString::fromLatin1(s.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

int portOf(QStringView text) {
  if (text.isEmpty()) fail(QStringLiteral("no port"));
  // The length is limited before the sum is built, so the value stays at or below 99999 and cannot
  // overflow. Leading zeros pass within five digits: "00443" is 443.
  if (text.size() > 5) fail(QStringLiteral("port out of range"));
  int port = 0;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') fail(QStringLiteral("port is not a number"));
    port = port * 10 + (c.unicode() - '0');
  }
  if (port < 1 || port > 65535) fail(QStringLiteral("port out of range"));
  return port;
}

// "443", "443,8000-9000": every item a port or a rising range of ports.
QString portList(QStringView text) {
  const QStringList items = text.toString().split(u',');
  // Empty items are kept by the split, so "443," fails in portOf with "no port". A range with
  // equal ends is accepted; only a falling one is refused. The text is returned as written, not
  // normalised.
  for (const QString& item : items) {
    const qsizetype dash = item.indexOf(u'-');
    if (dash < 0) {
      portOf(item);
      continue;
    }
    if (portOf(QStringView(item).left(dash)) > portOf(QStringView(item).mid(dash + 1))) fail(QStringLiteral("port range falls"));
  }
  return text.toString();
}

// The refused characters are those that would change how a link is cut when the host is written
// back. A colon is among them, so a bare IPv6 address does not pass; callers that accept one test
// for it before coming here.
QString checkedHost(QStringView host) {
  if (host.isEmpty()) fail(QStringLiteral("no host"));
  for (QChar c : host)
    if (c.unicode() <= 0x20 || QStringView(u":/?#@[]\\<>\"'`{}|^").contains(c)) fail(QStringLiteral("host holds a bad character"));
  return host.toString();
}

// The parts of scheme://userinfo@host:port/path?query#fragment, each still escaped except the host.
struct Parts {
  QString user;
  // Tells "@host", where this is true and `user` is empty, from "host" without user info.
  bool hasUser = false;
  QString host;
  QString port;  // as written; empty when absent
  QString path;
  QList<std::pair<QString, QString>> query;  // unescaped, in order, repeats kept
  QString fragment;                          // unescaped
};

// Cuts from the outside in, and the order matters: the fragment may hold "?" or "@", and the query
// may hold "@" or "/", so each is removed before the next mark is searched. "u@h:443/p?a=1#n"
// loses "n", then a=1, then "u", then "/p", which leaves "h:443". `port` is not checked here; the
// readers do that, as some allow a list or no port at all.
Parts split(QStringView body) {
  Parts p;
  const qsizetype hash = body.indexOf(u'#');
  if (hash >= 0) {
    p.fragment = unescape(body.mid(hash + 1), "name");
    body = body.left(hash);
  }
  const qsizetype q = body.indexOf(u'?');
  if (q >= 0) {
    for (QStringView pair : body.mid(q + 1).split(u'&', Qt::SkipEmptyParts)) {
      const qsizetype eq = pair.indexOf(u'=');
      // A key without "=" gets an empty value, which param() cannot tell from a missing key.
      // Splitting comes before unescaping, so "%26" and "%3D" inside a value do not act as
      // separators.
      p.query.append({unescape(eq < 0 ? pair : pair.left(eq), "query"), eq < 0 ? QString() : unescape(pair.mid(eq + 1), "query")});
    }
    body = body.left(q);
  }
  // User info first: base64 in it may hold "/".
  const qsizetype at = body.lastIndexOf(u'@');
  // The last "@" ends the user info, so an unescaped one inside a password still stays with the
  // password.
  if (at >= 0) {
    p.hasUser = true;
    p.user = body.left(at).toString();
    body = body.mid(at + 1);
  }
  const qsizetype slash = body.indexOf(u'/');
  if (slash >= 0) {
    p.path = body.mid(slash).toString();
    body = body.left(slash);
  }
  // The brackets are taken off, so `host` holds the plain address, and hostText puts them back on
  // writing. This branch must come before the colon search, which would cut the address itself.
  if (body.startsWith(u'[')) {
    const qsizetype close = body.indexOf(u']');
    if (close < 0) fail(QStringLiteral("unclosed IPv6 address"));
    const QString address = body.mid(1, close - 1).toString();
    QHostAddress parsed;
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv6Protocol) fail(QStringLiteral("bad IPv6 address"));
    p.host = address;
    QStringView rest = body.mid(close + 1);
    if (!rest.isEmpty()) {
      if (!rest.startsWith(u':')) fail(QStringLiteral("junk after the IPv6 address"));
      p.port = rest.mid(1).toString();
    }
    return p;
  }
  // Only the last colon separates the port. In "a:b:443" the rest is "a:b", which checkedHost then
  // refuses.
  const qsizetype colon = body.lastIndexOf(u':');
  if (colon >= 0) {
    p.port = body.mid(colon + 1).toString();
    body = body.left(colon);
  }
  p.host = checkedHost(body);
  return p;
}

// Accepted host names have no colon, so one marks an IPv6 address that needs brackets to keep it
// apart from the port: "::1" becomes "[::1]".
QString hostText(const QString& server) {
  return server.contains(u':') ? QStringLiteral("[%1]").arg(server) : server;
}

// The first of repeated keys wins, and a missing key looks the same as an empty value. Keys are
// compared with their case.
QString param(const Parts& p, const char* key) {
  for (const auto& [k, v] : p.query)
    if (k == QLatin1String(key)) return v;
  return {};
}
// Only "1" and "true", in any case, switch a flag on; a bare key without a value counts as off.
bool flag(const Parts& p, const char* key) {
  const QString v = param(p, key).toLower();
  return v == QLatin1String("1") || v == QLatin1String("true");
}

Json textList(const QString& commaList) {
  Json out = Json::array();
  for (const QString& item : commaList.split(u',', Qt::SkipEmptyParts)) out.push_back(utf8(item.trimmed()));
  return out;
}

// Leaves an empty value out altogether, so a definition has no key for what the link did not say.
// Callers can pass param() results on without testing them.
void putText(Json& d, const char* key, const QString& value) {
  if (!value.isEmpty()) d[key] = utf8(value);
}

// A definition's entry as text ("" when absent); numbers in their JSON form.
QString textOf(const Json& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end() || it->is_null()) return {};
  if (it->is_string()) return ks::toQ(it->get<std::string>());
  if (it->is_number() || it->is_boolean()) return ks::toQ(it->dump());
  return {};
}
// Walks nested objects and gives "" as soon as a step is missing or is no object. A list yields
// its first text, which is needed for the "http-opts" path and Host, stored as lists by
// putTransport.
QString textAt(const Json& d, std::initializer_list<const char*> path) {
  const Json* at = &d;
  for (const char* key : path) {
    if (!at->is_object()) return {};
    auto it = at->find(key);
    if (it == at->end()) return {};
    at = &*it;
  }
  if (at->is_string()) return ks::toQ(at->get<std::string>());
  if (at->is_number()) return ks::toQ(at->dump());
  if (at->is_array() && !at->empty() && at->front().is_string()) return ks::toQ(at->front().get<std::string>());
  return {};
}
// Only the JSON boolean counts: the text "true" and the number 1 are not true here.
bool isTrue(const Json& d, const char* key) { return d.contains(key) && d[key] == true; }
// The way back from textList: ["h2", "http/1.1"] becomes "h2,http/1.1". A definition may also hold
// plain text, which is returned unchanged.
QString joined(const Json& d, const char* key) {
  if (!d.contains(key)) return {};
  if (d[key].is_string()) return ks::toQ(d[key].get<std::string>());
  QStringList items;
  if (d[key].is_array())
    for (const Json& e : d[key])
      if (e.is_string()) items << ks::toQ(e.get<std::string>());
  return items.join(u',');
}

// The fields common to the definitions, in a fixed start; the caller has checked server and port.
// An empty name is stored too, so "name" is present in each result.
Json base(const QString& name, const char* type, const QString& server, int port) {
  Json d = Json::object();
  d["name"] = utf8(name);
  d["type"] = type;
  d["server"] = utf8(server);
  d["port"] = port;
  return d;
}

// The transport of a vless / trojan / vmess link onto the definition.
void putTransport(Json& d, const QString& network, const QString& host, const QString& path, const QString& service,
                  const QString& headerType) {
  QString net = network.toLower();
  // Links describe this transport as "tcp" with an "http" header type, while a definition has
  // "http" as a network of its own. transportOf turns it back.
  if (net == QLatin1String("tcp") && headerType == QLatin1String("http")) net = QStringLiteral("http");
  if (net == QLatin1String("kcp")) net = QStringLiteral("mkcp");
  // Plain TCP is the absence of a "network" key, so nothing is written for it.
  if (net.isEmpty() || net == QLatin1String("tcp") || net == QLatin1String("raw")) return;
  // A network with no branch below keeps its name here but gets no options.
  d["network"] = utf8(net);
  if (net == QLatin1String("ws") || net == QLatin1String("httpupgrade")) {
    // An HTTP upgrade is stored as "ws" plus a marker in its options. Since the marker is always
    // set, "ws-opts" exists even without host and path, and transportOf can recognise it.
    if (net == QLatin1String("httpupgrade")) d["network"] = "ws";
    Json o = Json::object();
    putText(o, "path", path);
    if (!host.isEmpty()) o["headers"] = Json{{"Host", utf8(host)}};
    if (net == QLatin1String("httpupgrade")) o["v2ray-http-upgrade"] = true;
    if (!o.empty()) d["ws-opts"] = o;
  } else if (net == QLatin1String("grpc")) {
    if (!service.isEmpty()) d["grpc-opts"] = Json{{"grpc-service-name", utf8(service)}};
  } else if (net == QLatin1String("h2")) {
    // Here the host is a list and the path one text; in the "http" branch below both are lists.
    Json o = Json::object();
    if (!host.isEmpty()) o["host"] = textList(host);
    putText(o, "path", path);
    if (!o.empty()) d["h2-opts"] = o;
  } else if (net == QLatin1String("http")) {
    Json o = Json::object();
    if (!path.isEmpty()) o["path"] = Json::array({utf8(path)});
    if (!host.isEmpty()) o["headers"] = Json{{"Host", textList(host)}};
    if (!o.empty()) d["http-opts"] = o;
  } else if (net == QLatin1String("xhttp")) {
    Json o = Json::object();
    putText(o, "path", path);
    putText(o, "host", host);
    if (!o.empty()) d["xhttp-opts"] = o;
  } else if (net == QLatin1String("mkcp")) {
    Json o = Json::object();
    // For this transport the link's path field carries the seed, and transportOf reads it back
    // into `path`.
    putText(o, "seed", path);
    if (!headerType.isEmpty() && headerType != QLatin1String("none")) o["header"] = utf8(headerType);
    if (!o.empty()) d["mkcp-opts"] = o;
  }
}

struct TransportText {
  QString network, host, path, service, headerType;
};
// The reverse of putTransport, in the words of links: "mkcp" becomes "kcp", "http" becomes "tcp"
// with header type "http", and "ws" with the marker becomes "httpupgrade". Without a "network" key
// all fields stay empty; writeVmess then fills in its defaults, and writeVlessOrTrojan leaves them
// out.
TransportText transportOf(const Json& d) {
  TransportText t;
  t.network = textOf(d, "network");
  if (t.network == QLatin1String("ws")) {
    t.path = textAt(d, {"ws-opts", "path"});
    t.host = textAt(d, {"ws-opts", "headers", "Host"});
    if (d.contains("ws-opts") && isTrue(d["ws-opts"], "v2ray-http-upgrade")) t.network = QStringLiteral("httpupgrade");
  } else if (t.network == QLatin1String("grpc")) {
    t.service = textAt(d, {"grpc-opts", "grpc-service-name"});
  } else if (t.network == QLatin1String("h2")) {
    t.path = textAt(d, {"h2-opts", "path"});
    if (d.contains("h2-opts") && d["h2-opts"].is_object()) t.host = joined(d["h2-opts"], "host");
  } else if (t.network == QLatin1String("http")) {
    t.network = QStringLiteral("tcp");
    t.headerType = QStringLiteral("http");
    t.path = textAt(d, {"http-opts", "path"});
    t.host = textAt(d, {"http-opts", "headers", "Host"});
  } else if (t.network == QLatin1String("xhttp")) {
    t.path = textAt(d, {"xhttp-opts", "path"});
    t.host = textAt(d, {"xhttp-opts", "host"});
  } else if (t.network == QLatin1String("mkcp")) {
    t.network = QStringLiteral("kcp");
    t.path = textAt(d, {"mkcp-opts", "seed"});
    t.headerType = textAt(d, {"mkcp-opts", "header"});
  }
  return t;
}

using Pair = std::pair<QString, QString>;

// The query text of ordered pairs; empty values are left out.
QString queryText(const QList<std::pair<QString, QString>>& pairs) {
  QStringList out;
  for (const auto& [k, v] : pairs)
    if (!v.isEmpty()) out << k + u'=' + escape(v);
  return out.isEmpty() ? QString() : u'?' + out.join(u'&');
}

QString nameOf(const Json& d) { return textOf(d, "name"); }
// The "#" is written even for an empty name.
QString tail(const Json& d) { return u'#' + escape(nameOf(d)); }
QString authority(const Json& d) { return hostText(textOf(d, "server")) + u':' + textOf(d, "port"); }

// ---- ss ----

Json pluginOf(const QString& text, QString& plugin) {
  QStringList parts;
  QString current;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A backslash takes the next character literally, so "\;" does not end a part. A backslash at
    // the very end has nothing to protect and is kept as text.
    if (text[i] == u'\\' && i + 1 < text.size()) current += text[++i];
    else if (text[i] == u';') parts << std::exchange(current, QString());
    else current += text[i];
  }
  // The last part has no ";" after it. Adding it here also means the list is not empty, which
  // takeFirst needs.
  parts << current;
  QString name = parts.takeFirst().trimmed();
  QList<std::pair<QString, QString>> opts;
  for (const QString& part : parts) {
    const qsizetype eq = part.indexOf(u'=');
    opts.append({eq < 0 ? part : part.left(eq), eq < 0 ? QString() : part.mid(eq + 1)});
  }
  auto opt = [&](const char* key) {
    for (const auto& [k, v] : opts)
      if (k == QLatin1String(key)) return v;
    return QString();
  };
  // Needed beside opt() because a bare flag such as "tls" has no value, so opt() alone could not
  // tell it from a missing one.
  auto has = [&](const char* key) {
    for (const auto& [k, v] : opts)
      if (k == QLatin1String(key)) return true;
    return false;
  };
  Json o = Json::object();
  if (name == QLatin1String("obfs-local") || name == QLatin1String("simple-obfs") || name == QLatin1String("obfs")) {
    plugin = QStringLiteral("obfs");
    putText(o, "mode", opt("obfs"));
    putText(o, "host", opt("obfs-host"));
  } else if (name == QLatin1String("v2ray-plugin") || name == QLatin1String("gost-plugin")) {
    plugin = name;
    putText(o, "mode", opt("mode").isEmpty() ? QStringLiteral("websocket") : opt("mode"));
    putText(o, "host", opt("host"));
    putText(o, "path", opt("path"));
    if (has("tls")) o["tls"] = true;
    // Presence switches it on unless the value says otherwise: "mux" and "mux=1" give true,
    // "mux=0" and "mux=false" give false.
    if (has("mux")) o["mux"] = opt("mux") != QLatin1String("0") && opt("mux") != QLatin1String("false");
  } else if (name == QLatin1String("shadow-tls")) {
    plugin = name;
    putText(o, "host", opt("host"));
    putText(o, "password", opt("password"));
    if (!opt("version").isEmpty()) o["version"] = portOf(opt("version"));  // a small positive number
  } else if (!name.isEmpty()) {
    // A plugin without special handling keeps its own option names, and putText carries over those
    // that have a value.
    plugin = name;
    for (const auto& [k, v] : opts) putText(o, utf8(k).c_str(), v);
  }
  return o;
}

// The reverse of pluginOf: it gives back "obfs-local" for "obfs" and flattens other options as
// they are stored. Without a plugin the result is empty, and queryText then drops the whole
// parameter.
QString pluginText(const Json& d) {
  const QString plugin = textOf(d, "plugin");
  if (plugin.isEmpty()) return {};
  const Json o = d.contains("plugin-opts") && d["plugin-opts"].is_object() ? d["plugin-opts"] : Json::object();
  // Backslashes must be doubled first; the other way round, the one just added before ";" would be
  // doubled as well. "a;b" becomes "a\;b".
  auto esc = [](QString v) { return v.replace(u'\\', QLatin1String("\\\\")).replace(u';', QLatin1String("\\;")); };
  QStringList parts;
  if (plugin == QLatin1String("obfs")) {
    parts << QStringLiteral("obfs-local");
    if (!textOf(o, "mode").isEmpty()) parts << QStringLiteral("obfs=") + esc(textOf(o, "mode"));
    if (!textOf(o, "host").isEmpty()) parts << QStringLiteral("obfs-host=") + esc(textOf(o, "host"));
    return parts.join(u';');
  }
  parts << plugin;
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (it->is_boolean()) {
      // pluginOf takes the mere presence of "tls" as true, so false must be left out here and not
      // written as "tls=0". Other switches are written with 1 or 0.
      if (it.key() == "tls") {
        if (*it == true) parts << QStringLiteral("tls");
      } else {
        parts << ks::toQ(it.key()) + (*it == true ? QStringLiteral("=1") : QStringLiteral("=0"));
      }
    } else {
      const QString v = textOf(o, it.key().c_str());
      if (!v.isEmpty()) parts << ks::toQ(it.key()) + u'=' + esc(v);
    }
  }
  return parts.join(u';');
}

// Accepts two layouts, "userinfo@host:port" and one base64 block around everything before the
// query. The second is rewritten into the first, so that split() and the code after it handle
// both.
Json readSs(QStringView body) {
  QStringView main = body;
  QString fragment;
  const qsizetype hash = body.indexOf(u'#');
  if (hash >= 0) {
    fragment = unescape(body.mid(hash + 1), "name");
    main = body.left(hash);
  }
  const qsizetype q = main.indexOf(u'?');
  QStringView beforeQuery = q >= 0 ? main.left(q) : main;
  QString rebuilt;
  // Query and name are already cut off, so an "@" in either cannot be mistaken for the one that
  // ends the user info.
  if (!beforeQuery.contains(u'@')) {
    // The whole of "method:password@host:port" in base64.
    QStringView encoded = beforeQuery;
    if (encoded.endsWith(u'/')) encoded.chop(1);
    QString whole = cleanText(unbase64(encoded, "link"), "link");
    // The last "@" and, in the pair, the first colon are the borders, so a password may hold both
    // characters.
    const qsizetype at = whole.lastIndexOf(u'@');
    if (at < 0) fail(QStringLiteral("no host"));
    const QString pair = whole.left(at);
    const qsizetype colon = pair.indexOf(u':');
    if (colon < 0) fail(QStringLiteral("no password"));
    // The block held raw text, so method and password are escaped before split() sees them:
    // "aes-128-gcm:p@s" goes in as "aes-128-gcm:p%40s". Query and fragment are copied as they
    // stand, as they are still escaped.
    rebuilt = escape(pair.left(colon)) + u':' + escape(pair.mid(colon + 1)) + u'@' + whole.mid(at + 1) +
              (q >= 0 ? main.mid(q).toString() : QString());
    if (hash >= 0) rebuilt += u'#' + body.mid(hash + 1).toString();
  } else {
    rebuilt = body.toString();
  }
  const Parts p = split(rebuilt);
  if (!p.hasUser || p.user.isEmpty()) fail(QStringLiteral("no user info"));
  // "method:password" with the password escaped, or the pair in base64.
  QString cipher, password;
  // Base64 has no colon in its alphabet, so one in the raw text settles which form this is. Each
  // half is unescaped after the cut, so "%3A" in a password is not a border.
  if (const qsizetype colon = p.user.indexOf(u':'); colon >= 0) {
    cipher = unescape(QStringView(p.user).left(colon), "cipher");
    password = unescape(QStringView(p.user).mid(colon + 1), "password");
  } else {
    // Unescaped before decoding because padding may be written as "%3D".
    const QString pair = cleanText(unbase64(unescape(p.user, "user info"), "user info"), "user info");
    const qsizetype split = pair.indexOf(u':');
    if (split < 0) fail(QStringLiteral("no password"));
    cipher = pair.left(split);
    password = pair.mid(split + 1);
  }
  if (cipher.isEmpty()) fail(QStringLiteral("no cipher"));
  Json d = base(p.fragment, "ss", p.host, portOf(p.port));
  d["cipher"] = utf8(cipher);
  d["password"] = utf8(password);
  QString plugin;
  const Json opts = pluginOf(param(p, "plugin"), plugin);
  if (!plugin.isEmpty()) {
    d["plugin"] = utf8(plugin);
    if (!opts.empty()) d["plugin-opts"] = opts;
  }
  return d;
}

// Uses the layout with only the user info in base64, which readSs recognises by the "@" and the
// missing colon.
QString writeSs(const Json& d) {
  const QString user = base64Url(textOf(d, "cipher") + u':' + textOf(d, "password"));
  return QStringLiteral("ss://") + user + u'@' + authority(d) + queryText({{"plugin", pluginText(d)}}) + tail(d);
}

// ---- ssr ----

Json readSsr(QStringView body) {
  // The decoded text is "server:port:protocol:cipher:obfs:password/?params", with the password and
  // each parameter value in base64 again.
  const QString whole = cleanText(unbase64(body, "link"), "link");
  const qsizetype params = whole.indexOf(QLatin1String("/?"));
  const QString head = params >= 0 ? whole.left(params) : (whole.endsWith(u'/') ? whole.chopped(1) : whole);
  QStringList fields = head.split(u':');
  if (fields.size() < 6) fail(QStringLiteral("too few fields"));
  // Fields are taken from the end, so what remains is the server, whatever number of colons it
  // has. With "2001:db8::1" in front, the five last fields are still the right ones, and the join
  // restores the address.
  const QString password = cleanText(unbase64(fields.takeLast(), "password"), "password");
  const QString obfs = fields.takeLast(), cipher = fields.takeLast(), protocol = fields.takeLast();
  const int port = portOf(fields.takeLast());
  QString server = fields.join(u':');
  if (server.startsWith(u'[') && server.endsWith(u']')) server = server.mid(1, server.size() - 2);
  if (!server.contains(u':')) checkedHost(server);
  else if (QHostAddress(server).protocol() != QAbstractSocket::IPv6Protocol) fail(QStringLiteral("bad IPv6 address"));
  if (server.isEmpty()) fail(QStringLiteral("no host"));
  QString name, obfsParam, protocolParam;
  if (params >= 0) {
    for (const QString& pair : whole.mid(params + 2).split(u'&', Qt::SkipEmptyParts)) {
      const qsizetype eq = pair.indexOf(u'=');
      if (eq < 0) continue;
      const QString key = pair.left(eq), value = pair.mid(eq + 1);
      // unbase64 refuses empty text, so an empty parameter must be skipped here, or it would make
      // the whole link unreadable.
      if (value.isEmpty()) continue;
      if (key == QLatin1String("remarks")) name = cleanText(unbase64(value, "name"), "name");
      else if (key == QLatin1String("obfsparam")) obfsParam = cleanText(unbase64(value, "obfs param"), "obfs param");
      else if (key == QLatin1String("protoparam")) protocolParam = cleanText(unbase64(value, "protocol param"), "protocol param");
    }
  }
  Json d = base(name, "ssr", server, port);
  d["cipher"] = utf8(cipher);
  d["password"] = utf8(password);
  d["obfs"] = utf8(obfs);
  d["protocol"] = utf8(protocol);
  putText(d, "obfs-param", obfsParam);
  putText(d, "protocol-param", protocolParam);
  return d;
}

// The server goes in without brackets, as readSsr counts its fields from the end. Texts that could
// hold a separator are in base64 inside, and the whole is encoded once more.
QString writeSsr(const Json& d) {
  QString s = textOf(d, "server") + u':' + textOf(d, "port") + u':' + textOf(d, "protocol") + u':' + textOf(d, "cipher") + u':' +
              textOf(d, "obfs") + u':' + base64Url(textOf(d, "password")) + QStringLiteral("/?remarks=") + base64Url(nameOf(d));
  if (!textOf(d, "obfs-param").isEmpty()) s += QStringLiteral("&obfsparam=") + base64Url(textOf(d, "obfs-param"));
  if (!textOf(d, "protocol-param").isEmpty()) s += QStringLiteral("&protoparam=") + base64Url(textOf(d, "protocol-param"));
  return QStringLiteral("ssr://") + base64Url(s);
}

// ---- vmess ----

QString jsonTextOf(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (it->is_string()) return cleanText(QByteArray::fromStdString(it->get<std::string>()), key);
  if (it->is_number_integer()) return QString::number(it->get<int64_t>());
  fail(QStringLiteral("\"%1\" is neither text nor a number").arg(QLatin1String(key)));
}

Json readVmess(QStringView body) {
  QString fragment;
  const qsizetype hash = body.indexOf(u'#');
  if (hash >= 0) {
    fragment = unescape(body.mid(hash + 1), "name");
    body = body.left(hash);
  }
  const QByteArray text = unbase64(body, "link");
  Json j;
  try {
    j = ks::parseJson(text);
  } catch (const ks::FormatError&) {
    fail(QStringLiteral("not JSON"));
  }
  if (!j.is_object()) fail(QStringLiteral("JSON is not an object"));
  const QString server = jsonTextOf(j, "add");
  if (server.isEmpty()) fail(QStringLiteral("no host"));
  QString name = jsonTextOf(j, "ps");
  // The name inside the JSON wins; a "#name" after the block is only used when that is empty.
  if (name.isEmpty()) name = fragment;
  // An address with colons is taken as it is, since JSON needs no brackets to keep it apart from
  // the port.
  Json d = base(name, "vmess", server.contains(u':') ? server : checkedHost(server), portOf(jsonTextOf(j, "port")));
  const QString uuid = jsonTextOf(j, "id");
  if (uuid.isEmpty()) fail(QStringLiteral("no id"));
  d["uuid"] = utf8(uuid);
  const QString aid = jsonTextOf(j, "aid");
  bool ok = true;
  // `ok` stays true for a missing value, which means 0. The stored number is of no account when
  // the conversion fails, as fail() then drops the definition.
  d["alterId"] = aid.isEmpty() ? 0 : aid.toInt(&ok);
  if (!ok) fail(QStringLiteral("alter id is not a number"));
  const QString cipher = jsonTextOf(j, "scy");
  d["cipher"] = utf8(cipher.isEmpty() ? QStringLiteral("auto") : cipher);
  const QString security = jsonTextOf(j, "tls");
  // With any other value, "none" or empty included, the server name, ALPN and fingerprint fields
  // are ignored.
  if (security == QLatin1String("tls") || security == QLatin1String("reality")) {
    d["tls"] = true;
    putText(d, "servername", jsonTextOf(j, "sni"));
    if (!jsonTextOf(j, "alpn").isEmpty()) d["alpn"] = textList(jsonTextOf(j, "alpn"));
    putText(d, "client-fingerprint", jsonTextOf(j, "fp"));
    if (security == QLatin1String("reality")) {
      Json r = Json::object();
      putText(r, "public-key", jsonTextOf(j, "pbk"));
      putText(r, "short-id", jsonTextOf(j, "sid"));
      if (!r.empty()) d["reality-opts"] = r;
    }
  }
  const QString net = jsonTextOf(j, "net");
  // For grpc the JSON has no field of its own for the service name; it travels in "path", and
  // writeVmess puts it back there.
  putTransport(d, net, jsonTextOf(j, "host"), jsonTextOf(j, "path"), net == QLatin1String("grpc") ? jsonTextOf(j, "path") : QString(),
               jsonTextOf(j, "type"));
  return d;
}

// Writes each value as text, numbers too, and empty ones as "", so the object has the same keys
// for each definition apart from the two reality keys. Missing alter id, cipher, network and
// header type become "0", "auto", "tcp" and "none".
QString writeVmess(const Json& d) {
  const TransportText t = transportOf(d);
  Json j = Json::object();
  j["v"] = "2";
  j["ps"] = utf8(nameOf(d));
  j["add"] = utf8(textOf(d, "server"));
  j["port"] = utf8(textOf(d, "port"));
  j["id"] = utf8(textOf(d, "uuid"));
  j["aid"] = utf8(textOf(d, "alterId").isEmpty() ? QStringLiteral("0") : textOf(d, "alterId"));
  j["scy"] = utf8(textOf(d, "cipher").isEmpty() ? QStringLiteral("auto") : textOf(d, "cipher"));
  j["net"] = utf8(t.network.isEmpty() ? QStringLiteral("tcp") : t.network);
  j["type"] = utf8(t.headerType.isEmpty() ? QStringLiteral("none") : t.headerType);
  j["host"] = utf8(t.host);
  j["path"] = utf8(t.network == QLatin1String("grpc") ? t.service : t.path);
  const bool reality = d.contains("reality-opts");
  // Reality options count only together with "tls": without it the field is empty, and readVmess
  // would ignore them.
  j["tls"] = isTrue(d, "tls") ? (reality ? "reality" : "tls") : "";
  j["sni"] = utf8(textOf(d, "servername"));
  j["alpn"] = utf8(joined(d, "alpn"));
  j["fp"] = utf8(textOf(d, "client-fingerprint"));
  if (reality) {
    j["pbk"] = utf8(textAt(d, {"reality-opts", "public-key"}));
    j["sid"] = utf8(textAt(d, {"reality-opts", "short-id"}));
  }
  return QStringLiteral("vmess://") + QString::fromLatin1(ks::jsonBytes(j).toBase64());
}

// ---- vless, trojan ----

void putTls(Json& d, const Parts& p, const char* sniKey) {
  putText(d, sniKey, param(p, "sni").isEmpty() ? param(p, "peer") : param(p, "sni"));
  if (!param(p, "alpn").isEmpty()) d["alpn"] = textList(param(p, "alpn"));
  putText(d, "client-fingerprint", param(p, "fp"));
  if (flag(p, "allowInsecure") || flag(p, "insecure")) d["skip-cert-verify"] = true;
  if (param(p, "security") == QLatin1String("reality")) {
    Json r = Json::object();
    putText(r, "public-key", param(p, "pbk"));
    putText(r, "short-id", param(p, "sid"));
    if (!r.empty()) d["reality-opts"] = r;
  }
}

Json readVlessOrTrojan(QStringView body, bool vless) {
  const Parts p = split(body);
  if (!p.hasUser || p.user.isEmpty()) fail(vless ? QStringLiteral("no id") : QStringLiteral("no password"));
  Json d = base(p.fragment, vless ? "vless" : "trojan", p.host, portOf(p.port));
  // The whole user info is one value here, so a colon in it belongs to the password and is not a
  // border.
  d[vless ? "uuid" : "password"] = utf8(unescape(p.user, vless ? "id" : "password"));
  const QString security = param(p, "security");
  if (vless) {
    putText(d, "flow", param(p, "flow"));
    if (security == QLatin1String("tls") || security == QLatin1String("reality") || security == QLatin1String("xtls")) d["tls"] = true;
  }
  // Must follow the block above, which may set "tls". Trojan gets its TLS fields without a
  // "security" parameter, whereas a vless link has to ask for TLS first.
  if (!vless || d.contains("tls")) putTls(d, p, vless ? "servername" : "sni");
  putTransport(d, param(p, "type"), param(p, "host"), param(p, "path"), param(p, "serviceName"), param(p, "headerType"));
  return d;
}

// A vless link states its security in each case, "none" included; a trojan link names it just for
// reality, matching what readVlessOrTrojan expects. Empty pairs may be added freely, as queryText
// drops them, and `q` sets the order in the link.
QString writeVlessOrTrojan(const Json& d, bool vless) {
  const TransportText t = transportOf(d);
  QList<std::pair<QString, QString>> q;
  const bool reality = d.contains("reality-opts");
  if (vless) {
    q.append(Pair{"encryption", "none"});
    q.append(Pair{"security", isTrue(d, "tls") ? (reality ? QStringLiteral("reality") : QStringLiteral("tls")) : QStringLiteral("none")});
    q.append(Pair{"flow", textOf(d, "flow")});
  } else if (reality) {
    q.append(Pair{"security", "reality"});
  }
  q.append(Pair{"sni", textOf(d, vless ? "servername" : "sni")});
  q.append(Pair{"alpn", joined(d, "alpn")});
  q.append(Pair{"fp", textOf(d, "client-fingerprint")});
  if (isTrue(d, "skip-cert-verify")) q.append(Pair{"allowInsecure", "1"});
  if (reality) {
    q.append(Pair{"pbk", textAt(d, {"reality-opts", "public-key"})});
    q.append(Pair{"sid", textAt(d, {"reality-opts", "short-id"})});
  }
  q.append(Pair{"type", t.network});
  q.append(Pair{"headerType", t.headerType});
  q.append(Pair{"host", t.host});
  q.append(Pair{"path", t.path});
  q.append(Pair{"serviceName", t.service});
  const QString user = escape(textOf(d, vless ? "uuid" : "password"));
  return (vless ? QStringLiteral("vless://") : QStringLiteral("trojan://")) + user + u'@' + authority(d) + queryText(q) + tail(d);
}

// ---- hysteria, hysteria2, tuic, anytls, socks, mieru ----

// The port of an authority that may hold a list ("443,5000-6000"): its first number, the list
// into "ports" when it is more than one port.
int portWithList(Json& d, const QString& written, int fallback) {
  if (written.isEmpty()) return fallback;
  if (!written.contains(u',') && !written.contains(u'-')) return portOf(written);
  d["ports"] = utf8(portList(written));
  QString first = written.section(u',', 0, 0).section(u'-', 0, 0);
  return portOf(first);
}

Json readHysteria(QStringView body) {
  const Parts p = split(body);
  Json d = base(p.fragment, "hysteria", p.host, 0);
  // The right side runs first, so "ports" has been inserted before the "port" entry is looked up.
  // The 0 given to base() is replaced here or refused on the next line.
  d["port"] = portWithList(d, p.port, 0);
  if (d["port"] == 0) fail(QStringLiteral("no port"));
  // Replaces a list taken from the authority, while "port" keeps the first number of the
  // authority.
  if (!param(p, "mport").isEmpty()) d["ports"] = utf8(portList(param(p, "mport")));
  putText(d, "up", param(p, "upmbps").isEmpty() ? param(p, "up") : param(p, "upmbps"));
  putText(d, "down", param(p, "downmbps").isEmpty() ? param(p, "down") : param(p, "downmbps"));
  putText(d, "auth-str", param(p, "auth"));
  putText(d, "protocol", param(p, "protocol"));
  // "peer" goes before "sni" here, the reverse of the order in putTls.
  putText(d, "sni", param(p, "peer").isEmpty() ? param(p, "sni") : param(p, "peer"));
  if (!param(p, "alpn").isEmpty()) d["alpn"] = textList(param(p, "alpn"));
  if (flag(p, "insecure")) d["skip-cert-verify"] = true;
  putText(d, "obfs", param(p, "obfsParam"));
  return d;
}

// The main port goes into the authority and the list into "mport", so a definition with both reads
// back with both.
QString writeHysteria(const Json& d) {
  QList<std::pair<QString, QString>> q{{"protocol", textOf(d, "protocol")}, {"auth", textOf(d, "auth-str")}, {"peer", textOf(d, "sni")},
                                       {"upmbps", textOf(d, "up")},         {"downmbps", textOf(d, "down")}, {"alpn", joined(d, "alpn")},
                                       {"obfsParam", textOf(d, "obfs")},    {"mport", textOf(d, "ports")}};
  if (isTrue(d, "skip-cert-verify")) q.append(Pair{"insecure", "1"});
  return QStringLiteral("hysteria://") + authority(d) + queryText(q) + tail(d);
}

Json readHysteria2(QStringView body) {
  const Parts p = split(body);
  Json d = base(p.fragment, "hysteria2", p.host, 443);
  // The port may be left out and is then 443, unlike in readHysteria, which requires one.
  d["port"] = portWithList(d, p.port, 443);
  // The user info is optional and is one password, colons included.
  if (p.hasUser && !p.user.isEmpty()) d["password"] = utf8(unescape(p.user, "password"));
  if (!param(p, "mport").isEmpty()) d["ports"] = utf8(portList(param(p, "mport")));
  putText(d, "obfs", param(p, "obfs") == QLatin1String("none") ? QString() : param(p, "obfs"));
  putText(d, "obfs-password", param(p, "obfs-password"));
  putText(d, "sni", param(p, "sni"));
  if (!param(p, "alpn").isEmpty()) d["alpn"] = textList(param(p, "alpn"));
  if (flag(p, "insecure")) d["skip-cert-verify"] = true;
  putText(d, "up", param(p, "up"));
  putText(d, "down", param(p, "down"));
  return d;
}

QString writeHysteria2(const Json& d) {
  QList<std::pair<QString, QString>> q{{"sni", textOf(d, "sni")},     {"obfs", textOf(d, "obfs")}, {"obfs-password", textOf(d, "obfs-password")},
                                       {"alpn", joined(d, "alpn")},   {"mport", textOf(d, "ports")}, {"up", textOf(d, "up")},
                                       {"down", textOf(d, "down")}};
  if (isTrue(d, "skip-cert-verify")) q.append(Pair{"insecure", "1"});
  const QString password = textOf(d, "password");
  // Without a password the "@" is left out too, so the link starts with the host.
  return QStringLiteral("hysteria2://") + (password.isEmpty() ? QString() : escape(password) + u'@') + authority(d) + u'/' + queryText(q) +
         tail(d);
}

Json readTuic(QStringView body) {
  const Parts p = split(body);
  if (!p.hasUser || p.user.isEmpty()) fail(QStringLiteral("no id"));
  Json d = base(p.fragment, "tuic", p.host, portOf(p.port));
  // The first raw colon is found before unescaping, so an escaped one stays within its half. The
  // password is optional: without a colon the whole text is the id.
  const qsizetype colon = p.user.indexOf(u':');
  d["uuid"] = utf8(unescape(colon < 0 ? QStringView(p.user) : QStringView(p.user).left(colon), "id"));
  if (colon >= 0) d["password"] = utf8(unescape(QStringView(p.user).mid(colon + 1), "password"));
  putText(d, "congestion-controller", param(p, "congestion_control"));
  putText(d, "udp-relay-mode", param(p, "udp_relay_mode"));
  if (!param(p, "alpn").isEmpty()) d["alpn"] = textList(param(p, "alpn"));
  putText(d, "sni", param(p, "sni"));
  if (flag(p, "allow_insecure") || flag(p, "insecure")) d["skip-cert-verify"] = true;
  if (flag(p, "reduce_rtt")) d["reduce-rtt"] = true;
  return d;
}

QString writeTuic(const Json& d) {
  QList<std::pair<QString, QString>> q{{"congestion_control", textOf(d, "congestion-controller")},
                                       {"udp_relay_mode", textOf(d, "udp-relay-mode")},
                                       {"alpn", joined(d, "alpn")},
                                       {"sni", textOf(d, "sni")}};
  if (isTrue(d, "skip-cert-verify")) q.append(Pair{"allow_insecure", "1"});
  if (isTrue(d, "reduce-rtt")) q.append(Pair{"reduce_rtt", "1"});
  QString user = escape(textOf(d, "uuid"));
  if (!textOf(d, "password").isEmpty()) user += u':' + escape(textOf(d, "password"));
  return QStringLiteral("tuic://") + user + u'@' + authority(d) + queryText(q) + tail(d);
}

// Like the trojan case, the whole user info is the password. Both spellings of the insecure flag
// are read, and writeAnytls writes "insecure".
Json readAnytls(QStringView body) {
  const Parts p = split(body);
  if (!p.hasUser || p.user.isEmpty()) fail(QStringLiteral("no password"));
  Json d = base(p.fragment, "anytls", p.host, portOf(p.port));
  d["password"] = utf8(unescape(p.user, "password"));
  putText(d, "sni", param(p, "sni"));
  if (!param(p, "alpn").isEmpty()) d["alpn"] = textList(param(p, "alpn"));
  putText(d, "client-fingerprint", param(p, "fp"));
  if (flag(p, "insecure") || flag(p, "allowInsecure")) d["skip-cert-verify"] = true;
  return d;
}

QString writeAnytls(const Json& d) {
  QList<std::pair<QString, QString>> q{{"sni", textOf(d, "sni")}, {"alpn", joined(d, "alpn")}, {"fp", textOf(d, "client-fingerprint")}};
  if (isTrue(d, "skip-cert-verify")) q.append(Pair{"insecure", "1"});
  return QStringLiteral("anytls://") + escape(textOf(d, "password")) + u'@' + authority(d) + u'/' + queryText(q) + tail(d);
}

Json readSocks(QStringView body) {
  const Parts p = split(body);
  Json d = base(p.fragment, "socks5", p.host, portOf(p.port));
  // Credentials are optional. A raw colon means "user:password" in escaped text; without one the
  // text must be base64 of that pair, or of a user name alone.
  if (p.hasUser && !p.user.isEmpty()) {
    if (const qsizetype colon = p.user.indexOf(u':'); colon >= 0) {
      putText(d, "username", unescape(QStringView(p.user).left(colon), "user"));
      putText(d, "password", unescape(QStringView(p.user).mid(colon + 1), "password"));
    } else {
      const QString pair = cleanText(unbase64(unescape(p.user, "user info"), "user info"), "user info");
      const qsizetype split = pair.indexOf(u':');
      putText(d, "username", split < 0 ? pair : pair.left(split));
      if (split >= 0) putText(d, "password", pair.mid(split + 1));
    }
  }
  if (flag(p, "tls")) d["tls"] = true;
  return d;
}

// One credential is enough for both halves to be written, so a password alone gives ":pw@". The
// colon has to be there, as readSocks would otherwise try to read the text as base64.
QString writeSocks(const Json& d) {
  QString user;
  if (!textOf(d, "username").isEmpty() || !textOf(d, "password").isEmpty())
    user = escape(textOf(d, "username")) + u':' + escape(textOf(d, "password")) + u'@';
  return QStringLiteral("socks5://") + user + authority(d) + queryText({{"tls", isTrue(d, "tls") ? QStringLiteral("1") : QString()}}) + tail(d);
}

// One proxy per port entry; "port" and "protocol" pair up by position.
QList<Json> readMieru(QStringView body) {
  const Parts p = split(body);
  if (!p.hasUser || p.user.isEmpty()) fail(QStringLiteral("no user"));
  const qsizetype colon = p.user.indexOf(u':');
  // Covers a missing colon, which is -1, and an empty user name, which is 0.
  if (colon <= 0) fail(QStringLiteral("no password"));
  if (!p.port.isEmpty()) fail(QStringLiteral("port belongs in the query"));
  QStringList ports, protocols;
  for (const auto& [k, v] : p.query) {
    if (k == QLatin1String("port")) ports << v;
    else if (k == QLatin1String("protocol")) protocols << v;
  }
  if (ports.isEmpty()) fail(QStringLiteral("no port"));
  // Checked before any definition is built, so a long query cannot produce a large list.
  if (ports.size() > kMaxProxiesPerLine) fail(QStringLiteral("too many ports"));
  const QString name = param(p, "profile").isEmpty() ? p.fragment : param(p, "profile");
  QList<Json> out;
  for (qsizetype i = 0; i < ports.size(); ++i) {
    Json d = Json::object();
    d["name"] = utf8(name);
    d["type"] = "mieru";
    d["server"] = utf8(p.host);
    if (ports[i].contains(u'-')) d["port-range"] = utf8(portList(ports[i]));
    else d["port"] = portOf(ports[i]);
    // Missing protocols at the end count as TCP: "port=6666&port=7000-7010&protocol=UDP" gives a
    // UDP entry for 6666 and a TCP entry for the range. The entries share name, server and
    // credentials.
    const QString transport = protocols.value(i, QStringLiteral("TCP")).toUpper();
    if (transport != QLatin1String("TCP") && transport != QLatin1String("UDP")) fail(QStringLiteral("unknown transport"));
    d["transport"] = utf8(transport);
    d["username"] = utf8(unescape(QStringView(p.user).left(colon), "user"));
    d["password"] = utf8(unescape(QStringView(p.user).mid(colon + 1), "password"));
    putText(d, "multiplexing", param(p, "multiplexing"));
    out.append(std::move(d));
  }
  return out;
}

// The name travels as "profile" and the port in the query, since readMieru refuses a port after
// the host. One definition gives one link with one port; a single port goes before a range.
QString writeMieru(const Json& d) {
  const QString port = textOf(d, "port").isEmpty() ? textOf(d, "port-range") : textOf(d, "port");
  QList<std::pair<QString, QString>> q{{"profile", nameOf(d)},
                                       {"port", port},
                                       {"protocol", textOf(d, "transport").isEmpty() ? QStringLiteral("TCP") : textOf(d, "transport")},
                                       {"multiplexing", textOf(d, "multiplexing")}};
  return QStringLiteral("mierus://") + escape(textOf(d, "username")) + u':' + escape(textOf(d, "password")) + u'@' +
         hostText(textOf(d, "server")) + queryText(q);
}

// Declared ahead because readBundle and readOne call each other.
QList<Json> readOne(const QString& line, bool nested);

// A pasted subscription: the base64 of several link lines.
QList<Json> readBundle(const QString& line) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // cleanText cannot be used here, as it refuses the line breaks that separate the links; the loop
  // below repeats its check but lets line breaks and tabs through.
  const QString text = decoder(unbase64(line, "text"));
  if (decoder.hasError()) fail(QStringLiteral("text is not UTF-8"));
  for (QChar c : text)
    if ((c.unicode() < 0x20 && c != u'\n' && c != u'\r' && c != u'\t') || c.unicode() == 0x7f) fail(QStringLiteral("text holds a control character"));
  QList<Json> out;
  // Trimming also removes the "\r" of Windows line ends. A single unreadable link throws through
  // this loop, so a bundle is read as a whole or not at all.
  for (const QString& inner : text.split(u'\n')) {
    const QString trimmed = inner.trimmed();
    if (trimmed.isEmpty()) continue;
    if (trimmed.size() > kMaxLinkBytes) fail(QStringLiteral("a bundled link is too long"));
    out.append(readOne(trimmed, true));
    // Counted after each link, so reading stops soon after the limit is passed, and not at the end
    // of the text.
    if (out.size() > kMaxProxiesPerLine) fail(QStringLiteral("too many proxies"));
  }
  if (out.isEmpty()) fail(QStringLiteral("no link in the text"));
  return out;
}

// Text without a scheme is tried as a bundle, but only at the outer level: `nested` is true for
// links from a bundle, so a bundle inside a bundle is refused and the recursion ends after one
// step.
QList<Json> readOne(const QString& line, bool nested) {
  const qsizetype sep = line.indexOf(QLatin1String("://"));
  if (sep <= 0) {
    if (nested) fail(QStringLiteral("not a link"));
    return readBundle(line);
  }
  // Schemes match in any case, while the body keeps its own, since base64 and passwords depend on
  // it.
  const QString scheme = line.left(sep).toLower();
  const QStringView body = QStringView(line).mid(sep + 3);
  if (body.isEmpty()) fail(QStringLiteral("nothing after the scheme"));
  if (scheme == QLatin1String("ss")) return {readSs(body)};
  if (scheme == QLatin1String("ssr")) return {readSsr(body)};
  if (scheme == QLatin1String("vmess")) return {readVmess(body)};
  if (scheme == QLatin1String("vless")) return {readVlessOrTrojan(body, true)};
  if (scheme == QLatin1String("trojan")) return {readVlessOrTrojan(body, false)};
  if (scheme == QLatin1String("hysteria")) return {readHysteria(body)};
  if (scheme == QLatin1String("hysteria2") || scheme == QLatin1String("hy2") || scheme == QLatin1String("hysteria2+realm") ||
      scheme == QLatin1String("hy2+realm"))
    return {readHysteria2(body)};
  if (scheme == QLatin1String("tuic")) return {readTuic(body)};
  if (scheme == QLatin1String("anytls")) return {readAnytls(body)};
  if (scheme == QLatin1String("socks") || scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) return {readSocks(body)};
  if (scheme == QLatin1String("mierus")) return readMieru(body);
  fail(QStringLiteral("unknown scheme"));
}

}  // namespace

// The place where Unreadable ends: the result has either proxies and an empty reason, or no
// proxies and a reason. Other exception types are not caught here.
LinkRead readShareLink(const QString& line) {
  LinkRead read;
  try {
    // Measured on the UTF-8 form and before trimming, so surrounding blanks count towards the
    // limit.
    if (line.toUtf8().size() > kMaxLinkBytes) fail(QStringLiteral("longer than 64 KiB"));
    if (line.contains(QChar(0))) fail(QStringLiteral("holds NUL"));
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) fail(QStringLiteral("empty"));
    // Blanks and line breaks at the ends are gone by now, so this refuses a tab or line break in
    // the middle, as when two links are pasted as one.
    for (QChar c : trimmed)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f) fail(QStringLiteral("holds a control character"));
    read.proxies = readOne(trimmed, false);
  } catch (const Unreadable& e) {
    read.proxies.clear();
    read.reason = e.reason;
  }
  return read;
}

// Gives "" for whatever has no link form: a value that is no object, a missing server or port, or
// a type not in the list. Values are not checked further, so the link is as good as the
// definition.
QString shareLinkOf(const Json& d) {
  if (!d.is_object()) return {};
  const QString type = textOf(d, "type");
  if (textOf(d, "server").isEmpty()) return {};
  const bool hasPort = !textOf(d, "port").isEmpty();
  // Decided before the general port test, because this type may have "port-range" in place of
  // "port".
  if (type == QLatin1String("mieru")) return textOf(d, "port").isEmpty() && textOf(d, "port-range").isEmpty() ? QString() : writeMieru(d);
  if (!hasPort) return {};
  if (type == QLatin1String("ss")) return writeSs(d);
  if (type == QLatin1String("ssr")) return writeSsr(d);
  if (type == QLatin1String("vmess")) return writeVmess(d);
  if (type == QLatin1String("vless")) return writeVlessOrTrojan(d, true);
  if (type == QLatin1String("trojan")) return writeVlessOrTrojan(d, false);
  if (type == QLatin1String("hysteria")) return writeHysteria(d);
  if (type == QLatin1String("hysteria2")) return writeHysteria2(d);
  if (type == QLatin1String("tuic")) return writeTuic(d);
  if (type == QLatin1String("anytls")) return writeAnytls(d);
  if (type == QLatin1String("socks5")) return writeSocks(d);
  return {};
}

// The answer has one list per line, in the same positions, so a caller can match them by index. An
// unreadable line gives an empty list and does not stop the rest; only a missing or wrong "lines"
// throws.
Json decodeShareLinks(const Json& args) {
  if (!args.is_object() || !args.contains("lines") || !args["lines"].is_array())
    throw ks::AppException("invalid_arguments", QStringLiteral("\"lines\" must be a list"));
  Json out = Json::array();
  const Json& lines = args["lines"];
  for (size_t i = 0; i < lines.size(); ++i) {
    LinkRead read;
    if (lines[i].is_string()) read = readShareLink(ks::toQ(lines[i].get<std::string>()));
    else read.reason = QStringLiteral("not a text");
    Json proxies = Json::array();
    for (Json& p : read.proxies) proxies.push_back(std::move(p));
    // The message has the line's number, counted from 1, and the reason, but not the line, since
    // links hold passwords.
    if (!read.reason.isEmpty())
      std::fprintf(stderr, "KestrovaCore: share link %zu not read: %s\n", i + 1, read.reason.toUtf8().constData());
    out.push_back(std::move(proxies));
  }
  return out;
}

// Also matched by position: a definition without a link form leaves "" in its place, so the answer
// is as long as the "proxies" list.
Json encodeShareLinks(const Json& args) {
  if (!args.is_object() || !args.contains("proxies") || !args["proxies"].is_array())
    throw ks::AppException("invalid_arguments", QStringLiteral("\"proxies\" must be a list"));
  Json out = Json::array();
  for (const Json& d : args["proxies"]) out.push_back(utf8(shareLinkOf(d)));
  return out;
}

}  // namespace standin
