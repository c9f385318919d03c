#pragma once
// Records: immutable value types declared once, with their value operations derived
// from the declaration.
//
//   struct Filter {
//     QString label;
//     QString regex;
//     KS_RECORD(Filter, KS_F(label), KS_F(regex))
//   };
//
// gives ==, hashCode(), toString() ("Filter(label: a, regex: b)"), toJson() and
// Filter::fromJson() (strict: a missing or null key keeps the field's default, a value of
// the wrong type throws FormatError). Field options, chained:
//   KS_F(mixedPort).key("mixed-port")   JSON key other than the member name
//   KS_F(password).secret()             text form prints "***" unless the value is empty
//   KS_F(password).secret(true)         text form prints "***" even for an empty value
//   KS_F(x).codec(readFn, writeFn)      custom JSON for one field: T readFn(const Json&), Json writeFn(const T&)
//   KS_F(x).noJson()                    not part of the JSON form
// A record may replace the generated JSON by defining ksReadJson/ksWriteJson (see below);
// tolerant readers wrap the strict one (salvage.h).
// Copy-with: ks::with(record, &Type::field, value), or copy and assign: records are values.
#include "json_codec.h"
#include "value.h"
#include <tuple>

namespace ks {

template <class T, class M>
struct Field {
  using Owner = T;
  using Member = M;
  const char* name;
  M T::*ptr;
  const char* jsonKey = nullptr;
  bool isSecret = false;
  bool maskEmpty = false;
  bool inJson = true;
  M (*reader)(const Json&) = nullptr;
  Json (*writer)(const M&) = nullptr;

  constexpr Field key(const char* k) const { Field f = *this; f.jsonKey = k; return f; }
  constexpr Field secret(bool evenEmpty = false) const { Field f = *this; f.isSecret = true; f.maskEmpty = evenEmpty; return f; }
  constexpr Field noJson() const { Field f = *this; f.inJson = false; return f; }
  constexpr Field codec(M (*r)(const Json&), Json (*w)(const M&)) const {
    Field f = *this; f.reader = r; f.writer = w; return f;
  }
  constexpr const char* keyName() const { return jsonKey ? jsonKey : name; }
};

template <class T, class M>
constexpr Field<T, M> makeField(const char* name, M T::*ptr) { return Field<T, M>{name, ptr}; }

template <class T, class F>
void forEachField(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, T::ksFields());
}

template <Record T>
bool recordEquals(const T& a, const T& b) {
  if (&a == &b) return true;
  bool eq = true;
  std::apply([&](const auto&... f) { ((eq = eq && valueEquals(a.*(f.ptr), b.*(f.ptr))), ...); }, T::ksFields());
  return eq;
}

template <Record T>
size_t recordHash(const T& r) {
  size_t h = qHash(QLatin1String(T::ksTypeName()));
  forEachField<T>([&](const auto& f) { h = mixHash(h, valueHash(r.*(f.ptr))); });
  return h;
}

// An empty secret hides nothing, so the text form shows it as it is.
template <class V>
bool emptySecret(const V& v) {
  if constexpr (requires { v.has_value(); }) return !v.has_value() || emptySecret(*v);
  else if constexpr (requires { v.isEmpty(); }) return v.isEmpty();
  else return false;
}

template <Record T>
QString recordText(const T& r) {
  QString out = QLatin1String(T::ksTypeName()) + QLatin1Char('(');
  bool first = true;
  forEachField<T>([&](const auto& f) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += QLatin1String(f.name) + QStringLiteral(": ");
    const bool masked = f.isSecret && (f.maskEmpty || !emptySecret(r.*(f.ptr)));
    out += masked ? QStringLiteral("***") : valueText(r.*(f.ptr));
  });
  return out + QLatin1Char(')');
}

// Generated JSON writer: every key in declaration order, none as null.
template <Record T>
Json recordToJson(const T& r) {
  Json out = Json::object();
  forEachField<T>([&](const auto& f) {
    if (!f.inJson) return;
    out[f.keyName()] = f.writer ? f.writer(r.*(f.ptr)) : JsonCodec<std::decay_t<decltype(r.*(f.ptr))>>::write(r.*(f.ptr));
  });
  return out;
}

// Generated strict JSON reader over a default-constructed record.
template <Record T>
T recordFromJson(const Json& j) {
  if (!j.is_object()) throw FormatError(QStringLiteral("Expected an object for %1, found %2")
                                            .arg(QLatin1String(T::ksTypeName()), jsonKind(j)));
  T r{};
  forEachField<T>([&](const auto& f) {
    if (!f.inJson) return;
    auto it = j.find(f.keyName());
    if (it == j.end() || it->is_null()) return;
    using M = std::decay_t<decltype(r.*(f.ptr))>;
    try {
      r.*(f.ptr) = f.reader ? f.reader(*it) : JsonCodec<M>::read(*it);
    } catch (const FormatError& e) {
      throw FormatError(QStringLiteral("%1.%2: %3").arg(QLatin1String(T::ksTypeName()), QLatin1String(f.keyName()), e.message()));
    } catch (const ArgumentError& e) {
      throw ArgumentError(QStringLiteral("%1.%2: %3").arg(QLatin1String(T::ksTypeName()), QLatin1String(f.keyName()), e.message()));
    }
  });
  return r;
}

template <Record T, class M, class V>
T with(T r, M T::*field, V&& value) {
  r.*field = std::forward<V>(value);
  return r;
}

// JSON of any record: its own ksReadJson/ksWriteJson when it has them, else the generated form.
template <Record T>
struct JsonCodec<T> {
  static T read(const Json& j) {
    if constexpr (requires { T::ksReadJson(j); }) return T::ksReadJson(j);
    else return recordFromJson<T>(j);
  }
  static Json write(const T& v) {
    if constexpr (requires { v.ksWriteJson(); }) return v.ksWriteJson();
    else return recordToJson(v);
  }
};

template <class T> T fromJson(const Json& j) { return JsonCodec<T>::read(j); }
template <class T> Json toJson(const T& v) { return JsonCodec<T>::write(v); }

}  // namespace ks

#define KS_F(member) ::ks::makeField(#member, &KsSelf::member)

// Declares the record's fields (in declaration order) and its value operations.
#define KS_RECORD(Type, ...) KS_RECORD_NAMED(Type, #Type, __VA_ARGS__)
// The same with a text-form name of its own ("CustomIssue.dialerLoop").
#define KS_RECORD_NAMED(Type, Name, ...)                                               \
  using KsSelf = Type;                                                                  \
  static constexpr const char* ksTypeName() { return Name; }                            \
  static constexpr auto ksFields() { return std::make_tuple(__VA_ARGS__); }             \
  friend bool operator==(const Type& a, const Type& b) { return ::ks::recordEquals(a, b); } \
  friend bool operator!=(const Type& a, const Type& b) { return !(a == b); }            \
  size_t hashCode() const { return ::ks::recordHash(*this); }                           \
  friend size_t qHash(const Type& v, size_t seed = 0) { return v.hashCode() ^ seed; }   \
  QString toString() const { return ::ks::recordText(*this); }                          \
  ::ks::Json toJson() const { return ::ks::JsonCodec<Type>::write(*this); }             \
  static Type fromJson(const ::ks::Json& j) { return ::ks::JsonCodec<Type>::read(j); }

// A record without fields (a variant of a family with no data).
#define KS_RECORD_EMPTY_NAMED(Type, Name)                                              \
  using KsSelf = Type;                                                                  \
  static constexpr const char* ksTypeName() { return Name; }                            \
  static constexpr auto ksFields() { return std::tuple<>(); }                           \
  friend bool operator==(const Type&, const Type&) { return true; }                     \
  friend bool operator!=(const Type&, const Type&) { return false; }                    \
  size_t hashCode() const { return ::ks::recordHash(*this); }                           \
  friend size_t qHash(const Type& v, size_t seed = 0) { return v.hashCode() ^ seed; }   \
  QString toString() const { return ::ks::recordText(*this); }                          \
  ::ks::Json toJson() const { return ::ks::Json::object(); }                            \
  static Type fromJson(const ::ks::Json&) { return Type{}; }
