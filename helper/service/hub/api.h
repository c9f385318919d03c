// The helper's HTTP API: the header guard, the four routes, input checks and the mapping of
// every outcome to a reply.
#pragma once

#include <boost/beast/http.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "helper/service/hub/core_supervisor.h"
#include "helper/service/hub/helper_log.h"
#include "helper/service/hub/pipe_check.h"

namespace ks::helper {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

inline constexpr const char* kProtocolHeader = "x-kestrova-helper-protocol";
inline constexpr const char* kProtocolVersion = "8";
inline constexpr size_t kBodyLimit = 4096;

struct ApiOptions {
  std::string expectedSha256;
  std::function<sys::Result<std::string>()> corePath;    // default: beside the helper
  std::function<sys::Result<std::string>()> helperPath;  // default: the running executable
  // Whether the caller serves the pipe that a start names.
  std::function<sys::Status(const std::string& address, uint32_t callerPid)> checkPipe = callerServesPipe;
};

enum class Route { ping, start, stop, logs };

class HelperApi {
 public:
  HelperApi(ApiOptions options, std::shared_ptr<CoreSupervisor> cores);

  // Checks made on the header alone, before any body byte is read: the guard, the route, the
  // method and, for "/start" and "/stop", the declared length and the media type. Answers the
  // rejection, or the route.
  std::variant<Route, Response> preflight(const http::request_header<>& header) const;
  // The rest, once the body is read, for the admitted process `callerPid`. Blocking (hashing,
  // process start, termination waits).
  Response handle(Route route, const Request& request, uint32_t callerPid) const;
  // Both in one, for callers that hold a whole request.
  Response serve(const Request& request, uint32_t callerPid) const;

  // Failure of a worker that ended without a result.
  Response taskFailed(Route route, const std::string& failure) const;

  HelperLog& log() const { return cores_->log(); }

 private:
  Response ping(const Request& request) const;
  Response start(const Request& request, uint32_t callerPid) const;
  Response stop(const Request& request) const;
  Response logs(const Request& request) const;

  ApiOptions options_;
  std::shared_ptr<CoreSupervisor> cores_;
};

// Pieces with their own rules, open to tests.
bool hostIsAllowed(std::string_view hostValue);
std::optional<std::string> decodePingQuery(std::string_view query);  // the coreSha256 value
bool isCoreAddress(std::string_view address);
bool isSessionId(std::string_view session);
bool isJsonMediaType(std::string_view contentType);
// A JSON object whose members are exactly `keys`, each a string, none repeated.
std::optional<std::vector<std::string>> parseStringObject(std::string_view body,
                                                          const std::vector<std::string>& keys);

}  // namespace ks::helper
