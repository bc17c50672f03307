// Images the page creates or passes to operations, and the reader of the
// four JSON forms an image argument may take.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "operations/resource_table.hpp"
#include "support/result.hpp"

namespace orvel::operations {

// RGBA pixels, four bytes per pixel, row by row. The bytes are kept as the
// page sent them: their count need not match width × height × 4, so
// anything that draws the image goes through pixels().
struct Image final : Resource {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  Image() = default;
  Image(std::vector<std::uint8_t> bytes, std::uint32_t w, std::uint32_t h)
      : rgba(std::move(bytes)), width(w), height(h) {}

  // Exactly width × height × 4 bytes, or an error when fewer are held. Any
  // surplus is left out.
  support::Result<std::span<const std::uint8_t>> pixels() const;
};

// Reads an image argument. The forms are tried in this order:
//   a string (a file path)                -> "expected RGBA image data, found a file path"
//   an array of byte values (raw bytes)   -> "expected RGBA image data, found raw bytes"
//   an unsigned 32-bit number             -> the image under that id in `table`,
//                                            else "The resource id {} is invalid."
//   an object with "rgba", "width", "height" -> a new image, as given
// Anything else: "data did not match any variant of untagged enum JsImage".
support::Result<std::shared_ptr<const Image>> read_image(const boost::json::value& value,
                                                         const ResourceTable& table);

}  // namespace orvel::operations
