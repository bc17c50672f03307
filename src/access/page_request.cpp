#include "access/page_request.hpp"

#include <atomic>
#include <utility>

#include <boost/json/serialize.hpp>

namespace orvel::access {

Response ok_json(const boost::json::value& value) {
  return JsonText{boost::json::serialize(value)};
}

Response error_message(std::string message) {
  return ErrorValue{boost::json::value(boost::json::string(message))};
}

struct Responder::State {
  Fn fn;
  std::atomic<bool> answered{false};
};

Responder::Responder(Fn fn) : state_(std::make_shared<State>()) { state_->fn = std::move(fn); }

void Responder::respond(Response response) const {
  if (!state_) return;
  if (state_->answered.exchange(true)) return;
  state_->fn(std::move(response));
}

bool Responder::answered() const { return state_ && state_->answered.load(); }

}  // namespace orvel::access
