/*
 * Shows a mission page's general settings in one modal dialog and writes them back on OK. The
 * control layout is built once from a table and shared, onInit fills it from the page and records
 * what each text edit shows, and apply stores only the texts that differ from that record, so an
 * OK with no edit leaves out-of-range stored values alone. The equipment combos show one
 * character's column of a private copy of the loadout; each change of character saves the combos
 * into that copy first, and only OK copies it into the page. A terrain change asks to save the
 * painted character map before the terrain port loads the new one.
 */
#include "qarnedit/dialogs/GeneralInfo.h"

#include <algorithm>
#include <cstring>

#include "platform/Prompts.h"
#include "qarnedit/commands/EditCommands.h"
#include "qarnedit/dialogs/StatusWindow.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/StringList.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"

namespace qarnedit::dlg {

namespace {

// The dialog's controls, by group.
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
using C = GeneralInfoCtrl;
// Both the number of campaign-variable check boxes and the width of the bit run they own in
// visible_if, which is bits 1 to 30; bit 0 and bit 31 are never touched.
constexpr int kCampVarCount = 30;

// A text key to translate and the number that is stored when its entry is chosen, so a choice is
// read back by value, not by its place in a sorted list.
struct Named {
    const char* key;
    int value;
};

// Values 1 to 5 map back to loadout column 0 to 4 in onCommand, and the teammate lists add a NONE
// entry of value 0 ahead of them.
constexpr Named kCharacters[] = {
    {"SNIPER", 1}, {"GUNNER", 2}, {"CQB", 3}, {"AQUATIC", 4}, {"GRENADIER", 5}};
constexpr Named kPrimary[] = {{"PSG1", 1},   {"BL50", 2},        {"M40A1", 4}, {"M249", 8},
                              {"FNMAG", 9},  {"MASTER_KEY", 10}, {"G11", 11},  {"STEYR", 12},
                              {"AK47", 13},  {"OICW", 14},       {"UAR", 19},  {"MM1", 20},
                              {"PANCOR", 21}};
constexpr Named kSecondary[] = {{"H&K_MP5_SD", 15}, {"UMP", 16}, {"CALICO", 17}};
constexpr Named kSidearm[] = {{"SOCOM", 5}, {"SOCOMS", 6}, {"GLOCK", 7}, {"HK_P11", 18}};
constexpr Named kExplosives[] = {{"ROCKET", 23}, {"SATCHEL", 28}, {"CLAYMORE", 29}};
constexpr Named kAuxiliary[] = {{"DOUBLE_AMMO", 31}, {"KEVLAR_VEST", 32}, {"LARV", 33}};
constexpr Named kItemColorKeys[] = {{"GREEN", 0}, {"BROWN", 1}, {"WHITE", 2}, {"ALPHA", 3}};
// The weather keeps its number by key, not by its place in the translated, sorted list.
constexpr Named kWeatherKeys[] = {{"NICE_DAY", 0}, {"RAIN", 1}, {"SNOW", 2}};

// One equipment combo: its control, its label, which row of loadout_ it edits, and the weapons it
// offers.
struct LoadoutCombo {
    C id;
    C label;
    int row;
    std::span<const Named> weapons;
};
// The five combos, in the order makeTemplate lays them out as rows 1 to 5 of the equipment group.
const LoadoutCombo kLoadoutCombos[] = {
    {C::Primary, C::PrimaryLabel, kLoadPrimary, kPrimary},
    {C::Secondary, C::SecondaryLabel, kLoadSecondary, kSecondary},
    {C::Sidearm, C::SidearmLabel, kLoadSidearm, kSidearm},
    {C::Explosives, C::ExplosivesLabel, kLoadExplosives, kExplosives},
    {C::Auxiliary, C::AuxiliaryLabel, kLoadAux, kAuxiliary},
};

// A check box whose state is one bit of the page's attrib word.
struct AttribBox {
    C id;
    uint32_t bit;
};
// apply sets or clears every bit listed here from its box, including the hidden No Voxels and No
// Shadows boxes, which onInit loads from the page so they write back unchanged.
constexpr AttribBox kAttribBoxes[] = {
    {C::WaterOverride, kMissionWaterOverride},
    {C::FogLevelOverride, kMissionFogLevelOverride},
    {C::FogColorOverride, kMissionFogColorOverride},
    {C::WeatherOverride, kMissionWeatherOverride},
    {C::NoVoxels, kMissionNoVoxels},
    {C::Night, kMissionNight},
    {C::NoShadows, kMissionNoShadows},
    {C::AttackAndDefend, kMissionAttackDefend},
    {C::Cooperative, kMissionCooperative},
    {C::Deathmatch, kMissionDeathmatch},
    {C::KingOfTheHill, kMissionKingOfTheHill},
    {C::Flagball, kMissionFlagball},
    {C::CaptureTheFlag, kMissionCaptureTheFlag},
    {C::TeamDeathmatch, kMissionTeamDeathmatch},
    {C::TeamKingOfTheHill, kMissionTeamKingOfTheHill},
    {C::SearchAndDestroy, kMissionSearchAndDestroy},
};

// Translation keys that dlg_SetTexts applies in onInit; the loadout labels, added with empty text,
// get their only caption from here.
constexpr DlgTextKey kTexts[] = {
    {0, "GENERAL_INFORMATION"},
    {C::NameLabel, "MISSION_NAME"},
    {C::DesignerLabel, "MISSION_DESIGNER"},
    {C::TerrainLabel, "MISSION_TERRAIN"},
    {C::ItemColorsLabel, "ITEM_COLORS"},
    {C::DialogFileLabel, "DIALOG_FILE"},
    {C::MissionFileLabel, "MISSION_FILE"},
    {C::EquipmentGroup, "EQUIPMENT"},
    {C::ClassLabel, "CLASS"},
    {C::PrimaryLabel, "PRIMARY"},
    {C::SecondaryLabel, "SECONDARY"},
    {C::SidearmLabel, "SIDEARM"},
    {C::ExplosivesLabel, "EXPLOSIVES"},
    {C::AuxiliaryLabel, "AUXILIARY"},
    {C::Teammate1Label, "TEAMMATE_PRIMARY"},
    {C::Teammate2Label, "TEAMMATE_SECONDARY"},
    {C::MapTypesGroup, "MAP_TYPES"},
    {C::Cooperative, "COOPERATIVE"},
    {C::Deathmatch, "DEATHMATCH"},
    {C::TeamDeathmatch, "TEAM_DEATHMATCH"},
    {C::KingOfTheHill, "KING_OF_THE_HILL"},
    {C::TeamKingOfTheHill, "TEAM_KING_OF_THE_HILL"},
    {C::CaptureTheFlag, "CAPTURE_THE_FLAG"},
    {C::AttackAndDefend, "ATTACK_AND_DEFEND"},
    {C::SearchAndDestroy, "SEARCH_AND_DESTROY"},
    {C::Flagball, "FLAGBALL"},
    {C::OverridesGroup, "TERRAIN_OVERRIDES"},
    {C::WaterOverride, "WATER_LEVEL"},
    {C::FogLevelOverride, "FOG_LEVEL"},
    {C::FogColorOverride, "FOG_COLOR"},
    {C::SkyGroup, "SKY_SETTINGS"},
    {C::WeatherOverride, "WEATHER"},
    {C::SkyLabel, "SUN"},
    {C::Night, "NIGHT"},
    {C::WinGroup, "WIN_CONDITION"},
    {C::LoseGroup, "LOSE_CONDITION"},
    {C::MiscGroup, "MISC"},
    {C::ArtyLabel, "FIRE_MISSIONS_AVAILABLE"},
    {C::WindGroup, "WIND"},
    {C::WindSpeedLabel, "SPEED_KPH"},
    {C::WindDirectionLabel, "DIRECTION"},
    {C::CampVarsGroup, "VISIBLE_CAMP_VARS"},
    {C::Cancel, "CANCEL"},
    {C::Ok, "OK"},
};

// Lays each control on a grid by row and column, inside the group given as parent, with an
// optional column span and style flags.
DlgTemplate makeTemplate() {
    DlgTemplate t{"GENERALINFO", "General Information", {}};
    auto add = [&](CtrlId id, CtrlKind kind, const char* text, int row, int col, CtrlId parent = 0,
                   int span = 1, unsigned flags = 0) {
        t.controls.push_back({id, kind, text, row, col, parent, span, flags});
    };
    using K = CtrlKind;
    add(C::NameLabel, K::Label, "Mission Name", 0, 0);
    add(C::Name, K::Edit, "", 0, 1);
    add(C::DesignerLabel, K::Label, "Designer", 0, 2);
    add(C::Designer, K::Edit, "", 0, 3);
    add(C::TerrainLabel, K::Label, "Terrain", 1, 0);
    add(C::Terrain, K::Combo, "", 1, 1, 0, 1, kSorted);
    add(C::ItemColorsLabel, K::Label, "Item Colors", 1, 2);
    add(C::ItemColors, K::Combo, "", 1, 3);
    add(C::DialogFileLabel, K::Label, "Dialog File (*.dbf)", 2, 0);
    add(C::DialogFile, K::Edit, "", 2, 1);
    add(C::MissionFileLabel, K::Label, "Mission File (*.rc)", 2, 2);
    add(C::MissionFile, K::Edit, "", 2, 3);

    add(C::EquipmentGroup, K::Group, "Default Equipment", 3, 0, 0, 2);
    add(C::ClassLabel, K::Label, "For Character:", 0, 0, C::EquipmentGroup);
    add(C::Class, K::Combo, "", 0, 1, C::EquipmentGroup, 1, kSorted);
    // kLoadoutCombos has exactly five entries, so i runs over all of them.
    for (int i = 0; i < 5; ++i) {
        const LoadoutCombo& c = kLoadoutCombos[i];
        add(c.label, K::Label, "", i + 1, 0, C::EquipmentGroup);
        // Of the loadout combos, only the primary weapon list is sorted.
        add(c.id, K::Combo, "", i + 1, 1, C::EquipmentGroup, 1,
            c.id == C::Primary ? unsigned(kSorted) : 0u);
    }
    add(C::Teammate1Label, K::Label, "Primary Teammate", 6, 0, C::EquipmentGroup);
    add(C::Teammate1, K::Combo, "", 6, 1, C::EquipmentGroup);
    add(C::Teammate2Label, K::Label, "Secondary Teammate", 7, 0, C::EquipmentGroup);
    add(C::Teammate2, K::Combo, "", 7, 1, C::EquipmentGroup);

    add(C::MapTypesGroup, K::Group, "Map Types", 3, 2, 0, 2);
    const C mapTypes[] = {C::Cooperative,     C::Deathmatch,        C::TeamDeathmatch,
                          C::KingOfTheHill,   C::TeamKingOfTheHill, C::CaptureTheFlag,
                          C::AttackAndDefend, C::SearchAndDestroy,  C::Flagball};
    // The nine map-type boxes stack one per row in their group's first column.
    for (int i = 0; i < 9; ++i) add(mapTypes[i], K::Check, "", i, 0, C::MapTypesGroup);

    add(C::OverridesGroup, K::Group, "Terrain Overrides", 4, 0, 0, 2);
    add(C::WaterOverride, K::Check, "Water Level", 0, 0, C::OverridesGroup);
    add(C::Water, K::Edit, "", 0, 1, C::OverridesGroup);
    add(C::FogLevelOverride, K::Check, "Fog Level", 1, 0, C::OverridesGroup);
    add(C::FogLevel, K::Edit, "", 1, 1, C::OverridesGroup);
    add(C::FogColorOverride, K::Check, "Fog Color", 2, 0, C::OverridesGroup);
    add(C::FogRedLabel, K::Label, "R:", 3, 0, C::OverridesGroup);
    add(C::FogRed, K::Edit, "", 3, 1, C::OverridesGroup);
    add(C::FogGreenLabel, K::Label, "G:", 4, 0, C::OverridesGroup);
    add(C::FogGreen, K::Edit, "", 4, 1, C::OverridesGroup);
    add(C::FogBlueLabel, K::Label, "B:", 5, 0, C::OverridesGroup);
    add(C::FogBlue, K::Edit, "", 5, 1, C::OverridesGroup);
    add(C::NoVoxels, K::Check, "No Voxels", 6, 0, C::OverridesGroup);
    add(C::NoShadows, K::Check, "No Shadows", 6, 1, C::OverridesGroup);

    add(C::SkyGroup, K::Group, "Sky Settings", 4, 2, 0, 2);
    add(C::WeatherOverride, K::Check, "Weather", 0, 0, C::SkyGroup);
    add(C::Weather, K::Combo, "", 0, 1, C::SkyGroup, 1, kSorted);
    add(C::SkyLabel, K::Label, "Sky", 1, 0, C::SkyGroup);
    add(C::Sky, K::Combo, "", 1, 1, C::SkyGroup, 1, kSorted);
    add(C::Night, K::Check, "Night", 2, 0, C::SkyGroup);

    add(C::WinGroup, K::Group, "Win Conditions", 5, 0, 0, 2);
    add(C::LoseGroup, K::Group, "Lose Conditions", 5, 2, 0, 2);
    for (int i = 0; i < 4; ++i) {
        add(dlg_Nth(C::FirstWin, i), K::EditCombo, "", i, 0, C::WinGroup);
        add(dlg_Nth(C::FirstLose, i), K::EditCombo, "", i, 0, C::LoseGroup);
    }

    add(C::MiscGroup, K::Group, "Misc.", 6, 0, 0, 2);
    add(C::ArtyLabel, K::Label, "Fire Missions Available", 0, 0, C::MiscGroup);
    add(C::Arty, K::Edit, "", 0, 1, C::MiscGroup);
    add(C::WindGroup, K::Group, "Wind", 6, 2, 0, 2);
    add(C::WindSpeedLabel, K::Label, "Speed (kph)", 0, 0, C::WindGroup);
    add(C::WindSpeed, K::Edit, "", 0, 1, C::WindGroup);
    add(C::WindDirectionLabel, K::Label, "Direction", 1, 0, C::WindGroup);
    add(C::WindDirection, K::Edit, "", 1, 1, C::WindGroup);

    add(C::CampVarsGroup, K::Group, "Visible If Campaign Variables", 7, 0, 0, 4);
    // Ten boxes per row, labelled from 1: box 23 gets label "24" at row 2, column 3.
    for (int i = 0; i < kCampVarCount; ++i) {
        const std::string label = std::to_string(i + 1);
        t.controls.push_back(
            {dlg_Nth(C::FirstCampVar, i), K::Check, label, i / 10, i % 10, C::CampVarsGroup});
    }
    add(C::Cancel, K::Button, "Cancel", 8, 2);
    add(C::Ok, K::DefButton, "OK", 8, 3);
    return t;
}

// Each entry pairs the key's translated text in the given category with the key's stored number.
std::vector<DlgEntry> entries(EngineContext& engine, const char* category,
                              std::span<const Named> table) {
    std::vector<DlgEntry> out;
    for (const Named& n : table) out.push_back({dlg_Text(engine, category, n.key), n.value});
    return out;
}

// Returns the file names matching "*.trn", or an empty list when strlist_FromPattern gives
// nothing.
std::vector<std::string> defaultTerrainNames(EngineContext& engine) {
    std::vector<std::string> names;
    if (StringList* list = strlist_FromPattern(engine, "*.trn")) {
        for (auto* e = static_cast<StringListEntry*>(list->first); e != nullptr; e = e->nextEntry())
            names.push_back(e->text);
        // The list is destroyed here only after its texts were copied into names.
        strlist_Destroy(engine, list);
    }
    return names;
}

// A terrain name without its ".trn", for comparing a page's name with a list entry.
std::string terrainBase(std::string_view name) {
    // Strips a final ".trn" in any case, so "Desert.TRN" and "desert" compare equal; a name of
    // three characters or fewer comes back unchanged.
    std::string s(name);
    if (s.size() >= 4 && util_StrEqualNoCase(s.substr(s.size() - 4).c_str(), ".trn"))
        s.resize(s.size() - 4);
    return s;
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

// Empty ports get defaults that hold pointers to env's engine and mission, so those must outlive
// any call made through ports_.
GeneralInfoDialog::GeneralInfoDialog(DlgEnv& env, MissionPage& page, GeneralInfoPorts ports)
    : env_(env), page_(page), ports_(std::move(ports)) {
    // The dialog works on this copy; Cancel leaves page.loadout untouched.
    std::memcpy(loadout_, page.loadout, sizeof loadout_);
    if (!ports_.terrainNames) {
        EngineContext* engine = &env.engine();
        ports_.terrainNames = [engine] { return defaultTerrainNames(*engine); };
    }
    if (!ports_.loadTerrain) {
        MissionContext* mission = &env.mission;
        ports_.loadTerrain = [mission](MissionPage& p) { return mis_ResolveTerrain(*mission, p); };
    }
}

// Built on the first call and shared by every instance afterwards.
const DlgTemplate& GeneralInfoDialog::dlgTemplate() const {
    static const DlgTemplate t = makeTemplate();
    return t;
}

// Refills the terrain list from the port and selects the entry whose name, without ".trn" and
// ignoring case, equals the page's terrain; with no match nothing is selected, and applyTerrain
// then changes nothing.
void GeneralInfoDialog::fillTerrains(DlgHost& host) {
    host.clearItems(C::Terrain);
    for (const std::string& name : ports_.terrainNames()) host.addItem(C::Terrain, name, 0);
    // Only an exact name selects: a prefix would pick another terrain, and an empty name the
    // first one, which OK would then load.
    const std::string current = terrainBase(mission_Text(page_.terrain));
    for (int i = 0, n = host.count(C::Terrain); i < n; ++i) {
        if (!current.empty() &&
            util_StrEqualNoCase(terrainBase(host.itemText(C::Terrain, i)).c_str(),
                                current.c_str())) {
            host.setCurrentIndex(C::Terrain, i);
            break;
        }
    }
}

// Fills every control from the page, then records the texts the edits ended up showing, which
// edited() compares against on OK.
void GeneralInfoDialog::onInit(DlgHost& host) {
    EngineContext& engine = env_.engine();
    // Starts on column 4, which is shown as the Class entry of value 5 and enables the loadout
    // combos for it.
    shownClass_ = 4;
    // These stay in the template but are hidden; their controls are still filled from the page, so
    // apply writes back what they already held.
    for (C id : {C::DialogFile, C::DialogFileLabel, C::MissionFile, C::MissionFileLabel,
                 C::NoVoxels, C::NoShadows, C::CampVarsGroup})
        host.setVisible(id, false);
    for (int i = 0; i < kCampVarCount; ++i) host.setVisible(dlg_Nth(C::FirstCampVar, i), false);
    dlg_SetTexts(host, engine, kTexts);

    // The text limits match the maxChars apply passes when storing each field.
    host.setTextLimit(C::Name, 77);
    host.setTextLimit(C::Designer, 77);
    host.setTextLimit(C::DialogFile, 12);
    host.setTextLimit(C::MissionFile, 12);
    host.setText(C::Name, dlg_PageText(page_.name));
    host.setText(C::Designer, dlg_PageText(page_.designer));
    host.setText(C::DialogFile, dlg_PageText(page_.cnv_file));
    host.setText(C::MissionFile, dlg_PageText(page_.tt_file));
    fillTerrains(host);

    // The win and lose combos get separate lists, and each slot is filled, then set to the page's
    // value when that value is not negative.
    const auto win = dlg_NumberedTexts(env_.weaponTable, "WinConditions", "STRWINCOND%0.3i");
    const auto lose = dlg_NumberedTexts(env_.weaponTable, "LoseConditions", "STRLOSECOND%0.3i");
    for (int i = 0; i < 4; ++i) {
        const std::pair<CtrlId, int8_t> combos[] = {
            {dlg_Nth(C::FirstWin, i), page_.subgoals_win[i]},
            {dlg_Nth(C::FirstLose, i), page_.subgoals_lose[i]}};
        for (const auto& [id, value] : combos) {
            // The win ids run 1174 to 1177 and the lose ids start at 1178, so this compare picks
            // the list: 1176 gets win, 1179 gets lose.
            dlg_FillPositions(host, id, id < CtrlId(C::FirstLose) ? win : lose);
            if (value >= 0) dlg_SelectData(host, id, value);
        }
    }

    dlg_Fill(host, C::ItemColors, entries(engine, "Colors", kItemColorKeys));
    dlg_SelectData(host, C::ItemColors, page_.terrain_color);

    dlg_SetInt(host, C::Arty, page_.arty);
    // Checkbox i shows bit i + 1: box 0 shows bit 1, box 29 shows bit 30.
    for (int i = 0; i < kCampVarCount; ++i)
        host.setChecked(dlg_Nth(C::FirstCampVar, i), (page_.visible_if >> (i + 1)) & 1u);
    for (const AttribBox& b : kAttribBoxes) host.setChecked(b.id, (page_.attrib & b.bit) != 0);
    dlg_SetInt(host, C::Water, page_.water_level);
    dlg_SetInt(host, C::FogLevel, page_.fog_level);
    dlg_SetInt(host, C::FogRed, (page_.fog_color >> 16) & 255);
    dlg_SetInt(host, C::FogGreen, (page_.fog_color >> 8) & 255);
    dlg_SetInt(host, C::FogBlue, page_.fog_color & 255);

    dlg_Fill(host, C::Weather, entries(engine, "Weather", kWeatherKeys));
    dlg_SelectData(host, C::Weather, page_.weather_type);
    host.clearItems(C::Sky);
    // Sky entries are listed with their id as the data, capped at both the list's count and
    // kMaxSkies.
    const SkyList& sky = env_.mission.sky;
    for (int i = 0; i < sky.count && i < kMaxSkies; ++i)
        host.addItem(C::Sky, dlg_PageText(sky.entries[i].name), sky.entries[i].id);
    dlg_SelectData(host, C::Sky, page_.sunset);

    dlg_Fill(host, C::Class, entries(engine, "Characters", kCharacters));
    dlg_SelectData(host, C::Class, shownClass_ + 1);
    showLoadouts(host);

    // The teammate lists are the character list with a NONE entry of value 0 in front.
    std::vector<DlgEntry> mates{{dlg_Text(engine, "Characters", "NONE"), 0}};
    for (const DlgEntry& e : entries(engine, "Characters", kCharacters)) mates.push_back(e);
    dlg_Fill(host, C::Teammate1, mates);
    dlg_Fill(host, C::Teammate2, mates);
    dlg_SelectData(host, C::Teammate1, page_.teammate[0]);
    dlg_SelectData(host, C::Teammate2, page_.teammate[1]);

    dlg_SetInt(host, C::WindSpeed, static_cast<uint32_t>(page_.wind[0]));
    dlg_SetInt(host, C::WindDirection, static_cast<uint32_t>(page_.wind[1]));

    // As the controls took them: an edit with a limit shows a longer text cut.
    for (CtrlId id :
         {C::Name, C::Designer, C::DialogFile, C::MissionFile, C::Arty, C::Water, C::FogLevel,
          C::FogRed, C::FogGreen, C::FogBlue, C::WindSpeed, C::WindDirection})
        shown_[id] = host.text(id);
}

// True when the control's text differs from what onInit recorded, or when onInit recorded nothing
// for it.
bool GeneralInfoDialog::edited(const DlgHost& host, CtrlId id) const {
    auto it = shown_.find(id);
    // A name of 79 characters shows cut to 77 and is recorded as such, so unless the user types,
    // this stays false and the page keeps all 79.
    return it == shown_.end() || host.text(id) != it->second;
}

// Reloads the weapon lists and, for a valid column, selects that character's stored weapons; with
// column -1 the combos are left disabled with no choice made.
void GeneralInfoDialog::showLoadouts(DlgHost& host) {
    for (const LoadoutCombo& c : kLoadoutCombos) {
        dlg_Fill(host, c.id, entries(env_.engine(), "Weapons", c.weapons));
        host.setEnabled(c.id, shownClass_ >= 0);
        if (shownClass_ >= 0) dlg_SelectData(host, c.id, loadout_[c.row][shownClass_]);
    }
}

// Saves the combos' choices into the shown column of loadout_; each combo passes the column's
// current value as the fallback, and with no column shown it does nothing.
void GeneralInfoDialog::keepLoadouts(const DlgHost& host) {
    if (shownClass_ < 0) return;
    for (const LoadoutCombo& c : kLoadoutCombos)
        loadout_[c.row][shownClass_] =
            static_cast<int32_t>(dlg_SelectedData(host, c.id, loadout_[c.row][shownClass_]));
}

// A change of character saves the old column before switching, so edits made for one character
// survive viewing another.
void GeneralInfoDialog::onCommand(DlgHost& host, int id, DlgEvent event) {
    if (C(id) == C::Class && event == DlgEvent::SelChanged) {
        keepLoadouts(host);
        const int64_t value = dlg_SelectedData(host, C::Class, 0);
        // Class values 1 to 5 become columns 0 to 4; anything else gives -1, which disables the
        // combos and stops keepLoadouts from writing.
        shownClass_ = value >= 1 && value <= 5 ? int(value) - 1 : -1;
        showLoadouts(host);
    } else if (C(id) == C::Ok) {
        apply(host);
        host.endDialog(1);
    } else if (C(id) == C::Cancel) {
        host.endDialog(0);
    }
}

// Changes the terrain only when a list entry is chosen and its name, without ".trn", differs from
// the page's; if the user turns down the character-map save, the old terrain stays.
void GeneralInfoDialog::applyTerrain(const DlgHost& host) {
    const int pos = host.currentIndex(C::Terrain);
    if (pos < 0) return;
    const std::string chosen = host.itemText(C::Terrain, pos);
    if (util_StrEqualNoCase(terrainBase(chosen).c_str(),
                            terrainBase(mission_Text(page_.terrain)).c_str()))
        return;
    // Loading a terrain replaces the character map: its paint is saved (under the old terrain's
    // name) or let go only as the user says.
    FileCommandPorts files{env_.mission, env_.prompts(), {}};
    if (!cmd_SaveCharacterMapIfPainted(files, page_, dlgTemplate().caption)) return;
    // The chosen name is stored as it appears in the list, so it may keep its ".trn".
    mission_SetText(page_.terrain, dlg_ToPage(chosen, 15));
    ports_.loadTerrain(page_);
}

// Writes the controls into the page in order: texts, terrain, combos, numbers, bits, loadouts and
// wind; the terrain step may prompt the user before the rest is stored.
void GeneralInfoDialog::apply(DlgHost& host) {
    auto status = StatusWindow::open(env_);
    // A status window may fail to open, and the label is set only when it did.
    if (status) status->setLabel(dlg_TextFmt(env_.engine(), "Dialog Message", "LOADING...", {""}));

    // An OK with no edit leaves every byte as it was, also where a stored value lies outside
    // what a control takes (a fog level of 500, a name of 79 characters, bits no box shows).
    auto storeText = [&](auto& field, C id, size_t maxChars) {
        if (edited(host, id)) dlg_StorePageText(field, host.text(id), maxChars);
    };
    storeText(page_.name, C::Name, 77);
    storeText(page_.designer, C::Designer, 77);
    storeText(page_.cnv_file, C::DialogFile, 12);
    storeText(page_.tt_file, C::MissionFile, 12);
    applyTerrain(host);

    // Combo choices are read back by their stored number, with the page's current value passed as
    // the fallback.
    page_.terrain_color = int32_t(dlg_SelectedData(host, C::ItemColors, page_.terrain_color));
    for (int i = 0; i < 4; ++i) {
        // The fallback here is -1, the value onInit treats as nothing to select.
        page_.subgoals_win[i] = int8_t(dlg_SelectedData(host, dlg_Nth(C::FirstWin, i), -1));
        page_.subgoals_lose[i] = int8_t(dlg_SelectedData(host, dlg_Nth(C::FirstLose, i), -1));
    }

    if (edited(host, C::Arty)) page_.arty = dlg_GetInt(host, C::Arty);
    // ((1 << 30) - 1) << 1 sets bits 1 to 30, the run the boxes own; the mask keeps every other
    // bit of visible_if as it was.
    constexpr uint32_t kCampVarBits = ((1u << kCampVarCount) - 1) << 1;
    uint32_t visible = page_.visible_if & ~kCampVarBits;
    for (int i = 0; i < kCampVarCount; ++i)
        if (host.checked(dlg_Nth(C::FirstCampVar, i))) visible |= 1u << (i + 1);
    page_.visible_if = visible;

    for (const AttribBox& b : kAttribBoxes) {
        if (host.checked(b.id))
            page_.attrib |= b.bit;
        else
            page_.attrib &= ~b.bit;
    }
    if (edited(host, C::Water)) page_.water_level = dlg_GetInt(host, C::Water);
    // Only 0 to 7 is taken: typing 9 stores 7, and -2 stores 0.
    if (edited(host, C::FogLevel)) page_.fog_level = clampTo(dlg_GetInt(host, C::FogLevel), 0, 7);
    if (edited(host, C::FogRed) || edited(host, C::FogGreen) || edited(host, C::FogBlue)) {
        // Each channel is held inside a byte rather than wrapped: 300 means "full", not 44.
        const uint32_t r = uint32_t(clampTo(dlg_GetInt(host, C::FogRed), 0, 255));
        const uint32_t g = uint32_t(clampTo(dlg_GetInt(host, C::FogGreen), 0, 255));
        const uint32_t b = uint32_t(clampTo(dlg_GetInt(host, C::FogBlue), 0, 255));
        // Red goes in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is kept
        // from the page, and editing any one channel rewrites all three.
        page_.fog_color = (page_.fog_color & 0xFF000000u) | r << 16 | g << 8 | b;
    }

    page_.weather_type = int32_t(dlg_SelectedData(host, C::Weather, page_.weather_type));
    page_.sunset = int32_t(dlg_SelectedData(host, C::Sky, page_.sunset));

    // The column still on screen has its choices only in the combos, so it is saved before the
    // copy goes to the page.
    keepLoadouts(host);
    std::memcpy(page_.loadout, loadout_, sizeof loadout_);
    page_.teammate[0] = int32_t(dlg_SelectedData(host, C::Teammate1, page_.teammate[0]));
    page_.teammate[1] = int32_t(dlg_SelectedData(host, C::Teammate2, page_.teammate[1]));

    if (edited(host, C::WindSpeed))
        page_.wind[0] = int32_t(std::min<uint32_t>(dlg_GetUnsigned(host, C::WindSpeed), 45));
    if (edited(host, C::WindDirection))
        page_.wind[1] = static_cast<int32_t>(dlg_GetUnsigned(host, C::WindDirection));
}

// runModal returns the code given to endDialog, and only OK ends it with 1.
bool ui_GeneralInfo(DlgEnv& env, MissionPage& page, const GeneralInfoPorts& ports) {
    GeneralInfoDialog dialog(env, page, ports);
    return env.runner.runModal(dialog) == 1;
}

// Empty ports let the constructor install the default terrain lister and loader.
bool ui_GeneralInfo(DlgEnv& env, MissionPage& page) { return ui_GeneralInfo(env, page, {}); }

}  // namespace qarnedit::dlg
