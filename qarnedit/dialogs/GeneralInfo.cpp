#include "qarnedit/dialogs/GeneralInfo.h"

#include <algorithm>
#include <cstring>

#include "platform/Prompts.h"
#include "qarnedit/dialogs/StatusWindow.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/StringList.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"

namespace qarnedit::dlg {

namespace {

constexpr int kName = 3800;
constexpr int kDesigner = 3801;
constexpr int kTerrain = 3802;
constexpr int kItemColors = 3803;
constexpr int kCnvFile = 3828;
constexpr int kTtFile = 3830;
constexpr int kClass = 3812;
constexpr int kTeammate1 = 3809;
constexpr int kTeammate2 = 3810;
constexpr int kWater = 1002;
constexpr int kFogLevel = 1001;
constexpr int kFogRed = 1007;
constexpr int kFogGreen = 1008;
constexpr int kFogBlue = 1010;
constexpr int kWeather = 1156;
constexpr int kSky = 1158;
constexpr int kArty = 3816;
constexpr int kWindSpeed = 1231;
constexpr int kWindDirection = 1230;
constexpr int kFirstWin = 1174;
constexpr int kFirstLose = 1178;
constexpr int kFirstCampVar = 3861;
constexpr int kCampVarCount = 30;
constexpr int kGroupVisible = 1170;

struct Named {
    const char* key;
    int value;
};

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

struct LoadoutCombo {
    int id;
    int row;
    std::span<const Named> weapons;
};
const LoadoutCombo kLoadoutCombos[] = {
    {3805, kLoadPrimary, kPrimary}, {3806, kLoadSecondary, kSecondary},
    {3807, kLoadSidearm, kSidearm}, {3811, kLoadExplosives, kExplosives},
    {3808, kLoadAux, kAuxiliary},
};

struct AttribBox {
    int id;
    uint32_t bit;
};
constexpr AttribBox kAttribBoxes[] = {
    {1153, kMissionWaterOverride},     {1154, kMissionFogLevelOverride},
    {1155, kMissionFogColorOverride},  {1157, kMissionWeatherOverride},
    {1159, kMissionNoVoxels},          {3829, kMissionNight},
    {1160, kMissionNoShadows},         {3831, kMissionAttackDefend},
    {3821, kMissionCooperative},       {3822, kMissionDeathmatch},
    {3823, kMissionKingOfTheHill},     {3833, kMissionFlagball},
    {3825, kMissionCaptureTheFlag},    {3826, kMissionTeamDeathmatch},
    {3827, kMissionTeamKingOfTheHill}, {3832, kMissionSearchAndDestroy},
};

constexpr DlgTextKey kTexts[] = {
    {0, "GENERAL_INFORMATION"},
    {1182, "MISSION_NAME"},
    {1183, "MISSION_DESIGNER"},
    {1184, "MISSION_TERRAIN"},
    {1000, "ITEM_COLORS"},
    {1004, "DIALOG_FILE"},
    {1011, "MISSION_FILE"},
    {1189, "EQUIPMENT"},
    {1250, "CLASS"},
    {1188, "PRIMARY"},
    {1190, "SECONDARY"},
    {1191, "SIDEARM"},
    {1195, "EXPLOSIVES"},
    {1192, "AUXILIARY"},
    {1193, "TEAMMATE_PRIMARY"},
    {1194, "TEAMMATE_SECONDARY"},
    {1003, "MAP_TYPES"},
    {3821, "COOPERATIVE"},
    {3822, "DEATHMATCH"},
    {3826, "TEAM_DEATHMATCH"},
    {3823, "KING_OF_THE_HILL"},
    {3827, "TEAM_KING_OF_THE_HILL"},
    {3825, "CAPTURE_THE_FLAG"},
    {3831, "ATTACK_AND_DEFEND"},
    {3832, "SEARCH_AND_DESTROY"},
    {3833, "FLAGBALL"},
    {1187, "TERRAIN_OVERRIDES"},
    {1153, "WATER_LEVEL"},
    {1154, "FOG_LEVEL"},
    {1155, "FOG_COLOR"},
    {1201, "SKY_SETTINGS"},
    {1157, "WEATHER"},
    {1200, "SUN"},
    {3829, "NIGHT"},
    {1185, "WIN_CONDITION"},
    {1186, "LOSE_CONDITION"},
    {1006, "MISC"},
    {1009, "FIRE_MISSIONS_AVAILABLE"},
    {1232, "WIND"},
    {1233, "SPEED_KPH"},
    {1234, "DIRECTION"},
    {1170, "VISIBLE_CAMP_VARS"},
    {2, "CANCEL"},
    {1, "OK"},
};

DlgTemplate makeTemplate() {
    DlgTemplate t{"GENERALINFO", "General Information", {}};
    auto add = [&](int id, CtrlKind kind, const char* text, int row, int col, int parent = 0,
                   int span = 1, unsigned flags = 0) {
        t.controls.push_back({id, kind, text, row, col, parent, span, flags});
    };
    using K = CtrlKind;
    add(1182, K::Label, "Mission Name", 0, 0);
    add(kName, K::Edit, "", 0, 1);
    add(1183, K::Label, "Designer", 0, 2);
    add(kDesigner, K::Edit, "", 0, 3);
    add(1184, K::Label, "Terrain", 1, 0);
    add(kTerrain, K::Combo, "", 1, 1, 0, 1, kSorted);
    add(1000, K::Label, "Item Colors", 1, 2);
    add(kItemColors, K::Combo, "", 1, 3);
    add(1004, K::Label, "Dialog File (*.dbf)", 2, 0);
    add(kCnvFile, K::Edit, "", 2, 1);
    add(1011, K::Label, "Mission File (*.rc)", 2, 2);
    add(kTtFile, K::Edit, "", 2, 3);

    add(1189, K::Group, "Default Equipment", 3, 0, 0, 2);
    add(1250, K::Label, "For Character:", 0, 0, 1189);
    add(kClass, K::Combo, "", 0, 1, 1189, 1, kSorted);
    const int labels[] = {1188, 1190, 1191, 1195, 1192};
    for (int i = 0; i < 5; ++i) {
        add(labels[i], K::Label, "", i + 1, 0, 1189);
        add(kLoadoutCombos[i].id, K::Combo, "", i + 1, 1, 1189, 1,
            kLoadoutCombos[i].id == 3805 ? unsigned(kSorted) : 0u);
    }
    add(1193, K::Label, "Primary Teammate", 6, 0, 1189);
    add(kTeammate1, K::Combo, "", 6, 1, 1189);
    add(1194, K::Label, "Secondary Teammate", 7, 0, 1189);
    add(kTeammate2, K::Combo, "", 7, 1, 1189);

    add(1003, K::Group, "Map Types", 3, 2, 0, 2);
    const int mapTypes[] = {3821, 3822, 3826, 3823, 3827, 3825, 3831, 3832, 3833};
    for (int i = 0; i < 9; ++i) add(mapTypes[i], K::Check, "", i, 0, 1003);

    add(1187, K::Group, "Terrain Overrides", 4, 0, 0, 2);
    add(1153, K::Check, "Water Level", 0, 0, 1187);
    add(kWater, K::Edit, "", 0, 1, 1187);
    add(1154, K::Check, "Fog Level", 1, 0, 1187);
    add(kFogLevel, K::Edit, "", 1, 1, 1187);
    add(1155, K::Check, "Fog Color", 2, 0, 1187);
    add(-1, K::Label, "R:", 3, 0, 1187);
    add(kFogRed, K::Edit, "", 3, 1, 1187);
    add(-2, K::Label, "G:", 4, 0, 1187);
    add(kFogGreen, K::Edit, "", 4, 1, 1187);
    add(-3, K::Label, "B:", 5, 0, 1187);
    add(kFogBlue, K::Edit, "", 5, 1, 1187);
    add(1159, K::Check, "No Voxels", 6, 0, 1187);
    add(1160, K::Check, "No Shadows", 6, 1, 1187);

    add(1201, K::Group, "Sky Settings", 4, 2, 0, 2);
    add(1157, K::Check, "Weather", 0, 0, 1201);
    add(kWeather, K::Combo, "", 0, 1, 1201, 1, kSorted);
    add(1200, K::Label, "Sky", 1, 0, 1201);
    add(kSky, K::Combo, "", 1, 1, 1201, 1, kSorted);
    add(3829, K::Check, "Night", 2, 0, 1201);

    add(1185, K::Group, "Win Conditions", 5, 0, 0, 2);
    add(1186, K::Group, "Lose Conditions", 5, 2, 0, 2);
    for (int i = 0; i < 4; ++i) {
        add(kFirstWin + i, K::EditCombo, "", i, 0, 1185);
        add(kFirstLose + i, K::EditCombo, "", i, 0, 1186);
    }

    add(1006, K::Group, "Misc.", 6, 0, 0, 2);
    add(1009, K::Label, "Fire Missions Available", 0, 0, 1006);
    add(kArty, K::Edit, "", 0, 1, 1006);
    add(1232, K::Group, "Wind", 6, 2, 0, 2);
    add(1233, K::Label, "Speed (kph)", 0, 0, 1232);
    add(kWindSpeed, K::Edit, "", 0, 1, 1232);
    add(1234, K::Label, "Direction", 1, 0, 1232);
    add(kWindDirection, K::Edit, "", 1, 1, 1232);

    add(kGroupVisible, K::Group, "Visible If Campaign Variables", 7, 0, 0, 4);
    for (int i = 0; i < kCampVarCount; ++i) {
        const std::string label = std::to_string(i + 1);
        t.controls.push_back({kFirstCampVar + i, K::Check, label, i / 10, i % 10, kGroupVisible});
    }
    add(2, K::Button, "Cancel", 8, 2);
    add(1, K::DefButton, "OK", 8, 3);
    return t;
}

std::vector<DlgEntry> entries(EngineContext& engine, const char* category,
                              std::span<const Named> table) {
    std::vector<DlgEntry> out;
    for (const Named& n : table) out.push_back({dlg_Text(engine, category, n.key), n.value});
    return out;
}

std::vector<std::string> defaultTerrainNames(EngineContext& engine) {
    std::vector<std::string> names;
    if (StringList* list = strlist_FromPattern(engine, "*.trn")) {
        for (auto* e = static_cast<StringListEntry*>(list->first); e != nullptr; e = e->nextEntry())
            names.push_back(e->text);
        strlist_Destroy(engine, list);
    }
    return names;
}

// A terrain name without its ".trn", for comparing a page's name with a list entry.
std::string terrainBase(std::string_view name) {
    std::string s(name);
    if (s.size() >= 4 && util_StrEqualNoCase(s.substr(s.size() - 4).c_str(), ".trn"))
        s.resize(s.size() - 4);
    return s;
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

GeneralInfoDialog::GeneralInfoDialog(DlgEnv& env, MissionPage& page, GeneralInfoPorts ports)
    : env_(env), page_(page), ports_(std::move(ports)) {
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

const DlgTemplate& GeneralInfoDialog::dlgTemplate() const {
    static const DlgTemplate t = makeTemplate();
    return t;
}

void GeneralInfoDialog::fillTerrains(DlgHost& host) {
    host.clearItems(kTerrain);
    for (const std::string& name : ports_.terrainNames()) host.addItem(kTerrain, name, 0);
    // Only an exact name selects: a prefix would pick another terrain, and an empty name the
    // first one, which OK would then load.
    const std::string current = terrainBase(mission_Text(page_.terrain));
    for (int i = 0, n = host.count(kTerrain); i < n; ++i) {
        if (!current.empty() &&
            util_StrEqualNoCase(terrainBase(host.itemText(kTerrain, i)).c_str(), current.c_str())) {
            host.setCurrentIndex(kTerrain, i);
            break;
        }
    }
}

void GeneralInfoDialog::onInit(DlgHost& host) {
    EngineContext& engine = env_.engine();
    shownClass_ = 4;
    for (int id : {kCnvFile, 1004, kTtFile, 1011, 1159, 1160, kGroupVisible})
        host.setVisible(id, false);
    for (int i = 0; i < kCampVarCount; ++i) host.setVisible(kFirstCampVar + i, false);
    dlg_SetTexts(host, engine, kTexts);

    host.setTextLimit(kName, 77);
    host.setTextLimit(kDesigner, 77);
    host.setTextLimit(kCnvFile, 12);
    host.setTextLimit(kTtFile, 12);
    host.setText(kName, dlg_PageText(page_.name));
    host.setText(kDesigner, dlg_PageText(page_.designer));
    host.setText(kCnvFile, dlg_PageText(page_.cnv_file));
    host.setText(kTtFile, dlg_PageText(page_.tt_file));
    fillTerrains(host);

    const auto win = dlg_NumberedTexts(env_.weaponTable, "WinConditions", "STRWINCOND%0.3i");
    const auto lose = dlg_NumberedTexts(env_.weaponTable, "LoseConditions", "STRLOSECOND%0.3i");
    for (int i = 0; i < 4; ++i) {
        const std::pair<int, int8_t> combos[] = {{kFirstWin + i, page_.subgoals_win[i]},
                                                 {kFirstLose + i, page_.subgoals_lose[i]}};
        for (const auto& [id, value] : combos) {
            dlg_FillPositions(host, id, id < kFirstLose ? win : lose);
            if (value >= 0) dlg_SelectData(host, id, value);
        }
    }

    dlg_Fill(host, kItemColors, entries(engine, "Colors", kItemColorKeys));
    dlg_SelectData(host, kItemColors, page_.terrain_color);

    dlg_SetInt(host, kArty, page_.arty);
    for (int i = 0; i < kCampVarCount; ++i)
        host.setChecked(kFirstCampVar + i, (page_.visible_if >> (i + 1)) & 1u);
    for (const AttribBox& b : kAttribBoxes) host.setChecked(b.id, (page_.attrib & b.bit) != 0);
    dlg_SetInt(host, kWater, page_.water_level);
    dlg_SetInt(host, kFogLevel, page_.fog_level);
    dlg_SetInt(host, kFogRed, (page_.fog_color >> 16) & 255);
    dlg_SetInt(host, kFogGreen, (page_.fog_color >> 8) & 255);
    dlg_SetInt(host, kFogBlue, page_.fog_color & 255);

    dlg_Fill(host, kWeather, entries(engine, "Weather", kWeatherKeys));
    dlg_SelectData(host, kWeather, page_.weather_type);
    host.clearItems(kSky);
    const SkyList& sky = env_.mission.sky;
    for (int i = 0; i < sky.count && i < kMaxSkies; ++i)
        host.addItem(kSky, dlg_PageText(sky.entries[i].name), sky.entries[i].id);
    dlg_SelectData(host, kSky, page_.sunset);

    dlg_Fill(host, kClass, entries(engine, "Characters", kCharacters));
    dlg_SelectData(host, kClass, shownClass_ + 1);
    showLoadouts(host);

    std::vector<DlgEntry> mates{{dlg_Text(engine, "Characters", "NONE"), 0}};
    for (const DlgEntry& e : entries(engine, "Characters", kCharacters)) mates.push_back(e);
    dlg_Fill(host, kTeammate1, mates);
    dlg_Fill(host, kTeammate2, mates);
    dlg_SelectData(host, kTeammate1, page_.teammate[0]);
    dlg_SelectData(host, kTeammate2, page_.teammate[1]);

    dlg_SetInt(host, kWindSpeed, static_cast<uint32_t>(page_.wind[0]));
    dlg_SetInt(host, kWindDirection, static_cast<uint32_t>(page_.wind[1]));

    // As the controls took them: an edit with a limit shows a longer text cut.
    for (int id : {kName, kDesigner, kCnvFile, kTtFile, kArty, kWater, kFogLevel, kFogRed,
                   kFogGreen, kFogBlue, kWindSpeed, kWindDirection})
        shown_[id] = host.text(id);
}

bool GeneralInfoDialog::edited(const DlgHost& host, int id) const {
    auto it = shown_.find(id);
    return it == shown_.end() || host.text(id) != it->second;
}

void GeneralInfoDialog::showLoadouts(DlgHost& host) {
    for (const LoadoutCombo& c : kLoadoutCombos) {
        dlg_Fill(host, c.id, entries(env_.engine(), "Weapons", c.weapons));
        host.setEnabled(c.id, shownClass_ >= 0);
        if (shownClass_ >= 0) dlg_SelectData(host, c.id, loadout_[c.row][shownClass_]);
    }
}

void GeneralInfoDialog::keepLoadouts(const DlgHost& host) {
    if (shownClass_ < 0) return;
    for (const LoadoutCombo& c : kLoadoutCombos)
        loadout_[c.row][shownClass_] =
            static_cast<int32_t>(dlg_SelectedData(host, c.id, loadout_[c.row][shownClass_]));
}

void GeneralInfoDialog::onCommand(DlgHost& host, int id, DlgEvent event) {
    if (id == kClass && event == DlgEvent::SelChanged) {
        keepLoadouts(host);
        const int64_t value = dlg_SelectedData(host, kClass, 0);
        shownClass_ = value >= 1 && value <= 5 ? int(value) - 1 : -1;
        showLoadouts(host);
    } else if (id == 1) {
        apply(host);
        host.endDialog(1);
    } else if (id == 2) {
        host.endDialog(0);
    }
}

void GeneralInfoDialog::applyTerrain(const DlgHost& host) {
    const int pos = host.currentIndex(kTerrain);
    if (pos < 0) return;
    const std::string chosen = host.itemText(kTerrain, pos);
    if (util_StrEqualNoCase(terrainBase(chosen).c_str(),
                            terrainBase(mission_Text(page_.terrain)).c_str()))
        return;
    // Loading a terrain replaces the character map; unsaved paint is lost unless kept.
    if (page_.terrainLayers != nullptr && page_.terrainLayers->charMapModified != 0 &&
        !env_.prompts().question(dlg_Text(env_.engine(), "Dialog Message", "RELOAD_TERRAIN?"),
                                 dlg_Text(env_.engine(), "Dialog Message", "WARNING"),
                                 platform::Icon::Question))
        return;
    mission_SetText(page_.terrain, dlg_ToPage(chosen, 15));
    ports_.loadTerrain(page_);
}

void GeneralInfoDialog::apply(DlgHost& host) {
    auto status = StatusWindow::open(env_);
    if (status) status->setLabel(dlg_TextFmt(env_.engine(), "Dialog Message", "LOADING...", {""}));

    // An OK with no edit leaves every byte as it was, also where a stored value lies outside
    // what a control takes (a fog level of 500, a name of 79 characters, bits no box shows).
    auto storeText = [&](auto& field, int id, size_t maxChars) {
        if (edited(host, id)) dlg_StorePageText(field, host.text(id), maxChars);
    };
    storeText(page_.name, kName, 77);
    storeText(page_.designer, kDesigner, 77);
    storeText(page_.cnv_file, kCnvFile, 12);
    storeText(page_.tt_file, kTtFile, 12);
    applyTerrain(host);

    page_.terrain_color = int32_t(dlg_SelectedData(host, kItemColors, page_.terrain_color));
    for (int i = 0; i < 4; ++i) {
        page_.subgoals_win[i] = int8_t(dlg_SelectedData(host, kFirstWin + i, -1));
        page_.subgoals_lose[i] = int8_t(dlg_SelectedData(host, kFirstLose + i, -1));
    }

    if (edited(host, kArty)) page_.arty = dlg_GetInt(host, kArty);
    constexpr uint32_t kCampVarBits = ((1u << kCampVarCount) - 1) << 1;
    uint32_t visible = page_.visible_if & ~kCampVarBits;
    for (int i = 0; i < kCampVarCount; ++i)
        if (host.checked(kFirstCampVar + i)) visible |= 1u << (i + 1);
    page_.visible_if = visible;

    for (const AttribBox& b : kAttribBoxes) {
        if (host.checked(b.id))
            page_.attrib |= b.bit;
        else
            page_.attrib &= ~b.bit;
    }
    if (edited(host, kWater)) page_.water_level = dlg_GetInt(host, kWater);
    if (edited(host, kFogLevel)) page_.fog_level = clampTo(dlg_GetInt(host, kFogLevel), 0, 7);
    if (edited(host, kFogRed) || edited(host, kFogGreen) || edited(host, kFogBlue)) {
        // Each channel is held inside a byte rather than wrapped: 300 means "full", not 44.
        const uint32_t r = uint32_t(clampTo(dlg_GetInt(host, kFogRed), 0, 255));
        const uint32_t g = uint32_t(clampTo(dlg_GetInt(host, kFogGreen), 0, 255));
        const uint32_t b = uint32_t(clampTo(dlg_GetInt(host, kFogBlue), 0, 255));
        page_.fog_color = (page_.fog_color & 0xFF000000u) | r << 16 | g << 8 | b;
    }

    page_.weather_type = int32_t(dlg_SelectedData(host, kWeather, page_.weather_type));
    page_.sunset = int32_t(dlg_SelectedData(host, kSky, page_.sunset));

    keepLoadouts(host);
    std::memcpy(page_.loadout, loadout_, sizeof loadout_);
    page_.teammate[0] = int32_t(dlg_SelectedData(host, kTeammate1, page_.teammate[0]));
    page_.teammate[1] = int32_t(dlg_SelectedData(host, kTeammate2, page_.teammate[1]));

    if (edited(host, kWindSpeed))
        page_.wind[0] = int32_t(std::min<uint32_t>(dlg_GetUnsigned(host, kWindSpeed), 45));
    if (edited(host, kWindDirection))
        page_.wind[1] = static_cast<int32_t>(dlg_GetUnsigned(host, kWindDirection));
}

bool ui_GeneralInfo(DlgEnv& env, MissionPage& page, const GeneralInfoPorts& ports) {
    GeneralInfoDialog dialog(env, page, ports);
    return env.runner.runModal(dialog) == 1;
}

bool ui_GeneralInfo(DlgEnv& env, MissionPage& page) { return ui_GeneralInfo(env, page, {}); }

}  // namespace qarnedit::dlg
