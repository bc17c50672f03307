// The argument reader and its converters over arbitrary JSON bodies.
#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "access/args.hpp"
#include "fuzz_input.hpp"

namespace {

// Pairs a required number with an optional integer, so one record covers both a present field and
// a possibly absent one.
struct Point {
  double x = 0;
  std::optional<std::int32_t> y;
};

}  // namespace

template <>
struct orvel::access::RecordFields<Point> {
  static constexpr std::string_view type_name = "Point";
  static constexpr bool deny_unknown_fields = true;
  static constexpr auto fields = std::tuple{field("x", &Point::x), field("y", &Point::y)};
};

// Text that is not valid JSON is dropped before Args is built. Every read's result is discarded,
// so the target only requires that each name and type combination, the empty name included, can be
// read from any body without crashing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  boost::system::error_code ec;
  boost::json::value json = boost::json::parse(orvel::fuzz::as_text(data, size), ec);
  if (ec) return 0;
  const orvel::access::Body body = std::move(json);
  const orvel::access::Args args(body, "fuzz");
  (void)args.required<std::string>("label");
  (void)args.required<std::uint32_t>("rid");
  (void)args.optional<std::int64_t>("x");
  (void)args.optional<double>("scale");
  (void)args.optional<bool>("enabled");
  (void)args.required<std::vector<std::uint8_t>>("rgba");
  (void)args.optional<std::vector<std::string>>("paths");
  (void)args.optional<Point>("point");
  (void)args.required<boost::json::value>("payload");
  (void)args.required<std::string>("");
  return 0;
}
