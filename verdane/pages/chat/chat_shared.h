#pragma once
// What the three live-chat pages share: where their state is kept between visits, the address
// rule, the runtime gate, the error view with its retries, file selection for the page, and the
// scripts they put into the chat page.
#include "platform/base/json.h"
#include "platform/state/container.h"
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::pages {

// The chat caches: encrypted preferences in the app (the account panel's secure store), a map in
// tests. Reads of damaged entries give none; failed writes are dropped. Empty functions keep nothing.
struct ChatStore {
  std::function<std::optional<QString>(const QString& key)> read;
  std::function<void(const QString& key, const QString& value)> write;
};
ChatStore secureChatStore(sc::Ref ref);
inline constexpr sc::Provider<ChatStore> chatStoreProvider{"chatStoreProvider", sc::keepAlive, &secureChatStore};

// The system's file picker for one file of `extensions` (without dots); none when nothing was
// chosen. Tests replace it.
using ChatFilePicker = std::function<QCoro::Task<std::optional<QUrl>>(QStringList extensions)>;
ChatFilePicker systemChatFilePicker(sc::Ref ref);
inline constexpr sc::Provider<ChatFilePicker> chatFilePickerProvider{"chatFilePickerProvider", sc::keepAlive,
                                                                     &systemChatFilePicker};

// The data directory, where the Chatwoot page keeps its browser profile ("chatwoot_webview2").
QString appDataDirectory(sc::Ref ref);
inline constexpr sc::Provider<QString> chatDataDirProvider{"chatDataDirProvider", sc::keepAlive, &appDataDirectory};

// Chat pages load only https addresses, or http on a loopback host (the local stand-ins).
bool chatAddressAllowed(const QUrl& url);

// The cache keys: "crisp_chat_state_" + b64u(webid|email), "chatwoot_conversation_" +
// b64u(base|token|user).
QString crispCacheKey(const QString& webid, const QString& email);
QString chatwootCacheKey(const QString& baseUrl, const QString& websiteToken, const QString& user);

// The stored text as a JSON object; none for anything else.
std::optional<Json> chatStateFrom(const std::optional<QString>& text);

// The MIME type of a file name by its extension (any case); "application/octet-stream" else.
QString chatMimeType(const QString& fileName);
// Answers "selectFile": the picked local file as {success, fileName, fileData (Base64), mimeType,
// fileSize}; {success: false} without one; {success: false, error} on a failure (`logPrefix` logs it).
QCoro::Task<Json> selectChatFile(ChatFilePicker picker, QString logPrefix);

// Scripts put into chat pages.
namespace ChatScripts {
// At document start: form-data requests carry "X-Requested-With" and credentials, once per
// document (`marker` names the window flag).
QString earlyRequestPatch(const QString& marker);
// Routes the page's file inputs through "selectFile"; `ancestors` also accepts clicks inside them.
QString fileInputInterception(bool ancestors);
// Defines `kestrovaSnapshot()`: the storage entries whose key contains `word`, plus "updatedAt"
// (and "crispTokenId" for Crisp).
QString snapshotFunction(const QString& word, bool crispToken);
// Returns the snapshot (null when collecting fails): run at close.
QString collection(const QString& word, bool crispToken);
}  // namespace ChatScripts

// A chat page is granted nothing it asks for (camera, microphone, notifications, …).
bool denyChatPermission(const QUrl& origin, tk::WebPermission p);

// The runtime-missing view: an error icon, the texts, a download button and "I Have Installed,
// Retry", which runs `onRetry` (the page forgets the remembered answer and asks again).
class ChatRuntimeMissingView : public tk::StatelessView {
 public:
  explicit ChatRuntimeMissingView(tk::Fn<void()> onRetry) : onRetry(std::move(onRetry)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Fn<void()> onRetry;
};

// A failed chat: a 48 px error icon, the text (a live region) and, while automatic restarts
// remain, a retry button labelled with the attempt; none once they are spent. A negative count
// is the page's own "Retry", always offered.
class ChatErrorView : public tk::StatelessView {
 public:
  ChatErrorView(QString text, int retryCount, tk::Fn<void()> onRetry) : text(std::move(text)), retryCount(retryCount), onRetry(std::move(onRetry)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
  int retryCount;
  tk::Fn<void()> onRetry;
};

// A white cover with a centred spinner (and `text` 16 below it when given) over a loading chat.
tk::ViewPtr chatLoadingCover(std::optional<QString> text = {});

// Opens an address the chat page navigated to outside the app: http and https at once, any other
// scheme once the user saw the whole address and said go.
void openChatAddressOutside(tk::BuildContext& ctx, const QUrl& url);

// The chats' number of automatic retries, and the delay before retry `n` (1-based).
inline constexpr int kChatAutomaticRetries = 3;
inline rt::Millis chatRetryDelay(int n) { return 2000 * n; }

}  // namespace ks::pages
