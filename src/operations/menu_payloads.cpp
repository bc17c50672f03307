/*
 * Parses the JSON arguments of menu operations into payload structs: item references, icons and
 * images, predefined items, item payloads of six shapes, options for new objects, and menu
 * positions. Failures come back as Result errors built with the access helpers, so a message names
 * the missing field, the wrong type or the unknown variant. read_item_payload tries the object
 * shapes in a fixed order and keeps the first that parses. Submenu payloads recurse through
 * read_item_payloads, so nested items are parsed before their submenu is returned.
 */
#include "operations/menu_payloads.hpp"

#include <array>
#include <utility>

#include "access/args.hpp"
#include "bridge/channel.hpp"

namespace orvel::operations {

namespace json = boost::json;
using support::Result;

namespace {

using K = shell::StandardItemKind;

// The string forms that read_predefined accepts. About is not among them, so it only comes as the
// object form {"About": ...}.
constexpr std::array<std::pair<std::string_view, K>, 17> kPredefinedNames{{
    {"Separator", K::Separator},
    {"Copy", K::Copy},
    {"Cut", K::Cut},
    {"Paste", K::Paste},
    {"SelectAll", K::SelectAll},
    {"Undo", K::Undo},
    {"Redo", K::Redo},
    {"Minimize", K::Minimize},
    {"Maximize", K::Maximize},
    {"Fullscreen", K::Fullscreen},
    {"Hide", K::Hide},
    {"HideOthers", K::HideOthers},
    {"ShowAll", K::ShowAll},
    {"CloseWindow", K::CloseWindow},
    {"Quit", K::Quit},
    {"Services", K::Services},
    {"BringAllToFront", K::BringAllToFront},
}};

// Lists the variants shown in unknown-variant errors, About included, though a bare About string
// is still rejected.
constexpr std::array<std::string_view, 18> kPredefinedVariants = {
    "Separator",       "Copy",        "Cut",  "Paste",
    "SelectAll",       "Undo",        "Redo", "Minimize",
    "Maximize",        "Fullscreen",  "Hide", "HideOthers",
    "ShowAll",         "CloseWindow", "Quit", "Services",
    "BringAllToFront", "About",
};

// Returns nullptr for an absent key, so callers can tell an absent key from a null one.
const json::value* member(const json::object& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &it->value();
}

// Reads an optional key: absent or null leaves `out` empty.
template <typename T>
Result<void> optional_key(const json::object& object, std::string_view key, std::optional<T>& out) {
  const json::value* value = member(object, key);
  // An absent or null value leaves out untouched rather than clearing it.
  if (value == nullptr || value->is_null()) return support::success();
  auto converted = access::from_json<T>(*value);
  if (!converted) return std::move(converted).error();
  out = std::move(converted).value();
  return support::success();
}

// Reads a required key: absent is "missing field".
template <typename T>
Result<void> required_key(const json::object& object, std::string_view key, T& out) {
  const json::value* value = member(object, key);
  // A present null still goes to from_json and fails unless T accepts null.
  if (value == nullptr) return access::missing_field(key);
  auto converted = access::from_json<T>(*value);
  if (!converted) return std::move(converted).error();
  out = std::move(converted).value();
  return support::success();
}

Result<std::vector<std::uint8_t>> read_bytes(const json::value& value) {
  return access::from_json<std::vector<std::uint8_t>>(value);
}

Result<std::optional<std::uint32_t>> read_handler(const json::object& object) {
  const json::value* value = member(object, "handler");
  // A missing or null handler key means no channel rather than an error.
  if (value == nullptr || value->is_null()) return std::optional<std::uint32_t>{};
  auto parsed = bridge::parse_channel_value(*value);
  // The channel parser's message is passed on as the error.
  if (const auto* error = std::get_if<bridge::ChannelArgumentError>(&parsed))
    return support::make_error(error->message);
  return std::optional<std::uint32_t>(std::get<std::uint32_t>(parsed));
}

Result<AboutRecord> read_about(const json::value& value) {
  const auto* object = value.if_object();
  if (object == nullptr) return access::invalid_type(value, "struct AboutMetadata");
  AboutRecord about;
  auto& m = about.metadata;
  // Each camelCase key maps to a metadata field. All are optional strings, and the first bad one
  // ends the read.
  for (auto [key, field] : std::array<std::pair<std::string_view, std::optional<std::string>*>, 9>{{
           {"name", &m.name},
           {"version", &m.version},
           {"shortVersion", &m.short_version},
           {"comments", &m.comments},
           {"copyright", &m.copyright},
           {"license", &m.license},
           {"website", &m.website},
           {"websiteLabel", &m.website_label},
           {"credits", &m.credits},
       }}) {
    if (auto read = optional_key(*object, key, *field); !read) return std::move(read).error();
  }
  // authors is read after the string fields, and its error stops the read the same way.
  if (auto read = optional_key(*object, "authors", m.authors); !read)
    return std::move(read).error();
  if (const json::value* icon = member(*object, "icon"); icon != nullptr && !icon->is_null()) {
    // The about icon accepts the image forms only, not native icon names.
    auto image = read_image(*icon);
    if (!image) return std::move(image).error();
    about.icon = std::move(*image);
  }
  return about;
}

// The shapes of an item payload, each failing when the value does not fit.
Result<ItemPayload> as_existing(const json::value& value) {
  auto reference = read_item_reference(value);
  if (!reference) return std::move(reference).error();
  ItemPayload payload;
  payload.shape = ItemPayload::Shape::Existing;
  // Only the reference is stored; the referenced object is not looked up here.
  payload.existing = *reference;
  return payload;
}

// Submenus take neither a handler nor an accelerator. Every shape using this needs "text", so an
// object without it fits only the predefined shape.
Result<void> read_common(const json::object& object, ItemPayload& payload, bool with_handler,
                         bool with_accelerator) {
  if (with_handler) {
    auto handler = read_handler(object);
    if (!handler) return std::move(handler).error();
    payload.handler = *handler;
  }
  // These lines return the Result<void> directly, since it already holds the error.
  if (auto r = optional_key(object, "id", payload.id); !r) return r;
  std::string text;
  if (auto r = required_key(object, "text", text); !r) return r;
  payload.text = std::move(text);
  if (auto r = optional_key(object, "enabled", payload.enabled); !r) return r;
  if (with_accelerator) {
    if (auto r = optional_key(object, "accelerator", payload.accelerator); !r) return r;
  }
  return support::success();
}

Result<ItemPayload> as_predefined(const json::object& object) {
  ItemPayload payload;
  payload.shape = ItemPayload::Shape::Predefined;
  const json::value* item = member(object, "item");
  // Only "item" is required. Text is optional and other keys are ignored, so any object with a
  // valid item is read as predefined, since this shape is tried first.
  if (item == nullptr) return access::missing_field("item");
  auto predefined = read_predefined(*item);
  if (!predefined) return std::move(predefined).error();
  payload.predefined = std::move(*predefined);
  if (auto r = optional_key(object, "text", payload.text); !r) return std::move(r).error();
  return payload;
}

Result<ItemPayload> as_check(const json::object& object) {
  ItemPayload payload;
  payload.shape = ItemPayload::Shape::Check;
  if (auto r = read_common(object, payload, true, true); !r) return std::move(r).error();
  // Needing "checked" is what sets a check item apart. {"text":"A","checked":true,"icon":...} is
  // read here with its icon ignored, because this shape is tried before as_icon.
  if (auto r = required_key(object, "checked", payload.checked); !r) return std::move(r).error();
  return payload;
}

Result<ItemPayload> as_icon(const json::object& object) {
  ItemPayload payload;
  payload.shape = ItemPayload::Shape::Icon;
  if (auto r = read_common(object, payload, true, true); !r) return std::move(r).error();
  const json::value* icon = member(object, "icon");
  // Icon items require an icon, whereas submenus below take it as optional.
  if (icon == nullptr) return access::missing_field("icon");
  auto value = read_icon(*icon);
  if (!value) return std::move(value).error();
  payload.icon = std::move(*value);
  return payload;
}

Result<ItemPayload> as_submenu(const json::object& object) {
  ItemPayload payload;
  payload.shape = ItemPayload::Shape::Submenu;
  if (auto r = read_common(object, payload, false, false); !r) return std::move(r).error();
  const json::value* items = member(object, "items");
  // Items are required and parsed recursively, so one bad child fails the whole submenu shape.
  if (items == nullptr) return access::missing_field("items");
  auto children = read_item_payloads(*items);
  if (!children) return std::move(children).error();
  payload.items = std::move(*children);
  if (const json::value* icon = member(object, "icon"); icon != nullptr && !icon->is_null()) {
    auto value = read_icon(*icon);
    if (!value) return std::move(value).error();
    payload.icon = std::move(*value);
  }
  return payload;
}

Result<ItemPayload> as_plain(const json::object& object) {
  ItemPayload payload;
  payload.shape = ItemPayload::Shape::Plain;
  // Tried last, this accepts any object with text and valid optional keys.
  if (auto r = read_common(object, payload, true, true); !r) return std::move(r).error();
  return payload;
}

Result<double> read_coordinate(const json::object& object, std::string_view key) {
  double out = 0;
  if (auto r = required_key(object, key, out); !r) return std::move(r).error();
  return out;
}

}  // namespace

Result<ItemReference> read_item_reference(const json::value& value) {
  const auto* array = value.if_array();
  if (array == nullptr) return access::invalid_type(value, "a tuple of size 2");
  // The reference form is [rid, kind name], so [7, "Check"] gives resource 7 of kind Check.
  if (array->size() != 2) return access::invalid_length(array->size(), "a tuple of size 2");
  auto rid = access::from_json<std::uint32_t>((*array)[0]);
  if (!rid) return std::move(rid).error();
  auto name = access::from_json<std::string>((*array)[1]);
  if (!name) return std::move(name).error();
  auto kind = menu_kind_from_name(*name);
  if (!kind) {
    // The six names offered in the error, as menu_kind_from_name knows them.
    constexpr std::array<std::string_view, 6> names = {"Menu",    "MenuItem", "Predefined",
                                                       "Submenu", "Check",    "Icon"};
    return access::unknown_variant(*name, names);
  }
  return ItemReference{*rid, *kind};
}

Result<IconImage> read_image(const json::value& value) {
  const support::Error mismatch =
      support::make_error("data did not match any variant of untagged enum JsImage");
  // Unlike the two-argument read_image, this one takes a string as a path and a byte array as
  // bytes.
  if (const auto* path = value.if_string()) return IconImage{IconImagePath{std::string(*path)}};
  if (value.is_array()) {
    auto bytes = read_bytes(value);
    // Every failure in this function becomes the same mismatch message, and the specific
    // conversion error is dropped.
    if (!bytes) return mismatch;
    return IconImage{IconImageBytes{std::move(*bytes)}};
  }
  if (value.is_number()) {
    // A number that does not convert to an unsigned 32-bit id is a mismatch.
    auto rid = access::from_json<std::uint32_t>(value);
    if (!rid) return mismatch;
    return IconImage{IconImageResource{*rid}};
  }
  if (const auto* object = value.if_object()) {
    IconRgba rgba;
    const json::value* bytes = member(*object, "rgba");
    if (bytes == nullptr) return mismatch;
    auto read = read_bytes(*bytes);
    if (!read) return mismatch;
    rgba.rgba = std::move(*read);
    // The results are used only as truth values, so width and height errors are not reported.
    if (!required_key(*object, "width", rgba.width) ||
        !required_key(*object, "height", rgba.height))
      return mismatch;
    return IconImage{std::move(rgba)};
  }
  return mismatch;
}

Result<IconValue> read_icon(const json::value& value) {
  // A native icon name wins over a path, so such a string is never read as a file.
  if (const auto* name = value.if_string(); name != nullptr && shell::is_native_icon_name(*name))
    return IconValue{std::string(*name)};
  auto image = read_image(value);
  // Any image error is replaced by the single icon message.
  if (!image) return support::make_error(std::string(kIconError));
  return IconValue{std::move(*image)};
}

Result<PredefinedValue> read_predefined(const json::value& value) {
  if (const auto* name = value.if_string()) {
    for (const auto& [each, kind] : kPredefinedNames)
      if (each == *name) return PredefinedValue{kind, std::nullopt};
    return access::unknown_variant(*name, kPredefinedVariants);
  }
  // The tagged form is a single-key object, and {"About":null} gives About without metadata.
  if (const auto* object = value.if_object(); object != nullptr && object->size() == 1) {
    const std::string_view key = object->begin()->key();
    const json::value& inner = object->begin()->value();
    if (key != "About") return access::unknown_variant(key, kPredefinedVariants);
    PredefinedValue predefined{K::About, std::nullopt};
    if (!inner.is_null()) {
      auto about = read_about(inner);
      if (!about) return std::move(about).error();
      predefined.about = std::move(*about);
    }
    return predefined;
  }
  // Anything else, including an object with zero or two keys, is the wrong type.
  return access::invalid_type(value, "enum PredefinedMenuItem");
}

Result<ItemPayload> read_item_payload(const json::value& value) {
  if (value.is_array()) {
    // An array fits only the existing-item shape. If that fails, the generic error below is
    // returned, not the reference error.
    if (auto existing = as_existing(value)) return existing;
  }
  if (const auto* object = value.if_object()) {
    // The order decides which shape wins where shapes overlap. An object with item, text and
    // checked is still read as predefined.
    for (auto shape : {as_predefined, as_check, as_icon, as_submenu, as_plain}) {
      if (auto payload = shape(*object)) return payload;
    }
  }
  // Errors from the individual shapes are dropped in favour of this one.
  return support::make_error(std::string(kPayloadKindError));
}

Result<std::vector<ItemPayload>> read_item_payloads(const json::value& value) {
  const auto* array = value.if_array();
  // The first element that fails stops the read, and its error is returned.
  if (array == nullptr) return access::invalid_type(value, "a sequence");
  std::vector<ItemPayload> out;
  // Reserved up front since one payload is made per element.
  out.reserve(array->size());
  for (const auto& element : *array) {
    auto payload = read_item_payload(element);
    if (!payload) return std::move(payload).error();
    out.push_back(std::move(*payload));
  }
  return out;
}

Result<NewOptions> read_new_options(const json::value& value) {
  const auto* object = value.if_object();
  if (object == nullptr) return access::invalid_type(value, "struct NewOptions");
  NewOptions options;
  // Every key is optional, and an absent or null key leaves the option empty.
  if (auto r = optional_key(*object, "id", options.id); !r) return std::move(r).error();
  if (auto r = optional_key(*object, "text", options.text); !r) return std::move(r).error();
  if (auto r = optional_key(*object, "enabled", options.enabled); !r) return std::move(r).error();
  if (auto r = optional_key(*object, "checked", options.checked); !r) return std::move(r).error();
  if (auto r = optional_key(*object, "accelerator", options.accelerator); !r)
    return std::move(r).error();
  if (const json::value* item = member(*object, "item"); item != nullptr && !item->is_null()) {
    auto predefined = read_predefined(*item);
    if (!predefined) return std::move(predefined).error();
    options.item = std::move(*predefined);
  }
  if (const json::value* icon = member(*object, "icon"); icon != nullptr && !icon->is_null()) {
    auto read = read_icon(*icon);
    if (!read) return std::move(read).error();
    options.icon = std::move(*read);
  }
  if (const json::value* items = member(*object, "items"); items != nullptr && !items->is_null()) {
    auto read = read_item_payloads(*items);
    if (!read) return std::move(read).error();
    // Items in the options use the same payload parsing as submenu children.
    options.items = std::move(*read);
  }
  return options;
}

// The position is an externally tagged object, such as {"Physical":{"x":10,"y":20}}, or the same
// under Logical.
Result<shell::MenuPosition> read_menu_position(const json::value& value) {
  constexpr std::array<std::string_view, 2> variants = {"Physical", "Logical"};
  const auto* object = value.if_object();
  // A value that is not an object, or an object with other than one key, is the wrong type.
  if (object == nullptr || object->size() != 1) return access::invalid_type(value, "enum Position");
  const std::string_view key = object->begin()->key();
  const json::value& inner = object->begin()->value();
  shell::MenuPosition position;
  if (key == "Logical") {
    // Physical leaves logical at its default.
    position.logical = true;
  } else if (key != "Physical") {
    return access::unknown_variant(key, variants);
  }
  const auto* coordinates = inner.if_object();
  if (coordinates == nullptr) return access::invalid_type(inner, "struct Position");
  // x and y are required numbers, and a missing one fails with its name.
  auto x = read_coordinate(*coordinates, "x");
  if (!x) return std::move(x).error();
  auto y = read_coordinate(*coordinates, "y");
  if (!y) return std::move(y).error();
  position.x = *x;
  position.y = *y;
  return position;
}

}  // namespace orvel::operations
