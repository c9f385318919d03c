#pragma once
// Small text helpers shared across the app.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>

namespace ks {

// The text as a web address: http, https or ftp with a host; a bare "@" inside the user info is
// read as part of it. None for anything else.
std::optional<QUrl> webUri(const QString& text);
// True exactly when `webUri` reads the text.
bool isUrl(const QString& text);

// The URL's host as an address writes it: an IPv6 literal in brackets, so a port after it stays
// apart from it.
QString urlHostText(const QUrl& url);
// The URL's origin as a browser writes it: scheme, "://", the host (`urlHostText`) and ":" with
// the port unless it is none or the scheme's default (80 for http, 443 for https).
QString urlOrigin(const QUrl& url);

// The last non-empty path segment of the text read as a URI; empty when it does not parse or has
// none.
QString urlFileName(const QString& text);
// An SVG data URI ("data:image/svg+xml", as written), or an address whose path ends in ".svg" in
// any case.
bool isSvg(const QString& text);

// The MD5 digest of the text's UTF-8 bytes in 32 lower-case hexadecimal characters.
QString toMd5(const QString& text);

// `length` characters drawn uniformly, with the system's secure generator, from a-z, A-Z, 0-9.
QString generateRandomSecret(int length);
// A sample text for previews: 20 to 200 characters, each with equal chance an ASCII letter or
// digit or a CJK ideograph (U+4E00..U+9FA5). Not for secrets.
QString generateRandomString();

// Splits at every run of ",", " " and ";" and drops empty parts. More than one part gives the
// list; otherwise the text itself, unchanged.
std::variant<QString, QStringList> splitByMultipleSeparators(const QString& text);
// The non-empty parts of the same split (always a list).
QStringList splitSeparatorParts(const QString& text);

}  // namespace ks
