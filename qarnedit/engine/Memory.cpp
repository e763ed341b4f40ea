/*
 * Gives the editor its memory from three fixed pools and a list of tracked heap blocks. Each
 * MemPool owns one page-aligned buffer and an address-ordered map of its blocks. init seeds the
 * map with a base block, getMemEx fits a new block into the first large enough gap behind an
 * existing one, and freeMem erases a block by its data address. The mem_ functions act on
 * ctx.memory.current; withPool makes the second or pff pool current for one call and then sets the
 * main pool current, not whichever pool was current before. GlobalBlocks keeps one heap allocation
 * per entry, indexed by data address.
 */
#include "qarnedit/engine/Memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qarnedit/engine/EngineContext.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QARN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QARN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QARN_POISON(p, n) ((void)(p), (void)(n))
#define QARN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qarnedit {

namespace {

// Pools start on a page so that alignments of a block are alignments of its address.
constexpr size_t kPoolAlignment = 4096;

bool isPowerOfTwo(size_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

MemPool::~MemPool() { release(); }

void MemPool::release() {
    if (base_ != nullptr) {
        QARN_UNPOISON(base_, size_);
        std::free(base_);
    }
    base_ = nullptr;
    size_ = 0;
    blocks_.clear();
}

int MemPool::init() {
    release();
    nextSequence_ = kFirstSequence;
    size_t want = configuredSize == 0 ? kDefaultPoolSize : configuredSize;
    if (want < kBlockHeaderSize) return -1;
    // aligned_alloc needs a size that is a multiple of the alignment, but size_ stays `want`, so
    // blocks never use the rounded tail.
    size_t rounded = (want + kPoolAlignment - 1) / kPoolAlignment * kPoolAlignment;
    // Only a `want` within 4095 of the largest size_t wraps, and it is refused.
    if (rounded < want) return -1;
    base_ = static_cast<std::byte*>(std::aligned_alloc(kPoolAlignment, rounded));
    if (base_ == nullptr) return -1;
    size_ = want;
    QARN_POISON(base_, rounded);
    // Size 0 at offset 0: its data would start at 16, and the first real block's header begins
    // just behind that.
    blocks_.emplace(0, Block{0, nextSequence_++, "MemMgr Base"});
    return 0;
}

std::byte* MemPool::getMemEx(size_t size, size_t alignment, const char* name) {
    if (base_ == nullptr || !isPowerOfTwo(alignment)) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(base_);
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        // First fit by address: the gap behind each block in turn, from the low end.
        size_t dataEnd = it->first + kBlockHeaderSize + it->second.size;
        // From the base block with alignment 16: dataEnd is 16, wanted is start+32, the data lands
        // at offset 32 and the header is recorded at 16.
        uintptr_t wanted = start + dataEnd + kBlockHeaderSize;
        uintptr_t candidate = (wanted + alignment - 1) & ~(uintptr_t(alignment) - 1);
        // The rounding wrapped past the top of the address space.
        if (candidate < wanted) return nullptr;  // alignment pushed past the address space
        size_t offset = candidate - start;
        auto next = std::next(it);
        size_t limit = next == blocks_.end() ? size_ : next->first;
        // The data must end at or before the next block's header, so that header's 16 bytes stay
        // free.
        if (offset > limit || size > limit - offset) {
            if (next == blocks_.end()) return nullptr;
            continue;
        }
        blocks_.emplace_hint(next, offset - kBlockHeaderSize, Block{size, nextSequence_++, name});
        // Only the data is unpoisoned; the header room in front stays poisoned.
        QARN_UNPOISON(base_ + offset, size);
        return base_ + offset;
    }
    return nullptr;
}

const MemPool::Block* MemPool::find(const void* data) const {
    if (base_ == nullptr || data == nullptr) return nullptr;
    auto p = reinterpret_cast<uintptr_t>(data);
    auto start = reinterpret_cast<uintptr_t>(base_);
    // Rejects addresses outside the buffer before the subtraction below could wrap.
    if (p < start + kBlockHeaderSize || p > start + size_) return nullptr;
    auto it = blocks_.find(p - start - kBlockHeaderSize);
    return it == blocks_.end() ? nullptr : &it->second;
}

int MemPool::freeMem(const void* data) {
    const Block* block = find(data);
    if (block == nullptr) return -1;
    size_t header = static_cast<const std::byte*>(data) - base_ - kBlockHeaderSize;
    if (header == 0) return -1;  // the base block stays for the pool's life
    // Poisoning the freed data makes a later use of it show up under AddressSanitizer.
    QARN_POISON(base_ + header + kBlockHeaderSize, block->size);
    blocks_.erase(header);
    return 0;
}

void* GlobalBlocks::alloc(const char* name, long size) {
    if (size < 1) return nullptr;
    // The trailing () zeroes the bytes.
    auto data = std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[size]());
    if (!data) return nullptr;
    void* p = data.get();
    blocks_.push_back(Entry{std::move(data), static_cast<size_t>(size), nextSequence_++,
                            name != nullptr ? name : ""});
    // List iterators stay valid while other entries come and go, so the index can keep them.
    byData_.emplace(p, std::prev(blocks_.end()));
    total_ += static_cast<size_t>(size);
    return p;
}

void GlobalBlocks::free(void* data) {
    if (data == nullptr) return;
    auto found = byData_.find(data);
    if (found == byData_.end()) return;
    auto it = found->second;
    std::memset(it->data.get(), 0xDD, it->size);
    total_ -= it->size;
    byData_.erase(found);
    // `it` was copied out of the index entry, so it stays usable after that entry is erased.
    blocks_.erase(it);
}

const char* GlobalBlocks::nameOf(const void* data) const {
    auto found = byData_.find(data);
    return found == byData_.end() ? nullptr : found->second->name.c_str();
}

int mem_Init(EngineContext& ctx) { return ctx.memory.current->init(); }

namespace {

// Runs one operation with another pool current, and the main pool current again afterwards.
template <typename F>
auto withPool(EngineContext& ctx, MemPool& pool, F&& f) {
    ctx.memory.current = &pool;
    auto result = f();
    // Restores the main pool even when `pool` was already current or another pool was current
    // before.
    ctx.memory.current = &ctx.memory.main;
    return result;
}

}  // namespace

int mem_InitSecondPool(EngineContext& ctx) {
    return withPool(ctx, ctx.memory.second, [&] { return mem_Init(ctx); });
}

int mem_InitPffPool(EngineContext& ctx) {
    return withPool(ctx, ctx.memory.pff, [&] { return mem_Init(ctx); });
}

void* mem_GetMemEx(EngineContext& ctx, size_t size, size_t alignment, const char* name) {
    return ctx.memory.current->getMemEx(size, alignment, name);
}

void* mem_GetMem(EngineContext& ctx, size_t size, size_t alignment) {
    return mem_GetMemEx(ctx, size, alignment, nullptr);
}

// A pointer from another pool lies outside this pool's range or has no block here, so it gives -1.
int mem_FreeMem(EngineContext& ctx, const void* data) { return ctx.memory.current->freeMem(data); }

void* mem_GetSecondMem(EngineContext& ctx, size_t size) {
    return withPool(ctx, ctx.memory.second, [&] { return mem_GetMemEx(ctx, size, 32, nullptr); });
}

int mem_FreeSecondMem(EngineContext& ctx, const void* data) {
    return withPool(ctx, ctx.memory.second, [&] { return mem_FreeMem(ctx, data); });
}

void* mem_GetPffMem(EngineContext& ctx, size_t size, const char* name) {
    return withPool(ctx, ctx.memory.pff, [&] { return mem_GetMemEx(ctx, size, 32, name); });
}

int mem_FreePffMem(EngineContext& ctx, const void* data) {
    return withPool(ctx, ctx.memory.pff, [&] { return mem_FreeMem(ctx, data); });
}

PoolBlock mem_Alloc(EngineContext& ctx, size_t size, size_t alignment, const char* name) {
    MemPool* pool = ctx.memory.current;
    // The PoolBlock remembers this pool, so it frees its block there even after the current pool
    // changes.
    return PoolBlock(pool, pool->getMemEx(size, alignment, name), size);
}

PoolBlock mem_AllocSecond(EngineContext& ctx, size_t size) {
    MemPool* pool = &ctx.memory.second;
    // Allocates in the second pool directly and leaves ctx.memory.current untouched.
    return PoolBlock(pool, pool->getMemEx(size, 32, nullptr), size);
}

PoolBlock mem_AllocPff(EngineContext& ctx, size_t size, const char* name) {
    MemPool* pool = &ctx.memory.pff;
    return PoolBlock(pool, pool->getMemEx(size, 32, name), size);
}

void* gmem_Alloc(EngineContext& ctx, const char* name, long size) {
    return ctx.memory.globals.alloc(name, size);
}

void gmem_Free(EngineContext& ctx, void* data) { ctx.memory.globals.free(data); }

}  // namespace qarnedit
