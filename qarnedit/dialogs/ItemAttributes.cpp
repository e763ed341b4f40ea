// Item Attributes: the attributes of the item selected last, written on OK to every selected
// item, each field only when the user changed it.
#include <algorithm>
#include <initializer_list>

#include "platform/Prompts.h"
#include "qarnedit/dialogs/ItemDialogs.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/view/ViewState.h"

namespace qarnedit::dlg {

namespace {

constexpr int kReadChars34 = 34;

constexpr int kTypeLabel = 4005, kSerial = 4042, kSubType = 4000, kLayer = 4044;
constexpr int kX = 4001, kXRest = 4010, kY = 4002, kYRest = 4011, kZ = 4003, kZRest = 4012;
constexpr int kAbsolute = 1246, kFacing = 4004, kPitch = 4013, kMapSymbol = 4045;
constexpr int kNoLess = 4015, kNoMore = 4017, kGroup = 4008, kGroupRel = 4009, kTeam = 4030;
constexpr int kName = 4043, kAlert = 4019, kFov = 4020, kAccuracy = 4021, kPerception = 4022;
constexpr int kObliqueness = 4037, kWeapon = 4031, kGrenades = 1248, kWaypointList = 4006;
constexpr int kWpNumber = 4007, kWpName = 4032, kWpDistance = 4029, kFirstHold = 1252;
constexpr int kBlinkFrame = -5, kColumn0 = -20, kColumn1 = -21, kColumn2 = -22;
constexpr int kBlinkA = 1002, kBlinkB = 1006, kParentA = 1241, kParentB = 1243;

// Check boxes over bits of bmsi_attributes, in the order OK writes them.
struct BitBox {
    int id;
    int bit;
};
constexpr BitBox kBitBoxes[] = {
    {4014, 4},  {4016, 5},  {4018, 6},  {4025, 0},  {4055, 20}, {4033, 14}, {4036, 18},
    {4054, 19}, {4026, 1},  {4027, 2},  {4028, 3},  {4034, 8},  {4035, 9},  {4046, 10},
    {4047, 11}, {4048, 12}, {4049, 13}, {4051, 15}, {4052, 16}, {4053, 17},
};

// Whole-number edits over one field each.
struct IntEdit {
    int id;
    int32_t MissionItem::*field;
};
constexpr IntEdit kIntEdits[] = {
    {kFacing, &MissionItem::facing},
    {kPitch, &MissionItem::facing2},
    {kNoLess, &MissionItem::nolessthan},
    {kNoMore, &MissionItem::nomorethan},
    {kFov, &MissionItem::fov},
    {kObliqueness, &MissionItem::obliqueness},
    {kWpDistance, &MissionItem::wpdistance},
};

// Combos whose entry position is the field's value.
struct PositionCombo {
    int id;
    int32_t MissionItem::*field;
};
constexpr PositionCombo kPositionCombos[] = {
    {kLayer, &MissionItem::layer},
    {kMapSymbol, &MissionItem::map_symbol},
    {kWaypointList, &MissionItem::waypoint_id},
    {kGroup, &MissionItem::group_id},
    {kGroupRel, &MissionItem::group_rel},
    {kTeam, &MissionItem::team},
    {kAlert, &MissionItem::alert_state},
    {kName, &MissionItem::name_index},
    {kWpName, &MissionItem::ttoolindex},
};

struct Weapon {
    const char* key;
    int id;
};
constexpr Weapon kWeapons[] = {
    {"NONE", 0},           {"KNIFE", 43},       {"SOCOM", 5},         {"SOCOMS", 6},
    {"GLOCK_SEMI", 7},     {"GLOCK_AUTO", 8},   {"HK_P11", 35},       {"MP5_AUTO", 26},
    {"MP5_BURST", 27},     {"MP5_SEMI", 28},    {"UMP_AUTO", 29},     {"UMP_BURST", 30},
    {"UMP_SEMI", 31},      {"CALICO_AUTO", 32}, {"CALICO_BURST", 33}, {"CALICO_SEMI", 34},
    {"M4_BURST", 11},      {"M4_SEMI", 12},     {"M4_SHOTGUN", 13},   {"G11_AUTO", 14},
    {"G11_BURST", 15},     {"G11_SEMI", 16},    {"STEYR_BURST", 17},  {"STEYR_SEMI", 18},
    {"STEYR_GRENADE", 19}, {"AK47_AUTO", 20},   {"AK47_BURST", 21},   {"AK47_SEMI", 22},
    {"OICW_BURST", 23},    {"OICW_SEMI", 24},   {"OICW_GRENADE", 25}, {"UAR_AUTO", 36},
    {"UAR_SEMI", 37},      {"PSG1", 1},         {"BL50", 2},          {"M40A1", 4},
    {"M249", 9},           {"FNMAG", 10},       {"MM1", 38},          {"PANCOR_AUTO", 39},
    {"PANCOR_SEMI", 40},   {"ROCKET", 42},      {"GRENADE_FRAG", 44}, {"GRENADE_DELAYED", 45},
};

constexpr const char* kTypeKeys[] = {nullptr,       "TYPE_VECHILE", "TYPE_DECORATION",
                                     "TYPE_PERSON", "TYPE_MARKER",  "TYPE_BUILDING",
                                     "TYPE_OBJECT"};

constexpr DlgTextKey kTexts[] = {
    {0, "ITEMATTRIB"},
    {1207, "LAYER"},
    {1222, "SUBTYPE"},
    {1219, "POSITION"},
    {1216, "X_COORD"},
    {1217, "Y_COORD"},
    {1218, "Z_COORD"},
    {kAbsolute, "ABSOLUTE_HEIGHT", "Med Window Text"},
    {1001, "FACING"},
    {1209, "HEADING"},
    {1208, "PITCH"},
    {1220, "MAP_SYMBOL"},
    {1221, "REMOVE_IF"},
    {4014, "LESS_THAN"},
    {1223, "PLAYERS"},
    {4016, "MORE_THAN"},
    {1224, "PLAYERS"},
    {4018, "MULTIPLAYER"},
    {1225, "AI_VARIABLES"},
    {1215, "GROUP"},
    {1005, "TEAM"},
    {1011, "NAME"},
    {1212, "FOV"},
    {1213, "WEAPON_ACCURACY"},
    {1214, "PERCEPTION"},
    {1012, "NPC_WEAPON"},
    {1226, "WAYPOINTS"},
    {1227, "LIST"},
    {1000, "NUMBER"},
    {1211, "NAME"},
    {1210, "DISTANCE"},
    {1003, "AI_ATTRIBUTES"},
    {4033, "IGNORE_GUNSHOTS"},
    {4036, "IGNORE_YELLS"},
    {4054, "IGNORE_FOOTSTEPS"},
    {4055, "DEAF"},
    {4025, "BLIND"},
    {4026, "GUARDING"},
    {4034, "STANDING"},
    {4035, "PRONE"},
    {4027, "BREAK_LEFT"},
    {4028, "BREAK_RIGHT"},
    {4046, "SILENT"},
    {4049, "NO_WATER"},
    {4051, "ROLLS_OVER"},
    {4052, "COWARD"},
    {4053, "HOVERING"},
    {1, "OK"},
    {2, "CANCEL"},
};

// Made invisible on opening; the first line is never read back either.
constexpr int kNeverRead[] = {1228, 1014, 1015, 1016, 1017, 4038, 4039,
                              4041, 4050, 1168, 122,  1169, 4024, 4023};
constexpr int kHiddenRead[] = {1004,     kAlert, 1013, kObliqueness, 4047,    4048,
                               1242,     1244,   1245, kBlinkA,      kBlinkB, kParentA,
                               kParentB, 1229,   1252, 1253,         1254,    1255};

DlgTemplate attributesTemplate() {
    DlgTemplate t{"ITEMATTRIBUTES", "Item Attributes", {}};
    using K = CtrlKind;
    auto add = [&](int id, K kind, const char* text, int row, int col, int parent = 0, int span = 1,
                   unsigned flags = 0) {
        t.controls.push_back({id, kind, text, row, col, parent, span, flags});
    };
    add(kColumn0, K::Panel, "", 0, 0);
    add(kColumn1, K::Panel, "", 0, 1);
    add(kColumn2, K::Panel, "", 0, 2);
    // Column 0: what the item is and where it stands.
    add(-1, K::Group, "", 0, 0, kColumn0);
    add(kTypeLabel, K::Label, "Type: NA", 0, 0, -1, 2);
    add(kSerial, K::Label, "", 1, 0, -1, 2);
    add(1222, K::Label, "Subtype", 2, 0, -1);
    add(kSubType, K::Combo, "", 2, 1, -1, 1, kSorted);
    add(1207, K::Label, "Layer", 3, 0, -1);
    add(kLayer, K::Combo, "", 3, 1, -1);
    add(1220, K::Label, "Map Symbol", 4, 0, -1);
    add(kMapSymbol, K::Combo, "", 4, 1, -1);

    add(1219, K::Group, "Position", 1, 0, kColumn0);
    add(-2, K::Label, "metres", 0, 1, 1219);
    add(-3, K::Label, "cm", 0, 2, 1219);
    const int axisLabels[] = {1216, 1217, 1218};
    const int metres[] = {kX, kY, kZ}, rests[] = {kXRest, kYRest, kZRest};
    for (int i = 0; i < 3; ++i) {
        add(axisLabels[i], K::Label, "", i + 1, 0, 1219);
        add(metres[i], K::Edit, "", i + 1, 1, 1219);
        add(rests[i], K::Edit, "", i + 1, 2, 1219);
    }
    add(kAbsolute, K::Check, "Absolute Height", 4, 0, 1219, 3);

    add(1001, K::Group, "Facing", 2, 0, kColumn0);
    add(1209, K::Label, "Heading", 0, 0, 1001);
    add(kFacing, K::Edit, "", 0, 1, 1001);
    add(1208, K::Label, "Pitch", 1, 0, 1001);
    add(kPitch, K::Edit, "", 1, 1, 1001);

    add(1221, K::Group, "Remove If", 3, 0, kColumn0);
    add(4014, K::Check, "Less Than", 0, 0, 1221);
    add(kNoLess, K::Edit, "", 0, 1, 1221);
    add(1223, K::Label, "Players", 0, 2, 1221);
    add(4016, K::Check, "More Than", 1, 0, 1221);
    add(kNoMore, K::Edit, "", 1, 1, 1221);
    add(1224, K::Label, "Players", 1, 2, 1221);
    add(4018, K::Check, "Multiplayer", 2, 0, 1221, 3);

    // Column 1: the AI's variables and waypoints.
    add(1225, K::Group, "AI Variables", 0, 0, kColumn1);
    struct Row {
        int label, control;
        const char* text;
        K kind;
    } rows[] = {
        {1215, kGroup, "Group", K::Combo},
        {-4, kGroupRel, "", K::Combo},
        {1005, kTeam, "Team", K::Combo},
        {1011, kName, "Name", K::Combo},
        {1004, kAlert, "Alert State", K::Combo},
        {1212, kFov, "FOV", K::Edit},
        {1213, kAccuracy, "Weapon Accuracy", K::Edit},
        {1214, kPerception, "Perception", K::Edit},
        {1013, kObliqueness, "Obliqueness", K::Edit},
        {1012, kWeapon, "Weapon", K::Combo},
        {1249, kGrenades, "Grenades", K::Edit},
    };
    int r = 0;
    for (const Row& row : rows) {
        add(row.label, K::Label, row.text, r, 0, 1225);
        add(row.control, row.kind, "", r++, 1, 1225);
    }
    add(1226, K::Group, "Waypoints", 1, 0, kColumn1);
    add(1227, K::Label, "List", 0, 0, 1226);
    add(kWaypointList, K::Combo, "", 0, 1, 1226, 4);
    add(1000, K::Label, "Number", 1, 0, 1226);
    add(kWpNumber, K::Edit, "", 1, 1, 1226, 4);
    add(1211, K::Label, "Name", 2, 0, 1226);
    add(kWpName, K::Combo, "", 2, 1, 1226, 4);
    add(1210, K::Label, "Distance", 3, 0, 1226);
    add(kWpDistance, K::Edit, "", 3, 1, 1226, 4);
    add(1229, K::Label, "!Hold WP Until Win Condition Completed:", 4, 0, 1226);
    const char* holds[] = {"1", "2", "3", "4"};
    for (int i = 0; i < 4; ++i) add(kFirstHold + i, K::Check, holds[i], 4, 1 + i, 1226);

    add(1228, K::Group, "Timers (seconds)", 2, 0, kColumn1);
    const int timerLabels[] = {1014, 1015, 1016, 1017}, timers[] = {4038, 4039, 4041, 4050};
    for (int i = 0; i < 4; ++i) {
        add(timerLabels[i], K::Label, "", i, 0, 1228);
        add(timers[i], K::Edit, "", i, 1, 1228);
    }
    add(1168, K::Group, "Engagement Distances (m)", 3, 0, kColumn1);
    add(122, K::Label, "Max", 0, 0, 1168);
    add(4024, K::Edit, "", 0, 1, 1168);
    add(1169, K::Label, "Min", 1, 0, 1168);
    add(4023, K::Edit, "", 1, 1, 1168);

    // Column 2: the AI's attributes and blink groups.
    add(1003, K::Group, "AI Attributes", 0, 0, kColumn2);
    const int boxes[] = {4033, 4036, 4054, 4055, 4025, 4026, 4034, 4035, 4027,
                         4028, 4046, 4049, 4051, 4052, 4053, 4047, 4048};
    r = 0;
    for (int id : boxes)
        add(id, K::Check,
            id == 4047   ? "Berserk"
            : id == 4048 ? "!Can climb ladders"
                         : "",
            r++, 0, 1003);
    add(kBlinkFrame, K::Group, "", 1, 0, kColumn2);
    add(1242, K::Label, "Blink Group", 0, 0, kBlinkFrame, 3);
    add(1244, K::Label, "Group A", 1, 0, kBlinkFrame);
    add(kBlinkA, K::Edit, "", 1, 1, kBlinkFrame);
    add(kParentA, K::Check, "Parent", 1, 2, kBlinkFrame);
    add(1245, K::Label, "Group B", 2, 0, kBlinkFrame);
    add(kBlinkB, K::Edit, "", 2, 1, kBlinkFrame);
    add(kParentB, K::Check, "Parent", 2, 2, kBlinkFrame);

    add(2, K::Button, "Cancel", 1, 1);
    add(1, K::DefButton, "OK", 1, 2);
    return t;
}

// ---- Which controls apply to which items ---------------------------------------------------

bool among(int32_t id, std::initializer_list<int32_t> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::set<int> keptControls(int32_t type, int32_t defId) {
    const std::set<int>& all = ui_AttributeControls();
    switch (type) {
        case kItemPerson: {
            std::set<int> kept = all;
            for (int id : {4053, 1252, 1253, 1254, 1255}) kept.erase(id);
            return kept;
        }
        case kItemVehicle:
            return {4004, 4013, 4045, 4030, 4043, 4020, 4021, 4022, 4006, 4007,
                    4029, 4032, 4033, 4036, 4054, 4055, 4025, 4026, 4053};
        case kItemDecoration:
            if (among(defId, {1041, 1042})) return {4004, 4013, 4045, 4030, 4043};
            return {4004, 4013, 4045, 4030};
        case kItemBuilding:
            return {4004, 4013, 4045, 4030, 4043};
        case kItemObject:
            if (defId == 4015) return {4004, 4013, 4045, 4030, 4043};
            if (among(defId, {4035, 4036, 4043, 4044, 4128, 4129, 4130, 4136, 4137}))
                return {4004, 4013, 4030};
            if (among(defId, {4047, 4048, 4049, 4126, 4127}))
                return {4004, 4013, 4045, 4030, 4006, 4007, 4025};
            return {4004, 4013, 4045, 4030};
        case kItemMarker:
            if (defId == kWaypointMarkerId)
                return {4004, 4045, 4038, 4030, 4006, 4007, 4029, 4032, 1252, 1253, 1254, 1255};
            if (defId == kRadiusMarkerId) return {4045, 4029};
            if (among(defId, {kAreaTriggerMarkerId, 6088})) return {4007};
            if (among(defId, {6026, 6027, 6028, 6092, 6093})) return {4004, 4045, 4030};
            if (among(defId, {6001, 6003, 6004, 6090, 6091, 6094, 6096, 6097, 6098, 6099}))
                return {4004, 4013, 4045, 4030};
            if (among(defId, {6002, 6095})) return {4004, 4013, 4045, 4030, 4007};
            return {};
        default:
            return all;
    }
}

// ---- The dialog ----------------------------------------------------------------------------

class ItemAttributesDialog final : public DlgController {
public:
    ItemAttributesDialog(DlgEnv& env, MissionPage& page)
        : env_(env),
          page_(page),
          shown_(page.selection[page.selCount - 1]),
          wc_(page.items[shown_]) {}

    const DlgTemplate& dlgTemplate() const override {
        static const DlgTemplate t = attributesTemplate();
        return t;
    }

    void onInit(DlgHost& host) override;
    void onCommand(DlgHost& host, int id, DlgEvent event) override;

private:
    EngineContext& engine() const { return env_.engine(); }
    const ItemDefTable& defs() const { return env_.mission.items; }
    bool absolute() const { return (env_.view.showFlags & kShowAbsoluteHeight) != 0; }
    int32_t heightAt(int32_t x, int32_t y) const { return terrain_HeightAt(page_, x, y); }
    int32_t readInt(const DlgHost& host, int id) const {
        return dlg_GetInt(host, id, kReadChars34);
    }
    int32_t readZ(const DlgHost& host) const {
        return dlg_Join256(readInt(host, kZ), readInt(host, kZRest));
    }
    void showSplit(DlgHost& host, int id, int idRest, int32_t value) {
        dlg_SetInt(host, id, value >> 8);
        dlg_SetInt(host, idRest, value & 255);
    }
    void enableControls(DlgHost& host, int32_t defId) {
        const std::set<int> kept = ui_AttributeControlsEnabled(page_, defId);
        for (int id : ui_AttributeControls()) host.setEnabled(id, kept.count(id) != 0);
    }
    std::string numbered(long long n, const char* text) const {
        return dlg_FromPage(dlg_Format("%2i - %s", {n, std::string_view(text)}));
    }

    void fillCombos(DlgHost& host);
    void fillSubTypes(DlgHost& host);
    void toggleAbsolute(DlgHost& host);
    template <typename F>
    void forSelected(F f) {
        for (int s = 0; s < page_.selCount; ++s) {
            const int i = page_.selection[s];
            if (i >= 0 && i < page_.itemCount) f(page_.items[i]);
        }
    }
    void applySubType();
    void apply(DlgHost& host);

    DlgEnv& env_;
    MissionPage& page_;
    int shown_;
    MissionItem wc_;  // the working copy: the shown item as the dialog has it
};

void ItemAttributesDialog::onInit(DlgHost& host) {
    dlg_SetTexts(host, engine(), kTexts);
    for (int id : kNeverRead) host.setVisible(id, false);
    for (int id : kHiddenRead) host.setVisible(id, false);
    host.setVisible(kBlinkFrame, false);  // all it holds is hidden
    enableControls(host, -1);
    fillCombos(host);
    if (wc_.type >= 1 && wc_.type <= 6)
        host.setText(kTypeLabel, dlg_Text(engine(), "Item Type", kTypeKeys[wc_.type]));
    for (int i = 0; i < 4; ++i) host.setChecked(kFirstHold + i, wc_.wpgoal[i] != 0);
    host.setText(kSerial, dlg_TextFmt(engine(), "Items", "SSN", {(long long)wc_.id}));

    host.setChecked(kAbsolute, absolute());
    showSplit(host, kX, kXRest, wc_.x);
    showSplit(host, kY, kYRest, wc_.y);
    const int64_t z = int64_t(wc_.z) + (absolute() ? heightAt(wc_.x, wc_.y) : 0);
    showSplit(host, kZ, kZRest, util_Saturate(z));

    for (const IntEdit& e : kIntEdits) dlg_SetInt(host, e.id, wc_.*e.field);
    dlg_SetInt(host, kWpNumber, wc_.wpnumber);
    dlg_SetInt(host, kAccuracy, wc_.waccuracy2);
    dlg_SetInt(host, kPerception, wc_.perception2);
    dlg_SetInt(host, kGrenades, wc_.grenades);
    dlg_SetInt(host, kBlinkA, wc_.blink_group_a);
    dlg_SetInt(host, kBlinkB, wc_.blink_group_b);
    for (const BitBox& b : kBitBoxes) host.setChecked(b.id, (wc_.bmsi_attributes >> b.bit) & 1);
    host.setChecked(kParentA, wc_.blink_parent_a & 1);
    host.setChecked(kParentB, wc_.blink_parent_b & 1);
    for (int id :
         {kX, kXRest, kY, kYRest, kZ, kZRest, kFacing, kPitch, kNoLess, kNoMore, kFov, kAccuracy,
          kPerception, kObliqueness, kGrenades, kWpNumber, kWpDistance, kBlinkA, kBlinkB})
        host.setTextLimit(id, kReadChars34);
}

void ItemAttributesDialog::fillCombos(DlgHost& host) {
    EngineContext& e = engine();
    const std::string none = dlg_Text(e, "Med Resources", "NONE");

    std::vector<std::string> layers;
    for (int i = 0; i < kMaxLayers; ++i) {
        const char* name = page_.layers[i].name;
        layers.push_back(name[0] != 0
                             ? numbered(i + 1, name)
                             : dlg_TextFmt(e, "Dialog Message", "LAYERNAME", {(long long)i + 1}));
    }
    dlg_FillPositions(host, kLayer, layers);

    std::vector<std::string> symbols{none};
    for (const char* key :
         {"CIRCLE", "FILLEDCIRCLE", "DIAMOND", "CROSS", "PERSON", "BOX", "CIRCLEX", "TRIANGLE"})
        symbols.push_back(dlg_Text(e, "Map Symbols", key));
    dlg_FillPositions(host, kMapSymbol, symbols);

    std::vector<std::string> groups{none};
    for (int g = 1; g < kMaxGroups; ++g) groups.push_back(numbered(g, page_.groups[g].description));
    dlg_FillPositions(host, kGroup, groups);
    dlg_FillPositions(host, kGroupRel, groups);

    std::vector<std::string> teams;
    for (const char* key : {"NEUTRALTEAM", "GOODTEAM", "EVILTEAM", "YELLOWTEAM", "VIOLETTEAM"})
        teams.push_back(dlg_Text(e, "Teams", key));
    dlg_FillPositions(host, kTeam, teams);

    dlg_FillPositions(host, kName,
                      dlg_NumberedTexts(env_.weaponTable, "PeopleNames", "STRNAME%0.3i"));
    std::vector<std::string> alerts;
    for (const char* key : {"GREEN", "YELLOW", "RED"}) alerts.push_back(dlg_Text(e, "Colors", key));
    dlg_FillPositions(host, kAlert, alerts);

    std::vector<DlgEntry> weapons;
    for (const Weapon& w : kWeapons) weapons.push_back({dlg_Text(e, "Weapons", w.key), w.id});
    dlg_Fill(host, kWeapon, weapons);
    dlg_SelectData(host, kWeapon, wc_.weapon_type);

    std::vector<std::string> lists{none};
    for (int w = 1; w < kMaxWaypointLists; ++w)
        lists.push_back(numbered(w, page_.waypoints[w].description));
    dlg_FillPositions(host, kWaypointList, lists);
    dlg_FillPositions(host, kWpName,
                      dlg_NumberedTexts(env_.weaponTable, "WPNames", "STRWPNAME%0.3i"));

    for (const PositionCombo& c : kPositionCombos) dlg_SelectData(host, c.id, wc_.*c.field);
    fillSubTypes(host);
}

void ItemAttributesDialog::fillSubTypes(DlgHost& host) {
    host.clearItems(kSubType);
    for (int i = 0; i < defs().count; ++i) {
        const ItemDef& d = defs().defs[i];
        if (d.type != wc_.type) continue;
        if ((d.attributes & kAttribHiddenMask) != 0 && !env_.showAll && i != wc_.defIndex) continue;
        host.addItem(kSubType, dlg_PageText(d.name), i);
    }
    // The item's own definition, not the first whose name begins alike.
    for (int i = 0, n = host.count(kSubType); i < n; ++i) {
        if (host.itemData(kSubType, i) == wc_.defIndex) {
            host.setCurrentIndex(kSubType, i);
            return;
        }
    }
    host.setCurrentIndex(kSubType, host.addItem(kSubType, dlg_Placeholder(wc_.type_id), -1));
}

void ItemAttributesDialog::toggleAbsolute(DlgHost& host) {
    const int32_t h = heightAt(wc_.x, wc_.y);
    const int32_t z = readZ(host);
    const bool on = host.checked(kAbsolute);
    if (on && !absolute()) {
        env_.view.showFlags |= kShowAbsoluteHeight;
        showSplit(host, kZ, kZRest, util_Saturate(int64_t(z) + h));
    } else if (!on && absolute()) {
        env_.view.showFlags &= ~uint32_t(kShowAbsoluteHeight);
        showSplit(host, kZ, kZRest, util_Saturate(int64_t(z) - h));
    }
    if (env_.ports.refreshInfo) env_.ports.refreshInfo();
}

void ItemAttributesDialog::onCommand(DlgHost& host, int id, DlgEvent event) {
    if (id == kSubType && event == DlgEvent::SelChanged) {
        const int64_t d = dlg_SelectedData(host, kSubType, -1);
        if (d >= 0 && d < defs().count) {
            wc_.type_id = defs().defs[d].id;
            wc_.defIndex = int32_t(d);
        } else {
            wc_.type_id = page_.items[shown_].type_id;
            wc_.defIndex = page_.items[shown_].defIndex;
        }
        enableControls(host, wc_.type_id);
    } else if (id == kAbsolute) {
        toggleAbsolute(host);
    } else if (id == 1) {
        apply(host);
        host.endDialog(1);
    } else if (id == 2) {
        host.endDialog(0);
    }
}

void ItemAttributesDialog::applySubType() {
    if (page_.items[shown_].type_id == wc_.type_id || wc_.defIndex < 0) return;
    const ItemDef& chosen = defs().defs[wc_.defIndex];
    const int32_t type = wc_.type;
    forSelected([&](MissionItem& item) {
        if (item.type != type) return;
        item.type_id = wc_.type_id;
        item.defIndex = wc_.defIndex;
        if (chosen.random_size < 1) return;
        std::string base(mission_Text(chosen.name));
        if (const size_t cut = base.find('_'); cut != std::string::npos) base.resize(cut + 1);
        const auto n =
            static_cast<long long>(platform::randomIndex(env_.random, size_t(chosen.random_size))) +
            1;
        const std::string name = dlg_Format("%s%02i", {std::string_view(base), n});
        // A variant that does not exist keeps the sub-type the user chose.
        const int d = itemdef_IndexByName(defs(), name.c_str());
        if (d >= 0) {
            item.defIndex = d;
            item.type_id = defs().defs[d].id;
        }
    });
    if (env_.ports.invalidateMain) env_.ports.invalidateMain();
}

void ItemAttributesDialog::apply(DlgHost& host) {
    applySubType();

    for (const PositionCombo& c : kPositionCombos) {
        const auto v = int32_t(dlg_SelectedData(host, c.id, wc_.*c.field));
        if (v != wc_.*c.field) forSelected([&](MissionItem& item) { item.*c.field = v; });
    }
    for (int i = 0; i < 4; ++i) {
        const bool on = host.checked(kFirstHold + i);
        if (on != (wc_.wpgoal[i] != 0))
            forSelected([&](MissionItem& item) { item.wpgoal[i] = on ? 1 : 0; });
    }

    const auto weapon = int32_t(dlg_SelectedData(host, kWeapon, wc_.weapon_type));
    if (weapon != wc_.weapon_type) {
        forSelected([&](MissionItem& item) {
            item.weapon_type = weapon;
            if (weapon == 1 || weapon == 2) item.edistances[0] = 100, item.edistances[1] = 500;
            if (weapon == 6) item.edistances[0] = 100, item.edistances[1] = 300;
            if (weapon == 8 || weapon == 9) item.edistances[0] = 5, item.edistances[1] = 100;
        });
    }

    const auto grenades = int8_t(std::min<uint32_t>(dlg_GetUnsigned(host, kGrenades), 50));
    if (grenades != wc_.grenades) forSelected([&](MissionItem& item) { item.grenades = grenades; });

    const int32_t x = dlg_Join256(readInt(host, kX), readInt(host, kXRest));
    if (x != wc_.x) forSelected([&](MissionItem& item) { item.x = x; });
    const int32_t y = dlg_Join256(readInt(host, kY), readInt(host, kYRest));
    if (y != wc_.y) forSelected([&](MissionItem& item) { item.y = y; });
    const int32_t z = readZ(host);
    const MissionItem& shown = page_.items[shown_];
    if (absolute()) {
        if (util_Saturate(int64_t(z) - heightAt(shown.x, shown.y)) != wc_.z)
            forSelected([&](MissionItem& item) {
                item.z = util_Saturate(int64_t(z) - heightAt(item.x, item.y));
            });
    } else if (z != wc_.z) {
        forSelected([&](MissionItem& item) { item.z = z; });
    }

    for (const IntEdit& e : kIntEdits) {
        int32_t v = readInt(host, e.id);
        if (e.id == kFov) v = std::clamp(v, 0, 360);
        if (v != wc_.*e.field) forSelected([&](MissionItem& item) { item.*e.field = v; });
    }
    const std::pair<int, int32_t MissionItem::*> reals[] = {
        {kAccuracy, &MissionItem::waccuracy2}, {kPerception, &MissionItem::perception2}};
    for (const auto& [id, field] : reals) {
        const double v = dlg_GetReal(host, id, kReadChars34);
        if (v != double(wc_.*field)) {
            const int32_t stored = util_Truncate(v);
            forSelected([&, field = field](MissionItem& item) { item.*field = stored; });
        }
    }

    const int32_t number = readInt(host, kWpNumber);
    if (number >= 32 && wc_.type_id == kWaypointMarkerId) {
        env_.prompts().message(
            dlg_TextFmt(engine(), "Dialog Message", "TOO_MANY_WAYPOINTS", {32LL}),
            platform::Buttons::Ok, platform::Icon::Critical,
            dlg_Text(engine(), "Dialog Message", "MAX_NUM_WAYPOINTS"));
    } else if (number >= 100 && wc_.type_id == kAreaTriggerMarkerId) {
        env_.prompts().message(
            dlg_TextFmt(engine(), "Dialog Message", "TOO_MANY_AREA_TRIGGERS", {99LL}),
            platform::Buttons::Ok, platform::Icon::Critical,
            dlg_Text(engine(), "Dialog Message", "MAX_NUM_AREA_TRIGGERS"));
    } else if (number != wc_.wpnumber) {
        forSelected([&](MissionItem& item) { item.wpnumber = number; });
    }

    for (const BitBox& b : kBitBoxes) {
        const bool on = host.checked(b.id);
        if (on == (((wc_.bmsi_attributes >> b.bit) & 1) != 0)) continue;
        const int32_t mask = int32_t(1u << b.bit);
        forSelected([&](MissionItem& item) {
            item.bmsi_attributes =
                on ? (item.bmsi_attributes | mask) : (item.bmsi_attributes & ~mask);
        });
    }
    const std::pair<int, int8_t MissionItem::*> blinks[] = {{kBlinkA, &MissionItem::blink_group_a},
                                                            {kBlinkB, &MissionItem::blink_group_b}};
    for (const auto& [id, field] : blinks) {
        const auto v = int8_t(std::min<uint32_t>(dlg_GetUnsigned(host, id), 127));
        if (v != wc_.*field)
            forSelected([&, field = field](MissionItem& item) { item.*field = v; });
    }
    const std::pair<int, int8_t MissionItem::*> parents[] = {
        {kParentA, &MissionItem::blink_parent_a}, {kParentB, &MissionItem::blink_parent_b}};
    for (const auto& [id, field] : parents) {
        const bool on = host.checked(id);
        if (on == ((wc_.*field & 1) != 0)) continue;
        forSelected([&, field = field](MissionItem& item) {
            item.*field = int8_t(on ? (item.*field | 1) : (item.*field & ~1));
        });
    }
}

}  // namespace

const std::set<int>& ui_AttributeControls() {
    static const std::set<int> all = {4004, 4013, 4045, 4038, 4039, 4041, 4050, 4030, 4019, 4043,
                                      4020, 4021, 1248, 4022, 4037, 4023, 4024, 4006, 4007, 4029,
                                      4032, 4031, 4014, 4015, 4016, 4017, 4018, 4033, 4036, 4054,
                                      4055, 4025, 4026, 4027, 4028, 4034, 4035, 4046, 4047, 4048,
                                      4049, 4051, 4052, 4053, 1252, 1253, 1254, 1255};
    return all;
}

std::set<int> ui_AttributeControlsEnabled(const MissionPage& page, int32_t defId) {
    std::set<int> enabled = ui_AttributeControls();
    for (int s = 0; s < page.selCount; ++s) {
        const int i = page.selection[s];
        if (i < 0 || i >= page.itemCount) continue;
        const MissionItem& item = page.items[i];
        const std::set<int> kept = keptControls(item.type, defId != -1 ? defId : item.type_id);
        std::erase_if(enabled, [&](int id) { return kept.count(id) == 0; });
    }
    return enabled;
}

bool ui_ItemAttributes(DlgEnv& env, MissionPage& page) {
    if (page.selCount <= 0) return false;
    const int shown = page.selection[page.selCount - 1];
    if (shown < 0 || shown >= page.itemCount) return false;
    ItemAttributesDialog dialog(env, page);
    return env.runner.runModal(dialog) == 1;
}

}  // namespace qarnedit::dlg
