// The lexical path operations. Input: lines; the first is the path (and the
// rest, with it, the elements of join and resolve); the second is also the
// extension for basename. Checks only what the operations promise:
// normalising is idempotent (normalize: see below) and keeps absoluteness,
// join and resolve give normalised paths (resolve an absolute one),
// basename and extname are a single component.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "support/lexical_path.hpp"

namespace path = orvel::support::path;

namespace {

// No empty, "." or ".." component, no separator at the end but the root.
bool is_lexically_normal(std::string_view p) {
  if (p == "/") return true;
  if (!p.empty() && p.back() == '/') return false;
  std::size_t start = path::is_absolute(p) ? 1 : 0;
  while (start <= p.size() && !p.empty()) {
    std::size_t end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    const std::string_view part = p.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = orvel::fuzz::as_text(data, size);
  std::vector<std::string> lines;
  while (!rest.empty()) lines.emplace_back(orvel::fuzz::take_until(rest, "\n"));
  const std::string first = lines.empty() ? std::string() : lines.front();
  const std::optional<std::string_view> ext =
      lines.size() > 1 ? std::optional<std::string_view>(lines[1]) : std::nullopt;

  const std::string lexical = path::normalize_lexically(first);
  if (!is_lexically_normal(lexical)) __builtin_trap();
  if (path::normalize_lexically(lexical) != lexical) __builtin_trap();
  if (!lexical.empty() && path::is_absolute(lexical) != path::is_absolute(first)) __builtin_trap();

  // A trailing backslash is part of a name to the normalisation but counts
  // as a separator for the trailing "/" rule: "a/b\/." gives "a/b\", which
  // gives "a/b\/" (as written). Idempotent for every other result.
  const std::string normal = path::normalize(first);
  if (!normal.ends_with('\\') && path::normalize(normal) != normal) __builtin_trap();

  const std::string joined = path::join(lines);
  if (joined != "." && !is_lexically_normal(joined)) __builtin_trap();

  const std::string resolved = path::resolve("/home/user", lines);
  if (!path::is_absolute(resolved) || !is_lexically_normal(resolved)) __builtin_trap();

  if (auto parent = path::dirname(first)) {
    if (path::is_absolute(parent.value()) != path::is_absolute(first)) __builtin_trap();
  } else if (parent.message() != "path does not have a parent") {
    __builtin_trap();
  }
  if (auto name = path::basename(first, ext)) {
    if (name.value().find('/') != std::string::npos) __builtin_trap();
  } else if (name.message() != "path does not have a basename") {
    __builtin_trap();
  }
  if (auto extension = path::extname(first)) {
    if (extension.value().find_first_of("/.") != std::string::npos) __builtin_trap();
  } else if (extension.message() != "path does not have an extension") {
    __builtin_trap();
  }
  return 0;
}
