// Signal entry points: every C callback the backend hands to GLib, GDK or
// WebKit is wrapped with guarded<fn>, so nothing unwinds through the
// toolkit's C frames. What a callback throws is reported on standard error
// and the callback returns its type's zero (FALSE for a gboolean: the signal
// goes on as if the handler had not handled it).
#pragma once

#include <exception>
#include <type_traits>

#include "shell/guard.hpp"

namespace orvel::shell::gtk {

template <auto Fn>
struct Guard;

template <class R, class... Args, R (*Fn)(Args...)>
struct Guard<Fn> {
  static R call(Args... args) noexcept {
    try {
      return Fn(args...);
    } catch (...) {
      report_exception("a toolkit callback failed", std::current_exception());
    }
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// The guarded form of a callback function, for G_CALLBACK and the like.
template <auto Fn>
inline constexpr auto guarded = &Guard<Fn>::call;

}  // namespace orvel::shell::gtk
