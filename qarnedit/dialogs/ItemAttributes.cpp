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

// Used both as the text limit of the numeric edits (set in onInit) and as the length readInt reads
// back.
constexpr int kReadChars34 = 34;

using C = AttribCtrl;
// Hold check i shows and writes wpgoal[i].
constexpr C kHolds[4] = {C::Hold1, C::Hold2, C::Hold3, C::Hold4};

// Check boxes over bits of bmsi_attributes, in the order OK writes them.
struct BitBox {
    C id;
    int bit;
};
// The number is the bit's position in bmsi_attributes. onInit shows each bit, and apply writes
// only the bits whose box changed, so bits not listed here (such as 7) are never touched.
constexpr BitBox kBitBoxes[] = {
    {C::RemoveIfLess, 4},
    {C::RemoveIfMore, 5},
    {C::RemoveInMultiplayer, 6},
    {C::Blind, 0},
    {C::Deaf, 20},
    {C::IgnoreGunshots, 14},
    {C::IgnoreYells, 18},
    {C::IgnoreFootsteps, 19},
    {C::Guarding, 1},
    {C::BreakLeft, 2},
    {C::BreakRight, 3},
    {C::Standing, 8},
    {C::Prone, 9},
    {C::Silent, 10},
    {C::Berserk, 11},
    {C::ClimbsLadders, 12},
    {C::NoWater, 13},
    {C::RollsOver, 15},
    {C::Coward, 16},
    {C::Hovering, 17},
};

// Whole-number edits over one field each.
struct IntEdit {
    C id;
    int32_t MissionItem::*field;
};
// Member pointers let onInit and apply share one table. apply clamps only Fov, to 0..360, before
// comparing.
constexpr IntEdit kIntEdits[] = {
    {C::Facing, &MissionItem::facing},
    {C::Pitch, &MissionItem::facing2},
    {C::NoLess, &MissionItem::nolessthan},
    {C::NoMore, &MissionItem::nomorethan},
    {C::Fov, &MissionItem::fov},
    {C::Obliqueness, &MissionItem::obliqueness},
    {C::WpDistance, &MissionItem::wpdistance},
};

// Combos whose entry position is the field's value.
struct PositionCombo {
    C id;
    int32_t MissionItem::*field;
};
// onInit selects each combo by the working copy's value after all combos are filled. apply writes
// the value back only when the selection differs.
constexpr PositionCombo kPositionCombos[] = {
    {C::Layer, &MissionItem::layer},
    {C::MapSymbol, &MissionItem::map_symbol},
    {C::WaypointList, &MissionItem::waypoint_id},
    {C::Group, &MissionItem::group_id},
    {C::GroupRel, &MissionItem::group_rel},
    {C::Team, &MissionItem::team},
    {C::Alert, &MissionItem::alert_state},
    {C::Name, &MissionItem::name_index},
    {C::WpName, &MissionItem::ttoolindex},
};

struct Weapon {
    const char* key;
    int id;
};
// Display order of the Weapon combo. The id is stored as the entry's data and in weapon_type, so
// the ids need not follow the list order.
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

// Indexed by item type. onInit reads only indices 1..6, so entry 0 is never used.
constexpr const char* kTypeKeys[] = {nullptr,       "TYPE_VECHILE", "TYPE_DECORATION",
                                     "TYPE_PERSON", "TYPE_MARKER",  "TYPE_BUILDING",
                                     "TYPE_OBJECT"};

constexpr DlgTextKey<C> kTexts[] = {
    {{}, "ITEMATTRIB"},
    {C::LayerLabel, "LAYER"},
    {C::SubTypeLabel, "SUBTYPE"},
    {C::PositionGroup, "POSITION"},
    {C::XLabel, "X_COORD"},
    {C::YLabel, "Y_COORD"},
    {C::ZLabel, "Z_COORD"},
    {C::Absolute, "ABSOLUTE_HEIGHT", "Med Window Text"},
    {C::FacingGroup, "FACING"},
    {C::HeadingLabel, "HEADING"},
    {C::PitchLabel, "PITCH"},
    {C::MapSymbolLabel, "MAP_SYMBOL"},
    {C::RemoveIfGroup, "REMOVE_IF"},
    {C::RemoveIfLess, "LESS_THAN"},
    {C::NoLessLabel, "PLAYERS"},
    {C::RemoveIfMore, "MORE_THAN"},
    {C::NoMoreLabel, "PLAYERS"},
    {C::RemoveInMultiplayer, "MULTIPLAYER"},
    {C::AiVariablesGroup, "AI_VARIABLES"},
    {C::GroupLabel, "GROUP"},
    {C::TeamLabel, "TEAM"},
    {C::NameLabel, "NAME"},
    {C::FovLabel, "FOV"},
    {C::AccuracyLabel, "WEAPON_ACCURACY"},
    {C::PerceptionLabel, "PERCEPTION"},
    {C::WeaponLabel, "NPC_WEAPON"},
    {C::WaypointsGroup, "WAYPOINTS"},
    {C::WaypointListLabel, "LIST"},
    {C::WpNumberLabel, "NUMBER"},
    {C::WpNameLabel, "NAME"},
    {C::WpDistanceLabel, "DISTANCE"},
    {C::AiAttributesGroup, "AI_ATTRIBUTES"},
    {C::IgnoreGunshots, "IGNORE_GUNSHOTS"},
    {C::IgnoreYells, "IGNORE_YELLS"},
    {C::IgnoreFootsteps, "IGNORE_FOOTSTEPS"},
    {C::Deaf, "DEAF"},
    {C::Blind, "BLIND"},
    {C::Guarding, "GUARDING"},
    {C::Standing, "STANDING"},
    {C::Prone, "PRONE"},
    {C::BreakLeft, "BREAK_LEFT"},
    {C::BreakRight, "BREAK_RIGHT"},
    {C::Silent, "SILENT"},
    {C::NoWater, "NO_WATER"},
    {C::RollsOver, "ROLLS_OVER"},
    {C::Coward, "COWARD"},
    {C::Hovering, "HOVERING"},
    {C::Ok, "OK"},
    {C::Cancel, "CANCEL"},
};

// Made invisible on opening; the first line is never read back either.
constexpr C kNeverRead[] = {C::TimersGroup,    C::MoveTimerLabel,    C::CrouchTimerLabel,
                            C::AttentionLabel, C::AdvanceTimerLabel, C::MoveTimer,
                            C::CrouchTimer,    C::Attention,         C::AdvanceTimer,
                            C::DistancesGroup, C::MaxDistanceLabel,  C::MinDistanceLabel,
                            C::MaxDistance,    C::MinDistance};
// Hidden on opening but still shown from and written back by apply through kPositionCombos,
// kIntEdits, kBitBoxes, the blink pairs and kHolds. Because they keep the opening value, apply
// finds no change and writes nothing for them.
constexpr C kHiddenRead[] = {C::AlertLabel,  C::Alert,       C::ObliquenessLabel,
                             C::Obliqueness, C::Berserk,     C::ClimbsLadders,
                             C::BlinkLabel,  C::BlinkALabel, C::BlinkBLabel,
                             C::BlinkA,      C::BlinkB,      C::ParentA,
                             C::ParentB,     C::HoldLabel,   C::Hold1,
                             C::Hold2,       C::Hold3,       C::Hold4};

// Three column panels hold the groups, each laid out by row and column inside its parent; Cancel
// and OK sit below columns 1 and 2.
DlgTemplate attributesTemplate() {
    DlgTemplate t{"ITEMATTRIBUTES", "Item Attributes", {}};
    using K = CtrlKind;
    // By default a control has no parent, spans one cell and has no flags.
    auto add = [&](C id, K kind, const char* text, int row, int col, C parent = {}, int span = 1,
                   unsigned flags = 0) {
        t.controls.push_back({id, kind, text, row, col, parent, span, flags});
    };
    add(C::Column0, K::Panel, "", 0, 0);
    add(C::Column1, K::Panel, "", 0, 1);
    add(C::Column2, K::Panel, "", 0, 2);
    // Column 0: what the item is and where it stands.
    add(C::KindGroup, K::Group, "", 0, 0, C::Column0);
    // This placeholder remains only for item types outside 1..6; onInit replaces it otherwise.
    add(C::TypeLabel, K::Label, "Type: NA", 0, 0, C::KindGroup, 2);
    add(C::Serial, K::Label, "", 1, 0, C::KindGroup, 2);
    add(C::SubTypeLabel, K::Label, "Subtype", 2, 0, C::KindGroup);
    // Sorted, so fillSubTypes finds the item's entry by its data (the definition index) and not by
    // position.
    add(C::SubType, K::Combo, "", 2, 1, C::KindGroup, 1, kSorted);
    add(C::LayerLabel, K::Label, "Layer", 3, 0, C::KindGroup);
    add(C::Layer, K::Combo, "", 3, 1, C::KindGroup);
    add(C::MapSymbolLabel, K::Label, "Map Symbol", 4, 0, C::KindGroup);
    add(C::MapSymbol, K::Combo, "", 4, 1, C::KindGroup);

    add(C::PositionGroup, K::Group, "Position", 1, 0, C::Column0);
    add(C::MetresLabel, K::Label, "metres", 0, 1, C::PositionGroup);
    add(C::CmLabel, K::Label, "cm", 0, 2, C::PositionGroup);
    const C axisLabels[] = {C::XLabel, C::YLabel, C::ZLabel};
    const C metres[] = {C::X, C::Y, C::Z}, rests[] = {C::XRest, C::YRest, C::ZRest};
    for (int i = 0; i < 3; ++i) {
        add(axisLabels[i], K::Label, "", i + 1, 0, C::PositionGroup);
        add(metres[i], K::Edit, "", i + 1, 1, C::PositionGroup);
        add(rests[i], K::Edit, "", i + 1, 2, C::PositionGroup);
    }
    add(C::Absolute, K::Check, "Absolute Height", 4, 0, C::PositionGroup, 3);

    add(C::FacingGroup, K::Group, "Facing", 2, 0, C::Column0);
    add(C::HeadingLabel, K::Label, "Heading", 0, 0, C::FacingGroup);
    add(C::Facing, K::Edit, "", 0, 1, C::FacingGroup);
    add(C::PitchLabel, K::Label, "Pitch", 1, 0, C::FacingGroup);
    add(C::Pitch, K::Edit, "", 1, 1, C::FacingGroup);

    add(C::RemoveIfGroup, K::Group, "Remove If", 3, 0, C::Column0);
    add(C::RemoveIfLess, K::Check, "Less Than", 0, 0, C::RemoveIfGroup);
    add(C::NoLess, K::Edit, "", 0, 1, C::RemoveIfGroup);
    add(C::NoLessLabel, K::Label, "Players", 0, 2, C::RemoveIfGroup);
    add(C::RemoveIfMore, K::Check, "More Than", 1, 0, C::RemoveIfGroup);
    add(C::NoMore, K::Edit, "", 1, 1, C::RemoveIfGroup);
    add(C::NoMoreLabel, K::Label, "Players", 1, 2, C::RemoveIfGroup);
    add(C::RemoveInMultiplayer, K::Check, "Multiplayer", 2, 0, C::RemoveIfGroup, 3);

    // Column 1: the AI's variables and waypoints.
    add(C::AiVariablesGroup, K::Group, "AI Variables", 0, 0, C::Column1);
    // Each row puts its label in column 0 and its control in column 1, with r advancing once per
    // row.
    struct Row {
        C label, control;
        const char* text;
        K kind;
    } rows[] = {
        {C::GroupLabel, C::Group, "Group", K::Combo},
        {C::GroupRelLabel, C::GroupRel, "", K::Combo},
        {C::TeamLabel, C::Team, "Team", K::Combo},
        {C::NameLabel, C::Name, "Name", K::Combo},
        {C::AlertLabel, C::Alert, "Alert State", K::Combo},
        {C::FovLabel, C::Fov, "FOV", K::Edit},
        {C::AccuracyLabel, C::Accuracy, "Weapon Accuracy", K::Edit},
        {C::PerceptionLabel, C::Perception, "Perception", K::Edit},
        {C::ObliquenessLabel, C::Obliqueness, "Obliqueness", K::Edit},
        {C::WeaponLabel, C::Weapon, "Weapon", K::Combo},
        {C::GrenadesLabel, C::Grenades, "Grenades", K::Edit},
    };
    int r = 0;
    for (const Row& row : rows) {
        add(row.label, K::Label, row.text, r, 0, C::AiVariablesGroup);
        add(row.control, row.kind, "", r++, 1, C::AiVariablesGroup);
    }
    add(C::WaypointsGroup, K::Group, "Waypoints", 1, 0, C::Column1);
    add(C::WaypointListLabel, K::Label, "List", 0, 0, C::WaypointsGroup);
    add(C::WaypointList, K::Combo, "", 0, 1, C::WaypointsGroup, 4);
    add(C::WpNumberLabel, K::Label, "Number", 1, 0, C::WaypointsGroup);
    add(C::WpNumber, K::Edit, "", 1, 1, C::WaypointsGroup, 4);
    add(C::WpNameLabel, K::Label, "Name", 2, 0, C::WaypointsGroup);
    add(C::WpName, K::Combo, "", 2, 1, C::WaypointsGroup, 4);
    add(C::WpDistanceLabel, K::Label, "Distance", 3, 0, C::WaypointsGroup);
    add(C::WpDistance, K::Edit, "", 3, 1, C::WaypointsGroup, 4);
    add(C::HoldLabel, K::Label, "!Hold WP Until Win Condition Completed:", 4, 0, C::WaypointsGroup);
    const char* holds[] = {"1", "2", "3", "4"};
    // The four hold checks share row 4, in columns 1 to 4 after the label.
    for (int i = 0; i < 4; ++i) add(kHolds[i], K::Check, holds[i], 4, 1 + i, C::WaypointsGroup);

    add(C::TimersGroup, K::Group, "Timers (seconds)", 2, 0, C::Column1);
    const C timerLabels[] = {C::MoveTimerLabel, C::CrouchTimerLabel, C::AttentionLabel,
                             C::AdvanceTimerLabel};
    const C timers[] = {C::MoveTimer, C::CrouchTimer, C::Attention, C::AdvanceTimer};
    for (int i = 0; i < 4; ++i) {
        add(timerLabels[i], K::Label, "", i, 0, C::TimersGroup);
        add(timers[i], K::Edit, "", i, 1, C::TimersGroup);
    }
    add(C::DistancesGroup, K::Group, "Engagement Distances (m)", 3, 0, C::Column1);
    add(C::MaxDistanceLabel, K::Label, "Max", 0, 0, C::DistancesGroup);
    add(C::MaxDistance, K::Edit, "", 0, 1, C::DistancesGroup);
    add(C::MinDistanceLabel, K::Label, "Min", 1, 0, C::DistancesGroup);
    add(C::MinDistance, K::Edit, "", 1, 1, C::DistancesGroup);

    // Column 2: the AI's attributes and blink groups.
    add(C::AiAttributesGroup, K::Group, "AI Attributes", 0, 0, C::Column2);
    const C boxes[] = {C::IgnoreGunshots, C::IgnoreYells, C::IgnoreFootsteps, C::Deaf,
                       C::Blind,          C::Guarding,    C::Standing,        C::Prone,
                       C::BreakLeft,      C::BreakRight,  C::Silent,          C::NoWater,
                       C::RollsOver,      C::Coward,      C::Hovering,        C::Berserk,
                       C::ClimbsLadders};
    // Only Berserk and ClimbsLadders, which kTexts has no key for, get template text; dlg_SetTexts
    // names the other boxes.
    r = 0;
    for (C id : boxes)
        add(id, K::Check,
            id == C::Berserk         ? "Berserk"
            : id == C::ClimbsLadders ? "!Can climb ladders"
                                     : "",
            r++, 0, C::AiAttributesGroup);
    add(C::BlinkFrame, K::Group, "", 1, 0, C::Column2);
    add(C::BlinkLabel, K::Label, "Blink Group", 0, 0, C::BlinkFrame, 3);
    add(C::BlinkALabel, K::Label, "Group A", 1, 0, C::BlinkFrame);
    add(C::BlinkA, K::Edit, "", 1, 1, C::BlinkFrame);
    add(C::ParentA, K::Check, "Parent", 1, 2, C::BlinkFrame);
    add(C::BlinkBLabel, K::Label, "Group B", 2, 0, C::BlinkFrame);
    add(C::BlinkB, K::Edit, "", 2, 1, C::BlinkFrame);
    add(C::ParentB, K::Check, "Parent", 2, 2, C::BlinkFrame);

    add(C::Cancel, K::Button, "Cancel", 1, 1);
    add(C::Ok, K::DefButton, "OK", 1, 2);
    return t;
}

// ---- Which controls apply to which items ---------------------------------------------------

bool among(int32_t id, std::initializer_list<int32_t> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Gives the controls that apply to one item with this type and definition id. Persons keep all but
// Hovering and the holds, vehicles a fixed list, and other types a list that depends on the id. A
// type not handled here keeps all controls.
std::set<C> keptControls(int32_t type, int32_t defId) {
    const std::set<C>& all = ui_AttributeControls();
    switch (type) {
        case kItemPerson: {
            std::set<C> kept = all;
            for (C id : {C::Hovering, C::Hold1, C::Hold2, C::Hold3, C::Hold4}) kept.erase(id);
            return kept;
        }
        case kItemVehicle:
            return {C::Facing,         C::Pitch,       C::MapSymbol,       C::Team,
                    C::Name,           C::Fov,         C::Accuracy,        C::Perception,
                    C::WaypointList,   C::WpNumber,    C::WpDistance,      C::WpName,
                    C::IgnoreGunshots, C::IgnoreYells, C::IgnoreFootsteps, C::Deaf,
                    C::Blind,          C::Guarding,    C::Hovering};
        case kItemDecoration:
            if (among(defId, {1041, 1042}))
                return {C::Facing, C::Pitch, C::MapSymbol, C::Team, C::Name};
            return {C::Facing, C::Pitch, C::MapSymbol, C::Team};
        case kItemBuilding:
            return {C::Facing, C::Pitch, C::MapSymbol, C::Team, C::Name};
        case kItemObject:
            if (defId == 4015) return {C::Facing, C::Pitch, C::MapSymbol, C::Team, C::Name};
            if (among(defId, {4035, 4036, 4043, 4044, 4128, 4129, 4130, 4136, 4137}))
                return {C::Facing, C::Pitch, C::Team};
            if (among(defId, {4047, 4048, 4049, 4126, 4127}))
                return {C::Facing,       C::Pitch,    C::MapSymbol, C::Team,
                        C::WaypointList, C::WpNumber, C::Blind};
            return {C::Facing, C::Pitch, C::MapSymbol, C::Team};
        case kItemMarker:
            if (defId == kWaypointMarkerId)
                return {C::Facing,       C::MapSymbol, C::MoveTimer,  C::Team,
                        C::WaypointList, C::WpNumber,  C::WpDistance, C::WpName,
                        C::Hold1,        C::Hold2,     C::Hold3,      C::Hold4};
            if (defId == kRadiusMarkerId) return {C::MapSymbol, C::WpDistance};
            if (among(defId, {kAreaTriggerMarkerId, 6088})) return {C::WpNumber};
            if (among(defId, {6026, 6027, 6028, 6092, 6093}))
                return {C::Facing, C::MapSymbol, C::Team};
            if (among(defId, {6001, 6003, 6004, 6090, 6091, 6094, 6096, 6097, 6098, 6099}))
                return {C::Facing, C::Pitch, C::MapSymbol, C::Team};
            if (among(defId, {6002, 6095}))
                return {C::Facing, C::Pitch, C::MapSymbol, C::Team, C::WpNumber};
            // A marker id not listed here keeps nothing. Any selection holding such a marker
            // therefore disables every control in ui_AttributeControls.
            return {};
        default:
            return all;
    }
}

// ---- The dialog ----------------------------------------------------------------------------

class ItemAttributesDialog final : public DlgController {
public:
    // shown_ is the item selected last, and wc_ is a copy of it. The constructor needs selCount >
    // 0 and a valid index, which ui_ItemAttributes checks before constructing.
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
    // Reads the view's shared flag, so the box's state carries over to the rest of the editor and
    // to the next dialog.
    bool absolute() const { return (env_.view.showFlags & kShowAbsoluteHeight) != 0; }
    int32_t heightAt(int32_t x, int32_t y) const { return terrain_HeightAt(page_, x, y); }
    int32_t readInt(DlgView<C> host, C id) const { return dlg_GetInt(host, id, kReadChars34); }
    // Z is shown relative to the ground or absolute, depending on absolute().
    int32_t readZ(DlgView<C> host) const {
        return dlg_Join256(readInt(host, C::Z), readInt(host, C::ZRest));
    }
    // Same split as Numeric Move/Copy: 1/256 m units as whole metres and a remainder. For example,
    // 300 shows as 1 and 44.
    void showSplit(DlgView<C> host, C id, C idRest, int32_t value) {
        dlg_SetInt(host, id, value >> 8);
        dlg_SetInt(host, idRest, value & 255);
    }
    // Enables only what every selected item keeps. defId -1 uses each item's own type_id, while
    // any other value judges all items as that definition. Controls outside ui_AttributeControls
    // (X, SubType, Layer, Group…) are never disabled here.
    void enableControls(DlgView<C> host, int32_t defId) {
        const std::set<C> kept = ui_AttributeControlsEnabled(page_, defId);
        for (C id : ui_AttributeControls()) host.setEnabled(id, kept.count(id) != 0);
    }
    // For example, 3 and "Alpha" give " 3 - Alpha" before the conversion to display text.
    std::string numbered(long long n, const char* text) const {
        return dlg_FromPage(dlg_Format("%2i - %s", {n, std::string_view(text)}));
    }

    void fillCombos(DlgView<C> host);
    void fillSubTypes(DlgView<C> host);
    void toggleAbsolute(DlgView<C> host);
    // Calls f on every selected item in page_, including the shown one, and skips indices outside
    // the item table. wc_ is not updated, so it keeps the values shown at opening for later
    // comparisons.
    template <typename F>
    void forSelected(F f) {
        for (int s = 0; s < page_.selCount; ++s) {
            const int i = page_.selection[s];
            if (i >= 0 && i < page_.itemCount) f(page_.items[i]);
        }
    }
    void applySubType();
    void apply(DlgView<C> host);

    DlgEnv& env_;
    MissionPage& page_;
    int shown_;
    // Apart from type_id and defIndex, which a SubType change updates, it holds the values at
    // opening; apply compares every control against it.
    MissionItem wc_;  // the working copy: the shown item as the dialog has it
};

// First the texts, then the hiding, then enabling by each item's own definition. The combos and
// sub-types are filled before the plain values are shown.
void ItemAttributesDialog::onInit(DlgHost& raw) {
    const DlgView<C> host(raw);
    dlg_SetTexts(host, engine(), kTexts);
    for (C id : kNeverRead) host.setVisible(id, false);
    for (C id : kHiddenRead) host.setVisible(id, false);
    host.setVisible(C::BlinkFrame, false);  // all it holds is hidden
    enableControls(host, -1);
    fillCombos(host);
    // Types outside 1..6 keep the template's "Type: NA".
    if (wc_.type >= 1 && wc_.type <= 6)
        host.setText(C::TypeLabel, dlg_Text(engine(), "Item Type", kTypeKeys[wc_.type]));
    for (int i = 0; i < 4; ++i) host.setChecked(kHolds[i], wc_.wpgoal[i] != 0);
    host.setText(C::Serial, dlg_TextFmt(engine(), "Items", "SSN", {(long long)wc_.id}));

    host.setChecked(C::Absolute, absolute());
    showSplit(host, C::X, C::XRest, wc_.x);
    showSplit(host, C::Y, C::YRest, wc_.y);
    // Stored z is relative to the ground. In absolute mode the ground height at the item's x and y
    // is added in 64 bits and then saturated. For example, z 512 on ground 1280 shows as 1792,
    // that is 7 and 0.
    const int64_t z = int64_t(wc_.z) + (absolute() ? heightAt(wc_.x, wc_.y) : 0);
    showSplit(host, C::Z, C::ZRest, util_Saturate(z));

    for (const IntEdit& e : kIntEdits) dlg_SetInt(host, e.id, wc_.*e.field);
    dlg_SetInt(host, C::WpNumber, wc_.wpnumber);
    dlg_SetInt(host, C::Accuracy, wc_.waccuracy2);
    dlg_SetInt(host, C::Perception, wc_.perception2);
    dlg_SetInt(host, C::Grenades, wc_.grenades);
    dlg_SetInt(host, C::BlinkA, wc_.blink_group_a);
    dlg_SetInt(host, C::BlinkB, wc_.blink_group_b);
    for (const BitBox& b : kBitBoxes) host.setChecked(b.id, (wc_.bmsi_attributes >> b.bit) & 1);
    host.setChecked(C::ParentA, wc_.blink_parent_a & 1);
    host.setChecked(C::ParentB, wc_.blink_parent_b & 1);
    // The limits are set after the values are shown and match the length readInt reads back.
    for (C id : {C::X, C::XRest, C::Y, C::YRest, C::Z, C::ZRest, C::Facing, C::Pitch, C::NoLess,
                 C::NoMore, C::Fov, C::Accuracy, C::Perception, C::Obliqueness, C::Grenades,
                 C::WpNumber, C::WpDistance, C::BlinkA, C::BlinkB})
        host.setTextLimit(id, kReadChars34);
}

// Fills the combos in which the entry position is the stored value. Symbols, groups and waypoint
// lists start with a "none" entry so that position g holds id g. Layers have no such entry, so
// position i is layer i and is labelled i + 1.
void ItemAttributesDialog::fillCombos(DlgView<C> host) {
    EngineContext& e = engine();
    const std::string none = dlg_Text(e, "Med Resources", "NONE");

    std::vector<std::string> layers;
    for (int i = 0; i < kMaxLayers; ++i) {
        const char* name = page_.layers[i].name;
        // An unnamed layer gets the numbered LAYERNAME text in place of its own name.
        layers.push_back(name[0] != 0
                             ? numbered(i + 1, name)
                             : dlg_TextFmt(e, "Dialog Message", "LAYERNAME", {(long long)i + 1}));
    }
    dlg_FillPositions(host, C::Layer, layers);

    std::vector<std::string> symbols{none};
    for (const char* key :
         {"CIRCLE", "FILLEDCIRCLE", "DIAMOND", "CROSS", "PERSON", "BOX", "CIRCLEX", "TRIANGLE"})
        symbols.push_back(dlg_Text(e, "Map Symbols", key));
    dlg_FillPositions(host, C::MapSymbol, symbols);

    std::vector<std::string> groups{none};
    for (int g = 1; g < kMaxGroups; ++g) groups.push_back(numbered(g, page_.groups[g].description));
    dlg_FillPositions(host, C::Group, groups);
    dlg_FillPositions(host, C::GroupRel, groups);

    std::vector<std::string> teams;
    for (const char* key : {"NEUTRALTEAM", "GOODTEAM", "EVILTEAM", "YELLOWTEAM", "VIOLETTEAM"})
        teams.push_back(dlg_Text(e, "Teams", key));
    dlg_FillPositions(host, C::Team, teams);

    dlg_FillPositions(host, C::Name,
                      dlg_NumberedTexts(env_.weaponTable, "PeopleNames", "STRNAME%0.3i"));
    std::vector<std::string> alerts;
    for (const char* key : {"GREEN", "YELLOW", "RED"}) alerts.push_back(dlg_Text(e, "Colors", key));
    dlg_FillPositions(host, C::Alert, alerts);

    std::vector<DlgEntry> weapons;
    for (const Weapon& w : kWeapons) weapons.push_back({dlg_Text(e, "Weapons", w.key), w.id});
    // Weapon entries carry the weapon id as data, so the combo is selected by weapon_type and not
    // by position.
    dlg_Fill(host, C::Weapon, weapons);
    dlg_SelectData(host, C::Weapon, wc_.weapon_type);

    std::vector<std::string> lists{none};
    for (int w = 1; w < kMaxWaypointLists; ++w)
        lists.push_back(numbered(w, page_.waypoints[w].description));
    dlg_FillPositions(host, C::WaypointList, lists);
    dlg_FillPositions(host, C::WpName,
                      dlg_NumberedTexts(env_.weaponTable, "WPNames", "STRWPNAME%0.3i"));

    // Runs after every position combo has been filled, so each selection finds its entries.
    for (const PositionCombo& c : kPositionCombos) dlg_SelectData(host, c.id, wc_.*c.field);
    fillSubTypes(host);
}

// Lists the definitions of the item's type, with the definition index as each entry's data. Hidden
// definitions appear only with showAll, except the item's own, so its current sub-type can always
// be selected.
void ItemAttributesDialog::fillSubTypes(DlgView<C> host) {
    host.clearItems(C::SubType);
    for (int i = 0; i < defs().count; ++i) {
        const ItemDef& d = defs().defs[i];
        if (d.type != wc_.type) continue;
        if ((d.attributes & kAttribHiddenMask) != 0 && !env_.showAll && i != wc_.defIndex) continue;
        host.addItem(C::SubType, dlg_PageText(d.name), i);
    }
    // The item's own definition, not the first whose name begins alike.
    for (int i = 0, n = host.count(C::SubType); i < n; ++i) {
        if (host.itemData(C::SubType, i) == wc_.defIndex) {
            host.setCurrentIndex(C::SubType, i);
            return;
        }
    }
    // When the item's definition is not in the list, a placeholder with data -1 is added and
    // selected. Choosing it later restores the page item's own definition.
    host.setCurrentIndex(C::SubType, host.addItem(C::SubType, dlg_Placeholder(wc_.type_id), -1));
}

// Converts the Z edits between relative and absolute by adding or subtracting the ground height at
// the opening x and y, not at what the X and Y edits now hold. It acts only when the box and the
// shared flag disagree.
void ItemAttributesDialog::toggleAbsolute(DlgView<C> host) {
    const int32_t h = heightAt(wc_.x, wc_.y);
    const int32_t z = readZ(host);
    const bool on = host.checked(C::Absolute);
    if (on && !absolute()) {
        env_.view.showFlags |= kShowAbsoluteHeight;
        showSplit(host, C::Z, C::ZRest, util_Saturate(int64_t(z) + h));
    } else if (!on && absolute()) {
        env_.view.showFlags &= ~uint32_t(kShowAbsoluteHeight);
        showSplit(host, C::Z, C::ZRest, util_Saturate(int64_t(z) - h));
    }
    if (env_.ports.refreshInfo) env_.ports.refreshInfo();
}

void ItemAttributesDialog::onCommand(DlgHost& raw, int id, DlgEvent event) {
    const DlgView<C> host(raw);
    if (C(id) == C::SubType && event == DlgEvent::SelChanged) {
        // -1 stands for the placeholder or for no selection.
        const int64_t d = dlg_SelectedData(host, C::SubType, -1);
        if (d >= 0 && d < defs().count) {
            wc_.type_id = defs().defs[d].id;
            wc_.defIndex = int32_t(d);
        } else {
            wc_.type_id = page_.items[shown_].type_id;
            wc_.defIndex = page_.items[shown_].defIndex;
        }
        // The chosen sub-type's id now decides what is enabled for every selected item, not each
        // item's own id.
        enableControls(host, wc_.type_id);
    } else if (C(id) == C::Absolute) {
        toggleAbsolute(host);
    } else if (C(id) == C::Ok) {
        apply(host);
        // All writes to the page happen in apply, so Cancel leaves the items untouched.
        host.endDialog(1);
    } else if (C(id) == C::Cancel) {
        host.endDialog(0);
    }
}

// Acts only when the user picked a different definition, and only on selected items of the shown
// item's type. With random_size >= 1, the chosen name is cut after its first '_' and a two-digit
// number (randomIndex's result plus one) is appended. For example, "abc_02" with size 3 becomes
// one of "abc_01".."abc_03".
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
        // When the numbered name is not found, the item keeps the sub-type the user chose.
        if (d >= 0) {
            item.defIndex = d;
            item.type_id = defs().defs[d].id;
        }
    });
    if (env_.ports.invalidateMain) env_.ports.invalidateMain();
}

// Every control is compared with wc_, the value shown at opening, and written to all selected
// items only if it changed. Fields the user left alone therefore keep each item's own value.
// applySubType runs first because it compares against the page's shown item before anything else
// is written.
void ItemAttributesDialog::apply(DlgView<C> host) {
    applySubType();

    for (const PositionCombo& c : kPositionCombos) {
        // With nothing selected, the default is wc_'s own value, which counts as unchanged.
        const auto v = int32_t(dlg_SelectedData(host, c.id, wc_.*c.field));
        if (v != wc_.*c.field) forSelected([&](MissionItem& item) { item.*c.field = v; });
    }
    for (int i = 0; i < 4; ++i) {
        const bool on = host.checked(kHolds[i]);
        if (on != (wc_.wpgoal[i] != 0))
            forSelected([&](MissionItem& item) { item.wpgoal[i] = on ? 1 : 0; });
    }

    const auto weapon = int32_t(dlg_SelectedData(host, C::Weapon, wc_.weapon_type));
    if (weapon != wc_.weapon_type) {
        forSelected([&](MissionItem& item) {
            item.weapon_type = weapon;
            // Ids as in kWeapons: 1 and 2 set engagement distances 100/500, 6 sets 100/300, and 8
            // and 9 set 5/100. Other weapons leave edistances as they were.
            if (weapon == 1 || weapon == 2) item.edistances[0] = 100, item.edistances[1] = 500;
            if (weapon == 6) item.edistances[0] = 100, item.edistances[1] = 300;
            if (weapon == 8 || weapon == 9) item.edistances[0] = 5, item.edistances[1] = 100;
        });
    }

    // Read unsigned and capped at 50 before narrowing, so 80 is stored as 50.
    const auto grenades = int8_t(std::min<uint32_t>(dlg_GetUnsigned(host, C::Grenades), 50));
    if (grenades != wc_.grenades) forSelected([&](MissionItem& item) { item.grenades = grenades; });

    const int32_t x = dlg_Join256(readInt(host, C::X), readInt(host, C::XRest));
    if (x != wc_.x) forSelected([&](MissionItem& item) { item.x = x; });
    const int32_t y = dlg_Join256(readInt(host, C::Y), readInt(host, C::YRest));
    if (y != wc_.y) forSelected([&](MissionItem& item) { item.y = y; });
    const int32_t z = readZ(host);
    const MissionItem& shown = page_.items[shown_];
    // X and Y are written above, so heights come from the new positions. For example, a typed
    // absolute 1792 over ground 1280 gives 512, which is unchanged if wc_.z is 512. When it does
    // change, each item gets the typed value minus the ground under that item.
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
        // Clamped before the comparison, so typing 400 stores 360.
        if (e.id == C::Fov) v = std::clamp(v, 0, 360);
        if (v != wc_.*e.field) forSelected([&](MissionItem& item) { item.*e.field = v; });
    }
    // Read as real numbers and compared with the stored integers. For example, 5.0 over a stored 5
    // counts as unchanged, while a real change is stored through util_Truncate.
    const std::pair<C, int32_t MissionItem::*> reals[] = {
        {C::Accuracy, &MissionItem::waccuracy2}, {C::Perception, &MissionItem::perception2}};
    for (const auto& [id, field] : reals) {
        const double v = dlg_GetReal(host, id, kReadChars34);
        if (v != double(wc_.*field)) {
            const int32_t stored = util_Truncate(v);
            forSelected([&, field = field](MissionItem& item) { item.*field = stored; });
        }
    }

    const int32_t number = readInt(host, C::WpNumber);
    // Only the working copy's type_id decides the limit. When it is exceeded, a message is shown,
    // wpnumber is not written and the rest of apply still runs.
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

    // Only changed boxes are written, each as a set or clear of its one bit, so every item keeps
    // its other attribute bits.
    for (const BitBox& b : kBitBoxes) {
        const bool on = host.checked(b.id);
        if (on == (((wc_.bmsi_attributes >> b.bit) & 1) != 0)) continue;
        const int32_t mask = int32_t(1u << b.bit);
        forSelected([&](MissionItem& item) {
            item.bmsi_attributes =
                on ? (item.bmsi_attributes | mask) : (item.bmsi_attributes & ~mask);
        });
    }
    const std::pair<C, int8_t MissionItem::*> blinks[] = {{C::BlinkA, &MissionItem::blink_group_a},
                                                          {C::BlinkB, &MissionItem::blink_group_b}};
    for (const auto& [id, field] : blinks) {
        // Read unsigned and capped at 127 so the value fits the int8_t field.
        const auto v = int8_t(std::min<uint32_t>(dlg_GetUnsigned(host, id), 127));
        if (v != wc_.*field)
            forSelected([&, field = field](MissionItem& item) { item.*field = v; });
    }
    const std::pair<C, int8_t MissionItem::*> parents[] = {
        {C::ParentA, &MissionItem::blink_parent_a}, {C::ParentB, &MissionItem::blink_parent_b}};
    for (const auto& [id, field] : parents) {
        const bool on = host.checked(id);
        // Only bit 0 of the parent fields is shown or changed; the other bits are kept per item.
        if (on == ((wc_.*field & 1) != 0)) continue;
        forSelected([&, field = field](MissionItem& item) {
            item.*field = int8_t(on ? (item.*field | 1) : (item.*field & ~1));
        });
    }
}

}  // namespace

// The controls enableControls may disable; every other control stays enabled.
const std::set<AttribCtrl>& ui_AttributeControls() {
    static const std::set<AttribCtrl> all = {
        C::Facing,         C::Pitch,        C::MapSymbol,
        C::MoveTimer,      C::CrouchTimer,  C::Attention,
        C::AdvanceTimer,   C::Team,         C::Alert,
        C::Name,           C::Fov,          C::Accuracy,
        C::Grenades,       C::Perception,   C::Obliqueness,
        C::MinDistance,    C::MaxDistance,  C::WaypointList,
        C::WpNumber,       C::WpDistance,   C::WpName,
        C::Weapon,         C::RemoveIfLess, C::NoLess,
        C::RemoveIfMore,   C::NoMore,       C::RemoveInMultiplayer,
        C::IgnoreGunshots, C::IgnoreYells,  C::IgnoreFootsteps,
        C::Deaf,           C::Blind,        C::Guarding,
        C::BreakLeft,      C::BreakRight,   C::Standing,
        C::Prone,          C::Silent,       C::Berserk,
        C::ClimbsLadders,  C::NoWater,      C::RollsOver,
        C::Coward,         C::Hovering,     C::Hold1,
        C::Hold2,          C::Hold3,        C::Hold4};
    return all;
}

// Starts from every control and removes what any selected item does not keep, which gives the
// intersection. For example, a person plus a vehicle gives the vehicle's list minus Hovering. With
// no valid selection everything stays enabled.
std::set<AttribCtrl> ui_AttributeControlsEnabled(const MissionPage& page, int32_t defId) {
    std::set<AttribCtrl> enabled = ui_AttributeControls();
    for (int s = 0; s < page.selCount; ++s) {
        const int i = page.selection[s];
        if (i < 0 || i >= page.itemCount) continue;
        const MissionItem& item = page.items[i];
        // A defId other than -1 makes every item be judged as that definition, with its own type.
        const std::set<C> kept = keptControls(item.type, defId != -1 ? defId : item.type_id);
        std::erase_if(enabled, [&](C id) { return kept.count(id) == 0; });
    }
    return enabled;
}

bool ui_ItemAttributes(DlgEnv& env, MissionPage& page) {
    // Checks what the dialog's constructor needs: at least one selected item, with the last one
    // inside the item table.
    if (page.selCount <= 0) return false;
    const int shown = page.selection[page.selCount - 1];
    if (shown < 0 || shown >= page.itemCount) return false;
    ItemAttributesDialog dialog(env, page);
    return env.runner.runModal(dialog) == 1;
}

}  // namespace qarnedit::dlg
