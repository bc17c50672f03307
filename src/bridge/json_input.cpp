#include "bridge/json_input.hpp"

#include <boost/json/error.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/stream_parser.hpp>

namespace orvel::bridge {

std::string position_suffix(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

support::Result<boost::json::value> parse_json(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = k_max_json_depth;
  boost::json::stream_parser parser({}, options);
  boost::system::error_code ec;
  const std::size_t consumed = parser.write_some(text.data(), text.size(), ec);
  if (!ec) {
    // write_some stops after a complete value; anything but whitespace after
    // it is an error.
    for (std::size_t i = consumed; i < text.size(); ++i) {
      const char c = text[i];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        ec = boost::json::error::extra_data;
        return support::make_error(ec.message() + position_suffix(text, i));
      }
    }
  }
  if (!ec) parser.finish(ec);
  if (ec) return support::make_error(ec.message() + position_suffix(text, consumed));
  return parser.release();
}

}  // namespace orvel::bridge
