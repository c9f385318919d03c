#pragma once
// The live-chat pages: Crisp, Chatwoot and SaleSmartly in the in-app web view, each keeping its
// conversation between visits, and the launcher that opens the one the configuration names.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/account.h"

#include <QString>
#include <optional>

namespace ks::pages {

// The Crisp chat; the website id comes from the remote configuration ("crisp"). Its state holds
// the chat view, which owns the web view's controller.
class CrispChatPage : public tk::StatefulView {
 public:
  CrispChatPage(std::optional<UserInfo> user, std::optional<SubscribeInfo> subscription)
      : user(std::move(user)), subscription(std::move(subscription)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<UserInfo> user;
  std::optional<SubscribeInfo> subscription;
};

// The Chatwoot web chat of `baseUrl` for `websiteToken`, in a browser profile of its own.
class ChatwootChatPage : public tk::StatefulView {
 public:
  ChatwootChatPage(QString baseUrl, QString websiteToken, std::optional<UserInfo> user, std::optional<SubscribeInfo> subscription)
      : baseUrl(std::move(baseUrl)), websiteToken(std::move(websiteToken)), user(std::move(user)), subscription(std::move(subscription)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString baseUrl;
  QString websiteToken;
  std::optional<UserInfo> user;
  std::optional<SubscribeInfo> subscription;
};

// The SaleSmartly chat page at `address`.
class SalesmartlyChatPage : public tk::StatefulView {
 public:
  SalesmartlyChatPage(QString address, std::optional<UserInfo> user) : address(std::move(address)), user(std::move(user)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString address;
  std::optional<UserInfo> user;
};

// The page of the remote configuration's live chat, in its page frame titled "Online customer
// service"; none (after the format-error banner) for a malformed value or without one.
tk::ViewPtr customerServicePage(tk::BuildContext& ctx, std::optional<UserInfo> user, std::optional<SubscribeInfo> subscription);
// Opens it in the extended sheet.
void openCustomerService(tk::BuildContext& ctx, std::optional<UserInfo> user = {}, std::optional<SubscribeInfo> subscription = {});

// The script run in the Chatwoot page after each load: the web chat's first "loaded" event hands
// its conversation token to "persistConversationToken" and runs `userScript` 200 ms later. Only
// messages from `widgetOrigin` count.
QString chatwootBridgeScript(const QString& widgetOrigin, const QString& userScript);
// The origin a page at the Chatwoot base address reports as its messages' origin: scheme, host
// (an IPv6 literal in brackets) and a port other than the scheme's own; no user information.
QString chatwootWidgetOrigin(const QString& baseUrl);

// The Chatwoot chat locale of a UI locale tag ("zh_Hant_TW" -> "zh_CN", "fr" -> "en").
QString chatwootLocale(const QString& tag);
// The chat locale of the app's locale in force (the tag the catalogue was last loaded for).
QString chatwootLocaleNow();
// The Crisp session data: platform and version, and the subscription's facts when there is one.
Json crispSessionData(const std::optional<SubscribeInfo>& subscription, const QString& appVersion, const QString& noExpiry);

}  // namespace ks::pages
