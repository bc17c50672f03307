#include "bridge/templates.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace orvel::bridge {

namespace {
constexpr std::size_t k_wrap_threshold = 10240;
constexpr std::size_t k_max_wrapped = 1073741821;  // 2^30 - 3

std::string placeholder(const TemplateValue& v) {
  return (v.kind == TemplateValue::Kind::Json ? "__TEMPLATE_" : "__RAW_") + v.name + "__";
}
}  // namespace

std::string json_parse_expression(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size() + json_text.size() / 16 + 16);
  out += "JSON.parse('";
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    // Line terminators end a single-quoted literal (U+2028 and U+2029 did
    // before ES2019); JSON has them only as whitespace or inside strings,
    // where the escaped form parses to the same value.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    if (c == '\xE2' && i + 2 < json_text.size() && json_text[i + 1] == '\x80' &&
        (json_text[i + 2] == '\xA8' || json_text[i + 2] == '\xA9')) {
      out += json_text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += "')";
  return out;
}

std::string json_argument(std::string_view json_text) {
  if (json_text.size() > k_wrap_threshold && !json_text.empty() &&
      (json_text.front() == '{' || json_text.front() == '[')) {
    std::string wrapped = json_parse_expression(json_text);
    if (wrapped.size() <= k_max_wrapped) return wrapped;
  }
  return std::string(json_text);
}

std::string fill_template(std::string_view script, const std::vector<TemplateValue>& values) {
  struct Substitution {
    std::string placeholder;
    std::string replacement;
  };
  std::vector<Substitution> substitutions;
  substitutions.reserve(values.size());
  for (const auto& v : values) {
    substitutions.push_back({placeholder(v), v.kind == TemplateValue::Kind::Json
                                                 ? json_parse_expression(v.value)
                                                 : v.value});
  }

  // One pass over the original text: what a substitution inserts is never
  // searched again, so a value that itself contains a placeholder goes in
  // as it is.
  std::string out;
  out.reserve(script.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = script.find("__", pos);
    if (hit == std::string_view::npos) break;
    const std::string_view rest = script.substr(hit);
    const Substitution* match = nullptr;
    for (const auto& s : substitutions) {
      if (rest.starts_with(s.placeholder)) {
        match = &s;
        break;
      }
    }
    if (match == nullptr) {
      out.append(script, pos, hit + 1 - pos);
      pos = hit + 1;
      continue;
    }
    out.append(script, pos, hit - pos);
    out += match->replacement;
    pos = hit + match->placeholder.size();
  }
  out.append(script, pos, std::string_view::npos);
  return out;
}

}  // namespace orvel::bridge
