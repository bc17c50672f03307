#define PCRE2_CODE_UNIT_WIDTH 8
#include "support/regex.hpp"

#include <pcre2.h>

namespace orvel::support {
namespace {

// Bounds on one match, so that a pathological expression fails instead of
// running away: backtracking steps, nesting depth and heap (KiB).
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;
constexpr std::uint32_t kHeapLimitKib = 16 * 1024;

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "regular expression error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

}  // namespace

struct Regex::Impl {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
  std::uint32_t captures = 0;
};

Result<Regex> Regex::compile(std::string_view pattern, Options options) {
  // UTF without UCP keeps \d, \w and \b ASCII-only, as in ECMAScript;
  // caseless matching still folds non-ASCII letters in UTF mode. "$" means
  // the very end, and "[]" / "[^]" are the empty and the universal class.
  std::uint32_t flags = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS;
  if (options.ignore_case) flags |= PCRE2_CASELESS;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                    &error_code, &error_offset, nullptr));
  if (!code) {
    return make_error("invalid regular expression at offset " + std::to_string(error_offset) +
                      ": " + error_text(error_code));
  }
  (void)pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // optional speed-up

  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(
      pcre2_match_context_create(nullptr));
  if (!context) return make_error("out of memory creating a match context");
  pcre2_set_match_limit(context.get(), kMatchLimit);
  pcre2_set_depth_limit(context.get(), kDepthLimit);
  pcre2_set_heap_limit(context.get(), kHeapLimitKib);

  auto impl = std::make_shared<Impl>();
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &impl->captures);
  impl->code = std::move(code);
  impl->context = std::move(context);
  return Regex(std::move(impl));
}

std::uint32_t Regex::capture_count() const { return impl_ ? impl_->captures : 0; }

Result<std::optional<Regex::Captures>> Regex::exec(std::string_view subject) const {
  if (!impl_) return make_error("regular expression not compiled");
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(impl_->code.get(), nullptr));
  if (!data) return make_error("out of memory creating match data");
  int rc = pcre2_match(impl_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                       subject.size(), 0, 0, data.get(), impl_->context.get());
  if (rc == PCRE2_ERROR_NOMATCH) return std::optional<Captures>();
  if (rc < 0) return make_error("regular expression match failed: " + error_text(rc));

  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  Captures captures(impl_->captures + 1);
  // Groups past the returned count did not take part in the match.
  for (std::uint32_t i = 0; i < captures.size() && i < static_cast<std::uint32_t>(rc); ++i) {
    PCRE2_SIZE start = ovector[2 * i];
    PCRE2_SIZE end = ovector[2 * i + 1];
    if (start == PCRE2_UNSET) continue;
    captures[i] = std::string(subject.substr(start, end - start));
  }
  return std::optional<Captures>(std::move(captures));
}

Result<bool> Regex::test(std::string_view subject) const {
  if (!impl_) return make_error("regular expression not compiled");
  // Only whether it matches: room for the whole match and no more.
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create(1, nullptr));
  if (!data) return make_error("out of memory creating match data");
  int rc = pcre2_match(impl_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                       subject.size(), 0, 0, data.get(), impl_->context.get());
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) return make_error("regular expression match failed: " + error_text(rc));
  return true;
}

}  // namespace orvel::support
