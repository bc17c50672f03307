// The readers of what the page sends to the menu operations: item payloads
// (an untagged choice of shapes, nested through submenus), the options of
// "new", icons, predefined items, item references and pop-up positions,
// over arbitrary JSON parsed as a request body is. Accelerators found in an
// accepted payload go through the accelerator parser. Checks the promised
// refusal texts and that an accepted payload has what its shape requires.
#include <cstddef>
#include <cstdint>

#include "bridge/json_input.hpp"
#include "fuzz_input.hpp"
#include "operations/menu_payloads.hpp"
#include "shell/menu.hpp"

namespace json = boost::json;
namespace ops = orvel::operations;

namespace {

void check_icon(const ops::IconValue& icon) {
  if (const auto* name = std::get_if<std::string>(&icon.source)) {
    if (!orvel::shell::is_native_icon_name(*name)) __builtin_trap();
  }
}

void check_accelerator(const std::optional<std::string>& text) {
  if (text) (void)orvel::shell::parse_accelerator(*text);
}

void check_payload(const json::value& value, const ops::ItemPayload& payload) {
  using Shape = ops::ItemPayload::Shape;
  if ((payload.shape == Shape::Existing) != value.is_array()) __builtin_trap();
  if (payload.shape != Shape::Existing && payload.shape != Shape::Predefined && !payload.text)
    __builtin_trap();
  if (payload.shape == Shape::Icon && !payload.icon) __builtin_trap();
  if (payload.icon) check_icon(*payload.icon);
  check_accelerator(payload.accelerator);
  if (payload.shape == Shape::Submenu) {
    const auto& items = value.as_object().at("items").as_array();
    if (items.size() != payload.items.size()) __builtin_trap();
    for (std::size_t i = 0; i < items.size(); ++i) check_payload(items[i], payload.items[i]);
  } else if (!payload.items.empty()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = orvel::bridge::parse_json(orvel::fuzz::as_text(data, size));
  if (!parsed) return 0;
  const json::value& value = parsed.value();

  if (auto payload = ops::read_item_payload(value)) {
    check_payload(value, payload.value());
  } else if (payload.message() != ops::kPayloadKindError) {
    __builtin_trap();
  }
  if (auto payloads = ops::read_item_payloads(value)) {
    if (payloads.value().size() != value.as_array().size()) __builtin_trap();
  }
  if (auto options = ops::read_new_options(value)) {
    const auto& o = options.value();
    if (o.icon) check_icon(*o.icon);
    check_accelerator(o.accelerator);
    if (o.items) {
      const auto& items = value.as_object().at("items").as_array();
      if (items.size() != o.items->size()) __builtin_trap();
      for (std::size_t i = 0; i < items.size(); ++i) check_payload(items[i], (*o.items)[i]);
    }
  }
  if (auto icon = ops::read_icon(value)) {
    check_icon(icon.value());
  } else if (icon.message() != ops::kIconError) {
    __builtin_trap();
  }
  (void)ops::read_predefined(value);
  (void)ops::read_item_reference(value);
  (void)ops::read_menu_position(value);
  return 0;
}
