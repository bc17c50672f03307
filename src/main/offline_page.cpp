/*
 * Turns a failed load in the "main" web view into an offline page and retries the load when the
 * network returns. shows_offline_page picks the failures that qualify, offline_reason words the
 * cause, and fill_offline_page puts the escaped address and reason into the embedded template.
 * install_offline_page registers two handlers that share one set of web view ids. The load-failed
 * handler adds each web view it showed the page in; the network handler empties the set and runs
 * the retry script in each of those web views.
 */
#include "main/offline_page.hpp"

#include <memory>
#include <set>
#include <utility>

#include "config/embedded_resources.hpp"
#include "support/url.hpp"

namespace orvel::main {
namespace {

// Escapes &, <, > and both quote marks, so the values can sit in page text or inside a quoted
// attribute.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

// An unparsable URI gives an empty host, which offline_reason then words as the server.
std::string host_of(std::string_view uri) {
  const auto url = support::Url::parse(uri);
  return url ? std::string(url->hostname()) : std::string();
}

}  // namespace

bool shows_offline_page(const shell::LoadFailure& failure) {
  if (failure.error == shell::LoadError::Cancelled) return false;
  const auto url = support::Url::parse(failure.uri);
  return url && (url->scheme() == "https" || url->scheme() == "http");
}

std::string offline_reason(const shell::LoadFailure& failure) {
  const std::string host = host_of(failure.uri);
  const std::string server = host.empty() ? "The server" : host;
  // A missing network outranks every error except Tls, which keeps its certificate sentence.
  if (!failure.network_available && failure.error != shell::LoadError::Tls)
    return "This computer is not connected to a network.";
  switch (failure.error) {
    case shell::LoadError::NameNotResolved:
      return "The name " + (host.empty() ? std::string("of the server") : host) +
             " could not be found. The network may be down, or the name may be wrong.";
    case shell::LoadError::ConnectionRefused:
      return server + " refused the connection. It may be down for a moment.";
    case shell::LoadError::Unreachable:
      return server + " cannot be reached from this network.";
    case shell::LoadError::TimedOut:
      return server + " took too long to answer.";
    case shell::LoadError::Tls:
      return "A secure connection to " + server +
             " could not be set up: its certificate is not trusted.";
    // Cancelled and Other fall through to the generic sentence, which adds the backend's message
    // in parentheses when there is one.
    case shell::LoadError::Cancelled:
    case shell::LoadError::Other:
      break;
  }
  if (failure.message.empty()) return "The page could not be loaded.";
  return "The page could not be loaded (" + failure.message + ").";
}

std::string fill_offline_page(std::string_view page_template, std::string_view address,
                              std::string_view reason) {
  static constexpr std::string_view kAddress = "{{ADDRESS}}";
  static constexpr std::string_view kReason = "{{REASON}}";
  std::string out;
  out.reserve(page_template.size() + 2 * address.size() + reason.size());
  std::size_t at = 0;
  while (at < page_template.size()) {
    // Trace with "a{{X}}{{REASON}}": the unknown "{{X" keeps its "{{" and scanning resumes at
    // "X}}". The next "{{" then starts REASON. Replaced text goes to out and is never scanned
    // again.
    const std::size_t next = page_template.find("{{", at);
    if (next == std::string_view::npos) break;
    out.append(page_template.substr(at, next - at));
    const std::string_view rest = page_template.substr(next);
    if (rest.starts_with(kAddress)) {
      append_escaped(out, address);
      at = next + kAddress.size();
    } else if (rest.starts_with(kReason)) {
      append_escaped(out, reason);
      at = next + kReason.size();
    } else {
      out += "{{";
      at = next + 2;
    }
  }
  // Appends the text after the last placeholder, or the whole template when it has no "{{".
  if (at < page_template.size()) out.append(page_template.substr(at));
  return out;
}

support::Result<std::string> offline_page_html(const shell::LoadFailure& failure) {
  const auto page = config::embedded_resource(kOfflinePageResource);
  if (!page) return support::make_error("the offline page is not embedded");
  return fill_offline_page(*page, failure.uri, offline_reason(failure));
}

void install_offline_page(shell::App& app) {
  // Web views that showed the offline page since their last retry. Both
  // handlers run on the main thread, so it needs no lock.
  auto shown = std::make_shared<std::set<shell::WebViewId>>();

  app.backend().set_load_failed_handler([&app, shown](const shell::LoadFailure& failure) {
    const auto webview = app.webview_by_id(failure.webview);
    if (!webview || webview->label != "main" || !shows_offline_page(failure)) return;
    const auto html = offline_page_html(failure);
    if (!html) return;
    // The id is recorded only when the error page was actually shown.
    if (app.backend().show_error_page(failure.webview, *html, failure.uri))
      shown->insert(failure.webview);
  });

  app.backend().set_network_handler([&app, shown](bool available) {
    if (!available) return;
    std::set<shell::WebViewId> retry;
    // Swapping empties the shared set before any script runs. A web view whose retry fails again
    // is added back only if the load-failed handler shows the page again.
    retry.swap(*shown);
    // A page that has moved on has no retry function; the script does nothing there.
    for (const shell::WebViewId webview : retry)
      (void)app.evaluate_script(webview, std::string(kOfflineRetryScript));
  });
}

}  // namespace orvel::main
