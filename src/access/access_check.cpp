/*
 * Decides which grant entries of an access table apply to a named command, given window and
 * webview labels and an origin. check_access consults the denied map first: any denied entry whose
 * context matches the origin refuses the call before allowed entries are looked at. It then keeps
 * the allowed entries whose context matches and whose webview or window patterns accept the
 * corresponding label. A refusal is nullopt, and a returned Grants is never empty.
 */
#include "access/access_check.hpp"

#include <string>

namespace orvel::access {
namespace {

// Uses a string_view lookup when the map accepts one and otherwise builds a std::string key, so
// both map kinds work.
template <typename Map>
auto find_name(const Map& map, std::string_view name) {
  if constexpr (requires { map.find(name); }) {
    return map.find(name);
  } else {
    return map.find(std::string(name));
  }
}

}  // namespace

// A local entry matches only a local origin. A remote entry needs an origin with a remote URL that
// the entry's pattern matches.
bool context_matches(const GrantEntry& entry, const Origin& origin) {
  if (std::holds_alternative<config::LocalContext>(entry.context)) return origin.is_local();
  const auto* url = origin.remote_url();
  if (url == nullptr) return false;
  return std::get<config::RemoteContext>(entry.context).pattern.matches(*url);
}

bool label_matches(const std::vector<support::Glob>& patterns, std::string_view label) {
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
    // One matching list is enough; an empty pattern list matches no label.
    if (label_matches(entry.webviews, webview_label) ||
        label_matches(entry.windows, window_label)) {
      // Stores pointers into the table, so the result is valid only while the table lives.
      kept.push_back(&entry);
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace orvel::access
