/*
 * Answers the helper's HTTP requests for ping, start, stop and logs. preflight looks at the
 * request head alone and yields either a route or a finished refusal; handle then runs the route
 * with the full request, and serve does both in turn. handle does not repeat the head checks, so
 * preflight has to come first. start and stop check the JSON body, call the shared CoreSupervisor
 * and turn its outcome into a status and an error code. The reply helpers take the request head
 * because the HTTP version and the keep-alive choice are derived from it.
 */
#include "helper/service/hub/api.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/system/text.h"

namespace ks::helper {
namespace {

using Json = nlohmann::ordered_json;

// Folds case one byte at a time and compares the full length, so a prefix does not match.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view sv(boost::beast::string_view v) { return std::string_view(v.data(), v.size()); }

// HTTP/1.1 stays open unless the client sends close; older versions close unless it sends
// keep-alive. If both tokens appear, close wins.
bool keepAliveOf(const http::request_header<>& req) {
  auto it = req.find(http::field::connection);
  bool close = false, keep = false;
  if (it != req.end()) {
    for (auto token : http::token_list(it->value())) {
      if (boost::beast::iequals(token, "close")) close = true;
      if (boost::beast::iequals(token, "keep-alive")) keep = true;
    }
  }
  if (req.version() >= 11) return !close;
  return keep && !close;
}

// Writes compact JSON. The replace handler turns invalid UTF-8 into U+FFFD; the default handler
// would throw, and messages from the system may hold such bytes.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Response reply(http::status status, unsigned version, bool keepAlive, std::string body, const char* type) {
  Response res{status, version};
  res.set(http::field::content_type, type);
  res.body() = std::move(body);
  res.keep_alive(keepAlive);
  // Has to follow the body, since it sets Content-Length from the body's size.
  res.prepare_payload();
  return res;
}

Response jsonReply(http::status status, const http::request_header<>& req, const Json& body) {
  return reply(status, req.version(), keepAliveOf(req), dump(body), "application/json");
}

Response textReply(http::status status, const http::request_header<>& req, std::string body) {
  return reply(status, req.version(), keepAliveOf(req), std::move(body), "text/plain; charset=utf-8");
}

Json apiError(const std::string& code, const std::string& message, std::optional<int> osError = std::nullopt) {
  Json j;
  j["code"] = code;
  j["message"] = message;
  // The details object is present only when there is an OS error code.
  if (osError) j["details"] = Json{{"osError", *osError}};
  return j;
}

Response errorReply(http::status status, const http::request_header<>& req, const std::string& code,
                    const std::string& message, std::optional<int> osError = std::nullopt) {
  return jsonReply(status, req, apiError(code, message, osError));
}

// Marks the replies made by ping, its refusals included, and the ping case of taskFailed. Refusals
// from preflight do not carry the header.
Response withProtocol(Response res) {
  res.set(kProtocolHeader, kProtocolVersion);
  return res;
}

Response closing(Response res) {
  res.keep_alive(false);  // writes "Connection: close"
  return res;
}

// Without a question mark find gives npos, and substr then returns the whole target.
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// No question mark gives nullopt, while a bare one gives an empty query. ping answers both with
// 400.
std::optional<std::string_view> queryOf(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  return target.substr(q + 1);
}

// Allows tab and printable ASCII, so control bytes, DEL and anything above 126 are refused.
bool headerValueIsValid(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u == 9 || (u >= 32 && u <= 126);
  });
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes a form-encoded name or value: a%2Bb+c becomes "a+b c". A percent sign without two hex
// digits after it is kept as it stands, so decoding itself cannot fail.
std::string formDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool isUnreserved(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// unreserved / pct-encoded / sub-delims, plus the extra characters given.
bool isUriText(std::string_view s, std::string_view extra) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos) continue;
    // Unlike formDecode, a percent sign without two hex digits makes the text invalid here.
    if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
        hexValue(s[i + 2]) >= 0) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

// True for empty text as well, so a caller that needs at least one digit has to test for that
// itself.
bool isDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The length must match exactly and capital A to F are refused.
bool isLowerHex(std::string_view s, size_t length) {
  return s.size() == length &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Strict reader of a flat object of strings.
struct StringObjectSax : nlohmann::json_sax<Json> {
  // Held by reference, so the list of keys must outlive the reader.
  const std::vector<std::string>& keys;
  std::map<std::string, std::string> found;
  std::string currentKey;
  int depth = 0;
  bool expectValue = false;
  explicit StringObjectSax(const std::vector<std::string>& k) : keys(k) {}
  // Returning false stops the parse, so a value of any type but string refuses the whole body.
  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool string(string_t& val) override {
    // Depth 1 means inside the outer object. A body that is only a string arrives at depth 0 and
    // is refused.
    if (depth != 1 || !expectValue) return false;
    found[currentKey] = val;
    expectValue = false;
    return true;
  }
  // The outer object raises depth to 1. A nested one would make it 2 and ends the parse.
  bool start_object(std::size_t) override { return ++depth == 1; }
  bool key(string_t& val) override {
    // A name not in the list and a name seen before both end the parse, so a duplicate cannot
    // quietly replace the first value.
    if (std::find(keys.begin(), keys.end(), val) == keys.end() || found.count(val)) return false;
    currentKey = val;
    found[currentKey];  // marks it as seen
    expectValue = true;
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

// Splits the value into optional user info, host and port, checks the form of each, then compares
// the host with a fixed list. For localhost:80 the host is localhost and the port 80.
bool hostIsAllowed(std::string_view v) {
  if (v.empty()) return false;
  std::string_view hostport = v;
  // Splits at the last at sign, so an earlier one falls into the user info and fails isUriText.
  if (auto at = v.rfind('@'); at != std::string_view::npos) {
    if (!isUriText(v.substr(0, at), ":")) return false;
    hostport = v.substr(at + 1);
  }
  std::string_view host;
  std::string_view port;
  if (!hostport.empty() && hostport[0] == '[') {
    auto close = hostport.find(']');
    if (close == std::string_view::npos) return false;
    // The brackets stay part of the host, so [::1] is well formed but equals none of the names
    // below and is refused.
    host = hostport.substr(0, close + 1);
    auto inner = host.substr(1, host.size() - 2);
    if (inner.empty() || !std::all_of(inner.begin(), inner.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == 'v' || c == 'V' ||
                 isUnreserved(c) || isSubDelim(c);
        }))
      return false;
    auto rest = hostport.substr(close + 1);
    if (!rest.empty()) {
      // After the closing bracket only a port may follow.
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
  } else {
    auto colon = hostport.find(':');
    host = hostport.substr(0, colon);
    if (colon != std::string_view::npos) port = hostport.substr(colon + 1);
    if (!isUriText(host, "")) return false;
  }
  // An empty port passes, so localhost and localhost: are treated alike.
  if (!isDigits(port)) return false;
  // The whole host is compared without regard to case: LOCALHOST matches, localhost.example does
  // not.
  for (const char* allowed : {"127.0.0.1", "localhost", "VerdaneHelperService"})
    if (iequals(host, allowed)) return true;
  return false;
}

// Returns the value only if coreSha256 appears exactly once and no other name does. Empty pairs
// are skipped, so a trailing ampersand does no harm, and an empty query gives nullopt.
std::optional<std::string> decodePingQuery(std::string_view query) {
  std::optional<std::string> digest;
  size_t start = 0;
  // After a trailing ampersand start equals the size. That is still a valid position for find and
  // substr, and it yields one last empty pair.
  while (start <= query.size()) {
    auto amp = query.find('&', start);
    std::string_view pair = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!pair.empty()) {
      auto eq = pair.find('=');
      std::string name = formDecode(pair.substr(0, eq));
      // A name without an equals sign counts as having an empty value, which ping then refuses by
      // its length.
      std::string value = eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
      if (name != "coreSha256" || digest) return std::nullopt;
      digest = std::move(value);
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return digest;
}

// The fixed pipe prefix must be followed by exactly 32 lowercase hex digits and nothing more.
bool isCoreAddress(std::string_view a) {
  constexpr std::string_view prefix = "\\\\.\\pipe\\KestrovaCore_";
  return a.substr(0, prefix.size()) == prefix && isLowerHex(a.substr(std::min(a.size(), prefix.size())), 32);
}

bool isSessionId(std::string_view s) { return isLowerHex(s, 32); }

// Accepts application/json in any case, with or without parameters: "application/json;
// charset=utf-8" passes.
bool isJsonMediaType(std::string_view v) {
  auto semi = v.find(';');
  std::string_view type = v.substr(0, semi);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  auto slash = type.find('/');
  if (slash == std::string_view::npos) return false;
  if (!iequals(type.substr(0, slash), "application") || !iequals(type.substr(slash + 1), "json")) return false;
  // Parameters: name=value pairs (value a token or a quoted string).
  while (semi != std::string_view::npos) {
    size_t next = v.find(';', semi + 1);
    std::string_view param = v.substr(semi + 1, next == std::string_view::npos ? std::string_view::npos : next - semi - 1);
    while (!param.empty() && (param.front() == ' ' || param.front() == '\t')) param.remove_prefix(1);
    while (!param.empty() && (param.back() == ' ' || param.back() == '\t')) param.remove_suffix(1);
    auto eq = param.find('=');
    // Refuses a parameter with no name, no equals sign or no value. A trailing semicolon leaves an
    // empty parameter and is refused too.
    if (eq == 0 || eq == std::string_view::npos || eq + 1 >= param.size()) return false;
    semi = next;
  }
  return true;
}

// The values come back in the order of keys, whatever their order in the body, so callers may
// index them by position.
std::optional<std::vector<std::string>> parseStringObject(std::string_view body,
                                                          const std::vector<std::string>& keys) {
  StringObjectSax sax(keys);
  bool ok = false;
  try {
    ok = Json::sax_parse(body.begin(), body.end(), &sax);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The reader admits only listed names and each just once, so equal counts mean that every key
  // was found.
  if (!ok || sax.found.size() != keys.size()) return std::nullopt;
  std::vector<std::string> values;
  for (const auto& k : keys) values.push_back(sax.found[k]);
  return values;
}

HelperApi::HelperApi(ApiOptions options, std::shared_ptr<CoreSupervisor> cores)
    : options_(std::move(options)), cores_(std::move(cores)) {
  // A path lookup left empty in the options falls back to the real one, so ping can call both
  // without testing them.
  if (!options_.corePath) options_.corePath = coreExecutablePath;
  if (!options_.helperPath) options_.helperPath = sys::currentExecutablePath;
}

// Works from the head alone, so a refusal needs no body. The checks run from general to specific:
// header bytes, origin and host, path, method, then length and type for the two POST routes.
std::variant<Route, Response> HelperApi::preflight(const http::request_header<>& req) const {
  // The guard comes before routing.
  auto origin = req.find(http::field::origin);
  auto host = req.find(http::field::host);
  if ((origin != req.end() && !headerValueIsValid(sv(origin->value()))) ||
      (host != req.end() && !headerValueIsValid(sv(host->value()))))
    return errorReply(http::status::bad_request, req, "invalidRequest", "invalid request header");
  // An Origin header is refused whatever its value. A missing Host passes, but one that is present
  // must be on the list. The refusal also closes the connection.
  if (origin != req.end() || (host != req.end() && !hostIsAllowed(sv(host->value()))))
    return closing(errorReply(http::status::forbidden, req, "invalidRequest",
                              "browser origins and non-local hosts are not allowed"));

  // The query is cut off before matching, and the match is exact: /ping?x finds ping, /ping/ gets
  // 404.
  std::string_view path = pathOf(sv(req.target()));
  Route route;
  if (path == "/ping") route = Route::ping;
  else if (path == "/start") route = Route::start;
  else if (path == "/stop") route = Route::stop;
  else if (path == "/logs") route = Route::logs;
  else return errorReply(http::status::not_found, req, "notFound", "Helper endpoint not found");

  const bool wantsPost = route == Route::start || route == Route::stop;
  // Each route takes a single method, so HEAD on /logs gets 405 as well.
  if (req.method() != (wantsPost ? http::verb::post : http::verb::get))
    return errorReply(http::status::method_not_allowed, req, "invalidRequest",
                      "Helper endpoint does not accept this method");
  if (wantsPost) {
    // The parser has already refused malformed and conflicting lengths.
    auto length = req.find(http::field::content_length);
    // The test for empty is needed because isDigits accepts empty text.
    if (length == req.end() || !isDigits(sv(length->value())) || length->value().empty())
      return errorReply(http::status::length_required, req, "invalidRequest", "request body length is required");
    auto value = length->value();
    // Leading zeros are dropped so the digit count below reflects the size: 0004096 becomes 4096.
    // One digit is always left, so 0 stays 0.
    std::string_view digits(value.data(), value.size());
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // The digit count is tested first, so stoul sees at most four digits and cannot throw for a
    // huge length. 10000 is refused by its count, 4097 by its value.
    if (digits.size() > 4 || std::stoul(std::string(digits)) > kBodyLimit)
      return closing(errorReply(http::status::payload_too_large, req, "invalidRequest",
                                "request body exceeds 4096 bytes"));
    // The header may be missing, but if it is sent it must name JSON.
    auto type = req.find(http::field::content_type);
    if (type != req.end() && !isJsonMediaType(sv(type->value())))
      return errorReply(http::status::internal_server_error, req, "internalError",
                        "unhandled Helper request rejection");
  }
  return route;
}

// The complete path for a caller that already holds the whole request. callerPid is passed through
// and matters only to start.
Response HelperApi::serve(const Request& request, uint32_t callerPid) const {
  auto pre = preflight(request.base());
  if (auto* rejected = std::get_if<Response>(&pre)) return std::move(*rejected);
  return handle(std::get<Route>(pre), request, callerPid);
}

// The route comes from preflight, so the path and method are not looked at again. The reply after
// the switch covers a value that is none of the four.
Response HelperApi::handle(Route route, const Request& request, uint32_t callerPid) const {
  switch (route) {
    case Route::ping: return ping(request);
    case Route::start: return start(request, callerPid);
    case Route::stop: return stop(request);
    case Route::logs: return logs(request);
  }
  return errorReply(http::status::not_found, request, "notFound", "Helper endpoint not found");
}

// Builds a reply for a route whose task failed, with no request at hand to answer from.
Response HelperApi::taskFailed(Route route, const std::string& failure) const {
  http::request_header<> req;
  // Stands in for the client's head. With version 1.1 and no Connection header, keepAliveOf leaves
  // the connection open.
  req.version(11);
  switch (route) {
    case Route::ping: return withProtocol(textReply(http::status::conflict, req, "Helper ping task failed: " + failure));
    case Route::start:
      return errorReply(http::status::internal_server_error, req, "internalError", "Core start task failed: " + failure);
    default:
      return errorReply(http::status::internal_server_error, req, "internalError", "Core stop task failed: " + failure);
  }
}

// Checks the query, the digest, that the core file can be read, and the helper's own path, and
// stops at the first failure. Success returns the helper's path as text.
Response HelperApi::ping(const Request& req) const {
  auto query = queryOf(sv(req.target()));
  std::optional<std::string> digest = query ? decodePingQuery(*query) : std::nullopt;
  if (!digest) return withProtocol(errorReply(http::status::bad_request, req, "invalidRequest", "invalid ping query"));
  // The comparison is exact, so letter case counts. The length test stands by itself: a digest
  // that is not 64 characters long is refused whatever expectedSha256 holds.
  if (digest->size() != 64 || *digest != options_.expectedSha256) {
    log().append("Helper ping rejected a Core SHA256 mismatch");
    return withProtocol(errorReply(http::status::conflict, req, "coreSha256Mismatch", "Core SHA256 mismatch"));
  }
  // Failures past the digest check are logged and sent as plain text with 409, not as a JSON
  // error.
  auto fail = [&](const sys::Error& e) {
    log().append("Helper ping failed: " + e.message());
    return withProtocol(textReply(http::status::conflict, req, e.message()));
  };
  auto core = options_.corePath();
  if (!core) return fail(core.error());
  if (auto probe = sys::probeReadable(*core); !probe) return fail(probe.error());
  auto self = options_.helperPath();
  if (!self) return fail(self.error());
  return withProtocol(textReply(http::status::ok, req, sys::lossyUtf8(*self)));
}

// Checks the body, the shape of both values and then the pipe before it calls the supervisor, so
// each refusal up to there leaves a running core alone.
Response HelperApi::start(const Request& req, uint32_t callerPid) const {
  auto values = parseStringObject(req.body(), {"address", "sessionId"});
  if (!values) return errorReply(http::status::bad_request, req, "invalidRequest", "invalid JSON request body");
  // The positions follow the key list passed above: address first, then sessionId.
  const std::string& address = (*values)[0];
  const std::string& session = (*values)[1];
  if (!isCoreAddress(address)) return errorReply(http::status::bad_request, req, "invalidRequest", "invalid Core address");
  if (!isSessionId(session))
    return errorReply(http::status::bad_request, req, "invalidRequest", "invalid Core session ID");
  // Checked before an older core is released: a refused start changes nothing.
  if (auto served = options_.checkPipe(address, callerPid); !served)
    return errorReply(http::status::bad_request, req, "invalidRequest",
                      "Core address is not served by the caller: " + served.error().message());
  StartOutcome out = cores_->start(address, session);
  // Each failure gets its own code, so a client can tell a core that would not stop from one that
  // failed verification or launch. Only a failed launch also passes on the OS error code.
  switch (out.kind) {
    case StartOutcome::started: {
      Json j;
      j["sessionId"] = session;
      j["pid"] = out.pid;
      return jsonReply(http::status::ok, req, j);
    }
    case StartOutcome::releaseFailed:
      return errorReply(http::status::internal_server_error, req, "coreStopFailed", out.error.message());
    case StartOutcome::verificationFailed:
      return errorReply(http::status::conflict, req, "coreVerificationFailed", out.error.message());
    case StartOutcome::launchFailed:
      return errorReply(http::status::internal_server_error, req, "processLaunchFailed", out.error.message(),
                        out.error.osCode());
    case StartOutcome::confinementFailed:
      return errorReply(http::status::internal_server_error, req, "internalError",
                        "Core confinement failed: " + out.error.message());
  }
  return errorReply(http::status::internal_server_error, req, "internalError", "unhandled Helper request rejection");
}

// The session ID goes to the supervisor, whose outcome says whether it belongs to the running
// core. A mismatch is answered with 409 and stopped set to false.
Response HelperApi::stop(const Request& req) const {
  auto values = parseStringObject(req.body(), {"sessionId"});
  if (!values) return errorReply(http::status::bad_request, req, "invalidRequest", "invalid JSON request body");
  const std::string& session = (*values)[0];
  if (!isSessionId(session))
    return errorReply(http::status::bad_request, req, "invalidRequest", "invalid Core session ID");
  StopOutcome out = cores_->stop(session);
  // Shared by the three outcomes that report a state and not an error. The reason is left out when
  // it is null, as after a successful stop.
  auto stopReply = [&](http::status status, bool stopped, const char* reason) {
    Json j;
    j["sessionId"] = session;
    j["stopped"] = stopped;
    if (reason) j["reason"] = reason;
    return jsonReply(status, req, j);
  };
  switch (out.kind) {
    // Nothing to stop still counts as success with 200, so a client may repeat a stop without
    // handling an error.
    case StopOutcome::notRunning: return stopReply(http::status::ok, false, "notRunning");
    case StopOutcome::sessionMismatch: return stopReply(http::status::conflict, false, "sessionMismatch");
    case StopOutcome::stopped: return stopReply(http::status::ok, true, nullptr);
    case StopOutcome::stopFailed:
      return errorReply(http::status::internal_server_error, req, "coreStopFailed", out.error.message());
  }
  return errorReply(http::status::internal_server_error, req, "internalError", "unhandled Helper request rejection");
}

Response HelperApi::logs(const Request& req) const {
  std::string body;
  auto lines = log().lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    // The newline goes before every line but the first, so the text has none at its end and an
    // empty log gives an empty body.
    if (i) body += '\n';
    body += lines[i];
  }
  Response res = textReply(http::status::ok, req, std::move(body));
  // The log changes between requests, so no client or proxy should keep a copy.
  res.set(http::field::cache_control, "no-store");
  return res;
}

}  // namespace ks::helper
