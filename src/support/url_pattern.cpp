// URL pattern construction (URLPatternInit processing, component
// compilation) and matching.
#include "support/url_pattern.hpp"

#include <array>

#include "support/url_pattern_internal.hpp"

namespace orvel::support {

using namespace url_pattern_detail;

namespace url_pattern_detail {

// Runs the pattern text through three stages: parsing into parts, generating a regular expression
// with its group data, and compiling it with the requested case folding. An error at any stage is
// returned as-is. The stored pattern_string is regenerated from the parsed parts rather than
// copied from `input`, so its spelling can differ from what the caller wrote.
Result<UrlPatternComponent> compile_component(std::string_view input,
                                              const EncodingCallback& encode,
                                              const PatternOptions& options) {
  // The encoding callback is handed to the pattern parser together with the code points, so each
  // component's canonicalizer takes part in parsing.
  auto parts = parse_pattern_string(to_code_points(input), options, encode);
  if (!parts) return std::move(parts).error();
  auto generated = generate_regexp(*parts, options);
  if (!generated) return std::move(generated).error();
  auto regex = Regex::compile(generated->pcre, Regex::Options{options.ignore_case});
  if (!regex) return make_error("invalid URL pattern: " + regex.message());

  UrlPatternComponent component;
  component.pattern_string = to_utf8(generate_pattern_string(*parts, options));
  component.regex = std::move(*regex);
  component.group_names = std::move(generated->names);
  component.group_numbers = std::move(generated->group_numbers);
  component.optional_groups = std::move(generated->optional_groups);
  // has_regexp_groups is set when at least one part is a custom regexp part; named or wildcard
  // parts alone leave it false.
  for (const Part& part : *parts) {
    if (part.type == PartType::kRegexp) component.has_regexp_groups = true;
  }
  return component;
}

// A protocol component counts as special when its compiled regex accepts any of the six special
// scheme names. For example, "http{s}?" accepts "http" and returns true. A regex error from test()
// is treated as no match.
bool matches_special_scheme(const UrlPatternComponent& protocol) {
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    auto matched = protocol.regex.test(scheme);
    if (matched && *matched) return true;
  }
  return false;
}

}  // namespace url_pattern_detail

namespace {

// kPattern keeps component text as pattern syntax, untouched apart from separator stripping; kUrl
// canonicalizes each value as a URL component.
enum class InitType { kPattern, kUrl };

Error type_error(std::string message) { return make_error(std::move(message)); }

// Removes one trailing ':' so that "https:" and "https" give the same result. Only URL mode
// canonicalizes the rest.
Result<std::string> process_protocol(std::string_view value, InitType type) {
  std::string_view stripped = value;
  if (stripped.ends_with(':')) stripped.remove_suffix(1);
  if (type == InitType::kPattern) return std::string(stripped);
  return canonicalize_protocol(stripped);
}

// In URL mode the canonicalizer depends on the protocol already resolved. A missing, empty or
// special protocol gets hierarchical path canonicalization; any other protocol, such as "mailto",
// gets opaque path canonicalization.
Result<std::string> process_pathname(std::string_view pathname,
                                     const std::optional<std::string>& protocol, InitType type) {
  if (type == InitType::kPattern) return std::string(pathname);
  if (!protocol || protocol->empty() || is_special_scheme(*protocol)) {
    return canonicalize_pathname(pathname);
  }
  return canonicalize_opaque_pathname(pathname);
}

Result<std::string> process_search(std::string_view value, InitType type) {
  if (value.starts_with('?')) value.remove_prefix(1);
  if (type == InitType::kPattern) return std::string(value);
  return canonicalize_search(value);
}

// Only one leading '#' is removed, the same way the search separator is.
Result<std::string> process_hash(std::string_view value, InitType type) {
  if (value.starts_with('#')) value.remove_prefix(1);
  if (type == InitType::kPattern) return std::string(value);
  return canonicalize_hash(value);
}

// Escapes the pattern syntax characters of a literal text.
std::string escape_pattern_text(std::string_view value) {
  // Works byte by byte and puts a backslash before each of + * ? : { } ( ) \. For example, "a+b"
  // becomes "a\+b" and a literal backslash is doubled.
  std::string result;
  for (char c : value) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

// A leading '/' always counts as absolute, and empty input never does. In pattern mode an escaped
// slash "\/" or a group opening "{/" also counts, because both still begin the path with a slash.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::kUrl) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// Assigns `processed` (a Result<std::string>) to `target`, or returns its
// error from the enclosing function.
#define ORVEL_ASSIGN_OR_RETURN(target, processed) \
  do {                                            \
    auto orvel_processed = (processed);           \
    if (!orvel_processed) {                       \
      return std::move(orvel_processed).error();  \
    }                                             \
    (target) = std::move(*orvel_processed);       \
  } while (false)

// Processes a URLPatternInit. `result` starts from the given defaults.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    UrlPatternInit result) {
  // The output never carries a base URL; the base is used only to fill and resolve components
  // here.
  result.base_url.reset();
  std::optional<Url> base_url;
  if (init.base_url) {
    // An unparsable base URL is an error in both modes, not a non-match.
    base_url = Url::parse(*init.base_url);
    if (!base_url) return type_error("invalid base URL \"" + *init.base_url + "\"");
    const Url& base = *base_url;
    // The base URL's components are canonical already; in a pattern they
    // stand for themselves, so pattern syntax in them is escaped.
    auto from_base = [type](std::string_view value) {
      // In pattern mode, text taken from the base is escaped so that characters like '*' or ':'
      // match literally.
      return type == InitType::kPattern ? escape_pattern_text(value) : std::string(value);
    };
    // Drops the leading '?' or '#' from the base's search and hash serializations; an empty value
    // stays empty.
    auto strip = [](std::string_view value) { return value.empty() ? value : value.substr(1); };
    // Each flag implies every later one, so giving any component stops inheritance of it and of
    // all components after it. For example, an init with only hostname still inherits protocol
    // from the base, but port, pathname, search and hash keep their defaults.
    bool given_protocol = init.protocol.has_value();
    bool given_host = given_protocol || init.hostname;
    bool given_port = given_host || init.port;
    bool given_path = given_port || init.pathname;
    bool given_search = given_path || init.search;
    if (!given_protocol) result.protocol = from_base(base.scheme());
    // Credentials are inherited only in URL mode, and only when none of protocol, hostname, port
    // or username was given. The password is additionally skipped when it was given.
    if (type != InitType::kPattern && !given_port && !init.username) {
      result.username = from_base(base.username());
      if (!init.password) result.password = from_base(base.password());
    }
    if (!given_host) result.hostname = from_base(base.hostname());
    if (!given_port) result.port = from_base(base.port());
    if (!given_path) result.pathname = from_base(base.pathname());
    if (!given_search) result.search = from_base(strip(base.search()));
    // The hash is inherited only when no earlier component and no hash was given.
    if (!given_search && !init.hash) result.hash = from_base(strip(base.hash()));
  }
  if (init.protocol) {
    ORVEL_ASSIGN_OR_RETURN(result.protocol, process_protocol(*init.protocol, type));
  }
  if (init.username) {
    if (type == InitType::kPattern) {
      result.username = *init.username;
    } else {
      ORVEL_ASSIGN_OR_RETURN(result.username, canonicalize_username(*init.username));
    }
  }
  if (init.password) {
    if (type == InitType::kPattern) {
      result.password = *init.password;
    } else {
      ORVEL_ASSIGN_OR_RETURN(result.password, canonicalize_password(*init.password));
    }
  }
  if (init.hostname) {
    if (type == InitType::kPattern) {
      result.hostname = *init.hostname;
    } else {
      ORVEL_ASSIGN_OR_RETURN(result.hostname, canonicalize_hostname(*init.hostname));
    }
  }
  if (init.port) {
    if (type == InitType::kPattern) {
      result.port = *init.port;
    } else {
      // Port canonicalization depends on result.protocol, which may come from the base or from the
      // step above. The protocol must therefore be processed before the port.
      std::optional<std::string_view> protocol;
      if (result.protocol) protocol = *result.protocol;
      ORVEL_ASSIGN_OR_RETURN(result.port, canonicalize_port(*init.port, protocol));
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname is resolved against the base's directory part, meaning everything up to
    // and including its last '/'. For example, base path "/a/b" with pathname "c" gives "/a/c". A
    // base with an opaque path or no slash leaves the pathname as given.
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      std::string base_path = type == InitType::kPattern ? escape_pattern_text(base_url->pathname())
                                                         : std::string(base_url->pathname());
      auto slash = base_path.rfind('/');
      if (slash != std::string_view::npos) {
        pathname = std::string(base_path.substr(0, slash + 1)) + pathname;
      }
    }
    // The protocol passed here may be inherited, which decides between hierarchical and opaque
    // canonicalization in URL mode.
    ORVEL_ASSIGN_OR_RETURN(result.pathname, process_pathname(pathname, result.protocol, type));
  }
  if (init.search) ORVEL_ASSIGN_OR_RETURN(result.search, process_search(*init.search, type));
  if (init.hash) ORVEL_ASSIGN_OR_RETURN(result.hash, process_hash(*init.hash, type));
  return result;
}

#undef ORVEL_ASSIGN_OR_RETURN

// The hostname counts as IPv6 when it begins with '[', or with "{[" or "\[". Input shorter than
// two bytes never qualifies, so a lone "[" does not.
bool is_ipv6_hostname_pattern(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// For each named group k, the capture at index group_numbers[k] is moved out of `captures`, so
// `captures` is consumed. An index past the end yields nullopt, and an optional group that
// captured an empty string is also reported as nullopt.
UrlPatternComponentResult component_result(const UrlPatternComponent& component, std::string input,
                                           Regex::Captures& captures) {
  UrlPatternComponentResult result;
  result.input = std::move(input);
  for (std::size_t k = 0; k < component.group_names.size(); ++k) {
    auto number = static_cast<std::size_t>(component.group_numbers[k]);
    std::optional<std::string> value;
    if (number < captures.size()) value = std::move(captures[number]);
    if (component.optional_groups[k] && value && value->empty()) value.reset();
    result.groups.emplace_back(component.group_names[k], std::move(value));
  }
  return result;
}

}  // namespace

// Without a base URL, the constructor string must supply its own protocol. The base string is
// copied into the init, and construction then goes through the dictionary path.
Result<UrlPattern> UrlPattern::create(std::string_view constructor_string,
                                      std::optional<std::string_view> base_url,
                                      UrlPatternOptions options) {
  auto init = parse_constructor_string(constructor_string);
  if (!init) return std::move(init).error();
  if (!base_url && !init->protocol) {
    return type_error("invalid URL pattern: a relative pattern needs a base URL");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return create(*init, options);
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
  // Processing starts from all-nullopt defaults, so every component the init leaves out is still
  // nullopt. The loop below turns each of those into the "*" wildcard.
  auto processed = process_init(init, InitType::kPattern, UrlPatternInit{});
  if (!processed) return std::move(processed).error();
  UrlPatternInit& p = *processed;
  for (auto* component : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                          &p.search, &p.hash}) {
    if (!*component) *component = "*";
  }
  // Only a literal special scheme with its default port drops that port. For example, "https" with
  // port "443" gives "", whereas a protocol pattern such as "http*" keeps the port.
  if (is_special_scheme(*p.protocol)) {
    auto port = default_port(*p.protocol);
    if (port && *p.port == std::to_string(*port)) p.port = "";
  }

  UrlPattern pattern;
  auto compile_into = [](UrlPatternComponent& target, const std::string& input,
                         const EncodingCallback& encode,
                         const PatternOptions& compile_options) -> Result<void> {
    auto component = compile_component(input, encode, compile_options);
    if (!component) return std::move(component).error();
    target = std::move(*component);
    return success();
  };
  // The port encoder canonicalizes without any protocol, so the port component is encoded the same
  // way whatever the protocol pattern is.
  EncodingCallback port_encoder = [](std::string_view value) {
    return canonicalize_port(value, std::nullopt);
  };
  // Whether the hostname looks like an IPv6 literal selects the hostname encoder; the hostname
  // option set is used either way.
  bool hostname_is_ipv6 = is_ipv6_hostname_pattern(*p.hostname);
  if (auto r =
          compile_into(pattern.protocol_, *p.protocol, canonicalize_protocol, default_options());
      !r) {
    return std::move(r).error();
  }
  if (auto r =
          compile_into(pattern.username_, *p.username, canonicalize_username, default_options());
      !r) {
    return std::move(r).error();
  }
  if (auto r =
          compile_into(pattern.password_, *p.password, canonicalize_password, default_options());
      !r) {
    return std::move(r).error();
  }
  if (auto r = compile_into(pattern.hostname_, *p.hostname,
                            hostname_is_ipv6 ? EncodingCallback(canonicalize_ipv6_hostname)
                                             : EncodingCallback(canonicalize_hostname),
                            hostname_options());
      !r) {
    return std::move(r).error();
  }
  if (auto r = compile_into(pattern.port_, *p.port, port_encoder, default_options()); !r) {
    return std::move(r).error();
  }
  // options.ignore_case is copied only into the pathname, search and hash option sets. The five
  // components compiled above ignore it.
  PatternOptions compile_options = default_options();
  compile_options.ignore_case = options.ignore_case;
  // The pathname option set depends on the compiled protocol, so the protocol must be compiled
  // before the pathname. A protocol of "*" accepts "http" and therefore gets the hierarchical
  // pathname options.
  if (matches_special_scheme(pattern.protocol_)) {
    PatternOptions path_options = pathname_options();
    path_options.ignore_case = options.ignore_case;
    if (auto r = compile_into(pattern.pathname_, *p.pathname, canonicalize_pathname, path_options);
        !r) {
      return std::move(r).error();
    }
  } else if (auto r = compile_into(pattern.pathname_, *p.pathname, canonicalize_opaque_pathname,
                                   compile_options);
             !r) {
    return std::move(r).error();
  }
  if (auto r = compile_into(pattern.search_, *p.search, canonicalize_search, compile_options); !r) {
    return std::move(r).error();
  }
  if (auto r = compile_into(pattern.hash_, *p.hash, canonicalize_hash, compile_options); !r) {
    return std::move(r).error();
  }
  return pattern;
}

// True when any of the eight components contains a custom regexp part.
bool UrlPattern::has_regexp_groups() const {
  return protocol_.has_regexp_groups || username_.has_regexp_groups ||
         password_.has_regexp_groups || hostname_.has_regexp_groups || port_.has_regexp_groups ||
         pathname_.has_regexp_groups || search_.has_regexp_groups || hash_.has_regexp_groups;
}

// This fixed order (protocol through hash) must stay aligned with url_values and with the target
// table in match(), because all three are indexed by the same k.
std::array<const UrlPatternComponent*, 8> UrlPattern::components() const {
  return {&protocol_, &username_, &password_, &hostname_, &port_, &pathname_, &search_, &hash_};
}

namespace {

// Used to drop the '?' or '#' that the Url getters include in search and hash.
std::string_view without_first(std::string_view text) {
  return text.empty() ? text : text.substr(1);
}

// Views into `url`, which must outlive them.
std::array<std::string_view, 8> url_values(const Url& url) {
  // Follows the order of components(); search and hash lose their leading separator so that they
  // match processed dictionary values.
  return {url.scheme(),
          url.username(),
          url.password(),
          url.hostname(),
          url.port(),
          url.pathname(),
          without_first(url.search()),
          without_first(url.hash())};
}

}  // namespace

// `inputs` records what was matched, and a base URL string is appended to it when one is given. A
// dictionary input is processed in URL mode; if that processing fails, the input matches nothing
// instead of raising an error. Combining a dictionary input with a base URL is an error.
Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    const UrlPatternInput& input, std::optional<std::string_view> base_url) const {
  std::vector<UrlPatternInput> inputs{input};
  if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
    if (base_url) return type_error("a base URL cannot be given with a dictionary input");
    auto applied = process_init(*init, InitType::kUrl,
                                UrlPatternInit{"", "", "", "", "", "", "", "", std::nullopt});
    if (!applied) return std::optional<UrlPatternResult>();  // an unusable input matches nothing
    const UrlPatternInit& a = *applied;
    return match({*a.protocol, *a.username, *a.password, *a.hostname, *a.port, *a.pathname,
                  *a.search, *a.hash},
                 std::move(inputs));
  }
  const std::string& text = std::get<std::string>(input);
  std::optional<Url> url;
  if (base_url) {
    auto base = Url::parse(*base_url);
    // An unparsable base or input URL is reported as no match, not as an error.
    if (!base) return std::optional<UrlPatternResult>();
    inputs.emplace_back(std::string(*base_url));
    url = Url::parse(text, &*base);
  } else {
    url = Url::parse(text);
  }
  if (!url) return std::optional<UrlPatternResult>();
  return match(url_values(*url), std::move(inputs));
}

// Regex errors propagate; otherwise the result is whether exec produced a match.
Result<bool> UrlPattern::test(const UrlPatternInput& input,
                              std::optional<std::string_view> base_url) const {
  auto result = exec(input, base_url);
  if (!result) return std::move(result).error();
  return result->has_value();
}

// Skips exec and result building, testing each component's regex directly against the URL's
// values.
Result<bool> UrlPattern::test(const Url& url) const { return matches(url_values(url)); }

// Stops at the first component that fails or errors and returns that Result, either false or the
// error. True means all eight components matched.
Result<bool> UrlPattern::matches(const Values& values) const {
  auto all = components();
  for (std::size_t k = 0; k < all.size(); ++k) {
    auto matched = all[k]->regex.test(values[k]);
    if (!matched || !*matched) return matched;
  }
  return true;
}

// All eight components must match before any result is built. A regex error is returned as an
// error, and the first non-match returns nullopt.
Result<std::optional<UrlPatternResult>> UrlPattern::match(
    const Values& values, std::vector<UrlPatternInput> inputs) const {
  auto all = components();
  std::array<Regex::Captures, 8> captures;
  for (std::size_t k = 0; k < all.size(); ++k) {
    auto matched = all[k]->regex.exec(values[k]);
    if (!matched) return std::move(matched).error();
    if (!*matched) return std::optional<UrlPatternResult>();
    captures[k] = std::move(**matched);
  }
  UrlPatternResult result;
  result.inputs = std::move(inputs);
  UrlPatternComponentResult* targets[8] = {&result.protocol, &result.username, &result.password,
                                           &result.hostname, &result.port,     &result.pathname,
                                           &result.search,   &result.hash};
  // Each component's matched value is copied into its result as `input`, together with the named
  // groups taken from its captures.
  for (std::size_t k = 0; k < all.size(); ++k) {
    *targets[k] = component_result(*all[k], std::string(values[k]), captures[k]);
  }
  return std::optional<UrlPatternResult>(std::move(result));
}

// --- Capability patterns ---------------------------------------------------

Result<CapabilityPattern> compile_capability_pattern(std::string_view source) {
  // Capability sources have no base URL, so a source without a protocol is rejected.
  auto init = parse_constructor_string(source);
  if (!init) return std::move(init).error();
  if (!init->protocol) {
    return type_error("invalid URL pattern \"" + std::string(source) +
                      "\": a relative pattern needs a base URL");
  }
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") {
    init->pathname = "*";
  }
  // Compiled with default options; any error message is prefixed with the source text.
  auto pattern = UrlPattern::create(*init);
  if (!pattern) {
    return make_error("invalid URL pattern \"" + std::string(source) + "\": " + pattern.message());
  }
  return CapabilityPattern(std::string(source), std::move(*pattern));
}

// A regex error during the test counts as no match.
bool CapabilityPattern::matches(const Url& url) const {
  auto matched = pattern_.test(url);
  return matched && *matched;
}

}  // namespace orvel::support
