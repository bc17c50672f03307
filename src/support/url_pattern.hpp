// Placeholder until the URL pattern compiler lands: keeps the interface the
// capability code uses. Every pattern compiles and matches nothing.
#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/url.hpp"

namespace orvel::support {

class CapabilityPattern {
 public:
  explicit CapabilityPattern(std::string source) : source_(std::move(source)) {}
  std::string_view source() const { return source_; }
  bool matches(const Url&) const { return false; }

 private:
  std::string source_;
};

inline Result<CapabilityPattern> compile_capability_pattern(std::string_view source) {
  return CapabilityPattern(std::string(source));
}

}  // namespace orvel::support
