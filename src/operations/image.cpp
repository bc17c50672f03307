/*
 * Reads image arguments and checks an Image's stored bytes against its size. read_image tries each
 * JSON form in a fixed order: numbers are looked up in the resource table and objects are built
 * into new Images. pixels() later yields exactly the bytes that drawing needs.
 */
#include "operations/image.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "access/args.hpp"

namespace orvel::operations {

namespace json = boost::json;

support::Result<std::span<const std::uint8_t>> Image::pixels() const {
  const std::uint64_t area = std::uint64_t{width} * height;  // fits: both are 32-bit
  // The first test keeps area * 4 from overflowing, and the second asks for enough bytes. A 2x3
  // image needs 24 bytes, so 20 bytes fail and 30 bytes pass.
  if (area > std::numeric_limits<std::size_t>::max() / 4 || area * 4 > rgba.size()) {
    return support::make_error("a " + std::to_string(width) + "x" + std::to_string(height) +
                               " image needs " + std::to_string(area) +
                               " pixels of RGBA data (4 bytes each), found " +
                               std::to_string(rgba.size()) + " bytes");
  }
  // The span points into rgba, so it is valid only while this Image and its bytes stay unchanged.
  return std::span<const std::uint8_t>(rgba.data(), static_cast<std::size_t>(area * 4));
}

namespace {

// An empty array counts as bytes, so [] gets the raw bytes error.
bool is_byte_array(const json::array& array) {
  for (const auto& element : array) {
    if (!access::from_json<std::uint8_t>(element)) return false;
  }
  return true;
}

// The object form; nullopt when the value does not fit it.
std::optional<Image> read_object_form(const json::value& value) {
  const auto* object = value.if_object();
  if (object == nullptr) return std::nullopt;
  const auto* rgba = object->if_contains("rgba");
  const auto* width = object->if_contains("width");
  const auto* height = object->if_contains("height");
  if (rgba == nullptr || width == nullptr || height == nullptr) return std::nullopt;
  auto bytes = access::from_json<std::vector<std::uint8_t>>(*rgba);
  auto w = access::from_json<std::uint32_t>(*width);
  auto h = access::from_json<std::uint32_t>(*height);
  // Any failed conversion yields nullopt, so the caller reports the generic mismatch rather than
  // the conversion's own error. Extra keys are ignored.
  if (!bytes || !w || !h) return std::nullopt;
  return Image(std::move(bytes).value(), *w, *h);
}

}  // namespace

support::Result<std::shared_ptr<const Image>> read_image(const json::value& value,
                                                         const ResourceTable& table) {
  if (value.is_string()) {
    return support::make_error("expected RGBA image data, found a file path");
  }
  // An array holding a value above a byte is not raw bytes, so it goes on to the later forms and
  // ends at the final mismatch error.
  if (const auto* array = value.if_array(); array != nullptr && is_byte_array(*array)) {
    return support::make_error("expected RGBA image data, found raw bytes");
  }
  if (auto id = access::from_json<std::uint32_t>(value)) {
    auto image = table.get<Image>(*id);
    if (!image) return std::move(image).error();
    return std::shared_ptr<const Image>(std::move(image).value());
  }
  if (auto image = read_object_form(value)) {
    return std::shared_ptr<const Image>(std::make_shared<Image>(std::move(*image)));
  }
  return support::make_error("data did not match any variant of untagged enum JsImage");
}

}  // namespace orvel::operations
