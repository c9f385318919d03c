#pragma once
// Asynchronous values and the equality gate that decides whether a new state is news.
#include "platform/runtime/runtime.h"
#include "platform/base/record.h"
#include "platform/base/type_name.h"
#include <QList>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <typeinfo>

namespace sc {

// Loading, Data(value) or Error(error). Loading and Error may carry the previous value.
template <class T>
class AsyncValue {
 public:
  enum class Kind { loading, data, error };
  using ValueType = T;

  AsyncValue() = default;  // Loading without a value
  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    AsyncValue a;
    a.value_ = std::move(previous);
    return a;
  }
  static AsyncValue data(T v) {
    AsyncValue a;
    a.kind_ = Kind::data;
    a.value_ = std::move(v);
    return a;
  }
  // `retrying`: the container builds again after a back-off.
  static AsyncValue error(std::exception_ptr e, std::optional<T> previous = std::nullopt, bool retrying = false) {
    AsyncValue a;
    a.kind_ = Kind::error;
    a.error_ = std::move(e);
    a.value_ = std::move(previous);
    a.retrying_ = retrying;
    return a;
  }

  Kind kind() const { return kind_; }
  bool isLoading() const { return kind_ == Kind::loading; }
  bool isData() const { return kind_ == Kind::data; }
  bool hasError() const { return kind_ == Kind::error; }
  bool hasValue() const { return value_.has_value(); }
  // An error whose build the container tries again.
  bool isRetrying() const { return retrying_; }
  // The carried value (also the previous one carried by Loading and Error).
  const std::optional<T>& valueOrNone() const { return value_; }
  // The carried value; rethrows the error, or throws ks::StateError while loading without one.
  const T& requireValue() const {
    if (value_) return *value_;
    if (error_) std::rethrow_exception(error_);
    throw ks::StateError(QStringLiteral("value read while loading"));
  }
  const std::exception_ptr& error() const { return error_; }

  QString toString() const {
    const QString v = value_ ? ks::valueText(*value_) : QStringLiteral("null");
    switch (kind_) {
      case Kind::loading: return QStringLiteral("AsyncLoading(value: %1)").arg(v);
      case Kind::data: return QStringLiteral("AsyncData(value: %1)").arg(v);
      case Kind::error: return QStringLiteral("AsyncError(error: %1, value: %2)").arg(rt::errorText(error_), v);
    }
    return {};
  }

 private:
  Kind kind_ = Kind::loading;
  std::optional<T> value_;
  std::exception_ptr error_;
  bool retrying_ = false;
};

// A selection result compared deeply (collections by content), type argument included: the hash
// mixes the type with the deep hash, and the text form names the type.
template <class T>
struct SelectValue {
  T value;
  friend bool operator==(const SelectValue& a, const SelectValue& b) { return ks::valueEquals(a.value, b.value); }
  template <class U>
  friend bool operator==(const SelectValue&, const SelectValue<U>&) requires(!std::is_same_v<T, U>) { return false; }
  size_t hashCode() const { return ks::mixHash(typeid(T).hash_code(), ks::valueHash(value)); }
  QString toString() const {
    return QStringLiteral("SelectValue<%1>(value: %2)").arg(ks::valueTypeName<T>(), ks::valueText(value));
  }
};

template <class T> struct IsAsyncValue : std::false_type {};
template <class T> struct IsAsyncValue<AsyncValue<T>> : std::true_type {};
template <class T> struct IsSelectValue : std::false_type {};
template <class T> struct IsSelectValue<SelectValue<T>> : std::true_type {};

// The default equality gate: true when listeners must hear of next.
//  - numbers, text, enumeration members, truth values: by ==; a NaN always notifies;
//  - optionals: presence, then the gate of the contents;
//  - records (and types with their own ==): by value;
//  - collections held directly: by identity. A QList notifies unless next shares the very
//    same storage as previous; std::vector, ks::OrderedMap and ks::OrderedSet always
//    notify (a new collection is a new object); std::shared_ptr compares the pointer;
//  - SelectValue: deep equality; AsyncValue: kind, carried value (by its gate), error identity,
//    retrying.
template <class T>
bool gate(const T& previous, const T& next) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::isnan(previous) || std::isnan(next) || previous != next;
  } else if constexpr (ks::IsOptional<T>::value) {
    if (bool(previous) != bool(next)) return true;
    return previous && gate(*previous, *next);
  } else if constexpr (IsAsyncValue<T>::value) {
    if (previous.kind() != next.kind() || previous.error() != next.error() || previous.isRetrying() != next.isRetrying())
      return true;
    return gate(previous.valueOrNone(), next.valueOrNone());
  } else if constexpr (IsSelectValue<T>::value) {
    return !(previous == next);
  } else if constexpr (ks::IsList<T>::value) {
    if constexpr (requires { previous.isSharedWith(next); }) {
      return !(previous.isSharedWith(next) && previous.size() == next.size() &&
               previous.constData() == next.constData());
    } else {
      return true;
    }
  } else if constexpr (ks::IsMap<T>::value || ks::IsSet<T>::value) {
    return true;
  } else if constexpr (ks::IsSharedPtr<T>::value) {
    return previous.get() != next.get();
  } else if constexpr (requires { previous == next; }) {
    return !(previous == next);
  } else {
    return true;
  }
}

// Element-wise comparison of the carried lists whatever the async kind: the rule of the
// database-backed list notifiers (a Loading or Error carrying the same list tells nobody;
// the first value after a Loading without one always tells).
template <class T>
bool carriedListChanged(const AsyncValue<T>& previous, const AsyncValue<T>& next) {
  if (!previous.hasValue()) return next.hasValue();
  if (!next.hasValue()) return true;
  return !ks::valueEquals(*previous.valueOrNone(), *next.valueOrNone());
}

}  // namespace sc
