#pragma once
// One HTTP request at a time for the map-center windows: parameters added before a request
// travel as a multipart form; the answer is the response text or one response header, "" on any
// failure. A request goes on from the event loop and its answer comes to a handler, so the
// window that sent it stays usable; the network layer cuts off a server that stays silent.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Net.h"
#include "questral/exchange/Multipart.h"

namespace questral::exchange {

class ClsHTTP {
public:
    explicit ClsHTTP(platform::Net& net) : net_(net) {}

    // The end of one request: the text asked for, "" when the request failed (`HTTPServer()`
    // then says why). Called once, on the event loop, after the call that sent it returned.
    using Done = std::function<void(const std::string& result)>;

    // `Value` is text (UTF-8) and goes on the wire in Windows-1252; a character the code page
    // lacks becomes "?" and is counted in `replacedCharacters()`.
    void AddParameter(const std::string& Name, const std::string& Value, bool EncodeB64,
                      const std::string& ContentType);
    // The same for a value that is bytes already (a file's content).
    void AddBytesParameter(const std::string& Name, std::string bytes, bool EncodeB64,
                           const std::string& ContentType);
    void ClearParameters() { parameters_.clear(); }
    const std::vector<HttpParameter>& parameters() const { return parameters_; }

    // Each sends one request and returns at once. A request still in flight is cancelled
    // first, without a call to its handler; so is one whose ClsHTTP goes.
    //
    // The file name the server gives for `sUrl` in its Content-Disposition header, reduced to
    // a safe base name; "" for none. The transfer stops once the headers are in.
    void GetURLFileName(const std::string& sUrl, const std::string& Method, Done done);
    void GetURLHeader(const std::string& sUrl, const std::string& sHeader,
                      const std::string& Method, Done done);
    // The response body, "" when the request failed.
    void DownloadURl(const std::string& sUrl, const std::string& Method, Done done);
    // Ends the request in flight without a call to its handler.
    void Cancel() { job_.reset(); }
    bool busy() const { return job_ != nullptr; }

    // The Base64 form of the text's Windows-1252 bytes, without padding.
    std::string EncodeBase64(const std::string& Text);

    // The last request's answer (HTTPServer of old): status, headers, or why it failed.
    const platform::HttpResponse& HTTPServer() const { return last_; }
    int replacedCharacters() const { return replaced_; }

private:
    void send(const std::string& sUrl, const std::string& Method, bool headersOnly,
              std::function<std::string(const platform::HttpResponse&)> result, Done done);
    std::string ansi(const std::string& text);

    platform::Net& net_;
    std::vector<HttpParameter> parameters_;
    platform::HttpResponse last_;
    std::unique_ptr<platform::DownloadJob> job_;
    int replaced_ = 0;
};

}  // namespace questral::exchange
