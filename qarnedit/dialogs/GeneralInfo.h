#pragma once
// "General Information" (GENERALINFO): name, designer, terrain, map types, terrain overrides,
// sky and weather, win and lose conditions, default loadouts, teammates and wind of a page.
// The page is written on OK only; a newly chosen terrain is loaded under the status window.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qarnedit/dialogs/DlgKit.h"

namespace qarnedit {
struct MissionPage;
}

namespace qarnedit::dlg {

struct GeneralInfoPorts {
    // Terrain definition names ("valley.trn"), lower-cased; by default those on disk and in
    // the archives.
    std::function<std::vector<std::string>()> terrainNames;
    // Loads the page's (new) terrain; by default mis_ResolveTerrain.
    std::function<int(MissionPage&)> loadTerrain;
};

// Opens the dialog on `page`; true when it ended with OK. The caller refreshes the page window
// afterwards, whatever the result.
bool ui_GeneralInfo(DlgEnv& env, MissionPage& page);
bool ui_GeneralInfo(DlgEnv& env, MissionPage& page, const GeneralInfoPorts& ports);

class GeneralInfoDialog final : public DlgController {
public:
    GeneralInfoDialog(DlgEnv& env, MissionPage& page, GeneralInfoPorts ports);
    const DlgTemplate& dlgTemplate() const override;
    void onInit(DlgHost& host) override;
    void onCommand(DlgHost& host, int id, DlgEvent event) override;

    int shownClass() const { return shownClass_; }

private:
    void showLoadouts(DlgHost& host);
    void keepLoadouts(const DlgHost& host);
    void fillTerrains(DlgHost& host);
    // The terrain chosen, when it is not the page's.
    std::optional<std::string> chosenTerrain(const DlgHost& host) const;
    void applyTerrain(const DlgHost& host);
    void apply(DlgHost& host);
    // True when the user changed the control's text since the dialog opened.
    bool edited(const DlgHost& host, CtrlId id) const;

    DlgEnv& env_;
    MissionPage& page_;
    GeneralInfoPorts ports_;
    int32_t loadout_[5][5];  // the page's table, edited here until OK
    int shownClass_ = 4;
    // What each edit showed when the dialog opened: a value the control cannot show as it is
    // stored (a fog level above 7, a name longer than the edit takes) stays unless edited.
    std::map<int, std::string> shown_;
};

}  // namespace qarnedit::dlg
