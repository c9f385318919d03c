#pragma once
// Redaction of user destinations (domains, addresses, endpoints) in texts that are shown,
// logged or shared.
#include <QString>
#include <QStringList>

namespace ks::Utils {

// Core and app log lines: secrets (maskSecrets), DNS names, public IPv4, bracketed IPv6, URLs
// and every dotted name ("config.yaml" as much as "www.example.com").
QString filterSensitiveDomains(const QString& text);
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
