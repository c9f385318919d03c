#pragma once
// A type-erased value key: equality, hash and text form of any value type that
// ks::valueEquals / ks::valueHash / ks::valueText understand (numbers, text, enumeration
// members, optionals, records, lists...). Keys of different types are never equal.
#include "platform/base/value.h"
#include <QString>
#include <memory>
#include <typeinfo>

namespace rt {

class AnyKey {
 public:
  AnyKey() = default;
  template <class A>
    requires(!std::is_same_v<std::decay_t<A>, AnyKey>)
  AnyKey(A&& value) : p_(std::make_shared<Holder<std::decay_t<A>>>(std::forward<A>(value))) {}
  // Convenience for text keys written as literals.
  AnyKey(const char* text) : AnyKey(QString::fromUtf8(text)) {}

  bool isNull() const { return !p_; }
  size_t hash() const { return p_ ? p_->hash() : 0; }
  QString text() const { return p_ ? p_->text() : QStringLiteral("null"); }
  template <class A>
  const A* get() const {
    auto* h = dynamic_cast<const Holder<A>*>(p_.get());
    return h ? &h->value : nullptr;
  }
  friend bool operator==(const AnyKey& a, const AnyKey& b) {
    if (a.p_ == b.p_) return true;
    if (!a.p_ || !b.p_) return false;
    return a.p_->equals(*b.p_);
  }

  struct Base {
    virtual ~Base() = default;
    virtual bool equals(const Base& o) const = 0;
    virtual size_t hash() const = 0;
    virtual QString text() const = 0;
  };
  template <class A>
  struct Holder final : Base {
    template <class U>
    explicit Holder(U&& v) : value(std::forward<U>(v)), hashValue(ks::valueHash(value)) {}
    A value;
    size_t hashValue;
    bool equals(const Base& o) const override {
      auto* h = dynamic_cast<const Holder*>(&o);
      return h && hashValue == h->hashValue && ks::valueEquals(value, h->value);
    }
    size_t hash() const override { return hashValue; }
    QString text() const override { return ks::valueText(value); }
  };

 private:
  std::shared_ptr<const Base> p_;
};

struct AnyKeyHash {
  size_t operator()(const AnyKey& k) const { return k.hash(); }
};

}  // namespace rt
