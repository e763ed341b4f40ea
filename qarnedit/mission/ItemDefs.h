#pragma once
// The item definitions of "items.def": every kind of item a mission can place, read once at
// start-up into one array and looked up by name, id or position.

#include <cstdint>
#include <string_view>

#include "qarnedit/engine/Memory.h"

namespace qarnedit {

class EngineContext;
class RtxtTable;
struct ModelRecord;

// The key start-up passes for "items.def". It only matters to a text descrambler plugged into
// the engine; files stored plain read the same with any key.
inline constexpr uint32_t kItemDefsKey = 0x51524E31;

enum ItemType : int32_t {
    kItemNone = 0,
    kItemVehicle = 1,
    kItemDecoration = 2,
    kItemPerson = 3,
    kItemMarker = 4,
    kItemBuilding = 5,
    kItemObject = 6,
    kItemEffect = 8,
};

enum ItemAttribute : uint32_t {
    kAttribGood = 0x1,
    kAttribEvil = 0x2,
    kAttribAiData = 0x4,
    kAttribFo = 0x8,
    kAttribMoveCb = 0x10,
    kAttribPowerup = 0x20,
    kAttribFlesh = 0x40,
    kAttribNoAK = 0x80,
    kAttribHidden = 0x100,  // attribute word "hidden"
    kAttribSnap = 0x200,
    kAttribPfoil = 0x400,
    kAttribTrain = 0x800,
    kAttribSearchDestroy = 0x1000,
    kAttribUnlisted = 0x2000,  // attribute word "unlisted"
};
// Definitions with either bit stay out of the insert list unless the editor runs with /SHOWALL.
inline constexpr uint32_t kAttribHiddenMask = kAttribHidden | kAttribUnlisted;

struct ItemDef {
    char name[64];
    int32_t id;
    uint32_t attributes;
    int32_t type;
    char graphic[16];
    char husk[16];
    char chr_file[16];
    char anim_def[16];
    ModelRecord* model;  // stored once the graphic's model is loaded
    char ai_function[12];
    char move_function[12];
    int32_t hp[2];
    int32_t scale;  // 16.16
    int32_t phrase_set;
    int32_t face_set;
    int32_t acceleration;  // value x 1024
    int32_t turn_rate;     // 1024ths of a full turn
    int32_t axle_dist;     // 16.16
    char ambientName[4][12];
    int32_t ambientValue[4];
    int32_t interrupt_sound_id;
    int32_t extra;
    int32_t xq3type;
    int32_t random_size;
};

struct ItemDefTable {
    PoolBlock block;  // "Item Defs"
    ItemDef* defs = nullptr;
    int count = 0;
    int recordCounter = 0;  // the definition being filled while loading
};

// Reads the definitions (count pass, then record pass); 1 when the array could be had (also
// with no definitions), 0 when not.
int itemdef_Load(EngineContext& ctx, ItemDefTable& table, std::string_view fileName, uint32_t key);
// Gives each definition its display name from "KV3 Item Names" of the item-name table.
void itemdef_LoadNames(ItemDefTable& table, const RtxtTable* names);
void itemdef_Free(ItemDefTable& table);
// Index of the first definition with that name (case-blind) or id; -1 when there is none, so
// "not found" is never mistaken for the first definition.
int itemdef_IndexByName(const ItemDefTable& table, const char* name);
int itemdef_IndexById(const ItemDefTable& table, int32_t id);
const ItemDef* itemdef_FindById(const ItemDefTable& table, int32_t id);

}  // namespace qarnedit
