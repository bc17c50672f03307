// Start-up and resident memory of the orvel program beside the engine alone
// (bare_loader): both show the same page from this program's loopback
// server, whose first script fetches "/ready". A round starts the program
// (fork and exec), waits for that request, lets the page settle, reads the
// resident memory of the program and of its whole process tree (the engine's
// web and network processes), then ends the tree. The two programs
// alternate, after one warm-up round each; the figures are medians.
//
//   startup_bench [rounds]   (default 9)
//
// The orvel program must have been built for this loopback address
// (ORVEL_FRONTEND=http://127.0.0.1:PORT/, as scripts/bench does); for any
// other address the figures are reported as not measured. Needs a display.
//
// Everything runs on the main thread: the server's handlers run from the
// main loop that the waits iterate.
#include <libsoup/soup.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"

extern char** environ;

namespace {

using orvel::bench::Clock;

constexpr const char* k_page = R"(<!doctype html><html><head><meta charset="utf-8">
<title>start-up</title></head><body><p>start-up</p>
<script>fetch('/ready').catch(() => {})</script></body></html>)";

struct Server {
  std::optional<Clock::time_point> ready_at;
  std::string page_path;  // the path the program asked for
};

void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  auto* server = static_cast<Server*>(data);
  if (std::string_view(path) == "/ready") {
    if (!server->ready_at) server->ready_at = Clock::now();
    soup_server_message_set_status(message, 204, nullptr);
    return;
  }
  if (std::string_view(path) == "/favicon.ico") {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  server->page_path = path;
  orvel::bench::respond_html(message, k_page);
}

// Parent of every process, read from /proc.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    out[std::atoi(name.c_str())] = ppid;
  }
  return out;
}

std::vector<pid_t> descendants(pid_t root) {
  const auto tree = parents();
  std::set<pid_t> found{root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& [pid, ppid] : tree) {
      if (found.count(ppid) != 0 && found.insert(pid).second) grew = true;
    }
  }
  found.erase(root);
  return {found.begin(), found.end()};
}

struct Round {
  double startup_ms = 0;
  long host_kb = 0;
  long tree_kb = 0;
};

std::optional<Round> run_once(Server& server, const std::vector<std::string>& argv_text,
                              std::string& failure) {
  std::vector<char*> argv;
  for (const auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  server.ready_at.reset();
  pid_t pid = 0;
  const auto started = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    failure = "cannot start " + argv_text[0];
    return std::nullopt;
  }
  Round round;
  const bool ready = orvel::bench::iterate_until([&] { return server.ready_at.has_value(); },
                                                 std::chrono::seconds(60));
  if (ready) {
    round.startup_ms =
        std::chrono::duration<double, std::milli>(*server.ready_at - started).count();
    // Let the load finish and the engine's processes settle.
    orvel::bench::iterate_for(std::chrono::milliseconds(1500));
    round.host_kb = orvel::bench::rss_kb(pid);
    round.tree_kb = round.host_kb;
    for (pid_t child : descendants(pid)) round.tree_kb += orvel::bench::rss_kb(child);
  } else {
    failure = argv_text[0] + " did not run the page's first script within 60 s";
  }

  // End the whole tree: the process group, then whatever left it.
  const auto tree = descendants(pid);
  kill(-pid, SIGTERM);
  for (pid_t child : tree) kill(child, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  for (int i = 0; i < 100; ++i) {
    bool alive = false;
    for (pid_t child : tree) alive = alive || kill(child, 0) == 0;
    if (!alive) break;
    if (i == 60) {
      for (pid_t child : tree) kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ready) return std::nullopt;
  return round;
}

void not_measured(const std::string& why) {
  orvel::bench::print_not_measured(
      {"startup_to_first_script", "rss_host_after_load", "rss_tree_after_load"}, why);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 9;
  const std::string app_url = STARTUP_BENCH_APP_URL;
  const std::string prefix = "http://127.0.0.1:";
  if (app_url.rfind(prefix, 0) != 0) {
    std::fprintf(stderr, "startup_bench: orvel was built for %s, not a loopback address\n",
                 app_url.c_str());
    not_measured("orvel not built for a loopback address");
    return 1;
  }
  const int port = std::atoi(app_url.c_str() + prefix.size());

  Server state;
  orvel::bench::PageServer server;
  std::string failure;
  if (!server.listen(handle, &state, failure, port)) {
    std::fprintf(stderr, "startup_bench: port %d: %s\n", port, failure.c_str());
    not_measured("port busy");
    return 1;
  }

  const std::vector<std::string> host = {ORVEL_PROGRAM};
  const std::vector<std::string> bare = {BARE_LOADER, app_url};
  std::vector<double> host_ms, bare_ms, host_rss, bare_rss, host_tree, bare_tree;
  for (int i = -1; i < rounds && failure.empty(); ++i) {
    for (const bool is_host : {false, true}) {
      auto round = run_once(state, is_host ? host : bare, failure);
      if (!round) break;
      std::fprintf(stderr, "round %d %s: %.1f ms, host %ld kB, tree %ld kB (page %s)\n", i,
                   is_host ? "orvel" : "bare ", round->startup_ms, round->host_kb, round->tree_kb,
                   state.page_path.c_str());
      if (i < 0) continue;  // warm-up
      (is_host ? host_ms : bare_ms).push_back(round->startup_ms);
      (is_host ? host_rss : bare_rss).push_back(static_cast<double>(round->host_kb) / 1024.0);
      (is_host ? host_tree : bare_tree).push_back(static_cast<double>(round->tree_kb) / 1024.0);
    }
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "startup_bench: %s\n", failure.c_str());
    not_measured("a program did not start");
    return 1;
  }

  using orvel::bench::format;
  using orvel::bench::median;
  const auto judged = [&](const char* name, const std::vector<double>& host_values,
                          const std::vector<double>& bare_values, const char* unit,
                          const char* goal, std::string detail) {
    orvel::bench::print_metric({.name = name,
                                .value = median(host_values),
                                .unit = unit,
                                .baseline = "bare WebKitGTK loader",
                                .baseline_value = median(bare_values),
                                .goal = goal,
                                .rounds = rounds,
                                .detail = std::move(detail)});
  };
  judged(
      "startup_to_first_script", host_ms, bare_ms, "ms", "<= 1.10",
      format("median of %d alternating rounds, process start to the page's first script", rounds));
  judged("rss_host_after_load", host_rss, bare_rss, "MB", "<= baseline + 10 MB",
         format("median of %d rounds, VmRSS of the program 1.5 s after its page's first script",
                rounds));
  judged("rss_tree_after_load", host_tree, bare_tree, "MB", "<= baseline + 10 MB",
         format("median of %d rounds, VmRSS summed over the program and its engine processes",
                rounds));
  return 0;
}
