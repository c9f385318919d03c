#pragma once
// The fields a request carries, for the stand-in's handlers: the query's, then the body's.
#include "tools/panel_standin/http_server.h"

#include <nlohmann/json.hpp>

namespace panelstandin {

// Query fields, then a JSON object body's members or, for any other body, its form fields
// ("+" read as a space); a later field of the same name wins.
nlohmann::ordered_json requestParams(const HttpRequest& r);

}  // namespace panelstandin
