#pragma once
// What the main window decides, kept apart from its widgets: the map folder and its list, the
// selection and its preview, the mission slot and the two put-in commands, the status hints.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "questral/core/GameFolder.h"
#include "questral/core/PutIn.h"

namespace questral {

struct MapRow {
    std::string name;
    int icon = 0;  // 0 a map, 1 a zip
};

// The maps of a folder as the window lists them: *.bms and *.zip in any case, ordered by name
// without regard to case. Empty when the folder cannot be read.
std::vector<MapRow> ListMapFolder(const std::string& folder);

class MainWindowLogic {
public:
    enum class SlotOption { CaptureTheFlag, Deathmatch, Rename };

    MainWindowLogic(PutInContext& context, bool safeMode) : c_(context), safeMode_(safeMode) {}

    bool safeMode() const { return safeMode_; }

    // The load steps that concern the logic: the slot text and the map folder to show.
    // Returns the folder text (the map folder, or the game folder when that is missing; ""
    // while no game folder gives a map folder).
    std::string loadFolder(std::string& txtoutput);

    // True while no game folder is set or found: the window says so and offers to choose one.
    bool gameFolderMissing() { return FindGameFolder(c_.services).empty(); }
    // What the window says then: that none is set, or which one is gone.
    std::string noGameFolderText();
    // Asks for the game folder; the folder the map list should show then ("" when cancelled):
    // the game folder when no map folder was set.
    std::string chooseGameFolder();

    // The folder text changed (typed or set): stores it, and lists it when it names a folder;
    // otherwise the previous folder's maps are listed again.
    void folderTextChanged(const std::string& text);
    // Lists a folder without storing it (safe mode's first list).
    void listFolder(const std::string& folder);
    void refresh();
    const std::string& folder() const { return folder_; }
    const std::vector<MapRow>& rows() const { return rows_; }

    void select(int index);
    int selected() const { return selected_; }
    std::string selectedPath() const;

    // A put-in command on its way: mode 0 into the archive, mode 1 loose only ("I'm already
    // playing"), `txtoutput` the slot text box.
    struct PutInTurn {
        SlotOption option = SlotOption::Rename;
        int mode = kPutIntoArchive;
        std::string txtoutput;  // the slot text box, as the window is to show it afterwards
        // The road's own.
        std::shared_ptr<MapTake> map;
        std::shared_ptr<PutInWay> way;
        std::optional<platform::Result<std::string>> said;  // ended before the put-in
    };
    // The put-in commands.
    Road putIn(std::shared_ptr<PutInTurn> turn);
    // What the window says once the road is walked ("" for nothing), or the failure to show.
    static platform::Result<std::string> putInSaid(const PutInTurn& turn);

    // The status-bar hint for a control under the mouse; "" when it has none of its own.
    static std::string hintFor(const std::string& controlName);

private:
    PutInContext& c_;
    bool safeMode_;
    std::string folder_;
    std::vector<MapRow> rows_;
    int selected_ = -1;
};

}  // namespace questral
