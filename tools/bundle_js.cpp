// Build-time tool: links the page API's JavaScript modules into one
// immediately invoked classic script.
//
// Usage: bundle_js OUTPUT.js GLOBAL PAGE_GLOBAL module.js... entry.js
//
// Every module keeps its own scope: its body is wrapped in a function that
// returns its exports, and its imports read them from the modules listed
// before it. The script-wide `var GLOBAL`, and then window.PAGE_GLOBAL, get an
// object with one member per export of the entry. Nothing of the modules runs
// while the page loads: the first read of any member runs them all, once, and
// every member then reads as a plain data property holding the entry's export.
// (The script is injected into every page at document start; most of its cost
// is running the module bodies, which a page that never uses the object need
// not pay.) The modules use a small subset of
// module syntax, one statement a line:
//   import { a, b as c } from './name.js'      (may span several lines)
//   export function f / export async function f / export class C / export const x
//   export { a, b as c }
// Anything else that starts with `import` or `export` is an error, as is an
// import of a module that is not listed before the importer. Whole-line //
// comments, blank lines and leading indentation are dropped (the modules
// hold no multi-line template literals).
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Failure {
  std::string message;
};

std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool is_identifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
  }
  return true;
}

std::string module_name(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() < 4 || base.substr(base.size() - 3) != ".js")
    throw Failure{"not a .js file: " + path};
  base.resize(base.size() - 3);
  if (!is_identifier(base)) throw Failure{"module name is not an identifier: " + base};
  return base;
}

// "a, b as c" -> {{"a","a"},{"b","c"}}: (local name, exported / imported name).
std::vector<std::pair<std::string, std::string>> name_list(const std::string& text,
                                                           const std::string& where) {
  std::vector<std::pair<std::string, std::string>> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = trim(item);
    if (item.empty()) continue;
    std::size_t as = item.find(" as ");
    std::string first = trim(item.substr(0, as));
    std::string second = as == std::string::npos ? first : trim(item.substr(as + 4));
    if (!is_identifier(first) || !is_identifier(second)) throw Failure{"bad name list in " + where};
    out.emplace_back(first, second);
  }
  return out;
}

struct Module {
  std::string name;
  std::string body;
  std::vector<std::pair<std::string, std::string>> exports;  // (local, exported)
};

Module link_module(const std::string& path, const std::set<std::string>& earlier) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Failure{"cannot read " + path};
  Module module{module_name(path), {}, {}};
  std::set<std::string> exported;
  auto add_export = [&](const std::string& local, const std::string& name) {
    if (!exported.insert(name).second) throw Failure{path + ": exported twice: " + name};
    module.exports.emplace_back(local, name);
  };

  std::string line;
  std::string pending_import;
  while (std::getline(file, line)) {
    std::string text = trim(line);
    if (!pending_import.empty()) {
      pending_import += ' ' + text;
      if (text.find(" from ") == std::string::npos && !starts_with(text, "} from")) continue;
      text = pending_import;
      pending_import.clear();
    }
    if (text.empty() || starts_with(text, "//")) continue;
    if (starts_with(text, "import ")) {
      if (text.find(" from ") == std::string::npos) {
        pending_import = text;
        continue;
      }
      std::size_t open = text.find('{');
      std::size_t close = text.find('}');
      std::size_t quote = text.find("'./");
      std::size_t end = text.find(".js'", quote == std::string::npos ? 0 : quote);
      if (open == std::string::npos || close == std::string::npos || quote == std::string::npos ||
          end == std::string::npos || close < open || quote < close) {
        throw Failure{path + ": unsupported import: " + text};
      }
      std::string from = text.substr(quote + 3, end - quote - 3);
      if (!earlier.count(from))
        throw Failure{path + ": imports a module not listed before it: " + from};
      std::string bindings;
      for (const auto& [imported, local] :
           name_list(text.substr(open + 1, close - open - 1), path)) {
        if (!bindings.empty()) bindings += ", ";
        bindings += imported == local ? local : imported + ": " + local;
      }
      module.body += "const { " + bindings + " } = __module_" + from + "\n";
      continue;
    }
    if (starts_with(text, "export ")) {
      std::string rest = text.substr(7);
      if (starts_with(rest, "{")) {
        std::size_t close = rest.find('}');
        if (close == std::string::npos) throw Failure{path + ": unsupported export: " + text};
        for (const auto& [local, name] : name_list(rest.substr(1, close - 1), path))
          add_export(local, name);
        continue;
      }
      std::string declaration = rest;
      for (const char* keyword : {"async function ", "function ", "class ", "const ", "let "}) {
        if (starts_with(declaration, keyword)) {
          std::string after = declaration.substr(std::string(keyword).size());
          if (!after.empty() && after[0] == '*') after = trim(after.substr(1));
          std::size_t n = 0;
          while (n < after.size() && (std::isalnum(static_cast<unsigned char>(after[n])) ||
                                      after[n] == '_' || after[n] == '$')) {
            ++n;
          }
          std::string name = after.substr(0, n);
          if (!is_identifier(name)) throw Failure{path + ": unsupported export: " + text};
          add_export(name, name);
          module.body += rest + "\n";
          declaration.clear();
          break;
        }
      }
      if (!declaration.empty()) throw Failure{path + ": unsupported export: " + text};
      continue;
    }
    module.body += text + "\n";
  }
  if (!pending_import.empty()) throw Failure{path + ": unterminated import"};
  return module;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bundle_js OUTPUT.js GLOBAL PAGE_GLOBAL module.js... entry.js\n");
    return 2;
  }
  const std::string global = argv[2];
  const std::string page_global = argv[3];
  try {
    if (!is_identifier(global) || !is_identifier(page_global)) {
      throw Failure{"the global names must be identifiers"};
    }
    std::set<std::string> earlier;
    std::string out = "var " + global +
                      " = (function () {\n'use strict'\nlet built\n"
                      "const build = () => built || (built = (function () {\n";
    std::string entry;
    std::vector<std::pair<std::string, std::string>> entry_exports;
    for (int i = 4; i < argc; ++i) {
      Module module = link_module(argv[i], earlier);
      if (!earlier.insert(module.name).second) throw Failure{"module listed twice: " + module.name};
      std::string exports;
      for (const auto& [local, name] : module.exports) {
        if (!exports.empty()) exports += ", ";
        exports += local == name ? name : name + ": " + local;
      }
      out += "const __module_" + module.name + " = (function () {\n" + module.body + "return { " +
             exports + " }\n})()\n";
      entry = module.name;
      entry_exports = module.exports;
    }
    std::string names;
    for (const auto& [local, name] : entry_exports) {
      if (!names.empty()) names += ", ";
      names += "'" + name + "'";
    }
    // A member replaces its accessor with the value when first read or
    // written, so later reads cost what a plain property does.
    out += "return __module_" + entry +
           "\n})())\n"
           "const api = {}\n"
           "const settle = (name, value) =>\n"
           "Object.defineProperty(api, name, { value, writable: true, enumerable: true, "
           "configurable: true })\n"
           "for (const name of [" +
           names +
           "]) {\n"
           "Object.defineProperty(api, name, {\n"
           "get() {\nconst value = build()[name]\nsettle(name, value)\nreturn value\n},\n"
           "set(value) {\nsettle(name, value)\n},\n"
           "enumerable: true,\nconfigurable: true\n})\n"
           "}\n"
           "return api\n})()\nwindow." +
           page_global + " = " + global + "\n";
    std::ofstream file(argv[1], std::ios::binary);
    file << out;
    if (!file) throw Failure{std::string("cannot write ") + argv[1]};
  } catch (const Failure& failure) {
    std::fprintf(stderr, "bundle_js: %s\n", failure.message.c_str());
    return 1;
  }
  return 0;
}
