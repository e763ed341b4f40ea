#pragma once
// Small linked lists of names (string lists and folder listings), each node a tracked global
// block so that leaks show in the global block count.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qarnedit {

class EngineContext;
struct _STRINGLIST;

// The links every list node starts with, so one unlink serves both kinds of list.
struct _LISTENTRY {
    _LISTENTRY* prev = nullptr;
    _LISTENTRY* next = nullptr;
    _STRINGLIST* list = nullptr;
};

struct _STRINGLIST {
    _LISTENTRY* first = nullptr;
    _LISTENTRY* last = nullptr;
    uint32_t count = 0;
};
using _EDIRLIST = _STRINGLIST;

struct _STRINGLIST_ENTRY : _LISTENTRY {
    std::string text;
    _STRINGLIST_ENTRY* nextEntry() const { return static_cast<_STRINGLIST_ENTRY*>(next); }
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

struct _EDIRLIST_ENTRY : _LISTENTRY {
    std::string name;
    uint32_t size = 0;  // low 32 bits of the file's size
    DirTime created, accessed, written;
    uint32_t attributes = 0;
    _EDIRLIST_ENTRY* nextEntry() const { return static_cast<_EDIRLIST_ENTRY*>(next); }
};

_STRINGLIST* strlist_Create(EngineContext& ctx);
_STRINGLIST_ENTRY* strlist_Add(EngineContext& ctx, _STRINGLIST* list, const char* text);
void strlist_RemoveEntry(EngineContext& ctx, _STRINGLIST_ENTRY* entry);
void strlist_Clear(EngineContext& ctx, _STRINGLIST* list);
void strlist_Destroy(EngineContext& ctx, _STRINGLIST* list);
_STRINGLIST_ENTRY* strlist_Find(_STRINGLIST* list, const char* text);

// Lists the entries of a folder that match a file pattern ("maps\*.mis", "*" wildcards and
// "?"), sorted case-blind; null when nothing matches or memory is short.
_EDIRLIST* dir_List(EngineContext& ctx, std::string_view pattern);
void dir_FreeList(EngineContext& ctx, _EDIRLIST* list);

// Owning handles for callers that keep a list in a scope.
struct StringListDeleter {
    EngineContext* ctx;
    void operator()(_STRINGLIST* list) const { strlist_Destroy(*ctx, list); }
};
using StringListPtr = std::unique_ptr<_STRINGLIST, StringListDeleter>;

}  // namespace qarnedit
