#pragma once
// The account pages' rules that need no view: which menu entries a remote configuration offers,
// the summary card's derived values (e-mail mask, traffic and expiry texts, days left, colours
// of the usage bar), byte texts of the traffic log, the invite link, the recharge amount field
// and the texts of failures. All pure; times are passed in.
#include "platform/toolkit/foundation/geometry.h"
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/models/app/account.h"
#include "verdane/models/app/remote_config.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace ks::pages {

// Which entries the account page shows for the remote configuration (none loaded: traffic log,
// tickets and knowledge base on; chat, links and gift cards off; the store on).
struct AccountMenuRows {
  bool trafficDetail = true;
  bool tickets = true;
  bool customerService = false;
  bool website = false;
  bool group = false;
  bool knowledge = true;
  bool giftCard = false;
  bool xboardGiftCard = false;  // "exchange" 2: the Xboard route
  bool store = true;
  bool operator==(const AccountMenuRows&) const = default;
};
AccountMenuRows accountMenuRows(const std::optional<RemoteConfig>& config);

// A count badge's text: "99+" above 99; none for 0 or less (-1: not known).
std::optional<QString> countBadgeText(int64_t count);

// "a****w.xy.z" for "abc@uvw.xy.z", "a****" for "abc@localhost"; anything without exactly one
// "@" is shown as it is.
QString maskEmail(const QString& email);

// The avatar's letter: the e-mail's first character, whole, in upper case; "?" for no e-mail.
QString avatarLetter(const QString& email);

// Bytes as gigabytes with two decimals: "5.00 GB" (the unit never changes).
QString formatGigabytes(int64_t bytes);

// What the summary card derives from the subscription at `now`.
struct CardFigures {
  int64_t used = 0, total = 0;
  double ratio = 0;  // used / total clamped to 0..1; 0 without a quota
  std::optional<QDateTime> expiry;
  int64_t days = 0;  // whole days to the expiry, toward zero; 0 without one
  bool expiringSoon = false;
  bool renewalDue = false;
  bool noPlan = true;
  bool showResetDay = false;  // an expiry, a reset day, and more than a week left
};
CardFigures cardFigures(const std::optional<SubscribeInfo>& info, const QDateTime& now);

// The expiry pill: `noExpired`, `expired` before now, else the local "yyyy-MM-dd" (unpadded year).
QString formatExpiry(const std::optional<QDateTime>& expiry, const QDateTime& now, const QString& noExpired,
                     const QString& expired);

// The usage bar's colours: the fill (error above 0.9, warning above 0.7, else primary), the
// figure (the fill above 0.7, else on-surface) and the percentage on the bar (on-error above
// 0.85, else the fill).
struct UsageColors {
  tk::Color fill, figure, label;
};
UsageColors usageColors(double ratio, const tessel::ColorScheme& scheme);

// The traffic log's bytes: "1023 B", "1.00 KB", "1.00 MB", "1.00 GB".
QString formatLogBytes(int64_t bytes);
// A record's local date "yyyy-MM-dd" (seconds or milliseconds).
QString formatLogDate(int64_t recordAt);

// The link a code is shared with: the configured "InviteLink" with the code, else the panel's
// registration route on the API base's origin, else the bare code. PPanel uses "auth"/"invite",
// the others "register"/"code".
QString inviteLinkFor(const QString& code, const std::optional<RemoteConfig>& config, const std::optional<QString>& apiBase);
// The suggested file name of a code's QR picture: "invite_code_" with only the code's letters,
// digits, "_" and "-" (a panel's code names no folder), ".png"; "invite_code.png" when none is left.
QString inviteQrFileName(const QString& code);

// The recharge field's text after an edit: its leading part of digits, one point and at most
// two decimals ("12.345" keeps "12.34", "a1" keeps "").
QString rechargeAmountPrefix(const QString& text);
// The typed amount in cents: none when empty, not a number, or not above 0.
std::optional<int64_t> rechargeAmountCents(const QString& text);
inline constexpr int64_t kMinimumRechargeCents = 100;

// The account page's error text: time-outs and socket failures in words, else "Exception: " removed.
QString accountErrorText(const QString& raw, const QString& timeoutText, const QString& networkText);

}  // namespace ks::pages
