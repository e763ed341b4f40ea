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

// Routes GET /<name>/<fileName> for each misbehaviour; those that send a body at all send
// `body` (or the start of it). The stall row holds its reply until the server stops.
std::vector<Misbehaviour> routeMisbehaviours(HttpTestServer& server, const std::string& body,
                                             const std::string& fileName);

// `bytes` as a gzip member (what a server sends with "Content-Encoding: gzip").
std::string gzipped(const std::string& bytes);

}  // namespace qarn::testing
