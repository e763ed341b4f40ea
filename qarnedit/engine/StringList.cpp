/*
 * Keeps intrusive doubly linked lists whose nodes all start with ListLink, so linkAfter and unlink
 * serve both string lists and folder listings. Every node and list head is created in global
 * tracked memory with placement new and destroyed by explicit destructor before being freed. A
 * node is unlinked before it is freed, which keeps first, last and count of its list consistent.
 * dir_List reads a folder through the file layer's disk resolution, keeps the names that match the
 * pattern, and inserts each one in case-blind sorted order.
 */
#include "qarnedit/engine/StringList.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/CaseBlindPath.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/Util.h"

namespace qarnedit {

namespace {

template <typename T>
T* newTracked(EngineContext& ctx, const char* name) {
    void* p = gmem_Alloc(ctx, name, sizeof(T));
    // Placement new into the tracked block; deleteTracked undoes it in reverse order.
    return p == nullptr ? nullptr : new (p) T();
}

template <typename T>
void deleteTracked(EngineContext& ctx, T* object) {
    object->~T();
    gmem_Free(ctx, object);
}

void linkAfter(StringList* list, ListLink* after, ListLink* entry) {
    entry->list = list;
    entry->prev = after;
    // With after null the entry becomes the new head, ahead of the old first node.
    entry->next = after != nullptr ? after->next : list->first;
    if (entry->next != nullptr) {
        entry->next->prev = entry;
    } else {
        list->last = entry;
    }
    if (after != nullptr) {
        after->next = entry;
    } else {
        list->first = entry;
    }
    ++list->count;
}

void unlink(ListLink* entry) {
    StringList* list = entry->list;
    (entry->prev != nullptr ? entry->prev->next : list->first) = entry->next;
    (entry->next != nullptr ? entry->next->prev : list->last) = entry->prev;
    --list->count;
    entry->list = nullptr;
}

// A file-search pattern as the platform's search reads it: '*' any run, '?' one character,
// case-blind; unlike the editor's own wildcards '#', '@' and '+' are plain characters.
bool searchPatternMatch(std::string_view name, std::string_view pattern) {
    // Greedy matching with backtracking to the last '*'. For "abc" and "a*c", the star first
    // matches nothing, 'b' fails against 'c', and the star then takes "b" so that 'c' matches.
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || platform::asciiLower(pattern[p]) ==
                                                                   platform::asciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

DirTime toDirTime(const timespec& ts) {
    std::tm tm{};
    time_t seconds = ts.tv_sec;
    if (gmtime_r(&seconds, &tm) == nullptr) return {};
    return DirTime{static_cast<uint8_t>(tm.tm_mday),
                   static_cast<uint8_t>(tm.tm_mon + 1),
                   static_cast<uint16_t>(tm.tm_year + 1900),
                   static_cast<uint8_t>(tm.tm_hour),
                   static_cast<uint8_t>(tm.tm_min),
                   static_cast<uint8_t>(tm.tm_sec),
                   static_cast<uint8_t>((ts.tv_nsec / 1000000) & 0xFF)};
}

void fillFromStat(DirListEntry& entry, const std::filesystem::path& path) {
    struct stat st {};
    // When stat fails the entry keeps only its name, with size, times and attributes all zero.
    if (::stat(path.c_str(), &st) != 0) return;
    entry.size = static_cast<uint32_t>(st.st_size);
    entry.accessed = toDirTime(st.st_atim);
    entry.written = toDirTime(st.st_mtim);
    // Linux keeps no portable creation time; the entry says "unknown" (all zero).
    if (S_ISDIR(st.st_mode)) entry.attributes |= kAttrFolder;
    if (!entry.name.empty() && entry.name[0] == '.') entry.attributes |= kAttrHidden;
    if ((st.st_mode & S_IWUSR) == 0) entry.attributes |= kAttrReadOnly;
    // kAttrNormal marks an entry that has none of the other attributes.
    if (entry.attributes == 0) entry.attributes = kAttrNormal;
}

}  // namespace

StringList* strlist_Create(EngineContext& ctx) { return newTracked<StringList>(ctx, "StringList"); }

StringListEntry* strlist_Add(EngineContext& ctx, StringList* list, const char* text) {
    if (list == nullptr || text == nullptr) return nullptr;
    auto* entry = newTracked<StringListEntry>(ctx, "StringListEntry");
    if (entry == nullptr) return nullptr;
    entry->text = text;
    linkAfter(list, list->last, entry);
    return entry;
}

void strlist_RemoveEntry(EngineContext& ctx, StringListEntry* entry) {
    if (entry == nullptr) return;
    if (entry->list != nullptr) unlink(entry);
    deleteTracked(ctx, entry);
}

void strlist_Clear(EngineContext& ctx, StringList* list) {
    // Removes from the tail until the list is empty; each removal unlinks the node before freeing
    // it.
    while (list != nullptr && list->last != nullptr) {
        strlist_RemoveEntry(ctx, static_cast<StringListEntry*>(list->last));
    }
}

void strlist_Destroy(EngineContext& ctx, StringList* list) {
    if (list == nullptr) return;
    strlist_Clear(ctx, list);
    deleteTracked(ctx, list);
}

StringListEntry* strlist_Find(StringList* list, const char* text) {
    if (list == nullptr) return nullptr;
    for (auto* e = static_cast<StringListEntry*>(list->first); e != nullptr; e = e->nextEntry()) {
        // A null text never matches, so the whole list is walked and null is returned.
        if (text != nullptr && platform::equalsNoCase(e->text, text)) return e;
    }
    return nullptr;
}

DirList* dir_List(EngineContext& ctx, std::string_view pattern) {
    size_t sep = pattern.find_last_of("\\/");
    std::string_view folder = sep == std::string_view::npos ? "" : pattern.substr(0, sep);
    std::string_view namePattern =
        sep == std::string_view::npos ? pattern : pattern.substr(sep + 1);
    auto dir = file_ResolveDisk(ctx, folder.empty() ? "." : folder);
    if (!dir) return nullptr;
    std::error_code ec;
    std::filesystem::directory_iterator it(*dir, ec), end;
    if (ec) return nullptr;
    DirList* list = nullptr;
    // An error while stepping through the folder ends the listing with whatever was gathered.
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name == "." || name == ".." || !searchPatternMatch(name, namePattern)) continue;
        // The list head is made only at the first match, which is why a folder with no match
        // returns null and not an empty list.
        if (list == nullptr && (list = newTracked<DirList>(ctx, "DirList")) == nullptr) {
            return nullptr;
        }
        auto* entry = newTracked<DirListEntry>(ctx, "DirListEntry");
        if (entry == nullptr) {
            // A failed node frees the list built so far, so the caller gets null and nothing
            // leaks.
            dir_FreeList(ctx, list);
            return nullptr;
        }
        entry->name = name;
        fillFromStat(*entry, it->path());
        // Keep the list sorted; a new name goes in front of an equal one.
        ListLink* after = nullptr;
        // Scans for the first name that does not sort below the new one; the new entry is linked
        // in just before it.
        for (ListLink* e = list->first; e != nullptr; e = e->next) {
            if (platform::compareNoCase(static_cast<DirListEntry*>(e)->name, name) >= 0) break;
            after = e;
        }
        linkAfter(list, after, entry);
    }
    return list;
}

void dir_FreeList(EngineContext& ctx, DirList* list) {
    if (list == nullptr) return;
    // Unlinks each head node before freeing it, so first always points to a live node or is null.
    while (list->first != nullptr) {
        auto* entry = static_cast<DirListEntry*>(list->first);
        unlink(entry);
        deleteTracked(ctx, entry);
    }
    deleteTracked(ctx, list);
}

}  // namespace qarnedit
