#pragma once
// Keys that decide whether an element is reused: value, object and unique keys.
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace tk {

// Decides whether an element may be updated with a new view: equal keys (and types) reuse it.
class Key {
 public:
  virtual ~Key() = default;
  virtual bool equals(const Key& o) const = 0;
  virtual size_t hash() const = 0;
  virtual QString describe() const { return "Key"; }
};

// Keys are shared, immutable and compared with keysEqual.
using KeyPtr = std::shared_ptr<const Key>;
inline bool keysEqual(const KeyPtr& a, const KeyPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->equals(*b);
}

template <class T>
inline size_t hashValue(const T& v) {
  if constexpr (std::is_same_v<T, QString>) return qHash(v);
  else return std::hash<T>{}(v);
}

// Equal when the values are equal and of the same type.
template <class T>
class ValueKey : public Key {
 public:
  explicit ValueKey(T v) : value(std::move(v)) {}
  bool equals(const Key& o) const override {
    auto* k = dynamic_cast<const ValueKey<T>*>(&o);
    return k && typeid(*k) == typeid(*this) && k->value == value;
  }
  size_t hash() const override { return hashValue(value); }
  QString describe() const override {
    if constexpr (std::is_same_v<T, QString>) return "[<'" + value + "'>]";
    else if constexpr (std::is_arithmetic_v<T>) return "[<" + QString::number(value) + ">]";
    else return "[ValueKey]";
  }
  T value;
};

// A key equal to other value keys of the same type and value.
template <class T>
KeyPtr valueKey(T v) { return std::make_shared<ValueKey<T>>(std::move(v)); }

inline KeyPtr valueKey(const char* s) { return valueKey(QString::fromUtf8(s)); }

// Equal when it wraps the identical object; the hash may be supplied.
class ObjectKey : public Key {
 public:
  explicit ObjectKey(const void* obj, std::optional<size_t> customHash = {}) : object(obj), customHash_(customHash) {}
  bool equals(const Key& o) const override {
    auto* k = dynamic_cast<const ObjectKey*>(&o);
    return k && k->object == object;
  }
  size_t hash() const override { return customHash_ ? *customHash_ : std::hash<const void*>{}(object); }
  const void* object;

 private:
  std::optional<size_t> customHash_;
};

// Equal only to itself.
class UniqueKey : public Key {
 public:
  bool equals(const Key& o) const override { return &o == this; }
  size_t hash() const override { return std::hash<const void*>{}(this); }
};

// A key equal only to itself.
inline KeyPtr uniqueKey() { return std::make_shared<UniqueKey>(); }

}  // namespace tk
