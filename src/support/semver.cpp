#include "support/semver.hpp"

namespace orvel::support {

std::optional<SemVer> SemVer::parse(std::string_view) { return std::nullopt; }

}  // namespace orvel::support
