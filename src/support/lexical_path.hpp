// Lexical operations on "/"-separated paths: nothing here touches the file
// system. A path is read as components: an optional root ("/"), then the
// texts between separators. Repeated separators count as one, "." is
// dropped except at the very start of a relative path, and ".." is kept as
// written until a path is normalised.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace orvel::support::path {

bool is_absolute(std::string_view path);

// Drops "." components, lets ".." remove the component before it (a ".."
// with nothing before it, or right after the root, is dropped), keeps the
// root. "" when nothing is left of a relative path.
std::string normalize_lexically(std::string_view path);

// Appends `more` to `base` with one separator between them; an absolute
// `more` replaces `base`.
std::string append(std::string_view base, std::string_view more);

// `cwd` followed by each element in turn (see append), normalised
// lexically. `cwd` is absolute, so the result is too.
std::string resolve(std::string_view cwd, std::span<const std::string> elements);

// Every element followed by a separator (unless it already ends with "/" or
// "\"), concatenated, normalised lexically; "." when nothing is left. Empty
// elements are skipped: each would otherwise become a lone "/", turning a
// relative join into an absolute path.
std::string join(std::span<const std::string> elements);

// Lexical normalisation for the page: when nothing is left, ".." stays
// "..", "." stays "." and anything else gives ""; otherwise a trailing "/"
// or "\" of the input is kept as a trailing "/".
std::string normalize(std::string_view path);

// The path without its last component. Fails with "path does not have a
// parent" for the empty path and for the root.
Result<std::string> dirname(std::string_view path);

// The text after the last "." of the last component (a leading "." does
// not count). Fails with "path does not have an extension".
Result<std::string> extname(std::string_view path);

// The last component, less `ext` when it ends with it. Fails with "path
// does not have a basename" when the last component is ".." or ".", or the
// path is empty or the root.
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext);

}  // namespace orvel::support::path
