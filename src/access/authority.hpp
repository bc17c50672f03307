// The authority: decides whether one page request may run and hands it to
// the code that runs it, or answers it with a refusal.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "access/access_check.hpp"
#include "access/origin.hpp"
#include "access/page_request.hpp"
#include "access/plugin.hpp"
#include "support/url.hpp"

namespace orvel::shell {
class App;
}

namespace orvel::access {

// The channel-data fetch; never refused by the access check.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__TARVIK_CHANNEL__|fetch";

// A command name split for dispatch. A plugin command is at least 7
// characters long and begins with "plugin:"; the rest splits at "|": the
// plugin name before the first "|" (maybe empty) and the operation between
// the first and second "|" (empty without a "|"). Text after a second "|"
// is not used.
struct CommandName {
  bool is_plugin = false;
  std::string_view plugin;
  std::string_view operation;
};
CommandName parse_command_name(std::string_view name);

// Compares two keys in time that depends only on their lengths, never on
// where they differ.
bool keys_equal(std::string_view a, std::string_view b);

class Authority {
 public:
  // The handler for plain (non-plugin) command names. The default answers
  // NotHandled for every name.
  using CommandHandler = std::function<Dispatch(Invocation&)>;

  // `table` must outlive the authority (it lives in the generated context).
  // `base` is the frontend location, or "tarvik://localhost" when the
  // frontend is not given as a URL.
  Authority(const AccessTable& table, support::Url base, std::string invoke_key,
            PluginRegistry& plugins);

  // Start-up only, before the first request.
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

  Origin classify(const support::Url& page_url) const { return classify_origin(page_url, base_); }

  // The access check. The table is never changed after start-up, so any
  // thread may read it without a lock.
  std::optional<Grants> check_access(std::string_view name, std::string_view window_label,
                                     std::string_view webview_label, const Origin& origin) const;

  // Entry point of both transports, on the thread that delivers bridge
  // messages (the main thread). Answers through `responder` at most once; a
  // request whose invoke key differs is dropped without an answer, with one
  // line on standard error.
  void handle_page_request(shell::App& app, PageRequest request, Responder responder) const;

 private:
  const AccessTable& table_;
  support::Url base_;
  std::string invoke_key_;
  PluginRegistry& plugins_;
  CommandHandler command_handler_;
};

}  // namespace orvel::access
