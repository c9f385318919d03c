#pragma once
// What the sign-in pages' states share: the container and sign-in port they were opened under,
// the flag that outlives the state so that late results are dropped, and the guarded state
// change and banner. The container and port are borrowed; the flag is shared with running work.
#include "platform/base/logger.h"
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/pages/login/sign_in_port.h"
#include "verdane/providers/state_global.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace ks::pages {

template <class V>
class SignInPageState : public tk::State<V> {
 protected:
  // Takes the container and the port from the page's place; the first step of initState.
  void attachServices() {
    container_ = tk::ProviderScope::containerOf(this->context());
    port_ = container_ ? container_->read(signInPortProvider) : nullptr;
  }
  // Whether a result that arrives now may still change the page.
  bool live() const { return *alive_ && this->mounted(); }
  void safeSetState(std::function<void()> fn) {
    if (live()) this->setState(std::move(fn));
  }
  // The app's banner; only logged where the app has no dialogs.
  void banner(const QString& text, BannerLevel level) {
    if (!container_) return;
    try {
      container_->read(appDialogsProvider)->showBanner(text, level);
    } catch (...) {
      commonPrint().log(text);
    }
  }

  // Loads a new image captcha, one load at a time (`loading` meanwhile): a new picture empties the
  // answer; a failure clears the picture and shows its text in `error`. The references are the
  // page's own fields, touched only while the page is live.
  QCoro::Task<> loadImageCaptcha(std::shared_ptr<bool> alive, std::optional<QString>& id, std::optional<QByteArray>& image,
                                 bool& loading, tk::TextEditingController& answer, std::optional<QString>& error) {
    if (loading || !port_) co_return;
    safeSetState([&] { loading = true; });
    try {
      auto fetch = port_->fetchCaptcha();
      account::CaptchaImage fetched = co_await std::move(fetch);
      if (!*alive || !this->mounted()) co_return;
      this->setState([&] {
        id = fetched.id;
        image = fetched.imageBytes;
        answer.setText(QString());
      });
    } catch (...) {
      const QString message = formatPanelError(std::current_exception());
      safeSetState([&] {
        id.reset();
        image.reset();
        error = message;
      });
    }
    safeSetState([&] { loading = false; });
  }

  sc::Container* container_ = nullptr;
  SignInPort* port_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once disposed
};

}  // namespace ks::pages
