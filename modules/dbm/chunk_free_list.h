// Free lists of fixed-size records refilled in chunks.
//
// A ChunkFreeList<T> hands out records of type T one at a time and takes them
// back for reuse, last freed first. When its free list is empty it makes a
// chunk: one array-new block holding a link to the previously made chunk
// followed by itemsPerChunk records, which are constructed once (default
// constructor) and linked in address order. Chunks are returned to the heap
// only by freeChunks(), which the destructor calls at library unload; records
// still in use then are invalid afterwards.
//
// A free record is linked through its first pointer-sized word. For a list
// node that word is its own `next` field; for other records it overlays their
// first fields, which the taker sets anew. T must therefore be at least one
// pointer large, and a record taken from the list has whatever content it had
// when it was put back, except its first word. T may be incomplete where a
// list is only declared or held (dbm/storage.h holds lists of the federation
// layer's records); it must be complete where records are taken.
//
// Invariants (OK()): the free list holds at most chunkCount() *
// itemsPerChunk records and is empty when no chunk exists.
#ifndef KELVO_DBM_CHUNK_FREE_LIST_H
#define KELVO_DBM_CHUNK_FREE_LIST_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <new>

namespace dbm {

template <class T>
class ChunkFreeList {
public:
    constexpr explicit ChunkFreeList(uint32_t perChunk) noexcept
        : itemsPerChunk(perChunk), chunks(nullptr), freeList(nullptr) {}
    ChunkFreeList(const ChunkFreeList&) = delete;
    ChunkFreeList& operator=(const ChunkFreeList&) = delete;
    ~ChunkFreeList() { freeChunks(); }

    // Returns: a record from the free list, making a chunk first when the
    // list is empty. Only its first word was changed since it was freed.
    // Failure: the exception of array new; the allocator is unchanged.
    T* take() {
        if (freeList == nullptr) makeChunk();
        T* item = freeList;
        freeList = linkOf(item);
        return item;
    }

    // Puts a record back at the head of the free list.
    // Preconditions (not checked): item came from take() of this allocator
    // and is not already free.
    void put(T* item) noexcept {
        setLink(item, freeList);
        freeList = item;
    }

    // Returns every chunk to the heap; chunks and the free list become null.
    // Records still in use become invalid.
    void freeChunks() noexcept {
        while (chunks != nullptr) {
            unsigned char* block = chunks;
            std::memcpy(&chunks, block, sizeof chunks);
            delete[] block;
        }
        freeList = nullptr;
    }

    // Returns: the number of records per chunk.
    uint32_t getItemsPerChunk() const noexcept { return itemsPerChunk; }

    // Returns: the number of chunks made so far (walks the chunk chain).
    std::size_t chunkCount() const noexcept {
        std::size_t n = 0;
        for (const unsigned char* c = chunks; c != nullptr; c = nextChunk(c)) ++n;
        return n;
    }

    // Returns: the number of free records (walks the free list).
    std::size_t freeCount() const noexcept {
        std::size_t n = 0;
        for (const T* item = freeList; item != nullptr; item = linkOf(item)) ++n;
        return n;
    }

    // Invariant checker: see the file comment. Costs a walk of both lists.
    bool OK() const noexcept {
        std::size_t free = freeCount(), nchunks = chunkCount();
        return free <= nchunks * itemsPerChunk && (nchunks != 0 || free == 0);
    }

private:
    // Bytes before the first record of a chunk: the link to the older chunk.
    static constexpr std::size_t HEADER = sizeof(void*);

    static T* linkOf(const T* item) noexcept {
        T* link;
        std::memcpy(&link, static_cast<const void*>(item), sizeof link);
        return link;
    }
    static void setLink(T* item, T* link) noexcept {
        std::memcpy(static_cast<void*>(item), &link, sizeof link);
    }
    static const unsigned char* nextChunk(const unsigned char* c) noexcept {
        const unsigned char* next;
        std::memcpy(&next, c, sizeof next);
        return next;
    }

    void makeChunk() {
        static_assert(sizeof(T) >= sizeof(void*), "a free record holds a link");
        static_assert(alignof(T) <= alignof(void*), "chunks align records on pointers");
        unsigned char* block = new unsigned char[HEADER + (std::size_t)itemsPerChunk * sizeof(T)];
        std::memcpy(block, &chunks, sizeof chunks);
        chunks = block;
        T* items = reinterpret_cast<T*>(block + HEADER);
        for (uint32_t k = 0; k < itemsPerChunk; ++k) new (items + k) T();
        for (uint32_t k = 0; k + 1 < itemsPerChunk; ++k) setLink(items + k, items + k + 1);
        setLink(items + itemsPerChunk - 1, nullptr);
        freeList = items;
    }

    uint32_t itemsPerChunk;  // records made per chunk
    unsigned char* chunks;   // newest chunk; each chunk's first word links the older one
    T* freeList;             // first free record, linked through first words
};

}  // namespace dbm

#endif  // KELVO_DBM_CHUNK_FREE_LIST_H
