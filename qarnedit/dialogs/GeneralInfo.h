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

// General Information's controls, by group.
enum class GeneralInfoCtrl {
    Ok = 1,
    Cancel = 2,
    NameLabel = 1182,
    Name = 3800,
    DesignerLabel = 1183,
    Designer = 3801,
    TerrainLabel = 1184,
    Terrain = 3802,
    ItemColorsLabel = 1000,
    ItemColors = 3803,
    DialogFileLabel = 1004,
    DialogFile = 3828,
    MissionFileLabel = 1011,
    MissionFile = 3830,

    EquipmentGroup = 1189,
    ClassLabel = 1250,
    Class = 3812,
    PrimaryLabel = 1188,
    Primary = 3805,
    SecondaryLabel = 1190,
    Secondary = 3806,
    SidearmLabel = 1191,
    Sidearm = 3807,
    ExplosivesLabel = 1195,
    Explosives = 3811,
    AuxiliaryLabel = 1192,
    Auxiliary = 3808,
    Teammate1Label = 1193,
    Teammate1 = 3809,
    Teammate2Label = 1194,
    Teammate2 = 3810,

    MapTypesGroup = 1003,
    Cooperative = 3821,
    Deathmatch = 3822,
    KingOfTheHill = 3823,
    CaptureTheFlag = 3825,
    TeamDeathmatch = 3826,
    TeamKingOfTheHill = 3827,
    AttackAndDefend = 3831,
    SearchAndDestroy = 3832,
    Flagball = 3833,

    OverridesGroup = 1187,
    WaterOverride = 1153,
    Water = 1002,
    FogLevelOverride = 1154,
    FogLevel = 1001,
    FogColorOverride = 1155,
    FogRedLabel = -1,
    FogRed = 1007,
    FogGreenLabel = -2,
    FogGreen = 1008,
    FogBlueLabel = -3,
    FogBlue = 1010,
    NoVoxels = 1159,
    NoShadows = 1160,

    SkyGroup = 1201,
    WeatherOverride = 1157,
    Weather = 1156,
    SkyLabel = 1200,
    Sky = 1158,
    Night = 3829,

    WinGroup = 1185,
    FirstWin = 1174,  // four in a run
    LoseGroup = 1186,
    FirstLose = 1178,  // four in a run

    MiscGroup = 1006,
    ArtyLabel = 1009,
    Arty = 3816,
    WindGroup = 1232,
    WindSpeedLabel = 1233,
    WindSpeed = 1231,
    WindDirectionLabel = 1234,
    WindDirection = 1230,

    CampVarsGroup = 1170,
    FirstCampVar = 3861,  // kCampVarCount in a run
};

class GeneralInfoDialog final : public DlgController {
public:
    GeneralInfoDialog(DlgEnv& env, MissionPage& page, GeneralInfoPorts ports);
    const DlgTemplate& dlgTemplate() const override;
    void onInit(DlgHost& host) override;
    void onCommand(DlgHost& host, int id, DlgEvent event) override;

    int shownClass() const { return shownClass_; }

private:
    void showLoadouts(DlgView<GeneralInfoCtrl> host);
    void keepLoadouts(DlgView<GeneralInfoCtrl> host);
    void fillTerrains(DlgView<GeneralInfoCtrl> host);
    // The terrain chosen, when it is not the page's.
    std::optional<std::string> chosenTerrain(DlgView<GeneralInfoCtrl> host) const;
    void applyTerrain(DlgView<GeneralInfoCtrl> host);
    void apply(DlgView<GeneralInfoCtrl> host);
    // True when the user changed the control's text since the dialog opened.
    bool edited(DlgView<GeneralInfoCtrl> host, GeneralInfoCtrl id) const;

    DlgEnv& env_;
    MissionPage& page_;
    GeneralInfoPorts ports_;
    int32_t loadout_[5][5];  // the page's table, edited here until OK
    int shownClass_ = 4;
    // What each edit showed when the dialog opened: a value the control cannot show as it is
    // stored (a fog level above 7, a name longer than the edit takes) stays unless edited.
    std::map<GeneralInfoCtrl, std::string> shown_;
};

}  // namespace qarnedit::dlg
