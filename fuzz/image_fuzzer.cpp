// The image forms an image argument may take, over arbitrary JSON, against
// a table that holds a well-sized image (id 1), an image whose buffer is too
// short for its size (id 2) and a resource of another kind (id 3). The
// menu icons' reader of the same forms must pick the same form. An image is
// only ever drawn through pixels(), which never reaches past its buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/json_input.hpp"
#include "fuzz_input.hpp"
#include "operations/image.hpp"
#include "operations/menu_objects.hpp"
#include "operations/menu_payloads.hpp"

namespace ops = orvel::operations;

namespace {

enum class Form { None, Path, Bytes, Resource, Rgba };

const ops::ResourceTable& table() {
  static const auto* held = [] {
    auto next = std::make_shared<ops::ResourceId>(0);
    auto* t = new ops::ResourceTable(
        [next]() -> orvel::support::Result<ops::ResourceId> { return ++*next; });
    (void)t->add(std::make_shared<ops::Image>(std::vector<std::uint8_t>(2 * 3 * 4, 7), 2, 3));
    (void)t->add(std::make_shared<ops::Image>(std::vector<std::uint8_t>(5, 1), 4, 4));
    (void)t->add(ops::MenuObject::create(ops::MenuKind::MenuItem, "item"));
    return t;
  }();
  return *held;
}

Form menu_form(const orvel::support::Result<ops::IconImage>& read) {
  if (!read) return Form::None;
  switch (read.value().index()) {
    case 0:
      return Form::Path;
    case 1:
      return Form::Bytes;
    case 2:
      return Form::Resource;
    default:
      return Form::Rgba;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto json = orvel::bridge::parse_json(orvel::fuzz::as_text(data, size));
  if (!json) return 0;
  const auto& value = json.value();

  auto image = ops::read_image(value, table());
  Form form = Form::None;
  if (image) {
    const ops::Image& read = *image.value();
    form = table().find(1).get() == &read || table().find(2).get() == &read ? Form::Resource
                                                                            : Form::Rgba;
    // Up to 2^66: wider than 64 bits.
    const unsigned __int128 needed = static_cast<unsigned __int128>(read.width) * read.height * 4;
    auto pixels = read.pixels();
    if (pixels) {
      if (pixels.value().size() != needed || needed > read.rgba.size()) __builtin_trap();
      if (pixels.value().data() != read.rgba.data() && needed != 0) __builtin_trap();
    } else if (needed <= read.rgba.size()) {
      __builtin_trap();
    }
  } else {
    const std::string& message = image.message();
    if (message == "expected RGBA image data, found a file path") {
      form = Form::Path;
    } else if (message == "expected RGBA image data, found raw bytes") {
      form = Form::Bytes;
    } else if (message.starts_with("The resource id ") && message.ends_with(" is invalid.")) {
      form = Form::Resource;
    } else if (message != "data did not match any variant of untagged enum JsImage") {
      __builtin_trap();
    }
  }
  if (menu_form(ops::read_image(value)) != form) __builtin_trap();
  return 0;
}
