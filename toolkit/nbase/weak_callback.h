// Callbacks bound to an object's lifetime: once the object is gone, calling
// them does nothing. Binding and calling happen on the object's own thread
// (the UI thread for windows); other threads only carry the callback.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace nbase {

struct WeakFlag {};

template <typename F>
class WeakCallback {
 public:
  WeakCallback(std::weak_ptr<WeakFlag> flag, F f) : flag_(std::move(flag)), f_(std::move(f)) {}

  template <typename... Args>
  void operator()(Args&&... args) const {
    if (flag_.lock()) f_(std::forward<Args>(args)...);
  }
  bool Expired() const { return flag_.expired(); }

 private:
  std::weak_ptr<WeakFlag> flag_;
  F f_;
};

class SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  // A copy is a different object with a lifetime of its own.
  SupportWeakCallback(const SupportWeakCallback&) {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() = default;

  template <typename F>
  WeakCallback<std::decay_t<F>> ToWeakCallback(F&& f) const {
    return WeakCallback<std::decay_t<F>>(flag_, std::forward<F>(f));
  }
  std::weak_ptr<WeakFlag> GetWeakFlag() const { return flag_; }

 private:
  std::shared_ptr<WeakFlag> flag_ = std::make_shared<WeakFlag>();
};

}  // namespace nbase
