#pragma once
// The notice centre: the panel's shown notices as cards that open to their body (Markdown, HTML
// or plain text, drawn as panel rich text in the notice look). Reads the notices through
// `noticeSourceProvider`; a forced refresh renews the dashboard's client notices first.
#include "platform/base/json.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::pages {

// Where the page reads: the panel's notices whose "show" holds (every client's, through the
// client's one-minute cache). Start-up's default reads the installed account client; none
// without one.
struct NoticeSource {
  std::function<QCoro::Task<Json>()> fetchShown;
};
using NoticeSourcePtr = std::shared_ptr<const NoticeSource>;
NoticeSourcePtr accountNoticeSource(sc::Ref ref);
inline constexpr sc::Provider<NoticeSourcePtr> noticeSourceProvider{"noticeSourceProvider", sc::keepAlive,
                                                                    &accountNoticeSource};

// The page; its state owns the list, the load's flags and which cards are open.
class NoticePage : public tk::StatefulView {
 public:
  NoticePage() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A notice's "created_at" (seconds or milliseconds since the epoch) as the local date
// "yyyy-MM-dd"; none when absent or not a number.
std::optional<QString> noticeDate(const Json& createdAt);

}  // namespace ks::pages
