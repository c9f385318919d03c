#include "hostlink/calls.h"

namespace ks::hostlink {

QCoro::Task<> callUnit(int32_t function, Writer args, ErrorType errorType) {
  auto call = HostLink::instance().callAsync(function, std::move(args), errorType);
  co_await std::move(call);
}

QCoro::Task<bool> callBool(int32_t function, Writer args, ErrorType errorType) {
  auto call = HostLink::instance().callAsync(function, std::move(args), errorType);
  QByteArray payload = co_await std::move(call);
  Reader r(payload);
  co_return r.boolean();
}

}  // namespace ks::hostlink
