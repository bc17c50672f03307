/*
 * Delivers a responder's answer to its stored function at most once: only the respond() call that
 * first flips the atomic flag gets through, and answered() reads that flag.
 */
#include "shell/types.hpp"

#include <atomic>
#include <utility>

namespace orvel::shell {

struct SchemeResponder::State {
  Fn fn;
  std::atomic<bool> answered{false};
};

SchemeResponder::SchemeResponder(Fn fn) : state_(std::make_shared<State>()) {
  state_->fn = std::move(fn);
}

void SchemeResponder::respond(SchemeResponse response) const {
  if (!state_) return;
  if (state_->answered.exchange(true)) return;
  state_->fn(std::move(response));
}

bool SchemeResponder::answered() const { return state_ && state_->answered.load(); }

}  // namespace orvel::shell
