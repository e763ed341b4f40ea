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
// The kinds of file a map comes in, by the name's end: the original numbers.
enum class MapFileKind { Other = 0, Map = 1, Zip = 2 };
// The kind the name as GetFileName gives it ends with: "*.bms" a map, "*.zip" a zip.
MapFileKind GetMapFileKind(platform::Net* net, const std::string& path);

// True for an address that is downloaded: http, https or ftp.
bool IsURL(const std::string& text);
// True for an http or https address: the only kind a link from outside (a style, the site) may
// open, so such a link can never start a local program.
bool IsWebAddress(const std::string& text);

// The shell's folder codes the launcher names, as the original numbered them.
enum class ShellFolder {
    Documents = 5,
    Computer = 17,  // the root of every drive
    Given = 1024,   // no special folder: the path the caller gives
    Temporary = 1025,
};
// A folder chosen by the user, ending with "/"; "" when cancelled. It starts at `rootPath` for
// ShellFolder::Given, otherwise where the dialog likes.
std::string BrowseForFolder(Questions& questions, const std::string& prompt, ShellFolder root,
                            const std::string& rootPath);
// The temporary folder (private to this run), the documents or the computer; "" for Given.
// Every result ends with "/".
std::string GetSpecialFolder(const platform::Paths& paths, ShellFolder folder);
// Cuts the text at its first NUL and drops the blanks at its end.
void StripNulls(std::string& text);

}  // namespace questral
