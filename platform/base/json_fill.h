#pragma once
// Filling large JSON objects without a search per key.
#include "platform/base/json.h"
#include <string>
#include <unordered_map>

namespace ks {

// Fills one JSON object key by key in linear time (Json's own operator[] searches the keys one
// by one). A repeated key keeps its first place and takes the last value, as operator[] does.
// Holds a reference to the object, which nobody else may change while the filler is in use.
class JsonObjectFiller {
 public:
  explicit JsonObjectFiller(Json& object);
  // The value under `key`, added as null at the end when it is new.
  Json& slot(std::string key);

 private:
  Json& object_;
  std::unordered_map<std::string, size_t> index_;  // built once the object holds a few keys
};

}  // namespace ks
