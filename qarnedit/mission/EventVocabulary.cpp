#include "qarnedit/mission/EventVocabulary.h"

#include <cstdio>
#include <initializer_list>

#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit {

namespace {

// Serves as the fallback name for out-of-range ids, as the label of variables whose list is None,
// and as entry 0 of several value lists.
constexpr VocabText kNull{"NULL", "Null"};
// Returned as is by the describe functions when an id has no row; it is never looked up in a text
// table.
constexpr const char* kUnknown = "???";

// Fills the variable slots of rows that take fewer values.
constexpr VariableSpec kNoVar{};
constexpr VariableSpec kGroup1{{"GROUP1", "Group 1"}, ValueList::Groups};
constexpr VariableSpec kGroup2{{"GROUP2", "Group 2"}, ValueList::Groups};
constexpr VariableSpec kGroup{{"GROUP", "Group"}, ValueList::Groups};
constexpr VariableSpec kNumUnits{{"NUM_UNITS", "Num Units"}, ValueList::UpTo128};
constexpr VariableSpec kWaypointList{{"WAYPOINT_LIST", "Waypoint List"}, ValueList::WaypointLists};
constexpr VariableSpec kWaypointNumber{{"WAYPOINT_NUMBER", "Waypoint Number"},
                                       ValueList::WaypointNumbers};
constexpr VariableSpec kArea{{"AREA", "Area"}, ValueList::Areas};
constexpr VariableSpec kItemGroup{{"ITEM_GROUP", "Item Group"}, ValueList::Groups};
constexpr VariableSpec kEventNumber{{"EVENT_ID", "Event Number"}, ValueList::Events};
constexpr VariableSpec kCampaignVariable{{"CAMP_VAR_ID", "Campaign Variable Number"},
                                         ValueList::CampaignVariables};

// Each row's position equals its kind id, which lets at index by id. whenTrue and whenFalse are
// forms whose %i take row slots v[3] to v[5]. Kind 1 has no forms of its own because group
// triggers are described through kConditions.
constexpr TriggerKindInfo kKinds[] = {
    {0, kNull, kNoVar, kNull, kNull},
    {1, {"GROUP", "Group"}, kNoVar, {}, {}},
    {2,
     {"EVENT", "Event"},
     kEventNumber,
     {"EVENT_TRIGGERED", "Event %i has been triggered"},
     {"EVENT_NOT_TRIGGERED", "Event %i has not been triggered"}},
    {3,
     {"CAMPAIGN_VARIABLE", "CampVar"},
     kCampaignVariable,
     {"CAMPAIGN_VARIABLE_SET", "Campaign variable %i has been set"},
     {"CAMPAIGN_VARIABLE_NOT_SET", "Campaign variable %i has not been set"}},
    {4,
     {"SECOND_TIME", "2nd Time"},
     kNoVar,
     {"SECOND_TIME_THROUGH", "This is the 2nd time through"},
     {"NOT_SECOND_TIME_THROUGH", "This is not the 2nd time through"}},
    {5,
     {"SQUADMATES", "SquadMates"},
     kNoVar,
     {"SQUADMATES_ARE_ON", "Squadmates are on"},
     {"SQUADMATES_ARE_OFF", "Squadmates are off"}},
};
// The one trigger kind whose row slot v[2] selects a group condition and whose editor row offers
// that choice.
constexpr int kGroupKind = 1;

// Positions equal condition ids. Each row holds up to three variables, and the %i placeholders in
// its forms take them in the same order. Row 0 uses the same text for true and false.
constexpr GroupConditionInfo kConditions[] = {
    {0, kNull, {}, {"GROUP-NULL", "Group - null"}, {"GROUP-NULL", "Group - null"}},
    {1,
     {"SEEN_ENEMY", "Seen Enemy"},
     {kGroup1, kGroup2, kNoVar},
     {"SEEN_ENEMY_TRUE", "Group %i sees Group %i"},
     {"SEEN_ENEMY_FALSE", "Group %i does not see Group %i"}},
    {2,
     {"HAS_TARGETED", "Has Targeted"},
     {kGroup1, kGroup2, kNoVar},
     {"HAS_TARGETED_TRUE", "Group %i has targeted Group %i"},
     {"HAS_TARGETED_FALSE", "Group %i has not targeted Group %i"}},
    {3,
     {"CONDITION_RED", "Condition Red"},
     {kGroup1, kNoVar, kNoVar},
     {"CONDITION_RED_TRUE", "Group %i is at red alert"},
     {"CONDITION_RED_FALSE", "Group %i is not at red alert"}},
    {4,
     {"ALL_DESTROYED", "All Destroyed"},
     {kGroup1, kNoVar, kNoVar},
     {"ALL_DESTROYED_TRUE", "Group %i has been destroyed"},
     {"ALL_DESTROYED_FALSE", "Group %i has not been destroyed"}},
    {5,
     {"ANY_ALIVE", "Any Alive"},
     {kGroup1, kNoVar, kNoVar},
     {"ANY_ALIVE_TRUE", "Group %i is still alive"},
     {"ANY_ALIVE_FALSE", "Group %i has been destroyed"}},
    {6,
     {"LOST_X_UNITS", "Lost X Units"},
     {kGroup1, kNumUnits, kNoVar},
     {"LOST_X_UNITS_TRUE", "Group %i has lost %i or more units"},
     {"LOST_X_UNITS_FALSE", "Group %i has not lost %i or more units"}},
    {7,
     {"REACHED_WAYPOINT", "Reached Waypoint"},
     {kGroup1, kWaypointList, kWaypointNumber},
     {"REACHED_WAYPOINT_TRUE", "Group %i reaches waypoint %i, %i"},
     {"REACHED_WAYPOINT_FALSE", "Group %i has not reached waypoint %i, %i"}},
    {8,
     {"FINISHES_WAYPOINT", "Finishes Waypoint"},
     {kGroup1, kWaypointList, kNoVar},
     {"FINISHES_WAYPOINT_TRUE", "Group %i finishes waypoint list"},
     {"FINISHES_WAYPOINT_FALSE", "Group %i has not finished waypoint list"}},
    {9,
     {"ALL_INTACT", "All Intact"},
     {kGroup1, kNoVar, kNoVar},
     {"ALL_INTACT_TRUE", "Group %i is all intact"},
     {"ALL_INTACT_FALSE", "Group %i is not all intact"}},
    {10,
     {"AREA_TRIGGER", "Area Trigger"},
     {kGroup, kArea, kNoVar},
     {"AREA_TRIGGER_TRUE", "Group %i is within area %i"},
     {"AREA_TRIGGER_FALSE", "Group %i is not within area %i"}},
    {11,
     {"HOLDS_ITEM", "Holds Item"},
     {kGroup, kItemGroup, kNoVar},
     {"HOLDS_ITEM_TRUE", "Group %i holds group %i"},
     {"HOLDS_ITEM_FALSE", "Group %i does not hold group %i"}},
    {12,
     {"HAS_X_UNITS", "Has X Units"},
     {kGroup1, kNumUnits, kNoVar},
     {"HAS_X_UNITS_TRUE", "Group %i has %i or more units"},
     {"HAS_X_UNITS_FALSE", "Group %i has less than %i units"}},
    {13,
     {"GROUP_SHOT_GROUP", "Shot Enemy"},
     {kGroup1, kGroup2, kNoVar},
     {"GROUP_SHOT_GROUP_TRUE", "Group %i has shot group %i"},
     {"GROUP_SHOT_GROUP_FALSE", "Group %i has not shot group %i"}},
    {14,
     {"CONDITION_YELLOW", "Condition Yellow"},
     {kGroup1, kNoVar, kNoVar},
     {"CONDITION_YELLOW_TRUE", "Group %i is at yellow alert"},
     {"CONDITION_YELLOW_FALSE", "Group %i is not at yellow alert"}},
};

// kSubGoalWon and kSubGoalLost share key and label but name different lists, so won and lost sub
// goals offer entries from the win or the lose conditions.
constexpr VariableSpec kAreaId{{"AREA_ID", "Area ID"}, ValueList::Areas};
constexpr VariableSpec kSubGoalWon{{"SUB_GOAL_NUMBER", "Sub Goal Number"},
                                   ValueList::WinConditions};
constexpr VariableSpec kSubGoalLost{{"SUB_GOAL_NUMBER", "Sub Goal Number"},
                                    ValueList::LoseConditions};

// Positions equal action type ids. Rows flagged true (types 3, 12 and 13) take an AI change
// subtype, and their description ends in %s for that change's text. Type 16's description ends in
// "team ", and the team colour is appended afterwards.
constexpr ActionTypeInfo kActions[] = {
    {0, kNull, false, {}, kNull},
    {1,
     {"REDIRECT_GROUP_TO", "Redirect Group To"},
     false,
     {kGroup, kWaypointList},
     {"GROUP_REDIRECT_TO", "Redirect group %i to waypoint list %i"}},
    {2, {"KILL_GROUP", "Kill Group"}, false, {kGroup}, {"ELIMINATE_GROUP", "Eliminate group %i"}},
    {3,
     {"CHANGE_GROUP_AI", "Change Group AI"},
     true,
     {kGroup},
     {"CHANGE_GROUP", "Change group %i%s"}},
    {4,
     {"VAPORIZE_GROUP", "Vaporize Group"},
     false,
     {kGroup},
     {"VAPORIZE_GROUP_NUM", "Vaporize group %i"}},
    {5,
     {"SET_CAMPAIGN_VARIABLE", "Set Campaign Variable"},
     false,
     {kCampaignVariable, {{"VARIABLE_STATUS", "Variable Status"}, ValueList::ZeroOne}},
     {"SET_CAMPAIGN_VARIABLE_NUM", "Set campaign variable %i to %i"}},
    {6,
     {"OUTPUT_TEXT", "Output Text"},
     false,
     {VariableSpec{{"TEXT_ID", "Text ID"}, ValueList::UpTo999}},
     {"TEXT_MESSAGE", "Text message %i"}},
    {7,
     {"PLAY_WAVLIST", "Play WavList"},
     false,
     {VariableSpec{{"WAV_LIST_NUMBER", "Wav List Number"}, ValueList::UpTo999}},
     {"PLAY_WAV_FILE_LIST", "Play wav file list %i"}},
    {8, {"BLUE_WIN", "Blue Win"}, false, {}, {"BLUE_WIN", "Blue Win"}},
    {9, {"RED_WIN", "Red Win"}, false, {}, {"RED_WIN", "Red Win"}},
    {10, {"GREEN_WIN", "Green (Neutral) Win"}, false, {}, {"GREEN_WIN", "Green (Neutral) Win"}},
    {11,
     {"GROUP_VELOCITY", "Group Velocity"},
     false,
     {kGroup, {{"VELOCITY_KPH", "Velocity (kph)"}, ValueList::UpTo100}},
     {"SET_GROUP_TO_SPEED", "Set group %i to %ikph"}},
    {12,
     {"AREA_AI_RED", "Area AI, Red"},
     true,
     {kAreaId},
     {"CHANGE_ALL_RED_IN_AREA", "Change all Red in area %i%s"}},
    {13,
     {"AREA_AI_BLUE", "Area AI, Blue"},
     true,
     {kAreaId},
     {"CHANGE_ALL_BLUE_IN_AREA", "Change all Blue in area %i%s"}},
    {14,
     {"SUB_GOAL_WON", "Sub Goal Won"},
     false,
     {kSubGoalWon},
     {"SUB_GOAL_NUM_WON", "Sub Goal %i won"}},
    {15,
     {"SUB_GOAL_LOST", "Sub Goal Lost"},
     false,
     {kSubGoalLost},
     {"SUB_GOAL_NUM_LOST", "Sub Goal %i lost"}},
    {16,
     {"CHANGE_TEAM_ACTION", "Change team"},
     false,
     {kGroup, {{"TEAM", "Team"}, ValueList::Teams}},
     {"CHANGE_TEAM_STRING", "Change group %i to team "}},
    {17,
     {"CHANGE_GROUP_ACTION", "Change group"},
     false,
     {kGroup, kGroup},
     {"CHANGE_GROUP_STRING", "Change group %i to group %i"}},
    {18,
     {"GROUP_TELEPORT_ACTION", "Group Teleport"},
     false,
     {kGroup, {{"TELEPORT_TARGET_NUM", "Teleport target"}, ValueList::UpTo31}},
     {"GROUP_TELEPORT_STRING", "Teleport group %i to target %i"}},
};
constexpr VocabText kReservedName{"RESERVED", "(reserved)"};
constexpr VocabText kReservedDescription{"RESERVED2", "Reserved"};
// The action type whose description gets a colour name from kTeamColors appended.
constexpr int kChangeTeamType = 16;

constexpr VariableSpec kTimerSec{{"TIMER_SEC", "Timer (seconds)"}, ValueList::UpTo999};

// Positions equal subtype ids. whenZero is used when the value is 0 or the row has no otherwise
// text, and otherwise when the value is non-zero. For subtype 1, whenZero holds a %s that takes a
// weapon name.
constexpr AiChangeInfo kAiChanges[] = {
    {0, kNull, {}, {"COLON_NULL", ": null"}, {}},
    {1,
     {"NEW_WEAPON", "New Weapon"},
     {{"WEAPON_NUMBER", "Weapon Number"}, ValueList::Weapons},
     {"WEAPONS_TO", " weapons to (%s)"},
     {}},
    {2,
     {"GUARDER", "Guard Bit"},
     {{"GUARD_BIT", "Guard ( 0 or 1)"}, ValueList::ZeroOne},
     {"GUARD_OFF", " guard to off"},
     {"GUARD_ON", " guard to on"}},
    {3,
     {"STANDER", "Stander"},
     {{"STAND_BIT", "Stand (0 or 1)"}, ValueList::ZeroOne},
     {"STAND_OFF", " stand to off"},
     {"STAND_ON", " stand to on"}},
    {4,
     {"PRONER", "Proner"},
     {{"PRONE_BIT", "Prone (0 or 1)"}, ValueList::ZeroOne},
     {"PRONE_OFF", " prone to off"},
     {"PRONE_ON", " prone to on"}},
    {5, {"RED_ALERT", "Red Alert"}, {}, {"TO_RED_ALERT", " to Red Alert"}, {}},
    {6, {"GREEN_ALERT", "Green Alert"}, {}, {"TO_GREEN_ALERT", " to Green Alert"}, {}},
    {7,
     {"FIELD_OF_VIEW", "Field of View"},
     {{"FOV_DEGREES", "fov (degrees)"}, ValueList::UpTo359},
     {"TO_FOV_DEGREES", " fov to %i degrees"},
     {}},
    {8,
     {"ACCURACY", "Accuracy"},
     {{"ACCURACY_100", "Accuracy (100ths)"}, ValueList::UpTo100},
     {"ACCURACY_TO", " accuracy to %i"},
     {}},
    {9,
     {"PERCEPTION", "Perception"},
     {{"PERCEPTION_100", "Perception (100ths)"}, ValueList::UpTo100},
     {"PERCEPTION_TO", " perception to %i"},
     {}},
    {10,
     {"MOVE_TIMER", "Move Timer"},
     kTimerSec,
     {"MOVE_TIMER_TO", " move timer to %i seconds"},
     {}},
    {11,
     {"CROUCH_TIMER", "Crouch Timer"},
     kTimerSec,
     {"CROUCH_TIMER_TO", " crouch timer to %i seconds"},
     {}},
    {12,
     {"ATTENTION_SPAN", "Attention Span"},
     kTimerSec,
     {"ATTENTION_SPAN_TO", " attention span to %i seconds"},
     {}},
    {13,
     {"OBLIQUENESS", "Obliqueness"},
     {{"OBLIQUENESS_DEGREES", "Obliqueness (degrees)"}, ValueList::UpTo359},
     {"OBLIQUENESS_TO", " obliqueness to %i degrees"},
     {}},
    {14,
     {"SILENT", "Silent"},
     {{"SILENT_BIT", "Silent (0 or 1)"}, ValueList::ZeroOne},
     {"SILENT_OFF", " silent to off"},
     {"SILENT_ON", " silent to on"}},
    {15,
     {"BLIND", "Blind"},
     {{"BLIND_BIT", "Blind (0 or 1)"}, ValueList::ZeroOne},
     {"BLIND_OFF", " blind to off"},
     {"BLIND_ON", " blind to on"}},
    {16,
     {"BERSERK", "Berserk"},
     {{"BERSERK_BIT", "Berserk (0 or 1)"}, ValueList::ZeroOne},
     {"BERSERK_OFF", " berserk to off"},
     {"BERSERK_ON", " berserk to on"}},
    {17,
     {"CLIMBER", "Climber"},
     {{"CLIMBER_BIT", "Climber (0 or 1)"}, ValueList::ZeroOne},
     {"CLIMBER_OFF", " climber to off"},
     {"CLIMBER_ON", " climber to on"}},
    {18,
     {"NO_WATER", "No Water"},
     {{"NO_WATER_BIT", "No Water (0 or 1)"}, ValueList::ZeroOne},
     {"NO_WATER_OFF", " no water to off"},
     {"NO_WATER_ON", " no water to on"}},
    {19,
     {"DEAF", "Deaf"},
     {{"DEAF_BIT", "Deaf (0 or 1)"}, ValueList::ZeroOne},
     {"DEAF_OFF", " deaf to off"},
     {"DEAF_ON", " deaf to on"}},
    {20,
     {"ROLLBOY", "Rolls Over"},
     {{"ROLLBOY_BIT", "Rolls Over (0 or 1)"}, ValueList::ZeroOne},
     {"ROLLBOY_OFF", " to not Roll Over"},
     {"ROLLBOY_ON", " to Roll Over"}},
    {21,
     {"COWARD", "Coward"},
     {{"COWARD_BIT", "Coaward (0 or 1)"}, ValueList::ZeroOne},
     {"COWARD_OFF", " to uncowardly"},
     {"COWARD_ON", " to cowardly"}},
    {22, {"YELLOW_ALERT", "Yellow Alert"}, {}, {"TO_YELLOW_ALERT", " to Yellow Alert"}, {}},
    {23,
     {"DEAFGUNS", "Deaf to gunfire"},
     {{"DEAFGUNS_BIT", "Deaf to gunfire (0 or 1)"}, ValueList::ZeroOne},
     {"DEAFGUNS_OFF", " to hear Gunfire"},
     {"DEAFGUNS_ON", " to be deaf to Gunfire"}},
    {24,
     {"DEAFYELLS", "Deaf to friendly yells"},
     {{"DEAFYELLS_BIT", "Deaf to friendly yells (0 or 1)"}, ValueList::ZeroOne},
     {"DEAFYELLS_OFF", " to hear Yells"},
     {"DEAFYELLS_ON", " to be deaf to Yells"}},
    {25,
     {"DEAFSTEPS", "Deaf to footsteps"},
     {{"DEAFSTEPS_BIT", "Deaf to footsteps (0 or 1)"}, ValueList::ZeroOne},
     {"DEAFSTEPS_OFF", " to hear footsteps"},
     {"DEAFSTEPS_ON", " to be deaf to footsteps"}},
};
// The AI change whose value is a weapon id shown by name rather than as a number.
constexpr int kNewWeaponSubtype = 1;

// Listed in display order, not id order, and the ids are not contiguous, so lookups scan the whole
// list; entry 0 ("None") is the fallback for an unknown id.
constexpr WeaponInfo kWeaponList[] = {
    {0, {"NONE", "None"}},
    {43, {"KNIFE", "Knife"}},
    {5, {"SOCOM", "SOCOM"}},
    {6, {"SOCOMS", "SOCOM (silenced)"}},
    {7, {"GLOCK_SEMI", "Glock (semi-automatic)"}},
    {8, {"GLOCK_AUTO", "Glock (automatic)"}},
    {35, {"HK_P11", "HK P11"}},
    {26, {"MP5_AUTO", "MP5 (automatic)"}},
    {27, {"MP5_BURST", "MP5 (burst)"}},
    {28, {"MP5_SEMI", "MP5 (semi-automatic)"}},
    {29, {"UMP_AUTO", "UMP (automatic)"}},
    {30, {"UMP_BURST", "UMP (burst)"}},
    {31, {"UMP_SEMI", "UMP (semi-automatic)"}},
    {32, {"CALICO_AUTO", "Calico (automatic)"}},
    {33, {"CALICO_BURST", "Calico (burst)"}},
    {34, {"CALICO_SEMI", "Calico (semi-automatic)"}},
    {11, {"M4_BURST", "M4 (burst)"}},
    {12, {"M4_SEMI", "M4 (semi-automatic)"}},
    {13, {"M4_SHOTGUN", "M4 (shotgun)"}},
    {14, {"G11_AUTO", "G11 (automatic)"}},
    {15, {"G11_BURST", "G11 (burst)"}},
    {16, {"G11_SEMI", "G11 (semi-automatic)"}},
    {17, {"STEYR_BURST", "Steyr (burst)"}},
    {18, {"STEYR_SEMI", "Steyr (semi-automatic)"}},
    {19, {"STEYR_GRENADE", "Steyr (grenade)"}},
    {20, {"AK47_AUTO", "AK-47 (automatic)"}},
    {21, {"AK47_BURST", "AK-47 (burst)"}},
    {22, {"AK47_SEMI", "AK-47 (semi-automatic)"}},
    {23, {"OICW_BURST", "OICW (burst)"}},
    {24, {"OICW_SEMI", "OICW (semi-automatic)"}},
    {25, {"OICW_GRENADE", "OICW (grenade)"}},
    {36, {"UAR_AUTO", "UAR (automatic)"}},
    {37, {"UAR_SEMI", "UAR (semi-automatic)"}},
    {1, {"PSG1", "PSG1"}},
    {2, {"BL50", "BL50"}},
    {3, {"WEAPON_ID3", "Weapon 3"}},
    {4, {"M40A1", "M40A1"}},
    {9, {"M249", "M249"}},
    {10, {"FNMAG", "FN MAG"}},
    {38, {"MM1", "MM1"}},
    {39, {"PANCOR_AUTO", "Pancor (automatic)"}},
    {40, {"PANCOR_SEMI", "Pancor (semi-automatic)"}},
    {42, {"ROCKET", "Rocket"}},
    {44, {"GRENADE_FRAG", "Fragmentation Grenade"}},
    {45, {"GRENADE_DELAYED", "Delayed Grenade"}},
    {46, {"WEAPON_ID46", "Weapon 46"}},
};

// Display orders, as ids. Kind 3 is shown last, condition 14 right after 3, and AI change 22 right
// after 5, with 20 and 21 placed ahead of 19.
constexpr int kKindOrder[] = {0, 1, 2, 4, 5, 3};
constexpr int kConditionOrder[] = {0, 1, 2, 3, 14, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr int kActionOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr int kAiOrder[] = {0,  1,  2,  3,  4,  5,  22, 6,  7,  8,  9,  10, 11,
                            12, 13, 14, 15, 16, 17, 18, 20, 21, 19, 23, 24, 25};

// Indexed by team value 0 to 2, both in the Teams list and, through kTeamColors, in the
// change-team description.
constexpr VocabText kTeams[] = {
    {"NEUTRALTEAM", "Neutral (Green)"}, {"GOODTEAM", "Good (Blue)"}, {"EVILTEAM", "Evil (Red)"}};
constexpr VocabText kTeamColors[] = {{"GREEN", "Green"}, {"BLUE", "Blue"}, {"RED", "Red"}};
// Joins a trigger to the next one: " or", " xor" or " and", leading space included.
constexpr VocabText kLogicOr{"OR", " or"}, kLogicXor{"XOR", " xor"}, kLogicAnd{"AND", " and"};
constexpr VocabText kCampVarNum{"CAMP_VAR_NUM", "Campaign Variable #%i"};

// Gives nullptr for a negative or past-the-end index. For example, at(kKinds, 6) is null because
// kKinds has six rows.
template <typename T, size_t N>
const T* at(const T (&table)[N], int index) {
    return index >= 0 && size_t(index) < N ? &table[index] : nullptr;
}

// A name or label: used as it stands, never as a format.
std::string plain(EngineContext& ctx, const char* category, VocabText t) {
    const RtxtEntry* e = texttable_Find(ctx.text.table, category, t.key);
    if (e != nullptr && e->length != 0) return std::string(e->text, e->length);
    return t.text;
}

// texttool_Format receives both the key and the fallback text, along with the arguments for the
// form's placeholders.
std::string formatted(EngineContext& ctx, const char* category, VocabText t,
                      std::initializer_list<TextArg> args) {
    return texttool_Format(ctx, category, t.key, t.text, args);
}

// A variable with list None gets the Null label whatever label it carries.
std::string label(EngineContext& ctx, const VariableSpec& v) {
    return plain(ctx, kTriggersCategory, v.list == ValueList::None ? kNull : v.label);
}

// Only the group kind has conditions; any other kind, or an out-of-range condition, gives nullptr.
const GroupConditionInfo* conditionOf(int kind, int condition) {
    return kind == kGroupKind ? at(kConditions, condition) : nullptr;
}

// Formats n with the given pattern into a 32-byte buffer and appends the text; numbered(3,
// "Alpha", "%2i - ") gives " 3 - Alpha".
std::string numbered(int n, std::string_view text, const char* format) {
    char head[32];
    std::snprintf(head, sizeof head, format, n);
    return head + std::string(text);
}

// Scans the weapon list for the id; an id that is not found falls back to the name of the "None"
// entry.
std::string weaponName(EngineContext& ctx, int32_t id) {
    for (const WeaponInfo& w : kWeaponList) {
        if (w.id == id) return plain(ctx, "Weapons", w.name);
    }
    return plain(ctx, "Weapons", kWeaponList[0].name);
}

// n runs from 1 to 4 and reads sub-goal slot n - 1. The value 255, read as unsigned, shows the
// Null label. Any other id forms a key such as STRWINCOND007 for id 7 and looks it up in
// s.weaponTexts under WinConditions or LoseConditions. A missing or empty entry yields
// kBadTexttoolString.
std::string conditionName(const EventListSource& s, bool win, int n) {
    int8_t id = win ? s.page.subgoals_win[n - 1] : s.page.subgoals_lose[n - 1];
    if (uint8_t(id) == 255) return plain(s.engine, kTriggersCategory, kNull);
    char key[32];
    std::snprintf(key, sizeof key, win ? "STRWINCOND%03i" : "STRLOSECOND%03i", int(uint8_t(id)));
    const RtxtEntry* e =
        texttable_Find(s.weaponTexts, win ? "WinConditions" : "LoseConditions", key);
    if (e == nullptr || e->length == 0) return kBadTexttoolString;
    return std::string(e->text, e->length);
}

// Entry 0 is the Null label; entries 1 to last are prefixed " n - " with value n, so the list has
// last + 1 entries.
template <typename Describe>
void addTableLines(std::vector<ListEntry>& out, EngineContext& ctx, int last, Describe describe) {
    out.push_back({plain(ctx, kTriggersCategory, kNull), 0});
    for (int n = 1; n <= last; ++n) out.push_back({numbered(n, describe(n), "%2i - "), n});
}

}  // namespace

// These spans expose the constant tables and display orders directly; callers index them by
// position.
std::span<const TriggerKindInfo> event_TriggerKinds() { return kKinds; }
std::span<const GroupConditionInfo> event_GroupConditions() { return kConditions; }
std::span<const ActionTypeInfo> event_ActionTypes() { return kActions; }
std::span<const AiChangeInfo> event_AiChanges() { return kAiChanges; }
std::span<const WeaponInfo> event_Weapons() { return kWeaponList; }
std::span<const int> event_TriggerKindOrder() { return kKindOrder; }
std::span<const int> event_GroupConditionOrder() { return kConditionOrder; }
std::span<const int> event_ActionTypeOrder() { return kActionOrder; }
std::span<const int> event_AiChangeOrder() { return kAiOrder; }

// Collects every (category, key, fallback) pair that the lookups in this file can ask for. add
// skips texts whose key is null, but it does not merge repeats, so kNull and shared labels such as
// kGroup appear many times.
std::vector<VocabKey> event_VocabularyKeys() {
    std::vector<VocabKey> keys;
    auto add = [&](const char* category, VocabText t) {
        if (t.key != nullptr) keys.push_back({category, t});
    };
    auto addVar = [&](const VariableSpec& v) { add(kTriggersCategory, v.label); };
    add(kTriggersCategory, kNull);
    add(kTriggersCategory, kReservedName);
    add(kTriggersCategory, kReservedDescription);
    add(kTriggersCategory, kCampVarNum);
    for (const auto& k : kKinds) {
        add(kTriggersCategory, k.name);
        addVar(k.variable);
        add(kTriggersCategory, k.whenTrue);
        add(kTriggersCategory, k.whenFalse);
    }
    for (const auto& c : kConditions) {
        add(kTriggersCategory, c.name);
        for (const auto& v : c.variables) addVar(v);
        add(kTriggersCategory, c.whenTrue);
        add(kTriggersCategory, c.whenFalse);
    }
    for (const auto& a : kActions) {
        add(kTriggersCategory, a.name);
        for (const auto& v : a.variables) addVar(v);
        add(kTriggersCategory, a.description);
    }
    for (const auto& c : kAiChanges) {
        add(kTriggersCategory, c.name);
        addVar(c.value);
        add(kTriggersCategory, c.whenZero);
        add(kTriggersCategory, c.otherwise);
    }
    for (const auto& w : kWeaponList) add("Weapons", w.name);
    for (const auto& t : kTeams) add("Teams", t);
    for (const auto& t : kTeamColors) add("Colors", t);
    for (const auto& t : {kLogicOr, kLogicXor, kLogicAnd}) add("Trigger Logic", t);
    return keys;
}

// An out-of-range type has no subtypes.
bool event_TypeHasSubtypes(int type) {
    const ActionTypeInfo* a = at(kActions, type);
    return a != nullptr && a->hasSubtypes;
}

// An out-of-range subtype gives a default VariableSpec.
VariableSpec event_AiAttributeSpec(int subtype) {
    const AiChangeInfo* c = at(kAiChanges, subtype);
    return c != nullptr ? c->value : VariableSpec{};
}

std::string event_AiAttributeName(EngineContext& ctx, int subtype) {
    return label(ctx, event_AiAttributeSpec(subtype));
}

// For a group trigger with a valid condition, all of that condition's variables fill the slots.
// Otherwise the kind's single variable goes in slot 0, and a group kind with a bad condition lands
// there with kNoVar. hasChoice follows the kind alone.
RowParams event_TriggerParams(EngineContext& ctx, int kind, int condition) {
    std::array<VariableSpec, kEventVariables> vars{};
    if (const GroupConditionInfo* c = conditionOf(kind, condition)) {
        for (size_t i = 0; i < c->variables.size(); ++i) vars[i] = c->variables[i];
    } else if (const TriggerKindInfo* k = at(kKinds, kind)) {
        vars[0] = k->variable;
    }
    RowParams p;
    for (int i = 0; i < kEventVariables; ++i) {
        p.labels[i] = label(ctx, vars[i]);
        p.lists[i] = vars[i].list;
    }
    p.hasChoice = kind == kGroupKind;
    return p;
}

// Slot 0 always comes from the action. Slot 1 comes from the AI change's value spec when the
// action takes subtypes, otherwise from the action's second variable. For example, type 3 with
// subtype 7 gives Group, then a 0-359 list. Any further slots stay default.
RowParams event_ActionParams(EngineContext& ctx, int type, int subtype) {
    std::array<VariableSpec, kEventVariables> vars{};
    if (const ActionTypeInfo* a = at(kActions, type)) {
        vars[0] = a->variables[0];
        vars[1] = a->hasSubtypes ? event_AiAttributeSpec(subtype) : a->variables[1];
    }
    RowParams p;
    for (int i = 0; i < kEventVariables; ++i) {
        p.labels[i] = label(ctx, vars[i]);
        p.lists[i] = vars[i].list;
    }
    p.hasChoice = event_TypeHasSubtypes(type);
    return p;
}

std::string event_TriggerKindName(EngineContext& ctx, int kind) {
    const TriggerKindInfo* k = at(kKinds, kind);
    return plain(ctx, kTriggersCategory, k != nullptr ? k->name : kNull);
}

std::string event_GroupConditionName(EngineContext& ctx, int kind, int condition) {
    const GroupConditionInfo* c = conditionOf(kind, condition);
    return plain(ctx, kTriggersCategory, c != nullptr ? c->name : kNull);
}

std::string event_ActionName(EngineContext& ctx, int type) {
    const ActionTypeInfo* a = at(kActions, type);
    // An out-of-range type is named "(reserved)", not Null.
    return plain(ctx, kTriggersCategory, a != nullptr ? a->name : kReservedName);
}

std::string event_AiAttributeChangeName(EngineContext& ctx, int type, int subtype) {
    // A subtype name exists only under an action type that takes subtypes; otherwise the result is
    // the Null name.
    const AiChangeInfo* c = event_TypeHasSubtypes(type) ? at(kAiChanges, subtype) : nullptr;
    return plain(ctx, kTriggersCategory, c != nullptr ? c->name : kNull);
}

// v[0] holds flags, v[1] the kind, v[2] the condition and v[3] to v[5] the arguments. Flag bit 0
// picks the false form. Bit 1 gives " or", bit 2 " xor" and neither " and", with or winning when
// both are set. For example, flags 3, kind 1, condition 4 and v[3] = 2 give "Group 2 has not been
// destroyed or" when the row is not last. The last row gets no connector.
std::string event_DescribeTrigger(EngineContext& ctx, const EventRow& row, bool isLast) {
    const int32_t flags = row.v[0], kind = row.v[1];
    const bool isFalse = (flags & 1) != 0;
    std::string text = kUnknown;
    const VocabText* form = nullptr;
    if (kind == kGroupKind) {
        if (const GroupConditionInfo* c = at(kConditions, row.v[2]))
            form = isFalse ? &c->whenFalse : &c->whenTrue;
    } else if (const TriggerKindInfo* k = at(kKinds, kind)) {
        form = isFalse ? &k->whenFalse : &k->whenTrue;
    }
    if (form != nullptr) {
        text = formatted(ctx, kTriggersCategory, *form,
                         {(long long)row.v[3], (long long)row.v[4], (long long)row.v[5]});
    }
    if (!isLast) {
        VocabText logic = (flags & 2) != 0 ? kLogicOr : (flags & 4) != 0 ? kLogicXor : kLogicAnd;
        text += plain(ctx, "Trigger Logic", logic);
    }
    return text;
}

std::string event_DescribeAiChange(EngineContext& ctx, const EventRow& row) {
    const AiChangeInfo* c = at(kAiChanges, row.v[2]);
    if (c == nullptr) return kUnknown;
    const int32_t value = row.v[4];
    // The weapon change puts the weapon's name, not its number, into the %s of whenZero.
    if (c->subtype == kNewWeaponSubtype) {
        std::string weapon = weaponName(ctx, value);
        return formatted(ctx, kTriggersCategory, c->whenZero, {std::string_view(weapon)});
    }
    VocabText text = c->otherwise.key != nullptr && value != 0 ? c->otherwise : c->whenZero;
    return formatted(ctx, kTriggersCategory, text, {(long long)value});
}

// v[1] is the type, and v[3] and v[4] fill the description. For subtype actions, v[3] and the AI
// change text fill "%i%s": type 3, v[3] = 5 and subtype 5 give "Change group 5 to Red Alert". An
// unknown type gives the reserved description.
std::string event_DescribeAction(EngineContext& ctx, const EventRow& row) {
    const ActionTypeInfo* a = at(kActions, row.v[1]);
    if (a == nullptr) return plain(ctx, kTriggersCategory, kReservedDescription);
    const long long v1 = row.v[3], v2 = row.v[4];
    if (a->hasSubtypes) {
        std::string change = event_DescribeAiChange(ctx, row);
        return formatted(ctx, kTriggersCategory, a->description, {v1, std::string_view(change)});
    }
    std::string text = formatted(ctx, kTriggersCategory, a->description, {v1, v2});
    // For type 16 the team value v[4] (0 to 2) picks the colour name to append: v[3] = 4 and v[4]
    // = 1 give "Change group 4 to team Blue". Out-of-range values append nothing.
    if (a->type == kChangeTeamType) {
        if (const VocabText* color = at(kTeamColors, row.v[4]))
            text += plain(ctx, "Colors", *color);
    }
    return text;
}

// Builds the (text, value) choices for one kind of variable. Groups, waypoint lists and areas run
// 1 to kMax... - 1 after a Null entry 0. Events start at 0 with a "(n) " prefix and no Null entry.
// Campaign variables and waypoint numbers run 1 to 31 after Null. The UpTo lists run 0 to their
// bound inclusive, so UpTo100 has 101 entries. Weapons use their ids as values, in display order.
std::vector<ListEntry> event_ListEntries(const EventListSource& s, ValueList list) {
    EngineContext& ctx = s.engine;
    const MissionPage& page = s.page;
    std::vector<ListEntry> out;
    auto upTo = [&](int last) {
        for (int n = 0; n <= last; ++n) out.push_back({std::to_string(n), n});
    };
    switch (list) {
        case ValueList::None:
            break;
        case ValueList::Groups:
            addTableLines(out, ctx, kMaxGroups - 1,
                          [&](int n) { return mission_Text(page.groups[n].description); });
            break;
        case ValueList::WaypointLists:
            addTableLines(out, ctx, kMaxWaypointLists - 1,
                          [&](int n) { return mission_Text(page.waypoints[n].description); });
            break;
        case ValueList::Areas:
            addTableLines(out, ctx, kMaxAreaTriggers - 1,
                          [&](int n) { return mission_Text(page.areaTriggers[n].description); });
            break;
        case ValueList::Events:
            for (int n = 0; n < kMaxEvents; ++n)
                out.push_back({numbered(n, mission_Text(page.events[n].name), "(%i) "), n});
            break;
        case ValueList::CampaignVariables:
            out.push_back({plain(ctx, kTriggersCategory, kNull), 0});
            for (int n = 1; n <= 31; ++n)
                out.push_back({formatted(ctx, kTriggersCategory, kCampVarNum, {(long long)n}), n});
            break;
        case ValueList::WaypointNumbers:
            out.push_back({plain(ctx, kTriggersCategory, kNull), 0});
            for (int n = 1; n <= 31; ++n) out.push_back({std::to_string(n), n});
            break;
        case ValueList::ZeroOne:
            upTo(1);
            break;
        case ValueList::UpTo31:
            upTo(31);
            break;
        case ValueList::UpTo100:
            upTo(100);
            break;
        case ValueList::UpTo128:
            upTo(128);
            break;
        case ValueList::UpTo359:
            upTo(359);
            break;
        case ValueList::UpTo999:
            upTo(999);
            break;
        case ValueList::WinConditions:
        case ValueList::LoseConditions:
            // Sub goals are numbered 1 to 4, and each text comes from the page's win or lose slot
            // for that number.
            for (int n = 1; n <= 4; ++n) {
                bool win = list == ValueList::WinConditions;
                out.push_back({numbered(n, conditionName(s, win, n), "%i - "), n});
            }
            break;
        case ValueList::Teams:
            for (int n = 0; n < 3; ++n) out.push_back({plain(ctx, "Teams", kTeams[n]), n});
            break;
        case ValueList::Weapons:
            for (const WeaponInfo& w : kWeaponList)
                out.push_back({plain(ctx, "Weapons", w.name), w.id});
            break;
    }
    return out;
}

}  // namespace qarnedit
