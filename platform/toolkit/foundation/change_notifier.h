#pragma once
// Listenables and change notifiers that tolerate listeners added or removed while they notify.
#include <functional>
#include <utility>
#include <vector>

namespace tk {

// Something listeners can subscribe to; the token from addListener removes the listener again.
class Listenable {
 public:
  virtual ~Listenable() = default;
  // Returns a token for removeListener.
  virtual int addListener(std::function<void()> l) = 0;
  virtual void removeListener(int token) = 0;
};

// Adding and removing listeners during dispatch is safe: a listener added during a dispatch is
// not called by it; a removed one is not called after its removal.
class ChangeNotifier : public Listenable {
 public:
  int addListener(std::function<void()> l) override;
  void removeListener(int token) override;
  bool hasListeners() const { return liveCount_ > 0; }
  void notifyListeners();
  virtual void dispose();
  bool disposed() const { return disposed_; }

 private:
  struct Entry {
    int token;
    std::function<void()> fn;
    bool live;
  };
  std::vector<Entry> entries_;
  int nextToken_ = 1;
  int depth_ = 0;
  int liveCount_ = 0;
  bool disposed_ = false;
};

// Holds a value and notifies its listeners when a different one is set.
template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T v) : value_(std::move(v)) {}
  const T& value() const { return value_; }
  void setValue(T v) {
    if (value_ == v) return;
    value_ = std::move(v);
    notifyListeners();
  }

 private:
  T value_;
};

// Merges several listenables into one.
class MergedListenable : public Listenable {
 public:
  explicit MergedListenable(std::vector<Listenable*> parts) : parts_(std::move(parts)) {}
  int addListener(std::function<void()> l) override;
  void removeListener(int token) override;

 private:
  std::vector<Listenable*> parts_;
  std::vector<std::pair<int, std::vector<int>>> tokens_;
  int next_ = 1;
};

}  // namespace tk
