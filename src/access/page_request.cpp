/*
 * Builds the two response shapes: success carries serialized JSON text, and failure carries the
 * message as a JSON string.
 */
#include "access/page_request.hpp"

#include <utility>

#include <boost/json/serialize.hpp>

namespace orvel::access {

Response ok_json(const boost::json::value& value) {
  return JsonText{boost::json::serialize(value)};
}

Response error_message(std::string message) {
  return ErrorValue{boost::json::value(boost::json::string(message))};
}

}  // namespace orvel::access
