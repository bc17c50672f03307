// The accelerator parser. A parsed shortcut, written back in the notation
// (modifier names, then the key), parses to the same shortcut; a refusal
// always carries the parser's "invalid shortcut" message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "shell/menu.hpp"

namespace {

std::string write(const orvel::shell::Accelerator& a) {
  std::string text;
  if (a.super) text += "Super+";
  if (a.control) text += "Ctrl+";
  if (a.alt) text += "Alt+";
  if (a.shift) text += "Shift+";
  if (a.primary) text += "Cmd+";
  return text + a.key;
}

bool is_lower_character_key(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("`-=[]\\;',./").find(c) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orvel::fuzz::as_text(data, size);
  auto parsed = orvel::shell::parse_accelerator(text);
  if (!parsed) {
    if (!parsed.message().starts_with("invalid shortcut \"")) __builtin_trap();
    return 0;
  }
  const auto& accelerator = parsed.value();
  // One-character keys are kept in lower case.
  if (accelerator.key.empty()) __builtin_trap();
  if (accelerator.key.size() == 1 && !is_lower_character_key(accelerator.key[0])) __builtin_trap();
  auto again = orvel::shell::parse_accelerator(write(accelerator));
  if (!again || !(again.value() == accelerator)) __builtin_trap();
  return 0;
}
