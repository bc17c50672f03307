// The offline page: what the main window shows when the hosted address
// cannot be loaded (no network, a name that cannot be looked up, a refused
// connection, an untrusted certificate), with the address, the reason in
// plain words and a Try Again button. A server's own error page is a page
// like any other and is shown as it is.
//
// The page takes the failed address's place (and so its origin and grants,
// nothing more). When the system's network comes back, every web view still
// showing it tries the address again.
#pragma once

#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/types.hpp"
#include "support/result.hpp"

namespace orvel::main {

// The offline page's path among the embedded resources.
inline constexpr std::string_view kOfflinePageResource = "offline/offline.html";

// Evaluated in a web view that showed the offline page when the network comes
// back: reloads the address if the offline page is still there, else nothing.
inline constexpr std::string_view kOfflineRetryScript =
    "if (typeof window.__ORVEL_OFFLINE_RETRY__ === 'function') window.__ORVEL_OFFLINE_RETRY__();";

// Whether a failed load gets the offline page: a main-frame load of an http
// or https address that failed for a reason other than being cancelled or
// replaced.
bool shows_offline_page(const shell::LoadFailure& failure);

// The reason, in a sentence a user understands.
std::string offline_reason(const shell::LoadFailure& failure);

// The page from `page_template`: "{{ADDRESS}}" and "{{REASON}}" are replaced,
// HTML-escaped, in one pass over the template.
std::string fill_offline_page(std::string_view page_template, std::string_view address,
                              std::string_view reason);

// The offline page for a failure, from the embedded template.
support::Result<std::string> offline_page_html(const shell::LoadFailure& failure);

// Installs the handlers for failed loads and network changes for the web
// views labelled "main". Main thread, before the windows are created; the
// handlers hold `app`, which must outlive them.
void install_offline_page(shell::App& app);

}  // namespace orvel::main
