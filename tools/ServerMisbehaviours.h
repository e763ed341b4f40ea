#pragma once
// Every way a web server lets a download down, as routes of the loopback test server: one table
// that each download road of the launcher is run against.

#include <string>
#include <vector>

#include "tools/HttpTestServer.h"

namespace qarn::testing {

struct Misbehaviour {
    std::string name;  // also the first folder of `path`
    std::string path;  // where the test server plays it
    // The transfer itself arrives whole (a page where a file was wanted): only a road that
    // looks at what it got can refuse it.
    bool wholeTransfer = false;
};

// Routes `method` /<name>/<fileName> for each misbehaviour ("*": any method, for a road that
// posts); those that send a body at all send `body` (or the start of it). The stall row holds
// its reply until the server stops; the trickle row lets out a byte every 200 ms, so a client
// that does not give up waits for ever.
std::vector<Misbehaviour> routeMisbehaviours(HttpTestServer& server, const std::string& body,
                                             const std::string& fileName,
                                             const std::string& method = "GET");

// Replies that are whole, only framed or coded in ways a careless client gets wrong: each one
// must arrive as exactly `body`. Routed as GET /<name>/<fileName>; the name of each row.
std::vector<std::string> routeOddButWholeReplies(HttpTestServer& server, const std::string& body,
                                                 const std::string& fileName);

// `bytes` as a gzip member (what a server sends with "Content-Encoding: gzip").
std::string gzipped(const std::string& bytes);
// `bytes` as a Brotli stream ("Content-Encoding: br").
std::string brotlied(const std::string& bytes);
// `bytes` in each content coding a server may send, by its name ("gzip", "deflate", "br",
// "zstd").
std::vector<std::pair<std::string, std::string>> codedForms(const std::string& bytes);

}  // namespace qarn::testing
