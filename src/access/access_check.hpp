// The access check: which grant entries of the access table allow one call.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "access/origin.hpp"
#include "access/plugin.hpp"
#include "config/capability.hpp"
#include "support/glob.hpp"

namespace orvel::access {

using config::AccessTable;

// Pointers into the access table. The table lives as long as the program's
// generated context and never changes, so they stay valid.
using Grants = std::vector<const GrantEntry*>;

// Rule for one entry's context: local matches a local origin; a remote
// context matches a remote origin whose page URL its pattern accepts.
bool context_matches(const GrantEntry& entry, const Origin& origin);

// True when any pattern of the list matches the whole label.
bool label_matches(const std::vector<support::Glob>& patterns, std::string_view label);

// 1. Denied side: any entry for the name whose context matches the origin
//    refuses the call (labels are not consulted there).
// 2. Allowed side: keep, in table order, every entry for the name whose
//    context matches and whose web-view patterns match the web-view label or
//    whose window patterns match the window label.
// nullopt means refused; a returned list is never empty. The caller holds
// whatever lock guards the table.
std::optional<Grants> check_access(const AccessTable& table, std::string_view name,
                                   std::string_view window_label, std::string_view webview_label,
                                   const Origin& origin);

}  // namespace orvel::access
