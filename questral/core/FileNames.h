#pragma once
// Names of files, folders and web addresses: the parts of a name, the kind of file or address
// it names, the special folders, and a folder the user chooses.

#include <string>

#include "platform/Net.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "questral/core/Questions.h"

namespace questral {

// The file name of a path or web address. For a web address the server is asked when `net` is
// given and `noAsk` is false, and the call waits for its answer: only a road without a window
// may ask.
std::string GetFileName(platform::Net* net, const std::string& pathOrUrl, bool noAsk);
// The text before the last separator; a text without one is a failure.
platform::Result<std::string> ParentFolder(const std::string& path);
// The text after the last dot; "" for none.
std::string GetFileExtension(const std::string& name);
// Map file kinds: 1 "*.bms", 2 "*.zip", 0 other (the name as GetFileName gives it).
int GetMapFileKind(platform::Net* net, const std::string& path);

// True for an address that is downloaded: http, https or ftp.
bool IsURL(const std::string& text);
// True for an http or https address: the only kind a link from outside (a style, the site) may
// open, so such a link can never start a local program.
bool IsWebAddress(const std::string& text);

// A folder chosen by the user, ending with "/"; "" when cancelled.
std::string BrowseForFolder(Questions& questions, const std::string& prompt, int rootCode,
                            const std::string& rootPath);
// 1025 the temporary folder (private to this run), 1024 "", others "" or a known user folder;
// every result ends with "/".
std::string GetSpecialFolder(const platform::Paths& paths, int code);
// Cuts the text at its first NUL and drops the blanks at its end.
void StripNulls(std::string& text);

}  // namespace questral
