#pragma once
// Small linked lists of names (string lists and folder listings), each node a tracked global
// block so that leaks show in the global block count.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qarnedit {

class EngineContext;
struct StringList;

// The links every list node starts with, so one unlink serves both kinds of list.
struct ListLink {
    ListLink* prev = nullptr;
    ListLink* next = nullptr;
    StringList* list = nullptr;
};

struct StringList {
    ListLink* first = nullptr;
    ListLink* last = nullptr;
    uint32_t count = 0;
};
using DirList = StringList;

struct StringListEntry : ListLink {
    std::string text;
    StringListEntry* nextEntry() const { return static_cast<StringListEntry*>(next); }
};

// A time of a folder entry in universal time; all zero when unknown.
struct DirTime {
    uint8_t day = 0, month = 0;
    uint16_t year = 0;
    uint8_t hour = 0, minute = 0, second = 0, millisecondsLow = 0;
};

enum DirAttribute : uint32_t {
    kAttrArchive = 1,
    kAttrCompressed = 2,
    kAttrFolder = 4,
    kAttrHidden = 8,
    kAttrNormal = 16,
    kAttrReadOnly = 32,
    kAttrSystem = 64,
    kAttrTemporary = 128,
};

struct DirListEntry : ListLink {
    std::string name;
    uint32_t size = 0;  // low 32 bits of the file's size
    DirTime created, accessed, written;
    uint32_t attributes = 0;
    DirListEntry* nextEntry() const { return static_cast<DirListEntry*>(next); }
};

StringList* strlist_Create(EngineContext& ctx);
StringListEntry* strlist_Add(EngineContext& ctx, StringList* list, const char* text);
void strlist_RemoveEntry(EngineContext& ctx, StringListEntry* entry);
void strlist_Clear(EngineContext& ctx, StringList* list);
void strlist_Destroy(EngineContext& ctx, StringList* list);
StringListEntry* strlist_Find(StringList* list, const char* text);

// Lists the entries of a folder that match a file pattern ("maps\*.mis", "*" wildcards and
// "?"), sorted case-blind; null when nothing matches or memory is short.
DirList* dir_List(EngineContext& ctx, std::string_view pattern);
void dir_FreeList(EngineContext& ctx, DirList* list);

// Owning handles for callers that keep a list in a scope.
struct StringListDeleter {
    EngineContext* ctx;
    void operator()(StringList* list) const { strlist_Destroy(*ctx, list); }
};
using StringListPtr = std::unique_ptr<StringList, StringListDeleter>;

}  // namespace qarnedit
