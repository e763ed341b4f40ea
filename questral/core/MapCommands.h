#pragma once
// The main window's commands on the selected map file: delete, rename, copy to, copy the name,
// open the folder. Each takes the map folder and the selected file name ("" = no selection) and
// tells whether the folder's list changed.

#include <functional>
#include <string>

#include "questral/core/Functions.h"

namespace questral {

bool DeleteMap(Services& s, const std::string& folder, const std::string& name);
bool RenameMap(Services& s, const std::string& folder, const std::string& name);
bool CopyMapTo(Services& s, const std::string& folder, const std::string& name);
void CopyMapName(Services& s, const std::string& name,
                 const std::function<void(const std::string&)>& setClipboard);
void OpenMapFolder(Services& s, const std::string& folder);

// The check every map command makes first: shows `message` and gives false with no selection.
bool MapSelected(Services& s, const std::string& name, const char* message = "Select map!");

}  // namespace questral
