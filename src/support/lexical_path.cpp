/*
 * Splits a path into a root flag and its non-empty components, then rebuilds a string from the
 * components it keeps. normalize_lexically is the step that resolve, join and normalize all end
 * in, while dirname, extname and basename work on the split components directly. Only '/'
 * separates components; a trailing '\' matters only to join and normalize, when they decide
 * whether a '/' is added.
 */
#include "support/lexical_path.hpp"

#include <vector>

namespace orvel::support::path {
namespace {

struct Components {
  bool root = false;
  std::vector<std::string_view> parts;  // ".", ".." and names
};

Components split(std::string_view path) {
  Components out;
  out.root = is_absolute(path);
  std::size_t start = 0;
  bool first = true;
  // Runs while start <= size, so an empty path or a trailing separator yields one last empty part,
  // which is skipped; end + 1 passing size ends the loop. Example: "a//b/" gives the parts "a" and
  // "b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      // "." survives only as the first component of a relative path.
      if (part != "." || (first && !out.root && start == 0)) out.parts.push_back(part);
    }
    first = false;
    start = end + 1;
  }
  return out;
}

std::string assemble(bool root, const std::vector<std::string_view>& parts) {
  std::string out = root ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += '/';
    out += parts[i];
  }
  return out;
}

bool ends_with_separator(std::string_view text) {
  return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// The last component when it is a name (not "." or ".."), else nothing.
std::optional<std::string_view> file_name(std::string_view path) {
  // Works on split components, so "a/b/" gives "b", while "a/.." and "/" give nothing.
  const Components c = split(path);
  if (c.parts.empty()) return std::nullopt;
  const std::string_view last = c.parts.back();
  if (last == "." || last == "..") return std::nullopt;
  return last;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize_lexically(std::string_view path) {
  const Components c = split(path);
  std::vector<std::string_view> kept;
  // kept never holds "..", so a ".." that meets an empty list is dropped: "../a" gives "a" and
  // "/../a" gives "/a".
  for (const std::string_view part : c.parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  return assemble(c.root, kept);
}

std::string append(std::string_view base, std::string_view more) {
  if (is_absolute(more)) return std::string(more);
  std::string out(base);
  // An empty base adds no separator, so append("", "x") is "x".
  if (!out.empty() && out.back() != '/') out += '/';
  out += more;
  return out;
}

std::string resolve(std::string_view cwd, std::span<const std::string> elements) {
  std::string path(cwd);
  for (const auto& element : elements) path = append(path, element);
  return normalize_lexically(path);
}

std::string join(std::span<const std::string> elements) {
  std::string joined;
  for (const auto& element : elements) {
    if (element.empty()) continue;
    joined += element;
    // Example: {"a", "b/", "c"} becomes "a/b/c/", normalised to "a/b/c".
    if (!ends_with_separator(element)) joined += '/';
  }
  std::string out = normalize_lexically(joined);
  return out.empty() ? "." : out;
}

std::string normalize(std::string_view path) {
  std::string out = normalize_lexically(path);
  if (out.empty()) {
    if (path == ".." || path == ".") return std::string(path);
    return out;
  }
  // Example: "a/./b/" normalises to "a/b" and gets its "/" back; "/" already ends with one.
  if (ends_with_separator(path) && out.back() != '/') out += '/';
  return out;
}

Result<std::string> dirname(std::string_view path) {
  Components c = split(path);
  if (c.parts.empty()) return make_error("path does not have a parent");
  // Example: "/a" gives "/", "a" gives "" and "./a" gives ".", since split keeps a leading ".".
  c.parts.pop_back();
  return assemble(c.root, c.parts);
}

Result<std::string> extname(std::string_view path) {
  const auto name = file_name(path);
  if (name) {
    const std::size_t dot = name->rfind('.');
    // dot != 0 rejects names such as ".bashrc"; "a." yields an empty extension, not an error.
    if (dot != std::string_view::npos && dot != 0) return std::string(name->substr(dot + 1));
  }
  return make_error("path does not have an extension");
}

Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
  const auto name = file_name(path);
  if (!name) return make_error("path does not have a basename");
  std::string_view out = *name;
  if (ext && out.ends_with(*ext)) out.remove_suffix(ext->size());
  return std::string(out);
}

}  // namespace orvel::support::path
