#pragma once
// The multipart form body of map-center requests, byte for byte as the map center reads it:
// each part opens with the boundary line, names its field, gives a content type and the length
// of its value, and is closed by the closing delimiter, after every part, not only the last.

#include <string>
#include <vector>

namespace questral::exchange {

inline constexpr const char* kMultipartBoundary = "Xu02=$";
inline constexpr const char* kMultipartContentType = "multipart/form-data; boundary=Xu02=$";

struct HttpParameter {
    std::string Name;   // bytes as they go on the wire (Windows-1252)
    std::string Value;  // bytes as they go on the wire, before any Base64
    bool EncodeB64 = false;
    std::string ContentType;
};

// The whole body, built in one buffer reserved for its final size. A plain value holding a
// line that starts with the boundary would end its part early (and could smuggle in fields):
// such lines get a blank in front of them; `escapedLines`, when given, counts them.
std::string BuildMultipartBody(const std::vector<HttpParameter>& parameters,
                               int* escapedLines = nullptr);

}  // namespace questral::exchange
