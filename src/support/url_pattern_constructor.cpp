// The constructor string parser: splits "https://*.example.com/:p?q#h"
// into the components of a URLPatternInit.
#include "support/url_pattern_internal.hpp"

namespace orvel::support::url_pattern_detail {
namespace {

// The parser's states; each component state maps to one UrlPatternInit field through field(),
// while kInit, kAuthority and kDone own no field and store nothing when they are left.
enum class State {
  kInit,
  kProtocol,
  kAuthority,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kDone,
};

// Walks the lenient token list once. component_start_ marks the first token of the component being
// read and token_index_ the current token. change_state copies the source text between the two
// into result_, and a rewind resets token_index_ to component_start_ so the same tokens are read
// again in another state.
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  Result<UrlPatternInit> run();

 private:
  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::kProtocol:
        return &result_.protocol;
      case State::kUsername:
        return &result_.username;
      case State::kPassword:
        return &result_.password;
      case State::kHostname:
        return &result_.hostname;
      case State::kPort:
        return &result_.port;
      case State::kPathname:
        return &result_.pathname;
      case State::kSearch:
        return &result_.search;
      case State::kHash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  // Lookahead such as token_index_ + 2 may run past the end; it then gets the last token instead
  // of reading out of range. This needs tokens_ to be non-empty.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  // Only literal-like tokens whose value is exactly this one code point count, so a ":" that is
  // part of a kName token never splits a component.
  bool is_non_special_pattern_char(std::size_t index, char32_t value) const {
    const Token& token = safe_token(index);
    if (token.value.size() != 1 || token.value[0] != value) return false;
    return token.type == TokenType::kChar || token.type == TokenType::kEscapedChar ||
           token.type == TokenType::kInvalidChar;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, U':'); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, U'/') &&
           is_non_special_pattern_char(token_index_ + 2, U'/');
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, U'@'); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, U':'); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, U':'); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, U'/'); }
  // A "?" that the tokenizer read as a modifier still starts the search, unless it follows a name,
  // regexp, group close or asterisk and so modifies that part. In "/x?q" it starts the search; in
  // "/:id?" it stays a modifier.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, U'?')) return true;
    if (tokens_[token_index_].value != U"?") return false;
    if (token_index_ == 0) return true;
    TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::kName || previous == TokenType::kRegexp ||
             previous == TokenType::kClose || previous == TokenType::kAsterisk);
  }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, U'#'); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::kOpen; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::kClose; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, U'['); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, U']'); }

  // Slices input_ by code-point offsets from the component's first token up to the current token,
  // so escapes and group syntax are kept exactly as written.
  std::string make_component_string() const {
    const Token& token = tokens_[token_index_];
    std::size_t start = safe_token(component_start_).index;
    return to_utf8(std::u32string_view(input_).substr(start, token.index - start));
  }

  // Setting the increment to 0 keeps the loop's step from moving past component_start_, so the
  // next iteration rereads that token.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }
  void change_state(State new_state, std::size_t skip);
  Result<void> compute_protocol_matches_special_scheme();

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  // Reset to 1 at the top of each iteration; change_state and rewind set it to 0 because they
  // position token_index_ themselves.
  std::size_t token_increment_ = 1;
  // While above zero, every token up to the matching "}" is skipped, so separators inside "{...}"
  // never split components.
  int group_depth_ = 0;
  // Keeps the ":" inside "[::1]" from being taken as the port prefix.
  int hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::kInit;
};

// Stores the component being left, fills defaults for components that were skipped over, then
// moves past `skip` separator tokens. For example, skip is 1 for ":", "@", "?" and "#", which
// belong to no component, and 0 for "/", which begins the pathname.
void ConstructorStringParser::change_state(State new_state, std::size_t skip) {
  if (state_ != State::kInit && state_ != State::kAuthority && state_ != State::kDone) {
    *field(state_) = make_component_string();
  }
  if (state_ != State::kInit && new_state != State::kDone) {
    bool before_host = state_ == State::kProtocol || state_ == State::kAuthority ||
                       state_ == State::kUsername || state_ == State::kPassword;
    bool before_path = before_host || state_ == State::kHostname || state_ == State::kPort;
    // Passing the host without having read one sets it to "", so "data:text" gets an empty
    // hostname.
    if (before_host &&
        (new_state == State::kPort || new_state == State::kPathname ||
         new_state == State::kSearch || new_state == State::kHash) &&
        !result_.hostname) {
      result_.hostname = "";
    }
    if (before_path && (new_state == State::kSearch || new_state == State::kHash) &&
        !result_.pathname) {
      result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
    }
    if ((before_path || state_ == State::kPathname) && new_state == State::kHash &&
        !result_.search) {
      result_.search = "";
    }
  }
  state_ = new_state;
  token_index_ += skip;
  component_start_ = token_index_;
  token_increment_ = 0;
}

// Compiles the protocol text as a pattern to learn whether it can match a special scheme. A
// compile error is returned, which rejects the whole constructor string.
Result<void> ConstructorStringParser::compute_protocol_matches_special_scheme() {
  auto component =
      compile_component(make_component_string(), canonicalize_protocol, default_options());
  if (!component) return std::move(component).error();
  protocol_matches_special_scheme_ = matches_special_scheme(*component);
  return success();
}

Result<UrlPatternInit> ConstructorStringParser::run() {
  while (token_index_ < tokens_.size()) {
    token_increment_ = 1;
    if (tokens_[token_index_].type == TokenType::kEnd) {
      // No protocol ":" was found before the end, so the whole string is relative: it is reread
      // from the start as a hash, a search or a pathname.
      if (state_ == State::kInit) {
        rewind();
        if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else {
          change_state(State::kPathname, 0);
        }
        token_index_ += token_increment_;
        continue;
      }
      // The end was reached in authority without "@", "/", "?" or "#", so the scanned text is
      // reread as a hostname.
      if (state_ == State::kAuthority) {
        rewind_and_set_state(State::kHostname);
        token_index_ += token_increment_;
        continue;
      }
      change_state(State::kDone, 0);
      break;
    }
    if (group_depth_ > 0) {
      if (is_group_close()) {
        --group_depth_;
      } else {
        token_index_ += token_increment_;
        continue;
      }
    }
    if (is_group_open()) {
      ++group_depth_;
      token_index_ += token_increment_;
      continue;
    }
    switch (state_) {
      case State::kInit:
        // The first ":" outside a group ends the protocol; rewinding rereads the protocol's text
        // from the start in kProtocol.
        if (is_protocol_suffix()) rewind_and_set_state(State::kProtocol);
        break;
      case State::kProtocol:
        if (is_protocol_suffix()) {
          if (auto computed = compute_protocol_matches_special_scheme(); !computed) {
            return std::move(computed).error();
          }
          State next_state = State::kPathname;
          std::size_t skip = 1;
          // "//" after the colon is skipped along with it (skip 3). A special scheme without
          // slashes, such as "https:example.com", still goes to authority; any other scheme goes
          // to the pathname.
          if (next_is_authority_slashes()) {
            next_state = State::kAuthority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next_state = State::kAuthority;
          }
          change_state(next_state, skip);
        }
        break;
      case State::kAuthority:
        // Authority only looks ahead. An "@" means the text read so far was the identity, and a
        // path, search or hash start means it was the host; either way the text is reread in that
        // state.
        if (is_identity_terminator()) {
          rewind_and_set_state(State::kUsername);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::kHostname);
        }
        break;
      case State::kUsername:
        if (is_password_prefix()) {
          change_state(State::kPassword, 1);
        } else if (is_identity_terminator()) {
          change_state(State::kHostname, 1);
        }
        break;
      case State::kPassword:
        if (is_identity_terminator()) change_state(State::kHostname, 1);
        break;
      case State::kHostname:
        if (is_ipv6_open()) {
          ++hostname_ipv6_bracket_depth_;
        } else if (is_ipv6_close()) {
          --hostname_ipv6_bracket_depth_;
        } else if (is_port_prefix() && hostname_ipv6_bracket_depth_ == 0) {
          change_state(State::kPort, 1);
        } else if (is_pathname_start()) {
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPort:
        if (is_pathname_start()) {
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPathname:
        if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kSearch:
        if (is_hash_prefix()) change_state(State::kHash, 1);
        break;
      case State::kHash:
      case State::kDone:
        break;
    }
    token_index_ += token_increment_;
  }
  // Once a hostname is present, the port is set to "" when none was written.
  if (result_.hostname && !result_.port) result_.port = "";
  return std::move(result_);
}

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  std::u32string code_points = to_code_points(input);
  // The lenient policy turns characters that are invalid in patterns into kInvalidChar tokens
  // instead of failing. The code points are kept because token indices refer to them.
  auto tokens = tokenize(code_points, TokenizePolicy::kLenient);
  if (!tokens) return std::move(tokens).error();
  return ConstructorStringParser(std::move(code_points), std::move(*tokens)).run();
}

}  // namespace orvel::support::url_pattern_detail
