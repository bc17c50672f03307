// A one-shot callable: the first call delivers its argument, later calls are
// ignored. Any thread may call it; copies share the same shot.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace orvel::support {

template <typename T>
class OneShot {
 public:
  using Fn = std::function<void(T)>;
  OneShot() = default;
  explicit OneShot(Fn fn) : state_(std::make_shared<State>()) { state_->fn = std::move(fn); }

  void respond(T value) const {
    if (!state_) return;
    if (state_->answered.exchange(true)) return;
    state_->fn(std::move(value));
  }
  bool answered() const { return state_ && state_->answered.load(); }

 private:
  struct State {
    Fn fn;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

}  // namespace orvel::support
