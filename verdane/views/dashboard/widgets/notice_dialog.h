#pragma once
// The notice pop-up of the dashboard's entry: the operator's newest notice with its body drawn
// as panel rich text (notice look) and one button that closes it.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <any>

namespace ks::views {

// Holds nothing but its texts; links open through the dialogs service (http and https only).
class NoticeDialog : public tk::StatelessView {
 public:
  NoticeDialog(QString title, QString content) : title(std::move(title)), content(std::move(content)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  static constexpr double kMaxBodyHeight = 420;
  QString title;
  QString content;  // Markdown, HTML or plain text
};

// Shows the dialog through the app's dialogs service, dismissible by a tap outside; completes
// when it closes (at once when there is no dialogs service).
rt::Future<std::any> showNoticeDialog(tk::BuildContext& ctx, const QString& content, const QString& title);

}  // namespace ks::views
