#pragma once
// What the eight numbers of an event row mean: trigger kinds and group conditions, action types
// and AI attribute changes, which slots each of them uses with which label and list of values,
// and the one-line descriptions the event dialog lists and the event printouts write.
//
// Trigger row slots: [0] logic flags, [1] kind, [2] condition, [3..6] variables 1 to 4.
// Action row slots: [1] type, [2] subtype, [3..6] variables 1 to 4.
// The numbers are stored in metafiles and binary missions as they are.
//
// Every text comes from the text table; each entry here carries its key and the text the
// program ships, used when the table lacks the key or its text does not fit the arguments.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qarnedit {

class EngineContext;
class RtxtTable;
struct EventRow;
struct MissionPage;

inline constexpr const char* kTriggersCategory = "Triggers";

// A text of the text table: its key and the built-in text.
struct VocabText {
    const char* key = nullptr;
    const char* text = nullptr;
};

// The lists of values a row slot can offer.
enum class ValueList {
    None,  // the slot is not used: its combo stays empty and disabled
    Groups,
    WaypointLists,
    Areas,
    Events,
    CampaignVariables,
    WaypointNumbers,
    ZeroOne,
    UpTo31,
    UpTo100,
    UpTo128,
    UpTo359,
    UpTo999,
    WinConditions,
    LoseConditions,
    Teams,
    Weapons,
};

// One variable slot: its label and list. A slot without a list has no label of its own; it
// shows the text of `NULL`.
struct VariableSpec {
    VocabText label{};
    ValueList list = ValueList::None;
};

struct TriggerKindInfo {
    int kind;
    VocabText name;
    VariableSpec variable;  // variable 1 of the kinds other than GROUP
    VocabText whenTrue, whenFalse;
};

struct GroupConditionInfo {
    int condition;
    VocabText name;
    std::array<VariableSpec, 3> variables;
    VocabText whenTrue, whenFalse;
};

struct ActionTypeInfo {
    int type;
    VocabText name;
    bool hasSubtypes;  // the AI attribute changes
    std::array<VariableSpec, 2> variables;
    VocabText description;
};

struct AiChangeInfo {
    int subtype;
    VocabText name;
    VariableSpec value;   // variable 2
    VocabText whenZero;   // the change text; for variable 2 = 0 where two stand
    VocabText otherwise;  // the change text for any other value; no key where only one stands
};

struct WeaponInfo {
    int id;
    VocabText name;  // category "Weapons"
};

// The tables, indexed by number (kind, condition, type, subtype); weapons in list order.
std::span<const TriggerKindInfo> event_TriggerKinds();
std::span<const GroupConditionInfo> event_GroupConditions();
std::span<const ActionTypeInfo> event_ActionTypes();
std::span<const AiChangeInfo> event_AiChanges();
std::span<const WeaponInfo> event_Weapons();

// The orders in which the dialogs offer them.
std::span<const int> event_TriggerKindOrder();
std::span<const int> event_GroupConditionOrder();
std::span<const int> event_ActionTypeOrder();
std::span<const int> event_AiChangeOrder();

// Texts of other categories that the vocabulary uses, for checks of a table.
struct VocabKey {
    const char* category;
    VocabText text;
};
std::vector<VocabKey> event_VocabularyKeys();

inline constexpr int kEventVariables = 4;

// Labels and lists of a row's four variables, and whether its condition (trigger) or subtype
// (action) list applies.
struct RowParams {
    std::array<std::string, kEventVariables> labels;
    std::array<ValueList, kEventVariables> lists{};
    bool hasChoice = false;
};

RowParams event_TriggerParams(EngineContext& ctx, int kind, int condition);
RowParams event_ActionParams(EngineContext& ctx, int type, int subtype);
// Label and list of variable 2 of an AI attribute change.
VariableSpec event_AiAttributeSpec(int subtype);
std::string event_AiAttributeName(EngineContext& ctx, int subtype);

std::string event_TriggerKindName(EngineContext& ctx, int kind);
std::string event_GroupConditionName(EngineContext& ctx, int kind, int condition);
std::string event_ActionName(EngineContext& ctx, int type);
std::string event_AiAttributeChangeName(EngineContext& ctx, int type, int subtype);

// The text a row stands for. A trigger that is not the last of its event ends with the logic
// that joins it to the next one (" and", " or", " xor"). Numbers outside the tables give "???".
std::string event_DescribeTrigger(EngineContext& ctx, const EventRow& row, bool isLast);
std::string event_DescribeAction(EngineContext& ctx, const EventRow& row);
std::string event_DescribeAiChange(EngineContext& ctx, const EventRow& row);

// Whether an action type's subtype is one of the AI attribute changes.
bool event_TypeHasSubtypes(int type);

// One entry of a value list: the text shown and the number stored in the row.
struct ListEntry {
    std::string text;
    int32_t value = 0;
};

// Where the value lists take their texts from.
struct EventListSource {
    EngineContext& engine;
    const MissionPage& page;
    const RtxtTable* weaponTexts = nullptr;  // qarnwpn.bin: the win and lose condition names
};

std::vector<ListEntry> event_ListEntries(const EventListSource& source, ValueList list);

}  // namespace qarnedit
