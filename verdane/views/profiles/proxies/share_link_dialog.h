#pragma once
// The dialog in which one share link is edited and submitted; it closes with the proxy definition
// that `onSubmit` gives, with nothing when the text is the initial link, and shows a failure's
// short text under the input otherwise. Its state owns the text controller.
#include "platform/base/json.h"
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace ks::views {

class ShareLinkDialog : public tk::StatefulView {
 public:
  ShareLinkDialog(QString initialLink, std::function<QCoro::Task<Json>(QString)> onSubmit)
      : initialLink(std::move(initialLink)), onSubmit(std::move(onSubmit)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString initialLink;
  std::function<QCoro::Task<Json>(QString)> onSubmit;
};

}  // namespace ks::views
