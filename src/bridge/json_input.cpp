#include "bridge/json_input.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/stream_parser.hpp>

namespace orvel::bridge {

namespace {

using boost::json::string_view;
using boost::system::error_code;

// A parser handler that keeps nothing: the parser alone checks the grammar.
struct Validator {
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) { return true; }
  bool on_object_end(std::size_t, error_code&) { return true; }
  bool on_array_begin(error_code&) { return true; }
  bool on_array_end(std::size_t, error_code&) { return true; }
  bool on_key_part(string_view, std::size_t, error_code&) { return true; }
  bool on_key(string_view, std::size_t, error_code&) { return true; }
  bool on_string_part(string_view, std::size_t, error_code&) { return true; }
  bool on_string(string_view, std::size_t, error_code&) { return true; }
  bool on_number_part(string_view, error_code&) { return true; }
  bool on_int64(std::int64_t, string_view, error_code&) { return true; }
  bool on_uint64(std::uint64_t, string_view, error_code&) { return true; }
  bool on_double(double, string_view, error_code&) { return true; }
  bool on_bool(bool, error_code&) { return true; }
  bool on_null(error_code&) { return true; }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }
};

bool is_json_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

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

support::Result<void> validate_json(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = k_max_json_depth;
  boost::json::basic_parser<Validator> parser(options);
  error_code ec;
  const std::size_t consumed = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) return support::make_error(ec.message() + position_suffix(text, consumed));
  for (std::size_t i = consumed; i < text.size(); ++i) {
    if (!is_json_ws(text[i])) {
      ec = boost::json::error::extra_data;
      return support::make_error(ec.message() + position_suffix(text, i));
    }
  }
  return support::success();
}

namespace {

// Texts up to this size are parsed by a parser each thread keeps.
constexpr std::size_t k_kept_parser_limit = 4 * 1024 * 1024;

support::Result<boost::json::value> parse_with(boost::json::stream_parser& parser,
                                               std::string_view text) {
  error_code ec;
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

}  // namespace

support::Result<boost::json::value> parse_json(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = k_max_json_depth;
  // The parser holds every value of a container on its own stack until the
  // container closes: an array of a million numbers needs a stack of 32 MiB.
  // Allocated anew for each call, such a stack is mapped fresh and every
  // page of it faults in, which took several times as long as the parse
  // itself. So each thread keeps one parser, and with it its stack, for
  // texts of up to 4 MiB (at most about 32 MiB of stack stays); a larger
  // text gets a parser of its own.
  if (text.size() > k_kept_parser_limit) {
    boost::json::stream_parser parser({}, options);
    return parse_with(parser, text);
  }
  thread_local boost::json::stream_parser kept({}, options);
  kept.reset();
  return parse_with(kept, text);
}

}  // namespace orvel::bridge
