// Reading what the page sends to the menu operations: item references, item
// payloads (an untagged choice of shapes), icons, predefined items, About
// records and the options of "new". Readers only check shapes; resolving
// resource ids, images and shortcuts is the plugin's work.
//
// Threading: pure functions; any thread.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "operations/menu_objects.hpp"
#include "shell/menu.hpp"
#include "support/result.hpp"

namespace orvel::operations {

inline constexpr std::string_view kPayloadKindError =
    "data did not match any variant of untagged enum MenuItemPayloadKind";
inline constexpr std::string_view kIconError =
    "data did not match any variant of untagged enum Icon";

// [resource id, item kind]
struct ItemReference {
  std::uint32_t rid = 0;
  MenuKind kind = MenuKind::MenuItem;
};
support::Result<ItemReference> read_item_reference(const boost::json::value& value);

// An icon as sent: a native icon name, or one of the image forms (a path,
// raw bytes, an image resource id, rgba pixels with their size).
struct IconImagePath {
  std::string path;
};
struct IconImageBytes {
  std::vector<std::uint8_t> bytes;
};
struct IconImageResource {
  std::uint32_t rid = 0;
};
struct IconRgba {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
using IconImage = std::variant<IconImagePath, IconImageBytes, IconImageResource, IconRgba>;
struct IconValue {
  std::variant<std::string, IconImage> source;  // string: a native icon name
};
// Fails with kIconError.
support::Result<IconValue> read_icon(const boost::json::value& value);
// The image forms alone; fails with the image forms' own message.
support::Result<IconImage> read_image(const boost::json::value& value);

// The About record; its icon stays unresolved.
struct AboutRecord {
  shell::AboutMetadata metadata;  // without icon
  std::optional<IconImage> icon;
};

// "Separator", "Copy", ..., or {"About": record or null}.
struct PredefinedValue {
  shell::StandardItemKind kind = shell::StandardItemKind::Separator;
  std::optional<AboutRecord> about;
};
support::Result<PredefinedValue> read_predefined(const boost::json::value& value);

// One item payload, after the first shape that fits.
struct ItemPayload {
  enum class Shape { Existing, Predefined, Check, Icon, Submenu, Plain };
  Shape shape = Shape::Plain;
  ItemReference existing;                // Existing
  PredefinedValue predefined;            // Predefined
  std::optional<std::uint32_t> handler;  // channel id (Check, Icon, Plain)
  std::optional<std::string> id;
  std::optional<std::string> text;  // required but for Predefined
  std::optional<bool> enabled;
  std::optional<std::string> accelerator;
  bool checked = false;
  std::optional<IconValue> icon;
  std::vector<ItemPayload> items;  // Submenu
};
// Tries existing item, predefined, check, icon, submenu, plain item; fails
// with kPayloadKindError when none fits.
support::Result<ItemPayload> read_item_payload(const boost::json::value& value);
support::Result<std::vector<ItemPayload>> read_item_payloads(const boost::json::value& value);

// The options of "new"; every key optional.
struct NewOptions {
  std::optional<std::string> id;
  std::optional<std::string> text;
  std::optional<bool> enabled;
  std::optional<bool> checked;
  std::optional<std::string> accelerator;
  std::optional<PredefinedValue> item;
  std::optional<IconValue> icon;
  std::optional<std::vector<ItemPayload>> items;
};
support::Result<NewOptions> read_new_options(const boost::json::value& value);

// A pop-up position: {"Physical": {"x", "y"}} or {"Logical": {"x", "y"}}.
support::Result<shell::MenuPosition> read_menu_position(const boost::json::value& value);

}  // namespace orvel::operations
