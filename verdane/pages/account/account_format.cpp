/*
 * Holds the value rules behind the account pages, as functions that turn models and plain values
 * into texts, flags and colours. The card's figures are computed first, and the expiry text and
 * usage colours are then picked from them; the menu flags come from the remote configuration
 * alone. The invite link tries its sources in order, from the configured link through the API base
 * down to the bare code. Nothing is kept between calls except one compiled pattern.
 */
#include "verdane/pages/account/account_format.h"
#include "platform/base/text_utils.h"

#include "verdane/common/account/money.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/models/app/model_utils.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace ks::pages {

AccountMenuRows accountMenuRows(const std::optional<RemoteConfig>& config) {
  // Without a configuration the struct's own defaults apply, which are not all false: the store,
  // for one, stays on.
  if (!config) return {};
  AccountMenuRows rows;
  rows.trafficDetail = config->trafficDetails != 0;
  rows.tickets = config->onlineTicket != 0;
  rows.customerService = !config->crisp.isEmpty();
  rows.website = !config->hostSource.isEmpty();
  rows.group = !config->customer.isEmpty();
  rows.knowledge = config->knowledgeCenter != 0;
  // Any value but 0 shows the gift card row; 2 also sets the Xboard flag below, so that flag never
  // comes without the row.
  rows.giftCard = config->exchange != 0;
  rows.xboardGiftCard = config->exchange == 2;
  rows.store = config->store != 0;
  return rows;
}

std::optional<QString> countBadgeText(int64_t count) {
  if (count <= 0) return std::nullopt;
  // 99 is still written out, and 100 is the first count to become "99+".
  return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString maskEmail(const QString& email) {
  if (email.isEmpty()) return email;
  const QStringList parts = email.split(QLatin1Char('@'));
  // Two "@" give three parts, and an address without one gives a single part; both are returned
  // unmasked.
  if (parts.size() != 2) return email;
  // Whole characters: a letter outside the BMP is two UTF-16 units, never cut in half.
  const QString& local = parts[0];
  const QString first = local.left(local.size() > 1 && local[0].isHighSurrogate() && local[1].isLowSurrogate() ? 2 : 1);
  const QStringList labels = parts[1].split(QLatin1Char('.'));
  QString last, rest;
  // The last letter and the remaining labels need a dot in the domain. For "uvw.xy.z", `last`
  // becomes "w" and `rest` becomes ".xy.z"; for "localhost" both stay empty, so nothing of the
  // domain shows.
  if (labels.size() >= 2 && !labels[0].isEmpty()) {
    const QString& label = labels[0];
    const qsizetype n = label.size();
    // Read from the end, a pair is met low half first, so the order of the two checks is the
    // reverse of the one for the first letter.
    last = label.right(n > 1 && label[n - 1].isLowSurrogate() && label[n - 2].isHighSurrogate() ? 2 : 1);
    rest = QStringLiteral(".") + labels.mid(1).join(QLatin1Char('.'));
  }
  return first + QStringLiteral("****") + last + rest;
}

QString avatarLetter(const QString& email) {
  if (email.isEmpty()) return QStringLiteral("?");
  return email.left(email.size() > 1 && email[0].isHighSurrogate() && email[1].isLowSurrogate() ? 2 : 1).toUpper();
}

QString formatGigabytes(int64_t bytes) {
  // The divisor is 1024 to the third power, so 5368709120 bytes read "5.00 GB".
  return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

CardFigures cardFigures(const std::optional<SubscribeInfo>& info, const QDateTime& now) {
  CardFigures f;
  // No subscription returns the defaults, where noPlan is true and all amounts are 0.
  if (!info) return f;
  f.used = info->u + info->d;
  f.total = info->transferEnable;
  // The test on the total comes first and prevents a division by zero. Using more than the quota,
  // say 6 of 5, is held at 1.
  f.ratio = f.total < 1 ? 0 : std::clamp(double(f.used) / double(f.total), 0.0, 1.0);
  // A missing expiry and one below 1 both mean that the plan does not run out; days then stays 0
  // without counting as due.
  if (info->expiredAt && *info->expiredAt >= 1) {
    f.expiry = dateTimeFromUnixEpoch(*info->expiredAt);
    // Whole days toward zero, as the panel's users count them.
    f.days = (f.expiry->toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 86'400'000;
    // Because of the cut, 7 days and 23 hours still count as 7 and therefore as soon.
    f.expiringSoon = f.days >= 0 && f.days <= 7;
    f.renewalDue = f.expiringSoon || f.days < 0;
  }
  f.noPlan = info->plan.id == 0;
  f.showResetDay = f.expiry && info->resetDay && !f.renewalDue;
  return f;
}

QString formatExpiry(const std::optional<QDateTime>& expiry, const QDateTime& now, const QString& noExpired,
                     const QString& expired) {
  if (!expiry) return noExpired;
  // An expiry exactly at `now` is not yet past and still prints its date.
  if (*expiry < now) return expired;
  const QDate d = expiry->toLocalTime().date();
  // Month and day are padded to two digits: month 3, day 5 becomes "-03-05" after the year.
  return QString::number(d.year()) + QStringLiteral("-%1-%2").arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

UsageColors usageColors(double ratio, const tessel::ColorScheme& scheme) {
  UsageColors c;
  // The limits are strict, so exactly 0.7 is still primary. At 0.8 all three colours are the
  // warning colour; at 0.95 the fill and figure are error and the label is on-error.
  c.fill = ratio > 0.9 ? scheme.error : ratio > 0.7 ? tessel::ColorSchemeExtension::warning(scheme) : scheme.primary;
  c.figure = ratio > 0.7 ? c.fill : scheme.onSurface;
  c.label = ratio > 0.85 ? scheme.onError : c.fill;
  return c;
}

QString formatLogBytes(int64_t bytes) {
  // The unit is chosen on the exact byte count before rounding: 1023 stays in bytes, and 1536
  // becomes "1.50 KB".
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < 1048576) return QString::number(double(bytes) / 1024.0, 'f', 2) + QStringLiteral(" KB");
  if (bytes < 1073741824) return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
  return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

QString formatLogDate(int64_t recordAt) {
  return dateTimeFromUnixEpoch(recordAt).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

// The API base cut to its first three "/" parts (scheme, empty, authority) when it has no host;
// a base that does not parse needs all three.
std::optional<QString> baseFromParts(const QString& base, const QString& route, const QString& key, const QString& code,
                                     bool needsThree) {
  const QStringList parts = base.split(QLatin1Char('/'));
  if (needsThree && parts.size() < 3) return std::nullopt;
  QString origin = parts.mid(0, 3).join(QLatin1Char('/'));
  // A third part that is empty leaves a slash at the end: "a/b/" joins back to "a/b/" and is cut
  // to "a/b", so that the route's own slash is not doubled.
  if (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
  return origin + QStringLiteral("/#/") + route + QLatin1Char('?') + key + QLatin1Char('=') + code;
}

}  // namespace

QString inviteQrFileName(const QString& code) {
  QString kept;
  for (const QChar c : code)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-') kept += c;
  return kept.isEmpty() ? QStringLiteral("invite_code.png") : QStringLiteral("invite_code_") + kept + QStringLiteral(".png");
}

QString inviteLinkFor(const QString& code, const std::optional<RemoteConfig>& config, const std::optional<QString>& apiBase) {
  const bool ppanel = config && panel::ossDeclaresPpanel(*config);
  const QString key = ppanel ? QStringLiteral("invite") : QStringLiteral("code");
  const QString route = ppanel ? QStringLiteral("auth") : QStringLiteral("register");
  if (config && !config->inviteLink.isEmpty()) {
    const QString& l = config->inviteLink;
    // A link that already names the parameter, or ends in "=", is taken to be waiting for the
    // code, which is simply appended.
    if (l.contains(QLatin1String("code=")) || l.contains(QLatin1String("invite=")) || l.endsWith(QLatin1Char('=')))
      return l + code;
    // Otherwise the parameter is added, with "&" when a query has already begun and "?" when it
    // has not.
    return l + (l.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + key + QLatin1Char('=') + code;
  }
  if (!apiBase || apiBase->isEmpty()) return code;
  const QString& base = *apiBase;
  const QUrl url(base, QUrl::StrictMode);
  if (!url.isValid()) return baseFromParts(base, route, key, code, true).value_or(code);
  // With needsThree false the helper returns a value on every path, so the result can be
  // dereferenced directly.
  if (url.host().isEmpty()) return *baseFromParts(base, route, key, code, false);
  QUrl site = url;
  site.setScheme(url.scheme().isEmpty() ? QStringLiteral("https") : url.scheme().toLower());
  QString origin = urlOrigin(site);
  if (!origin.endsWith(QLatin1Char('/'))) origin += QLatin1Char('/');
  return origin + QStringLiteral("#/") + route + QLatin1Char('?') + key + QLatin1Char('=') + code;
}

QString rechargeAmountPrefix(const QString& text) {
  // Every piece of the pattern is optional, so it always matches, if only the empty text. ".5" is
  // kept whole, and "1,5" is cut to "1".
  static const QRegularExpression prefix(QStringLiteral("^\\d*\\.?\\d{0,2}"));
  return prefix.match(text).captured(0);
}

std::optional<int64_t> rechargeAmountCents(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const std::optional<int64_t> cents = account::parseMoneyText(trimmed);
  if (!cents || *cents <= 0) return std::nullopt;
  return cents;
}

QString accountErrorText(const QString& raw, const QString& timeoutText, const QString& networkText) {
  // The kinds are looked for first: removing "Exception: " would cut "SocketException: " apart.
  if (raw.contains(QLatin1String("TimeoutException"))) return timeoutText;
  // A text naming both kinds is reported as a time-out, since that check comes first.
  if (raw.contains(QLatin1String("SocketException"))) return networkText;
  return QString(raw).remove(QStringLiteral("Exception: "));
}

}  // namespace ks::pages
