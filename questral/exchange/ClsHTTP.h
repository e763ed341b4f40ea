#pragma once
// One HTTP request at a time for the map-center windows and the file-name lookup: parameters
// added before a request travel as a multipart form; the answer is the response text or one
// response header, "" on any failure. The caller waits, but never forever: the network layer
// cuts off a server that stays silent.

#include <string>
#include <vector>

#include "platform/Net.h"
#include "questral/exchange/Multipart.h"

namespace questral::exchange {

class ClsHTTP {
public:
    explicit ClsHTTP(platform::Net& net) : net_(net) {}

    // Kept for callers that set it; the wait never takes user input, whatever its value, so
    // no click can land in a window while its request is half done.
    bool AllowDoevents = false;

    // `Value` is text (UTF-8) and goes on the wire in Windows-1252; a character the code page
    // lacks becomes "?" and is counted in `replacedCharacters()`.
    void AddParameter(const std::string& Name, const std::string& Value, bool EncodeB64,
                      const std::string& ContentType);
    // The same for a value that is bytes already (a file's content).
    void AddBytesParameter(const std::string& Name, std::string bytes, bool EncodeB64,
                           const std::string& ContentType);
    void ClearParameters() { parameters_.clear(); }
    const std::vector<HttpParameter>& parameters() const { return parameters_; }

    // The file name the server gives for `sUrl` in its Content-Disposition header, reduced to
    // a safe base name; "". The transfer stops once the headers are in.
    std::string GetURLFileName(const std::string& sUrl, const std::string& Method);
    std::string GetURLHeader(const std::string& sUrl, const std::string& sHeader,
                             const std::string& Method);
    // The response body, "" when the request failed.
    std::string DownloadURl(const std::string& sUrl, const std::string& Method);

    // The Base64 form of the text's Windows-1252 bytes, without padding.
    std::string EncodeBase64(const std::string& Text);

    // The last request's answer (HTTPServer of old): status, headers, or why it failed.
    const platform::HttpResponse& HTTPServer() const { return last_; }
    int replacedCharacters() const { return replaced_; }

private:
    platform::HttpResponse send(const std::string& sUrl, const std::string& Method,
                                bool headersOnly);
    std::string ansi(const std::string& text);

    platform::Net& net_;
    std::vector<HttpParameter> parameters_;
    platform::HttpResponse last_;
    int replaced_ = 0;
};

}  // namespace questral::exchange
