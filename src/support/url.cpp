// The basic URL parser as one state machine over bytes. Input is first made
// valid UTF-8 (invalid sequences become U+FFFD), so every decision the
// machine takes on an ASCII byte matches the code-point-wise algorithm, and
// percent-encoding byte by byte equals encoding whole code points.
//
// Parsing fills a UrlRecord (one string per component, reused across calls
// on the same thread, so a parse allocates only the final href), which is
// then serialized into the Url's href with the component offsets.

#include "support/url.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

#include "support/host.hpp"
#include "support/percent_encode.hpp"

namespace orvel::support {
namespace {

// A URL record with a list path stored serialized: each segment prefixed
// by '/', so the empty list is "" and the list [""] is "/".
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;
  // A serialized list path as described above or, when opaque_path is set, the opaque path text as
  // is.
  std::string path;
  std::string query;
  std::string fragment;
  // Left empty both when the URL has no port and when the port equals the scheme's default.
  std::optional<std::uint16_t> port;
  // Separates a null host from an empty one: file URLs set has_host with an empty host string.
  bool has_host = false;
  bool has_query = false;
  bool has_fragment = false;
  bool opaque_path = false;

  // Empties the strings instead of replacing them, so the thread-local record reuses their storage
  // across calls.
  void clear() {
    scheme.clear();
    username.clear();
    password.clear();
    host.clear();
    path.clear();
    query.clear();
    fragment.clear();
    port.reset();
    has_host = has_query = has_fragment = opaque_path = false;
  }
  // An empty username with a non-empty password still counts as credentials.
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
};

// Read-only view of a base URL's components (no copies).
struct BaseView {
  std::string_view scheme, username, password, host, path, query;
  std::optional<std::uint16_t> port;
  bool has_host = false;
  bool has_query = false;
  bool opaque_path = false;
};

// The query is cut straight from href_ between '?' and hash_start, because search() returns empty
// both for a bare "?" and for no query, and the two must stay distinct here.
BaseView view_of(const Url& u) {
  BaseView v;
  v.scheme = u.scheme();
  v.username = u.username();
  v.password = u.password();
  v.has_host = u.has_host();
  v.host = u.hostname();
  v.port = u.port_number();
  v.path = u.pathname();
  v.opaque_path = u.has_opaque_path();
  v.has_query = u.c_.has_search;
  if (v.has_query) {
    v.query = std::string_view(u.href_).substr(u.c_.search_start + 1,
                                               u.c_.hash_start - u.c_.search_start - 1);
  }
  return v;
}

// The views from view_of point into u.href_, so every component is copied into the record before
// serialize rewrites that string.
void load_record(const Url& u, UrlRecord& r) {
  BaseView v = view_of(u);
  r.clear();
  r.scheme.assign(v.scheme);
  r.username.assign(v.username);
  r.password.assign(v.password);
  r.has_host = v.has_host;
  r.host.assign(v.host);
  r.port = v.port;
  r.path.assign(v.path);
  r.opaque_path = v.opaque_path;
  r.has_query = v.has_query;
  r.query.assign(v.query);
  r.has_fragment = u.c_.has_hash;
  if (r.has_fragment) r.fragment.assign(std::string_view(u.href_).substr(u.c_.hash_start + 1));
}

// Switches on length first, so each scheme is compared with at most two literals; -1 means no
// default port. Example: "wss" has length 3, misses "ftp" and returns 443.
int default_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      return scheme == "ws" ? 80 : -1;
    case 3:
      if (scheme == "ftp") return 21;
      if (scheme == "wss") return 443;
      return -1;
    case 4:
      return scheme == "http" ? 80 : -1;
    case 5:
      return scheme == "https" ? 443 : -1;
    default:
      return -1;
  }
}

// The special schemes are those with a default port, plus "file", which has none.
bool is_special_scheme(std::string_view scheme) {
  return default_port(scheme) != -1 || scheme == "file";
}

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// ASCII-only; bytes outside A-Z, non-ASCII ones included, pass through unchanged.
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

// "C:" or "C|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Accepts "." and its encoded form "%2e", with the 'e' in either case.
bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E'));
}
// Picks the form by length: 4 covers ".%2e" and "%2e.", 6 covers "%2e%2e".
bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_single_dot(s.substr(1))) ||
             (s[3] == '.' && is_single_dot(s.substr(0, 3)));
    case 6:
      return is_single_dot(s.substr(0, 3)) && is_single_dot(s.substr(3));
    default:
      return false;
  }
}

// First segment of a serialized list path ("" when the list is empty).
std::string_view first_segment(std::string_view path) {
  // Skips the leading '/' and stops at the next one: "/C:/x" gives "C:".
  if (path.empty()) return {};
  std::size_t next = path.find('/', 1);
  return path.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1);
}

// Cuts at the last '/', so "/a/b" becomes "/a" and "/a" becomes "". A file path whose only segment
// is a normalized drive letter, such as "/C:", is kept, so ".." cannot climb above the drive.
void shorten_path(UrlRecord& url) {
  std::string_view path = url.path;
  if (url.scheme == "file" && path.size() == 3 && path.find('/', 1) == std::string_view::npos &&
      is_normalized_windows_drive_letter(path.substr(1))) {
    return;
  }
  std::size_t last = path.rfind('/');
  if (last != std::string_view::npos) url.path.resize(last);
}

// Byte classes that end a run inside one parser state.
using StopTable = std::array<bool, 256>;
// With invert, every byte except the listed ones stops the run, as for the scheme and port runs.
constexpr StopTable make_stop(std::string_view chars, bool invert = false) {
  StopTable t{};
  for (auto& v : t) v = invert;
  for (char ch : chars) t[static_cast<unsigned char>(ch)] = !invert;
  return t;
}
constexpr StopTable kSchemeStop =
    make_stop("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.", true);
// Backslash stops the scan for every scheme; when the scheme is not special, the authority state
// resumes the run itself.
constexpr StopTable kAuthorityStop = make_stop("@/?#\\");
// The brackets are stop bytes so the host state can track inside_brackets, which keeps IPv6 colons
// from ending the host.
constexpr StopTable kHostStop = make_stop(":/?#\\[]");
constexpr StopTable kPortStop = make_stop("0123456789", true);
// Indexed by [special][state override given].
constexpr StopTable kPathStop[2][2] = {{make_stop("/?#"), make_stop("/")},
                                       {make_stop("/\\?#"), make_stop("/\\")}};
// A space stops the run so the opaque path state can check whether '?' or '#' follows it.
constexpr StopTable kOpaquePathStop = make_stop("?# ");
constexpr StopTable kQueryStop = make_stop("#");

// kNone doubles as "no state override" and as a state that fails at once.
enum class State {
  kNone,
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kHostname,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Hosts are parsed into this separate string so a failed parse leaves url.host unchanged.
thread_local std::string tl_host_scratch;

// Parses `buffer` as a host into url.host, keeping the old host on failure.
bool set_host_from(UrlRecord& url, std::string_view buffer, bool special) {
  std::string& scratch = tl_host_scratch;
  scratch.clear();
  if (!parse_host_append(buffer, !special, scratch)) return false;
  // Swapping hands over the parsed host and keeps the old host's buffer for the next parse.
  url.host.swap(scratch);
  url.has_host = true;
  return true;
}

// Runs the basic URL parser over `in` (already stripped of tabs and
// newlines, valid UTF-8). Returns false on failure; with a state override
// some components may have been updated before the failure, as the
// algorithm specifies.
bool run_parser(std::string_view in, const BaseView* base, UrlRecord& url, State state_override) {
  constexpr int kEof = -1;
  const bool has_override = state_override != State::kNone;
  State state = has_override ? state_override : State::kSchemeStart;
  bool special = is_special_scheme(url.scheme);
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  // Start of the pending buffer in the scheme, authority, host, port and file host states.
  std::ptrdiff_t buf_start = 0;  // the buffer is in[buf_start, p) in slice states
  constexpr std::size_t kNoSegment = std::numeric_limits<std::size_t>::max();
  // Offset in url.path of the '/' that opened the current segment; kNoSegment while no segment is
  // open.
  std::size_t seg_start = kNoSegment;  // open path segment inside url.path
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

  auto slice = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
    return in.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  // Inspects the byte after p, not p itself; false at the end of input.
  auto remaining_starts_with = [&](std::ptrdiff_t p, char ch) {
    return p + 1 < n && in[static_cast<std::size_t>(p + 1)] == ch;
  };
  // Index of the first byte at or after `from` for which `stop` holds (n if none).
  auto scan = [&](std::ptrdiff_t from, const StopTable& stop) {
    const char* data = in.data();
    while (from < n && !stop[static_cast<unsigned char>(data[from])]) ++from;
    return from;
  };
  // has_query is set even if nothing follows, so a bare "?" survives serialization.
  auto start_query = [&] {
    url.has_query = true;
    url.query.clear();
    state = State::kQuery;
  };
  auto start_fragment = [&] {
    url.has_fragment = true;
    url.fragment.clear();
    state = State::kFragment;
  };
  // Only the relative states call this, and they are reached only when a base exists.
  auto copy_base_authority = [&] {
    url.username.assign(base->username);
    url.password.assign(base->password);
    url.has_host = base->has_host;
    url.host.assign(base->host);
    url.port = base->port;
  };

  // Each pass handles the byte at p, or kEof once p reaches n. A state that hands a byte to
  // another state steps p back by one; a state that consumes a run moves p to the run's last byte.
  // The loop ends after the pass at kEof.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(p)]) : kEof;
    switch (state) {
      case State::kNone:
        return false;

      case State::kSchemeStart:
        if (is_alpha(c)) {
          buf_start = p;
          state = State::kScheme;
        } else if (!has_override) {
          state = State::kNoScheme;
          --p;
        } else {
          return false;
        }
        break;

      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          // Jumps to the last scheme byte of the run; the loop's ++p lands on the byte that ended
          // it.
          p = scan(p, kSchemeStop) - 1;
          break;
        }
        if (c == ':') {
          std::string_view raw = slice(buf_start, p);
          // Lowercases into a stack buffer when the scheme fits in 8 bytes and into a heap string
          // only when it is longer, so "HTTPS" needs no allocation.
          char lowered[8];
          std::string_view buffer = raw;
          std::string owned;
          bool has_upper = false;
          for (char ch : raw) has_upper |= (ch >= 'A' && ch <= 'Z');
          if (has_upper) {
            if (raw.size() <= sizeof lowered) {
              for (std::size_t i = 0; i < raw.size(); ++i) lowered[i] = to_lower(raw[i]);
              buffer = std::string_view(lowered, raw.size());
            } else {
              owned.assign(raw);
              for (char& ch : owned) ch = to_lower(ch);
              buffer = owned;
            }
          }
          // Under set_protocol, a switch between special and non-special is refused, as is a
          // switch to file while credentials or a port exist, or a switch away from file while the
          // host is empty.
          if (has_override) {
            if (is_special_scheme(url.scheme) != is_special_scheme(buffer)) return false;
            if ((url.includes_credentials() || url.port) && buffer == "file") return false;
            if (url.scheme == "file" && url.has_host && url.host.empty()) return false;
          }
          url.scheme.assign(buffer);
          special = is_special_scheme(url.scheme);
          if (has_override) {
            // The new scheme may make the stored port its default: an http URL on port 443 set to
            // "https" drops the port.
            if (url.port && *url.port == default_port(url.scheme)) url.port.reset();
            return true;
          }
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (special && base != nullptr && base->scheme == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            // Anything else after "scheme:" forms an opaque path, as in "mailto:x".
            url.path.clear();
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else if (!has_override) {
          state = State::kNoScheme;
          // The bytes read were no scheme, so setting p to -1 restarts at byte 0 after ++p.
          // Example: in "a/b", 'a' enters the scheme state and '/' sends parsing back to the start
          // in kNoScheme.
          p = -1;
        } else {
          return false;
        }
        break;

      case State::kNoScheme:
        // There is nothing to resolve against without a base, or with an opaque-path base unless
        // the input is only a fragment.
        if (base == nullptr || (base->opaque_path && c != '#')) return false;
        if (base->opaque_path) {
          url.scheme.assign(base->scheme);
          special = is_special_scheme(url.scheme);
          url.path.assign(base->path);
          url.opaque_path = true;
          url.has_query = base->has_query;
          url.query.assign(base->query);
          // The '#' at p is consumed here, so the next byte goes straight into the fragment.
          start_fragment();
        } else if (base->scheme != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        // Input starting with "//" after a scheme that matches the base's skips both slashes and
        // reads an authority.
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
          buf_start = p + 1;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        url.scheme.assign(base->scheme);
        special = is_special_scheme(url.scheme);
        if (c == '/' || (special && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          copy_base_authority();
          url.path.assign(base->path);
          url.has_query = base->has_query;
          url.query.assign(base->query);
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != kEof) {
            url.has_query = false;
            url.query.clear();
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
          buf_start = p + 1;
        } else {
          copy_base_authority();
          state = State::kPath;
          --p;
        }
        break;

      // Expects "//" but tolerates missing slashes: without them the byte is reread in the next
      // state, which skips any run of slashes.
      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with(p, '/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          buf_start = p;
          --p;
        }
        break;

      // The whole authority is read before the host. At each '@', the text since the previous '@'
      // joins the credentials, split at its first ':', so only the last '@' separates userinfo
      // from host. Earlier ones stay as "%40": "a@b@c" gives username "a%40b" and host "c".
      case State::kAuthority:
        if (c == '@') {
          if (at_sign_seen) (password_token_seen ? url.password : url.username) += "%40";
          at_sign_seen = true;
          std::string_view buffer = slice(buf_start, p);
          if (!password_token_seen) {
            std::size_t colon = buffer.find(':');
            percent_encode_append(url.username, buffer.substr(0, colon), EncodeSet::kUserinfo);
            if (colon != std::string_view::npos) {
              password_token_seen = true;
              percent_encode_append(url.password, buffer.substr(colon + 1), EncodeSet::kUserinfo);
            }
          } else {
            percent_encode_append(url.password, buffer, EncodeSet::kUserinfo);
          }
          buf_start = p + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buf_start == p) return false;
          p = buf_start - 1;
          state = State::kHost;
        } else {
          p = scan(p + 1, kAuthorityStop) - 1;
        }
        break;

      case State::kHost:
      case State::kHostname:
        if (has_override && url.scheme == "file") {
          state = State::kFileHost;
          buf_start = p;
          --p;
        } else if (c == ':' && !inside_brackets) {
          std::string_view buffer = slice(buf_start, p);
          if (buffer.empty()) return false;
          if (state_override == State::kHostname) return false;
          if (!set_host_from(url, buffer, special)) return false;
          state = State::kPort;
          buf_start = p + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          std::string_view buffer = slice(buf_start, p);
          --p;
          // Special schemes need a non-empty host; a setter may not empty the host while
          // credentials or a port exist.
          if (special && buffer.empty()) return false;
          if (has_override && buffer.empty() && (url.includes_credentials() || url.port)) {
            return false;
          }
          if (!set_host_from(url, buffer, special)) return false;
          state = State::kPathStart;
          // set_host and set_hostname stop after the host and leave the path untouched.
          if (has_override) return true;
        } else if (c == '[') {
          inside_brackets = true;
        } else if (c == ']') {
          inside_brackets = false;
        } else {
          p = scan(p + 1, kHostStop) - 1;
        }
        break;

      // Digits are scanned as one run. The first non-digit ends the port if it is a delimiter, or
      // under an override, where trailing text is ignored: set_port("8080abc") sets 8080. Any
      // other byte fails.
      case State::kPort:
        if (is_digit(c)) {
          p = scan(p, kPortStop) - 1;
          break;
        }
        if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
            has_override) {
          std::string_view buffer = slice(buf_start, p);
          if (!buffer.empty()) {
            std::uint32_t value = 0;
            for (char d : buffer) {
              // Checked after every digit, so value never exceeds 655359 and cannot wrap; "65536"
              // fails on its last digit.
              value = value * 10 + static_cast<std::uint32_t>(d - '0');
              if (value > 65535) return false;
            }
            if (static_cast<int>(value) == default_port(url.scheme)) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(value);
            }
            if (has_override) return true;
          }
          // Under an override, a value with no leading digits such as "abc" fails.
          if (has_override) return false;
          state = State::kPathStart;
          --p;
        } else {
          return false;
        }
        break;

      // A file URL always has a host, empty by default. With a file base this works like the
      // relative state, except that a drive letter in the input clears the base path instead of
      // dropping only its last segment.
      case State::kFile:
        url.scheme.assign("file");
        special = true;
        url.has_host = true;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.has_host = base->has_host;
          url.host.assign(base->host);
          url.path.assign(base->path);
          url.has_query = base->has_query;
          url.query.assign(base->query);
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != kEof) {
            url.has_query = false;
            url.query.clear();
            if (!starts_with_windows_drive_letter(in.substr(static_cast<std::size_t>(p)))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
          buf_start = p + 1;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.has_host = base->has_host;
            url.host.assign(base->host);
            std::string_view rest =
                p < n ? in.substr(static_cast<std::size_t>(p)) : std::string_view();
            std::string_view base_first = first_segment(base->path);
            if (!starts_with_windows_drive_letter(rest) && !base->path.empty() &&
                is_normalized_windows_drive_letter(base_first)) {
              url.path += '/';
              url.path += base_first;
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          std::string_view buffer = slice(buf_start, p);
          --p;
          if (!has_override && is_windows_drive_letter(buffer)) {
            // The drive letter becomes the first path segment.
            state = State::kPath;
            seg_start = url.path.size();
            url.path += '/';
            url.path += buffer;
          } else if (buffer.empty()) {
            url.has_host = true;
            url.host.clear();
            if (has_override) return true;
            state = State::kPathStart;
          } else {
            if (!set_host_from(url, buffer, special)) return false;
            // "localhost" is stored as the empty host.
            if (url.host == "localhost") url.host.clear();
            if (has_override) return true;
            state = State::kPathStart;
          }
        }
        break;

      case State::kPathStart:
        // For special URLs, a leading slash or backslash is consumed as the first segment's
        // separator; any other byte is reread in the path state.
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (!has_override && c == '?') {
          start_query();
        } else if (!has_override && c == '#') {
          start_fragment();
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        } else if (has_override && !url.has_host) {
          // A setter on a hostless URL that reaches the end adds one empty segment, serialized as
          // "/".
          url.path += '/';
        }
        break;

      case State::kPath: {
        const bool slash = c == '/' || (special && c == '\\');
        // A finished segment is checked for dot forms: ".." removes itself and the previous
        // segment, "." removes itself. At the end of input an empty final segment is left, so
        // "/a/.." gives "/" and "/a/b/." gives "/a/b/".
        if (c == kEof || slash || (!has_override && (c == '?' || c == '#'))) {
          if (seg_start == kNoSegment) {
            seg_start = url.path.size();
            url.path += '/';
          }
          std::string_view seg(url.path.data() + seg_start + 1, url.path.size() - seg_start - 1);
          if (is_double_dot(seg)) {
            url.path.resize(seg_start);
            shorten_path(url);
            if (!slash) url.path += '/';
          } else if (is_single_dot(seg)) {
            url.path.resize(seg_start);
            if (!slash) url.path += '/';
          } else if (seg_start == 0 && url.scheme == "file" && is_windows_drive_letter(seg)) {
            // Only a file path's first segment is normalized; path[2] is that segment's second
            // byte, after the leading '/'.
            url.path[2] = ':';
          }
          seg_start = kNoSegment;
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          }
        } else {
          // Segments open lazily: the '/' prefix is written at a segment's first byte, or at its
          // end if the segment is empty.
          if (seg_start == kNoSegment) {
            seg_start = url.path.size();
            url.path += '/';
          }
          // The rest of the segment, encoded in one go.
          const std::ptrdiff_t end = scan(p, kPathStop[special][has_override]);
          percent_encode_append(url.path, slice(p, end), EncodeSet::kPath);
          p = end - 1;
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c == ' ') {
          // A space directly before '?' or '#' is written as "%20", any other space as is; the
          // remaining bytes are encoded in runs with the C0-control set.
          if (remaining_starts_with(p, '?') || remaining_starts_with(p, '#')) {
            url.path += "%20";
          } else {
            url.path += ' ';
          }
        } else if (c != kEof) {
          const std::ptrdiff_t end = scan(p, kOpaquePathStop);
          percent_encode_append(url.path, slice(p, end), EncodeSet::kC0Control);
          p = end - 1;
        }
        break;

      case State::kQuery:
        if ((!has_override && c == '#') || c == kEof) {
          if (c == '#') start_fragment();
        } else {
          // Under an override the query runs to the end of the input, so a '#' in a set_search
          // value stays part of the query instead of starting a fragment.
          const std::ptrdiff_t end = has_override ? n : scan(p, kQueryStop);
          percent_encode_append(url.query, slice(p, end),
                                special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          p = end - 1;
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          // The fragment takes the rest of the input in one call.
          percent_encode_append(url.fragment, slice(p, n), EncodeSet::kFragment);
          p = n - 1;
        }
        break;
    }
    if (p >= n) break;
  }
  return true;
}

// Writes the serialization of `r` into `out`. Returns false, leaving `out`
// untouched, when the href would not fit the 32-bit component offsets.
bool serialize(const UrlRecord& r, Url& out) {
  // Upper bound: the components plus at most 15 delimiter and port bytes.
  const std::size_t needed = r.scheme.size() + r.username.size() + r.password.size() +
                             r.host.size() + r.path.size() + r.query.size() + r.fragment.size() +
                             16;
  // The check runs before anything is written, so a failed serialize leaves the Url as it was.
  if (needed > std::numeric_limits<std::uint32_t>::max()) return false;
  std::string& h = out.href_;
  Url::Components& c = out.c_;
  // Sized to the upper bound, written through a raw pointer, then trimmed to the bytes actually
  // written.
  h.resize(needed);
  char* const begin = h.data();
  char* w = begin;
  auto put = [&w](std::string_view part) {
    if (!part.empty()) std::memcpy(w, part.data(), part.size());
    w += part.size();
  };
  auto at = [&] { return static_cast<std::uint32_t>(w - begin); };
  // Resets every offset and flag before new ones are recorded.
  c = Url::Components{};
  put(r.scheme);
  *w++ = ':';
  // protocol_end includes the ':', so scheme() drops one byte and protocol() keeps it.
  c.protocol_end = at();
  if (r.has_host) {
    put("//");
    if (r.includes_credentials()) {
      put(r.username);
      c.username_end = at();
      if (!r.password.empty()) {
        *w++ = ':';
        put(r.password);
      }
      *w++ = '@';
    } else {
      c.username_end = at();
    }
    c.host_start = at();
    put(r.host);
    c.host_end = at();
    if (r.port) {
      *w++ = ':';
      // 65535 needs at most five digits; they are produced in reverse and copied back in order, so
      // 8080 is written as "8080".
      char digits[5];
      int len = 0;
      unsigned v = *r.port;
      do {
        digits[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
      } while (v != 0);
      while (len > 0) *w++ = digits[--len];
    }
    c.port_end = at();
  } else {
    // Without a host, every authority offset collapses onto protocol_end, so username(), host()
    // and port() come out empty.
    c.username_end = c.host_start = c.host_end = c.port_end = c.protocol_end;
    // Keeps a path that starts with an empty segment from reading as a host.
    if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/') put("/.");
  }
  c.pathname_start = at();
  put(r.path);
  c.search_start = at();
  if (r.has_query) {
    *w++ = '?';
    put(r.query);
  }
  c.hash_start = at();
  if (r.has_fragment) {
    *w++ = '#';
    put(r.fragment);
  }
  // Cuts the buffer down from the upper bound to the bytes written.
  h.resize(static_cast<std::size_t>(w - begin));
  c.has_host = r.has_host;
  c.has_search = r.has_query;
  c.has_hash = r.has_fragment;
  c.opaque_path = r.opaque_path;
  c.port = r.port;
  return true;
}

// Length of the prefix of `s` made of bytes 0x20..0x7E, eight at a time.
std::size_t printable_ascii_prefix(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const char* data = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, data + i, 8);
    // A byte is outside 0x20..0x7E when it is below 0x20, is 0x7F or has
    // its high bit set (the subtraction tricks may flag extra bytes only
    // when some byte really is outside; the tail loop settles it).
    const std::uint64_t below_space = (x - kOnes * 0x20) & ~x;
    const std::uint64_t y = x ^ (kOnes * 0x7f);
    const std::uint64_t del = (y - kOnes) & ~y;
    if (((below_space | del | x) & kHigh) != 0) break;
  }
  while (i < n && static_cast<unsigned char>(data[i] - 0x20) < 0x5f) ++i;
  return i;
}

bool is_c0_or_space(char ch) { return static_cast<unsigned char>(ch) <= 0x20; }

// Prepares parser input: optionally trims C0 controls and spaces at both
// ends, removes ASCII tab and newline, and repairs invalid UTF-8. Returns a
// view of `input` itself when nothing needs changing, else of `scratch`.
std::string_view prepare_input(std::string_view input, bool trim, std::string& scratch) {
  // Only full parses trim; setters pass false and keep their value's ends.
  if (trim) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  }
  std::size_t plain = printable_ascii_prefix(input);
  // The common case returns a view of the input without copying.
  if (plain == input.size()) return input;  // printable ASCII only
  bool has_tab_newline = false;
  bool ascii = true;
  for (char ch : input.substr(plain)) {
    if (ch == '\t' || ch == '\n' || ch == '\r') has_tab_newline = true;
    if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
  }
  // A remainder with no byte of 0x80 or above needs no UTF-8 check.
  const bool valid = ascii || is_valid_utf8(input);
  if (!has_tab_newline && valid) return input;
  scratch.clear();
  if (has_tab_newline) {
    std::string stripped;
    // When both steps are needed, tabs and newlines are stripped into a local string and the
    // repaired text goes to scratch. The returned view points into scratch and lasts only until
    // the next call on this thread.
    std::string& target = valid ? scratch : stripped;
    target.reserve(input.size());
    for (char ch : input) {
      if (ch != '\t' && ch != '\n' && ch != '\r') target += ch;
    }
    if (valid) return scratch;
    append_utf8_repaired(scratch, stripped);
    return scratch;
  }
  append_utf8_repaired(scratch, input);
  return scratch;
}

// Shared by parse and the setters on one thread; each use clears or reloads it first, so nothing
// carries over between calls.
thread_local UrlRecord tl_record;
thread_local std::string tl_input;

// Runs a setter: loads `url` into a record, parses `value` with the state
// override and writes the result back. Returns the parser's outcome.
bool run_setter(Url& url, std::string_view value, State state_override,
                void (*prepare)(UrlRecord&) = nullptr) {
  UrlRecord& r = tl_record;
  load_record(url, r);
  if (prepare != nullptr) prepare(r);
  std::string_view in = prepare_input(value, false, tl_input);
  bool ok = run_parser(in, nullptr, r, state_override);
  // serialize runs even when the parser fails, because under an override some components may
  // already be updated; the Url takes the record either way, and the result reports the failure.
  return serialize(r, url) && ok;
}

// URLs without a host, with an empty host, or with the file scheme take no credentials or port.
bool cannot_have_credentials_or_port(const Url& url) {
  return !url.has_host() || url.hostname().empty() || url.scheme() == "file";
}

}  // namespace

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  std::optional<BaseView> base_view;
  // A default-constructed Url (empty href) is no URL, so it is no base.
  if (base != nullptr && !base->href_.empty()) base_view = view_of(*base);
  UrlRecord& r = tl_record;
  r.clear();
  std::string_view in = prepare_input(input, true, tl_input);
  if (!run_parser(in, base_view ? &*base_view : nullptr, r, State::kNone)) return std::nullopt;
  // Builds an empty Url in place for serialize to fill.
  std::optional<Url> url(std::in_place);
  if (!serialize(r, *url)) return std::nullopt;
  return url;
}

std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
  // An invalid base string makes the whole parse fail.
  auto b = parse(base);
  if (!b) return std::nullopt;
  return parse(input, &*b);
}

std::string Url::origin() const {
  std::string_view s = scheme();
  // A blob URL takes the origin of the URL in its path, but only when that URL is http or https.
  if (s == "blob") {
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (!is_special() || s == "file") return "null";
  std::string out;
  // port_end bounds the origin's length, since href up to port_end holds the scheme, "://", any
  // credentials and the host with its port.
  out.reserve(c_.port_end);
  out += s;
  out += "://";
  out += host();
  return out;
}

std::string_view Url::protocol() const {
  return std::string_view(href_).substr(0, c_.protocol_end);
}
std::string_view Url::scheme() const {
  // Guards the empty href of a default-constructed Url, where protocol_end is 0 and subtracting
  // one would wrap.
  return std::string_view(href_).substr(0, c_.protocol_end == 0 ? 0 : c_.protocol_end - 1);
}
std::string_view Url::username() const {
  if (!c_.has_host) return {};
  return std::string_view(href_).substr(c_.protocol_end + 2, c_.username_end - c_.protocol_end - 2);
}
std::string_view Url::password() const {
  if (!c_.has_host || c_.host_start <= c_.username_end + 1) return {};
  return std::string_view(href_).substr(c_.username_end + 1, c_.host_start - c_.username_end - 2);
}
std::string_view Url::host() const {
  // host() includes ":port"; hostname() ends at host_end and does not.
  return std::string_view(href_).substr(c_.host_start, c_.port_end - c_.host_start);
}
std::string_view Url::hostname() const {
  return std::string_view(href_).substr(c_.host_start, c_.host_end - c_.host_start);
}
std::string_view Url::port() const {
  if (c_.port_end <= c_.host_end) return {};
  return std::string_view(href_).substr(c_.host_end + 1, c_.port_end - c_.host_end - 1);
}
std::string_view Url::pathname() const {
  return std::string_view(href_).substr(c_.pathname_start, c_.search_start - c_.pathname_start);
}
std::string_view Url::search() const {
  // Returns empty both without a query and for a bare "?".
  if (c_.hash_start - c_.search_start <= 1) return {};
  return std::string_view(href_).substr(c_.search_start, c_.hash_start - c_.search_start);
}
std::string_view Url::hash() const {
  // Returns empty both without a fragment and for a bare "#".
  if (href_.size() - c_.hash_start <= 1) return {};
  return std::string_view(href_).substr(c_.hash_start);
}

bool Url::has_host() const { return c_.has_host; }
std::optional<std::uint16_t> Url::port_number() const { return c_.port; }
bool Url::is_special() const { return is_special_scheme(scheme()); }
bool Url::has_opaque_path() const { return c_.opaque_path; }

bool Url::set_protocol(std::string_view value) {
  std::string input;
  input.reserve(value.size() + 1);
  input += value;
  // The appended ':' gives the scheme state its terminator; the parser returns at the first ':',
  // so set_protocol("http:foo") sets only "http".
  input += ':';
  return run_setter(*this, input, State::kSchemeStart);
}

bool Url::set_username(std::string_view value) {
  // Bypasses the parser: the value is encoded with the userinfo set and written straight into the
  // record.
  if (cannot_have_credentials_or_port(*this)) return false;
  UrlRecord& r = tl_record;
  load_record(*this, r);
  r.username.clear();
  percent_encode_append(r.username, value, EncodeSet::kUserinfo);
  return serialize(r, *this);
}

bool Url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return false;
  UrlRecord& r = tl_record;
  load_record(*this, r);
  r.password.clear();
  percent_encode_append(r.password, value, EncodeSet::kUserinfo);
  return serialize(r, *this);
}

bool Url::set_host(std::string_view value) {
  // A URL with an opaque path has no host to set.
  if (c_.opaque_path) return false;
  return run_setter(*this, value, State::kHost);
}

bool Url::set_hostname(std::string_view value) {
  if (c_.opaque_path) return false;
  return run_setter(*this, value, State::kHostname);
}

bool Url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return false;
  // An empty value removes the port instead of running the parser.
  if (value.empty()) {
    UrlRecord& r = tl_record;
    load_record(*this, r);
    r.port.reset();
    return serialize(r, *this);
  }
  return run_setter(*this, value, State::kPort);
}

bool Url::set_pathname(std::string_view value) {
  if (c_.opaque_path) return false;
  // The path is cleared first, so the value replaces it rather than resolving against it.
  return run_setter(*this, value, State::kPathStart, [](UrlRecord& r) { r.path.clear(); });
}

void Url::set_search(std::string_view value) {
  // An empty value removes the query together with its '?'.
  if (value.empty()) {
    UrlRecord& r = tl_record;
    load_record(*this, r);
    r.has_query = false;
    r.query.clear();
    (void)serialize(r, *this);
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  run_setter(*this, value, State::kQuery, [](UrlRecord& r) {
    r.has_query = true;
    r.query.clear();
  });
}

void Url::set_hash(std::string_view value) {
  if (value.empty()) {
    UrlRecord& r = tl_record;
    load_record(*this, r);
    r.has_fragment = false;
    r.fragment.clear();
    (void)serialize(r, *this);
    return;
  }
  // Only one leading '#' is stripped; the value then replaces the fragment under the fragment
  // state override.
  if (value.front() == '#') value.remove_prefix(1);
  run_setter(*this, value, State::kFragment, [](UrlRecord& r) {
    r.has_fragment = true;
    r.fragment.clear();
  });
}

}  // namespace orvel::support
