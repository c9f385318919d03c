#include "hostlink/tray.h"
#include "hostlink/calls.h"
#include "native/hostlink/function_ids.h"

namespace ks::hostlink {

namespace fn = ::hostlink::fn;

void showTray(const TrayContent& content) {
  auto& link = HostLink::instance();
  Writer w = link.newWriter();
  content.write(w);
  link.callSync(fn::showTray, std::move(w), ErrorType::text, [](Reader&) { return 0; });
}

void hideTray() {
  auto& link = HostLink::instance();
  link.callSync(fn::hideTray, link.newWriter(), ErrorType::none, [](Reader&) { return 0; });
}

bool openTrayMenu() {
  auto& link = HostLink::instance();
  return link.callSync(fn::openTrayMenu, link.newWriter(), ErrorType::none, [](Reader& r) { return r.boolean(); });
}

rt::Stream<TraySignal> traySignals() {
  auto native = HostLink::instance().callStream(fn::traySignals, [](Writer&) {});
  return typedStream<TraySignal>(std::move(native), &TraySignal::read);
}

}  // namespace ks::hostlink
