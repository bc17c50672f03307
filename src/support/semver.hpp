// Semantic Versioning 2.0.0 parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::support {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::vector<std::string> build;        // build metadata identifiers

  static std::optional<SemVer> parse(std::string_view text);
  std::string to_string() const;
  // Precedence order of Semantic Versioning (build metadata ignored).
  static int compare(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace orvel::support
