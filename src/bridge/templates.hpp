// Filling page-script templates, and the one shared escaping rule for
// putting a JSON text into a script.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel::bridge {

// "JSON.parse('<json>')" with a backslash inserted before every backslash
// and every single quote of the JSON text, and line feeds, carriage returns,
// U+2028 and U+2029 written as escapes; the expression yields exactly the
// JSON value.
std::string json_parse_expression(std::string_view json_text);

// The argument form used when a JSON answer is written into a script: a
// text longer than 10240 bytes that starts with '{' or '[' is wrapped with
// json_parse_expression (unless the wrapped form would exceed 1073741821
// bytes); everything else is used plain.
std::string json_argument(std::string_view json_text);

struct TemplateValue {
  enum class Kind { Json, Raw };
  std::string name;  // "invoke_key" for __TEMPLATE_invoke_key__ / __RAW_invoke_key__
  Kind kind = Kind::Json;
  std::string value;  // JSON text for Json, script text for Raw
};

inline TemplateValue json_value(std::string name, std::string json_text) {
  return {std::move(name), TemplateValue::Kind::Json, std::move(json_text)};
}
inline TemplateValue raw_value(std::string name, std::string script) {
  return {std::move(name), TemplateValue::Kind::Raw, std::move(script)};
}

// Replaces every __TEMPLATE_<name>__ (Json values) and __RAW_<name>__ (Raw
// values) placeholder. Placeholders without a value are left as they are.
std::string fill_template(std::string_view script, const std::vector<TemplateValue>& values);

}  // namespace orvel::bridge
