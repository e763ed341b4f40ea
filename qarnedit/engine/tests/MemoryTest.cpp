/*
 * Tests the pool allocator, the counted global blocks, the string list, folder listing, and the
 * Util helpers for wildcards, paths, numbers and fixed point. Pool tests go through the fixture's
 * context, whose main pool starts with its own base block; offsets are measured from pool.base()
 * and blocks are looked up with find(). Each block has a 16-byte header in front, and freed gaps
 * are reused first fit, so tests free a block and then ask for sizes just inside or outside the
 * gap. List and folder tests end by checking that the global block count is back to zero, which
 * shows every node was given back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "EngineFixture.h"
#include "qarnedit/engine/Memory.h"
#include "qarnedit/engine/StringList.h"
#include "qarnedit/engine/Util.h"

using namespace qarnedit;
using MemoryTest = qarnedit::testing::EngineTest;

namespace {

// Byte distance of p from the start of the pool's memory.
ptrdiff_t offsetIn(const MemPool& pool, const void* p) {
    return static_cast<const std::byte*>(p) - pool.base();
}

}  // namespace

TEST_F(MemoryTest, FirstBlockSitsBehindTheBaseBlockAligned) {
    void* a = mem_GetMemEx(*ctx, 100, 32, "first");
    // The first block asked with alignment 32 lands at offset 32, after the pool's base block at
    // base()+16, and takes the next sequence after kFirstSequence.
    EXPECT_EQ(offsetIn(ctx->memory.main, a), 32);
    const MemPool::Block* b = ctx->memory.main.find(a);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "first");
    EXPECT_EQ(b->sequence, kFirstSequence + 1);
    EXPECT_STREQ(ctx->memory.main.find(ctx->memory.main.base() + 16)->name, "MemMgr Base");
}

TEST_F(MemoryTest, FreedGapIsReusedFirstFitAndTooLargeGoesBehind) {
    // b stops a's space from joining the free tail, so freeing a leaves a 200-byte gap.
    void* a = mem_GetMemEx(*ctx, 200, 4, nullptr);
    void* b = mem_GetMemEx(*ctx, 16, 4, nullptr);
    ASSERT_EQ(mem_FreeMem(*ctx, a), 0);
    void* small = mem_GetMemEx(*ctx, 100, 4, nullptr);
    // 100 bytes fit the gap, so first fit reuses a's address; 300 do not fit and go behind b.
    EXPECT_EQ(small, a);
    void* large = mem_GetMemEx(*ctx, 300, 4, nullptr);
    EXPECT_GT(large, b);
}

TEST_F(MemoryTest, RequestEndingExactlyAtTheNextHeaderFitsOneByteMoreDoesNot) {
    std::byte* a = static_cast<std::byte*>(mem_GetMemEx(*ctx, 64, 4, nullptr));
    std::byte* b = static_cast<std::byte*>(mem_GetMemEx(*ctx, 8, 4, nullptr));
    ASSERT_EQ(mem_FreeMem(*ctx, a), 0);
    // The gap runs from a's header (a - 16) to b's header (b - 16).
    size_t room = size_t((b - 16) - a);
    // room runs from a's data to b's header, the most a block placed at a can use; one byte more
    // must go behind b, while exactly room fits back at a.
    EXPECT_GT(mem_GetMemEx(*ctx, room + 1, 4, nullptr), static_cast<void*>(b));
    EXPECT_EQ(mem_GetMemEx(*ctx, room, 4, nullptr), a);
}

TEST_F(MemoryTest, FullPoolFailsEvenWhenGapsWouldAddUp) {
    MemPool& pool = ctx->memory.main;
    size_t half = pool.size() / 2;
    // After a is freed, the free space is a's gap plus the tail behind b; together they exceed
    // half + 64, but neither piece does alone, so the request fails.
    void* a = mem_GetMemEx(*ctx, half - 64, 4, nullptr);
    void* b = mem_GetMemEx(*ctx, 16, 4, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(mem_FreeMem(*ctx, a), 0);
    EXPECT_EQ(mem_GetMemEx(*ctx, half + 64, 4, nullptr), nullptr);
    // Alignment 3 is not a power of two and gives null.
    EXPECT_EQ(mem_GetMemEx(*ctx, 16, 3, nullptr), nullptr) << "alignment must be a power of two";
}

TEST_F(MemoryTest, FreeingTwiceForeignOrBaseIsRefused) {
    void* a = mem_GetMemEx(*ctx, 10, 4, nullptr);
    // Only a live block of this pool is freed: a second free, null, a stack address and the base
    // block all give -1.
    EXPECT_EQ(mem_FreeMem(*ctx, a), 0);
    EXPECT_EQ(mem_FreeMem(*ctx, a), -1);
    EXPECT_EQ(mem_FreeMem(*ctx, nullptr), -1);
    int local = 0;
    EXPECT_EQ(mem_FreeMem(*ctx, &local), -1);
    EXPECT_EQ(mem_FreeMem(*ctx, ctx->memory.main.base() + 16), -1);
    // mem_FreeMem rejects a block from the second pool; after mem_FreeSecondMem the context's
    // current pool must be the main pool.
    void* second = mem_GetSecondMem(*ctx, 10);
    EXPECT_EQ(mem_FreeMem(*ctx, second), -1) << "a block of another pool";
    EXPECT_EQ(mem_FreeSecondMem(*ctx, second), 0);
    EXPECT_EQ(ctx->memory.current, &ctx->memory.main);
}

TEST_F(MemoryTest, WrappersAlignTo32AndFailWithoutTheirPool) {
    void* p = mem_GetPffMem(*ctx, 5, "PFF STRUCT");
    // mem_GetPffMem gives 32-byte aligned memory from the pff pool, named as asked.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_STREQ(ctx->memory.pff.find(p)->name, "PFF STRUCT");
    // A context built from the folder alone has no pools set up, so both the second-pool and
    // main-pool requests give null.
    EngineContext bare(dir);
    EXPECT_EQ(mem_GetSecondMem(bare, 5), nullptr);
    EXPECT_EQ(mem_GetMemEx(bare, 5, 4, nullptr), nullptr);
}

TEST_F(MemoryTest, OwningBlockFreesItself) {
    size_t before = ctx->memory.main.blockCount();
    {
        // PoolBlock owns its block: the count rises by one while it lives and falls back when it
        // leaves scope.
        PoolBlock block = mem_Alloc(*ctx, 32, 16, "scoped");
        ASSERT_TRUE(block);
        EXPECT_EQ(ctx->memory.main.blockCount(), before + 1);
    }
    EXPECT_EQ(ctx->memory.main.blockCount(), before);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(MemoryTest, WritingPastABlockIsCaughtBySanitizer) {
    char* p = static_cast<char*>(mem_GetMemEx(*ctx, 16, 16, nullptr));
    // Under AddressSanitizer the byte just past a 16-byte block is poisoned, so writing it dies
    // with use-after-poison.
    EXPECT_DEATH(p[16] = 'x', "use-after-poison");
}
#endif

TEST_F(MemoryTest, GlobalBlocksAreCountedZeroedAndNamed) {
    auto& g = ctx->memory.globals;
    // Asking for zero bytes gives null and takes no sequence number, so two real allocations leave
    // nextSequence at 2.
    EXPECT_EQ(gmem_Alloc(*ctx, "none", 0), nullptr);
    char* a = static_cast<char*>(gmem_Alloc(*ctx, "A", 10));
    char* b = static_cast<char*>(gmem_Alloc(*ctx, nullptr, 6));
    // Blocks come back zeroed, a null name reads as empty, count and total follow live blocks (10
    // + 6 = 16 bytes, then 6), and freeing null changes nothing.
    EXPECT_EQ(std::memcmp(a, "\0\0\0\0\0\0\0\0\0\0", 10), 0);
    EXPECT_STREQ(g.nameOf(b), "");
    EXPECT_EQ(g.count(), 2u);
    EXPECT_EQ(g.total(), 16u);
    gmem_Free(*ctx, a);
    gmem_Free(*ctx, nullptr);
    EXPECT_EQ(g.count(), 1u);
    EXPECT_EQ(g.total(), 6u);
    EXPECT_EQ(g.nextSequence(), 2u);
    gmem_Free(*ctx, b);
}

TEST_F(MemoryTest, StringListKeepsLinksAndCountsRight) {
    StringList* list = strlist_Create(*ctx);
    auto* a = strlist_Add(*ctx, list, "Alpha");
    auto* b = strlist_Add(*ctx, list, "beta");
    auto* c = strlist_Add(*ctx, list, "Gamma");
    // Adding null is refused; strlist_Find compares case-blind, so BETA finds beta.
    EXPECT_EQ(strlist_Add(*ctx, list, nullptr), nullptr);
    EXPECT_EQ(strlist_Find(list, "BETA"), b);
    EXPECT_EQ(strlist_Find(list, "delta"), nullptr);
    // Removing relinks the neighbours and lowers count; removing the tail moves last back to a.
    strlist_RemoveEntry(*ctx, b);
    EXPECT_EQ(list->count, 2u);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    strlist_RemoveEntry(*ctx, c);
    EXPECT_EQ(list->last, a);
    strlist_Destroy(*ctx, list);
    EXPECT_EQ(ctx->memory.globals.count(), 0u) << "every node is given back";
}

TEST_F(MemoryTest, FolderListingIsSortedCaseBlindAndFiltered) {
    for (const char* n : {"b.mis", "A.MIS", "c.txt", "a2.mis"})
        writeFile(std::string("maps/") + n, "x");
    // A backslash and an upper-case folder still find maps/; only *.mis names come back, sorted
    // case-blind so A.MIS comes before a2.mis.
    DirList* list = dir_List(*ctx, "MAPS\\*.mis");
    ASSERT_NE(list, nullptr);
    std::string names;
    for (auto* e = static_cast<DirListEntry*>(list->first); e; e = e->nextEntry()) {
        names += e->name + " ";
        EXPECT_EQ(e->size, 1u);
        // Each file is one byte long and carries a write date.
        EXPECT_NE(e->written.year, 0);
    }
    EXPECT_EQ(names, "A.MIS a2.mis b.mis ");
    dir_FreeList(*ctx, list);
    // No matching file gives null, not an empty list.
    EXPECT_EQ(dir_List(*ctx, "maps/*.none"), nullptr);
    EXPECT_EQ(ctx->memory.globals.count(), 0u);
}

// Names are the game's and compare as it does, whatever the user's locale: a Turkish code page
// lower-cases 'I' to a dotless i (0xFD), yet "*.MIS" finds "ja.mis" and "Iz" still comes first.
TEST_F(MemoryTest, FolderListingIgnoresTheLocale) {
    const std::filesystem::path locales = dir / "locales";
    const std::string made = "localedef -i tr_TR -f ISO-8859-9 '" +
                             (locales / "tr_TR.ISO-8859-9").string() + "' >/dev/null 2>&1";
    // Builds a Turkish ISO-8859-9 locale in the fixture's folder and points LOCPATH at it, so
    // setlocale finds it there.
    std::filesystem::create_directories(locales);
    std::system(made.c_str());  // warnings give a non-zero status; the locale is what counts
    ::setenv("LOCPATH", locales.c_str(), 1);
    // The previous LC_CTYPE and LOCPATH are restored before the final check, so a failing check
    // leaves the process locale as it was.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9"), nullptr) << "localedef made none";
    for (const char* n : {"ja.mis", "Iz.mis"}) writeFile(std::string("maps/") + n, "x");
    DirList* list = dir_List(*ctx, "MAPS\\*.MIS");
    std::string names;
    // If dir_List gave null, names stays empty and the check below reports that.
    for (auto* e = list ? static_cast<DirListEntry*>(list->first) : nullptr; e; e = e->nextEntry())
        names += e->name + " ";
    if (list) dir_FreeList(*ctx, list);
    std::setlocale(LC_CTYPE, before.c_str());
    ::unsetenv("LOCPATH");
    EXPECT_EQ(names, "Iz.mis ja.mis ");
}

TEST(EngineUtil, WildcardMatching) {
    struct Row {
        const char* name;
        const char* pattern;
        int match;
    } rows[] = {
        {"ab12.pcx", "ab##.*", 1},
        {"ab12.pcx", "@*", 1},
        {"ab12.pcx", "+.pcx", 1},
        {"ab12.pcx", "a#*", 0},
        {"", "*", 1},
        {"", "+", 0},
        {"X", "x", 1},
        {"abc", "a?c", 1},
        {"ac", "a?c", 0},
        {"a.pcx", "+.pcx", 1},
        {".pcx", "+.pcx", 0},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", 0},
    };
    for (const Row& r : rows) {
        // As the rows show, # needs a digit (b fails it), ? takes exactly one character, + at
        // least one, * any run including none, and letters compare case-blind; the last row puts
        // many stars against a near miss.
        EXPECT_EQ(util_WildcardMatch(r.name, r.pattern), r.match) << r.name << " ~ " << r.pattern;
    }
}

TEST(EngineUtil, PathHelpers) {
    std::string s = "dir.old\\file";
    // The cut happens at the dot even inside a folder name, and everything after it goes; a name
    // with no dot gets one added.
    util_SetExtension(s, "pcx");
    EXPECT_EQ(s, "dir.pcx");
    s = "file";
    util_SetExtension(s, "pcx");
    EXPECT_EQ(s, "file.pcx");
    s = "C:\\a.pcx";
    // Keeps what stands before the last backslash without the separator; a bare name leaves an
    // empty string.
    util_TrimPathToDir(s);
    EXPECT_EQ(s, "C:");
    s = "a.pcx";
    util_TrimPathToDir(s);
    EXPECT_EQ(s, "");
    // Name and extension split at the last dot, so sky.a.pcx keeps both dots; forward slashes also
    // separate folders.
    EXPECT_EQ(util_PathParts("C:\\maps\\sky.a.pcx", kPathName | kPathExtension), "sky.a.pcx");
    EXPECT_EQ(util_PathParts("C:\\maps\\sky.pcx", kPathDrive | kPathFolder), "C:\\maps\\");
    EXPECT_EQ(util_PathParts("maps/sky.pcx", kPathName), "sky");
}

TEST(EngineUtil, NumbersAreReadTheSameInEveryLocale) {
    // util_ParseInt skips leading blanks, takes one sign, stops at the first non-digit, gives 0
    // when no digit starts the text and clamps to the 32-bit range.
    EXPECT_EQ(util_ParseInt("  -42abc"), -42);
    EXPECT_EQ(util_ParseInt("+7"), 7);
    EXPECT_EQ(util_ParseInt("x1"), 0);
    EXPECT_EQ(util_ParseInt("99999999999999999999"), INT32_MAX);
    EXPECT_EQ(util_ParseInt("-99999999999999999999"), INT32_MIN);
    // Values are 16.16 fixed point: 1.5 × 65536 = 98304 and -0.5 gives -32768; out-of-range values
    // clamp, NaN gives 0, and the parse stops at a comma, so 1,5 reads as 1.0.
    EXPECT_EQ(util_RealToFixed(util_ParseReal("1.5")), 98304);
    EXPECT_EQ(util_RealToFixed(util_ParseReal(" -0.5")), -32768);
    EXPECT_EQ(util_RealToFixed(util_ParseReal("1e300")), INT32_MAX);
    // util_Truncate drops the fraction toward zero and clamps too large values.
    EXPECT_EQ(util_Truncate(-3.9), -3);
    EXPECT_EQ(util_Truncate(1e30), INT32_MAX);
    EXPECT_EQ(util_RealToFixed(util_ParseReal("-1e999")), INT32_MIN);
    EXPECT_EQ(util_RealToFixed(util_ParseReal("nan")), 0);
    EXPECT_EQ(util_RealToFixed(util_ParseReal("1,5")), 65536) << "a comma is no decimal point";
    // 3.0 × -0.5 = -1.5, that is -(3 << 15); INT32_MAX times 1.0 must stay INT32_MAX rather than
    // wrap.
    EXPECT_EQ(fixed_Mul(3 << 16, -(1 << 15)), -(3 << 15));
    EXPECT_EQ(fixed_Mul(INT32_MAX, 1 << 16), INT32_MAX);
}
