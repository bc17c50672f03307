// Where a page request comes from: the application's own pages (local) or
// any other site (remote, with the page URL).
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "support/url.hpp"

namespace orvel::access {

class Origin {
 public:
  static Origin local() { return Origin(); }
  static Origin remote(support::Url url) { return Origin(std::move(url)); }

  bool is_local() const { return !url_.has_value(); }
  bool is_remote() const { return url_.has_value(); }
  // The page URL of a remote origin; nullptr for a local one.
  const support::Url* remote_url() const { return url_ ? &*url_ : nullptr; }

 private:
  Origin() = default;
  explicit Origin(support::Url url) : url_(std::move(url)) {}
  std::optional<support::Url> url_;
};

// The custom schemes the shell serves to its web views; pages on them are
// the shell's own.
inline constexpr std::string_view kPageScheme = "tarvik";
inline constexpr std::string_view kIpcScheme = "ipc";

// The base address used when the frontend location is not a URL.
inline constexpr std::string_view kDefaultBase = "tarvik://localhost";

// Local when, tried in order:
//  1. the scheme is "tarvik" and the host is the domain "localhost";
//  2. `base` is a base of the page URL: neither has an opaque path, and
//     scheme, host and port are equal (path, query and fragment ignored);
//  3. the scheme is one of the shell's custom schemes ("ipc", "tarvik").
// Otherwise remote, carrying the page URL. Pure; any thread.
Origin classify_origin(const support::Url& page_url, const support::Url& base);

}  // namespace orvel::access
