#pragma once
// Redaction of user destinations (domains, addresses, endpoints) in texts that are shown,
// logged or shared.
#include <QString>
#include <QStringList>

namespace ks::Utils {

// Core and app log lines: secrets (maskSecrets), DNS names, public IPv4, bracketed IPv6, URLs
// and domains. A dotted word is a domain only when it ends in a top-level domain (the public
// suffix list, or a private-use one such as "lan") and is none of the kept words.
QString filterSensitiveDomains(const QString& text);
// Dotted words of the app's own (the core's method names) that redaction never takes for
// domains. Adds to those given before; any thread.
void keepWords(const QStringList& words);
// Credentials become "****": the user information of a URL in any scheme ("trojan://****@host"),
// a scheme's encoded payload ("ss://****#name"), and the value of every secret-looking key in a
// query or free text ("?key=****", "password: ****", "\"token\":\"****\"").
QString maskSecrets(const QString& text);
// DNS answers, upstream labels and connection texts: addresses become "***", domains masked.
QString redactNetworkText(const QString& text);
// "alpha.beta.gamma" -> "a***.b***.gamma".
QString maskDomain(const QString& domain);
// One endpoint, a host with an optional port.
QString maskRemoteTarget(const QString& target);
// The text, without one pair of enclosing brackets, is an IPv4 or IPv6 address.
bool isIpAddress(const QString& text);

}  // namespace ks::Utils

namespace ks {
// Makes the app logger pass every line through Utils::filterSensitiveDomains. Idempotent.
void installLogRedaction();
}  // namespace ks
