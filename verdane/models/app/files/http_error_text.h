#pragma once
// The short form of an HTTP client failure for log lines: "HttpError(badResponse, HTTP 404)",
// the class, the failure kind and, when a reply came, its status.
#include "verdane/models/app/files/http_fetch.h"

namespace ks::files {

QString compactHttpFailure(const char* className, HttpErrorKind kind, int status);
inline QString compactHttpFailure(const HttpError& e) { return compactHttpFailure("HttpError", e.kind(), e.status()); }

}  // namespace ks::files
