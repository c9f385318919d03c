#pragma once
// "shareLink.decode" and "shareLink.encode": share links (ss, ssr, vmess, vless, trojan, hysteria,
// hysteria2, tuic, socks, anytls, mierus) to proxy definitions and back. Links are outside input:
// each line is read alone, at most kMaxLinkBytes, and one that cannot be read yields no proxy and
// a reason that never quotes the line (links carry credentials).
#include "platform/base/json.h"

#include <QList>
#include <QString>

namespace standin {

inline constexpr qsizetype kMaxLinkBytes = 64 * 1024;
// Proxies one line may yield (a pasted subscription, a mieru port list).
inline constexpr int kMaxProxiesPerLine = 256;

// What one line gave: the definitions, or none and why.
struct LinkRead {
  QList<ks::Json> proxies;
  QString reason;
};
LinkRead readShareLink(const QString& line);
// The link of one definition; "" when its type has no link form or a needed key is missing.
QString shareLinkOf(const ks::Json& definition);

// {"lines": [text]} -> one list of definitions per line; unreadable lines are logged by number.
ks::Json decodeShareLinks(const ks::Json& args);
// {"proxies": [definition]} -> one link per definition.
ks::Json encodeShareLinks(const ks::Json& args);

}  // namespace standin
