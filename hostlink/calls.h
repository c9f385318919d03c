#pragma once
// Shared shapes of the wrappers: asynchronous calls decoded into one value, and native streams
// turned into typed streams of the runtime.
#include "hostlink/bridge.h"
#include "platform/runtime/runtime.h"
#include <functional>

namespace ks::hostlink {

// Starts an asynchronous call and decodes its success payload with `decode`.
template <class T>
QCoro::Task<T> callDecoded(int32_t function, Writer args, ErrorType errorType, std::function<T(Reader&)> decode) {
  auto call = HostLink::instance().callAsync(function, std::move(args), errorType);
  QByteArray payload = co_await std::move(call);
  Reader r(payload);
  co_return decode(r);
}

QCoro::Task<> callUnit(int32_t function, Writer args, ErrorType errorType);
QCoro::Task<bool> callBool(int32_t function, Writer args, ErrorType errorType);

// The items of a native stream, decoded; an error item ends the stream after its error, and
// cancelling the last subscription closes the native port.
template <class T>
rt::Stream<T> typedStream(std::shared_ptr<NativeStream> native, std::function<T(Reader&)> decode) {
  rt::StreamController<T> controller;
  native->listen(
      [controller, decode](Reader& r) mutable { controller.add(decode(r)); },
      [controller](std::exception_ptr e) mutable {
        if (controller.isClosed()) return;
        controller.addError(e);
        controller.close();
      },
      [controller]() mutable {
        if (!controller.isClosed()) controller.close();
      });
  controller.setOnCancel([native] { native->cancel(); });
  return controller.stream();
}

}  // namespace ks::hostlink
