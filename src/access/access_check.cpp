#include "access/access_check.hpp"

#include <string>

namespace orvel::access {
namespace {

// Matches one bracket expression starting at pattern[p] == '['. On success
// sets `next` past the closing ']' and `hit` to whether c is accepted.
// Returns false when the bracket is not closed (then '[' is literal).
bool match_bracket(std::string_view pattern, std::size_t p, char c, std::size_t& next, bool& hit) {
  std::size_t i = p + 1;
  bool negate = false;
  if (i < pattern.size() && pattern[i] == '!') {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    char low = pattern[i];
    char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      i += 3;
    } else {
      i += 1;
    }
    const auto uc = static_cast<unsigned char>(c);
    if (static_cast<unsigned char>(low) <= uc && uc <= static_cast<unsigned char>(high)) {
      found = true;
    }
  }
  if (i >= pattern.size()) return false;
  next = i + 1;
  hit = found != negate;
  return true;
}

template <typename Map>
auto find_name(const Map& map, std::string_view name) {
  if constexpr (requires { map.find(name); }) {
    return map.find(name);
  } else {
    return map.find(std::string(name));
  }
}

}  // namespace

bool LabelGlob::matches(std::string_view label) const {
  const std::string_view pat = pattern;
  std::size_t p = 0, s = 0;
  std::size_t star_p = std::string_view::npos, star_s = 0;
  while (s < label.size()) {
    if (p < pat.size()) {
      const char pc = pat[p];
      if (pc == '*') {
        star_p = p++;
        star_s = s;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++s;
        continue;
      }
      if (pc == '[') {
        std::size_t next = 0;
        bool hit = false;
        if (match_bracket(pat, p, label[s], next, hit)) {
          if (hit) {
            p = next;
            ++s;
            continue;
          }
        } else if (label[s] == '[') {
          ++p;
          ++s;
          continue;
        }
      } else if (pc == label[s]) {
        ++p;
        ++s;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p + 1;
    s = ++star_s;
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

bool context_matches(const GrantEntry& entry, const Origin& origin) {
  if (std::holds_alternative<LocalContext>(entry.context)) return origin.is_local();
  const auto* url = origin.remote_url();
  if (url == nullptr) return false;
  const auto& pattern = std::get<RemoteContext>(entry.context).pattern;
  return pattern.test && pattern.test(*url);
}

bool label_matches(const std::vector<LabelGlob>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

std::optional<Grants> check_access(const AccessTable& table, std::string_view name,
                                   std::string_view window_label, std::string_view webview_label,
                                   const Origin& origin) {
  if (auto denied = find_name(table.denied, name); denied != table.denied.end()) {
    for (const auto& entry : denied->second) {
      if (context_matches(entry, origin)) return std::nullopt;
    }
  }
  auto allowed = find_name(table.allowed, name);
  if (allowed == table.allowed.end()) return std::nullopt;
  Grants kept;
  for (const auto& entry : allowed->second) {
    if (!context_matches(entry, origin)) continue;
    if (label_matches(entry.webviews, webview_label) ||
        label_matches(entry.windows, window_label)) {
      kept.push_back(&entry);
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace orvel::access
