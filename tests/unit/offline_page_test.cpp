// What the main window shows when the hosted address cannot be loaded: when
// the offline page is shown, its reason in plain words, and the page filled
// from its template.
#include "main/offline_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvel::main::fill_offline_page;
using orvel::main::offline_page_html;
using orvel::main::offline_reason;
using orvel::main::shows_offline_page;
using orvel::shell::LoadError;
using orvel::shell::LoadFailure;

// Builds a failure for web view 1. The network defaults to available and the message to empty, and
// these two values choose which reason text the tests below expect.
LoadFailure failure(std::string uri, LoadError error, bool network = true,
                    std::string message = "") {
  LoadFailure f;
  f.webview = 1;
  f.uri = std::move(uri);
  f.error = error;
  f.message = std::move(message);
  f.network_available = network;
  return f;
}

// Per the table, only http and https addresses show the page, and only when the error is not
// Cancelled.
TEST(OfflinePage, ShownForFailedLoadsOfWebAddressesOnly) {
  struct Case {
    const char* uri;
    LoadError error;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"https://app.orvel.example/", LoadError::NameNotResolved, true},
      {"http://127.0.0.1:9/", LoadError::ConnectionRefused, true},
      {"https://app.orvel.example/", LoadError::Tls, true},
      {"https://app.orvel.example/", LoadError::Other, true},
      // A load replaced by another, or stopped, is no failure.
      {"https://app.orvel.example/", LoadError::Cancelled, false},
      // The shell's own pages and other schemes are not the hosted address.
      {"tarvik://localhost/index.html", LoadError::Other, false},
      {"file:///tmp/x.html", LoadError::Other, false},
      {"not a url", LoadError::Other, false},
  };
  for (const auto& c : cases) {
    // Several cases share one address, so failures also name the error through the case order; the
    // trace labels each expectation with its address.
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(shows_offline_page(failure(c.uri, c.error)), c.shown);
  }
}

// Rules shown here: no network overrides a name-resolution error. Only the host name, without
// scheme or slash, is inserted. A Tls error reads the same with or without a network. A non-empty
// message is appended in parentheses to the Other reason.
TEST(OfflinePage, NamesTheReasonInPlainWords) {
  struct Case {
    LoadFailure failure;
    const char* reason;
  };
  const std::string app = "https://app.orvel.example/";
  const std::vector<Case> cases = {
      {failure(app, LoadError::NameNotResolved, false),
       "This computer is not connected to a network."},
      {failure(app, LoadError::NameNotResolved),
       "The name app.orvel.example could not be found. The network may be down, or the name "
       "may be wrong."},
      {failure(app, LoadError::ConnectionRefused),
       "app.orvel.example refused the connection. It may be down for a moment."},
      {failure(app, LoadError::Unreachable),
       "app.orvel.example cannot be reached from this network."},
      {failure(app, LoadError::TimedOut), "app.orvel.example took too long to answer."},
      // A certificate problem is named as such, network or not.
      {failure(app, LoadError::Tls, false),
       "A secure connection to app.orvel.example could not be set up: its certificate is not "
       "trusted."},
      {failure(app, LoadError::Other, true, "Internal error"),
       "The page could not be loaded (Internal error)."},
      {failure(app, LoadError::Other), "The page could not be loaded."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(offline_reason(c.failure), c.reason);
  }
}

// Both {{ADDRESS}} slots are filled. The "{{REASON}}" text inside the address is not filled again,
// which shows a single pass. The unknown {{OTHER}} and the trailing unmatched "{{" stay as
// written. Each &, ", <, > and ' in a value becomes &amp;, &quot;, &lt;, &gt; and &#39;.
TEST(OfflinePage, FillsTheTemplateEscapedAndInOnePass) {
  // A value that looks like a placeholder or markup stays text.
  const std::string page =
      fill_offline_page("<a href=\"{{ADDRESS}}\">{{ADDRESS}}</a><p>{{REASON}}</p>{{OTHER}}{{",
                        "https://x.example/?a=1&b=\"{{REASON}}\"", "<b>down</b> & 'out'");
  EXPECT_EQ(page,
            "<a href=\"https://x.example/?a=1&amp;b=&quot;{{REASON}}&quot;\">"
            "https://x.example/?a=1&amp;b=&quot;{{REASON}}&quot;</a>"
            "<p>&lt;b&gt;down&lt;/b&gt; &amp; &#39;out&#39;</p>{{OTHER}}{{");
}

TEST(OfflinePage, TheEmbeddedPageNamesTheAddressAndOffersTryAgain) {
  const auto html =
      offline_page_html(failure("https://app.orvel.example/", LoadError::ConnectionRefused));
  // ASSERT rather than EXPECT, because the checks below dereference html.
  ASSERT_TRUE(html.ok()) << html.message();
  // No "{{" is left, so every placeholder in the embedded template was filled. The address must
  // appear in a data-href attribute, next to a Try Again button and the retry marker.
  EXPECT_EQ(html->find("{{"), std::string::npos);
  EXPECT_NE(html->find("data-href=\"https://app.orvel.example/\""), std::string::npos);
  EXPECT_NE(html->find("app.orvel.example refused the connection."), std::string::npos);
  EXPECT_NE(html->find(">Try Again</button>"), std::string::npos);
  EXPECT_NE(html->find("__ORVEL_OFFLINE_RETRY__"), std::string::npos);
}

}  // namespace
