#pragma once
// What both YAML readers share: the plain value built from a stream of scalars, collections and
// aliases (merge keys, the core schema of plain scalars, the alias budget). libyaml's events and
// the block reader's findings feed the same builder, so the two readers cannot disagree on what a
// scalar or a key means.
#include "verdane/common/yaml/yaml.h"
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ks::yaml_detail {

// The value of an untagged plain scalar by the YAML 1.2 core schema.
Json resolvePlain(std::string_view v);

// Builds one document's value; owns what it built until `take`.
class Builder {
 public:
  explicit Builder(bool keepUnstorableReals) : keepUnstorableReals_(keepUnstorableReals) {}

  // An untagged plain scalar ("<<" in a key is a merge key).
  void plain(std::string_view v, std::string_view anchor = {});
  // A quoted or block scalar: always text (copied where it is kept).
  void text(std::string_view v, std::string_view anchor = {});
  // A scalar with a tag ("!" means text; the core schema's tags resolve; others give text).
  void tagged(std::string v, const std::string& tag, std::string_view anchor);
  bool knows(std::string_view anchor) const { return anchors_.count(std::string(anchor)) != 0; }
  // `where` tells the position for the error of an unknown alias.
  void alias(std::string_view anchor, const std::function<QString()>& where);
  // `where` tells the position for the error of a nesting that is too deep.
  void openMap(std::string_view anchor, const std::function<QString()>& where);
  void openList(std::string_view anchor, const std::function<QString()>& where);
  void closeMap();
  void closeList();
  size_t depth() const { return depth_; }
  Json take() { return std::move(result_); }

 private:
  // An open collection. Its entries wait in `entries_` or `items_` from `first` on (a nested
  // collection's entries come after them and are gone again when it closes), so that the
  // collection is made once, at its full size.
  struct Frame {
    bool map = false;
    size_t first = 0;
    std::string anchor;
    std::string key;
    bool haveKey = false;
    bool keyIsMerge = false;
    std::vector<Json> merges;
  };
  struct Anchored {
    Json value;
    size_t nodes;
  };
  Json scalarValue(std::string_view v) const;
  // The frame waiting for a key, when a scalar without an anchor is one.
  Frame* keyFrame(std::string_view anchor);
  // Text without an anchor, made in its place in the open collection; false where it takes the
  // general way (a key, a merge, the document itself).
  bool placeText(std::string_view v, std::string_view anchor);
  Frame& top() { return stack_[depth_ - 1]; }
  void open(bool map, std::string_view anchor, const std::function<QString()>& where);
  void close(Json v);
  void value(Json v, std::string_view anchor, bool isMergeKey);

  bool keepUnstorableReals_;
  Json result_;
  // The open collections are the first `depth_` frames; those above stay for their capacity.
  std::vector<Frame> stack_;
  size_t depth_ = 0;
  std::vector<std::pair<std::string, Json>> entries_;
  std::vector<Json> items_;
  std::unordered_map<std::string, Anchored> anchors_;
  size_t own_ = 0, copied_ = 0;
};

// The block reader: fills `b` from the text when it uses only what this reader knows (block
// maps and lists, single-line plain, quoted and flow scalars, literal block scalars, comments),
// and answers false, with `b` to be thrown away, for anything else (libyaml then reads it and
// reports its errors). Costs about a quarter of libyaml's time.
bool readBlockYaml(std::string_view utf8, Builder& b);

// The document's value as libyaml reads it (the reader behind every text the block reader leaves).
Json readWithLibyaml(std::string_view utf8, bool keepUnstorableReals);

// Whether the text is UTF-8 of characters YAML allows (no NUL or other control characters but
// the line feed, no surrogates, no byte-order mark) and has no tab or carriage return.
bool plainLinesOnly(std::string_view utf8);

}  // namespace ks::yaml_detail
