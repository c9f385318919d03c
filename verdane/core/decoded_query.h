#pragma once
// One call whose answer is read into its value where the reply is decoded: in the client's
// worker for a large or spilled reply, so that reading and freeing a big answer stays off the
// UI thread. An empty answer and a failure of the reader reach the caller as thrown errors.
#include "verdane/core/handler.h"
#include <exception>
#include <memory>
#include <optional>

namespace ks::core {

// `read` takes the answer as an rvalue (Json&& or const Json&): it may keep its contents.
template <class T, class Read>
QCoro::Task<T> queryDecoded(CoreHandlerInterface& handler, CoreMethod method, Json arguments, Read read) {
  struct Decoded {
    std::optional<T> value;
    std::exception_ptr error;
  };
  CoreResultModel model = [method, read](Json& r) -> std::any {
    auto out = std::make_shared<Decoded>();
    try {
      if (r.is_null()) throw emptyResultError(method);
      out->value.emplace(read(std::move(r)));
    } catch (...) {
      out->error = std::current_exception();
    }
    return out;
  };
  auto call = handler.invokeMethod(method, std::move(arguments), std::nullopt, std::move(model));
  CoreValue v = co_await std::move(call);
  if (!v.hasModel) {
    if (v.json.is_null()) throw emptyResultError(method);
    co_return read(std::move(v.json));
  }
  const auto decoded = std::any_cast<std::shared_ptr<Decoded>>(v.modelled);
  if (decoded->error) std::rethrow_exception(decoded->error);
  co_return std::move(*decoded->value);
}

}  // namespace ks::core
