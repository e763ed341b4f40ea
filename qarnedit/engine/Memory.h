#pragma once
// The editor's working memory: three pools of named blocks placed first fit by address, and a
// list of tracked global blocks for small lists.
//
// A pool keeps its block bookkeeping in a table beside the buffer, never inside it: a caller
// that writes past its block can spoil a neighbour's bytes, but never the allocator. The 16
// bytes in front of every block are kept free as the block's header room (so placement matches
// the layout the editor's callers expect) and stay poisoned for AddressSanitizer, as does
// every free gap, so an overrun into them is reported at once.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace qarnedit {

class EngineContext;

inline constexpr uint32_t kFirstSequence = 0x1000000;
inline constexpr size_t kDefaultPoolSize = 15728640;  // a configured size of 0 means this
inline constexpr size_t kMainPoolSize = 41943040;     // what start-up configures for the main pool
inline constexpr size_t kBlockHeaderSize = 16;

class MemPool {
public:
    struct Block {
        size_t size = 0;  // data bytes
        uint32_t sequence = 0;
        const char* name = nullptr;  // constant text or null
    };

    MemPool() = default;
    ~MemPool();
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;

    // Creates the pool's memory (configured size 0 means kDefaultPoolSize) with its base block
    // "MemMgr Base"; any earlier memory of this pool is released. 0, or -1 when no memory.
    int init();
    // Data address of a new block, or null when no gap holds it (or the pool does not exist).
    std::byte* getMemEx(size_t size, size_t alignment, const char* name);
    // 0 when a live block of this pool with that data address was unlinked, else -1.
    int freeMem(const void* data);

    bool exists() const { return base_ != nullptr; }
    std::byte* base() const { return base_; }
    size_t size() const { return size_; }
    uint32_t nextSequence() const { return nextSequence_; }
    // The live block whose data starts at `data`, or null. The base block is included.
    const Block* find(const void* data) const;
    size_t blockCount() const { return blocks_.size(); }

    size_t configuredSize = 0;

private:
    void release();

    std::byte* base_ = nullptr;
    size_t size_ = 0;
    uint32_t nextSequence_ = kFirstSequence;
    // Keyed by the offset of the block's header from the pool's start, so the map runs in
    // address order as the placement walk needs.
    std::map<size_t, Block> blocks_;
};

// Owns one block of a pool and frees it when it goes, so no early return can leak it.
class PoolBlock {
public:
    PoolBlock() = default;
    PoolBlock(MemPool* pool, std::byte* data, size_t size)
        : pool_(pool), data_(data), size_(data != nullptr ? size : 0) {}
    PoolBlock(PoolBlock&& o) noexcept { *this = std::move(o); }
    PoolBlock& operator=(PoolBlock&& o) noexcept {
        if (this != &o) {
            reset();
            pool_ = std::exchange(o.pool_, nullptr);
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
        }
        return *this;
    }
    PoolBlock(const PoolBlock&) = delete;
    PoolBlock& operator=(const PoolBlock&) = delete;
    ~PoolBlock() { reset(); }

    void reset() {
        if (data_ != nullptr) pool_->freeMem(data_);
        pool_ = nullptr;
        data_ = nullptr;
        size_ = 0;
    }
    // Gives up ownership; the caller frees with mem_FreeMem on the block's pool.
    std::byte* release() {
        size_ = 0;
        pool_ = nullptr;
        return std::exchange(data_, nullptr);
    }
    std::byte* data() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    MemPool* pool_ = nullptr;
    std::byte* data_ = nullptr;
    size_t size_ = 0;
};

// The tracked global blocks: each a separate heap allocation with its name, on one list.
class GlobalBlocks {
public:
    void* alloc(const char* name, long size);
    void free(void* data);

    uint32_t count() const { return static_cast<uint32_t>(blocks_.size()); }
    size_t total() const { return total_; }
    uint32_t nextSequence() const { return nextSequence_; }
    // The name of the live block at `data`, or null.
    const char* nameOf(const void* data) const;

private:
    struct Entry {
        std::unique_ptr<std::byte[]> data;
        size_t size;
        uint32_t sequence;
        std::string name;
    };
    std::list<Entry> blocks_;
    std::unordered_map<const void*, std::list<Entry>::iterator> byData_;
    size_t total_ = 0;
    uint32_t nextSequence_ = 0;
};

struct MemoryState {
    MemPool main;
    MemPool second;
    MemPool pff;
    MemPool* current = &main;
    GlobalBlocks globals;
};

int mem_Init(EngineContext& ctx);
int mem_InitSecondPool(EngineContext& ctx);
int mem_InitPffPool(EngineContext& ctx);
void* mem_GetMemEx(EngineContext& ctx, size_t size, size_t alignment, const char* name);
void* mem_GetMem(EngineContext& ctx, size_t size, size_t alignment);
int mem_FreeMem(EngineContext& ctx, const void* data);
void* mem_GetSecondMem(EngineContext& ctx, size_t size);
int mem_FreeSecondMem(EngineContext& ctx, const void* data);
void* mem_GetPffMem(EngineContext& ctx, size_t size, const char* name);
int mem_FreePffMem(EngineContext& ctx, const void* data);

// Owning forms of the same allocations: the block frees itself.
PoolBlock mem_Alloc(EngineContext& ctx, size_t size, size_t alignment, const char* name);
PoolBlock mem_AllocSecond(EngineContext& ctx, size_t size);
PoolBlock mem_AllocPff(EngineContext& ctx, size_t size, const char* name);

void* gmem_Alloc(EngineContext& ctx, const char* name, long size);
void gmem_Free(EngineContext& ctx, void* data);

}  // namespace qarnedit
