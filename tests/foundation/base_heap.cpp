// The tracked heap: block layout, best fit, merging, resizing, growth, records, names and the
// figures written at exit.
#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/zr_io.h"
#include "platform/pl.h"
#include "tests/foundation/base_support.h"

using namespace base_test;

namespace {

// A private buffer holding blocks of the given sizes in address order, the last block taking
// whatever is left, so that nothing is free until a test frees it.
struct Layout {
    ZR_MEM_BUFFER *heap = nullptr;
    std::vector<void *> blocks;
    // The blocks are cut one after another from a single free block, so index i in sizes is also
    // index i in blocks. One more entry may follow for the rest of the buffer.
    explicit Layout(const std::vector<int> &sizes, int buffer = 4096) {
        zr_mem_add_buffer(&heap, buffer);
        for (int size : sizes) blocks.push_back(zr_mem_alloc_block(heap, size));
        // The free block's size leaves out its header, so asking for exactly that size takes it
        // whole and empties the free list.
        if (heap->free_list) blocks.push_back(zr_mem_alloc_block(heap, int(heap->free_list->size)));
    }
    // Releases the buffers with their blocks still in use, so a test need not free what it laid
    // out.
    ~Layout() { zr_mem_free_buffers(&heap); }
    // Steps over the data of p to the header behind it. This holds only while another block
    // follows p in the buffer; the last block has none.
    ZR_MEM_BLOCK *after(void *p) const {
        ZR_MEM_BLOCK *b = header_of(p);
        return reinterpret_cast<ZR_MEM_BLOCK *>(static_cast<char *>(p) + b->size);
    }
};

class Heap : public BaseModules {};

TEST_F(Heap, SizesAreRoundedAndTheRemainderFollowsTheData) {
    // A zero-byte block is only its header; every other size rounds up to the next multiple of 8.
    const std::pair<int, std::uint32_t> cases[] = {{0, 0},  {1, 8},   {4, 8},   {5, 8},     {8, 8},
                                                   {9, 16}, {12, 16}, {13, 16}, {100, 104}, {1001, 1008}};
    for (const auto &[size, data] : cases) {
        SCOPED_TRACE(size);
        ZR_MEM_BUFFER *heap = nullptr;
        ASSERT_EQ(zr_mem_add_buffer(&heap, 4096), 1);
        // The figures cover more than this one buffer, so the test compares differences against a
        // value read after the buffer was added.
        const std::int32_t used = zr_mem_get_stats()->used_heap;
        void *p = zr_mem_alloc_block(heap, size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % ZR_MEM_ALIGN, 0u);
        EXPECT_EQ(header_of(p)->size, data);
        EXPECT_EQ(zr_mem_get_stats()->used_heap - used, std::int32_t(data + ZR_MEM_BLOCK_HEADER));
        auto *rest = reinterpret_cast<ZR_MEM_BLOCK *>(static_cast<char *>(p) + data);
        EXPECT_EQ(rest->magic, ZR_MEM_FREE_MAGIC);
        EXPECT_EQ(heap->free_list, rest);
        // Two headers are gone from the buffer, one for the block and one for the remainder. A
        // request of 100 therefore leaves 4096 less 104 less two headers.
        EXPECT_EQ(rest->size, 4096 - 2 * ZR_MEM_BLOCK_HEADER - data);
        // The block goes back whole, merging with the remainder.
        zr_mem_free_block(heap, p);
        EXPECT_EQ(heap->free_list->size, 4096u - ZR_MEM_BLOCK_HEADER);
        EXPECT_EQ(zr_mem_get_stats()->used_heap, used);
        zr_mem_free_buffers(&heap);
    }
}

TEST_F(Heap, BestFitPrefersTheSmallestSplittableBlock) {
    struct Case {
        std::vector<int> free_sizes;
        int request;
        int chosen;  // index into free_sizes
        bool split;
    } cases[] = {
        {{72, 164}, 64, 1, true},       // surplus 8 and 100: the 100 is split
        {{72, 100}, 64, 0, false},      // surplus 8 and 36: the 8 is used whole
        {{164, 64}, 64, 1, false},      // an exact fit wins at once
        {{164, 164}, 64, 0, true},      // equal surplus: the first one visited
        {{300, 164, 72}, 64, 1, true},  // a splittable block beats a closer whole one
        {{96, 88, 72}, 64, 2, false},   // no splittable block: the smallest surplus
        {{48, 56}, 64, -1, false},      // nothing fits
    };
    for (const Case &c : cases) {
        std::vector<int> sizes;
        // An 8-byte block in use follows each candidate and keeps freed candidates from merging
        // with each other. Candidate i is therefore at index 2 * i of the layout.
        for (int size : c.free_sizes) sizes.insert(sizes.end(), {size, 8});
        Layout layout(sizes);
        for (std::size_t i = 0; i < c.free_sizes.size(); ++i)
            zr_mem_free_block(layout.heap, layout.blocks[2 * i]);
        // The search is asked first and the allocation after it, to show that the allocation takes
        // the very block the search names.
        ZR_MEM_BLOCK *found = zr_mem_find_best_fit(layout.heap, c.request);
        if (c.chosen < 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        void *expected = layout.blocks[2 * std::size_t(c.chosen)];
        ASSERT_EQ(found, header_of(expected)) << c.request << " from " << c.free_sizes.size() << " blocks";
        void *p = zr_mem_alloc_block(layout.heap, c.request);
        ASSERT_EQ(p, expected);
        // A split block shrinks to the rounded request, while one used whole keeps its own size:
        // 64 bytes taken from the 72-byte block still show 72.
        EXPECT_EQ(header_of(p)->size,
                  c.split ? rounded(c.request) : rounded(c.free_sizes[std::size_t(c.chosen)]));
        expect_sound_heap(layout.heap);
    }
}

TEST_F(Heap, ThreeNeighboursMergeIntoOneBlockInEveryOrder) {
    // The order must start sorted, since next_permutation stops after the last ordering; from 1,
    // 2, 3 it goes through all six.
    std::array<int, 3> order = {1, 2, 3};
    do {
        Layout layout({16, 24, 32, 48, 16});  // used, three to free, used
        for (int i : order) {
            EXPECT_EQ(zr_mem_free_block(layout.heap, layout.blocks[std::size_t(i)]), 1);
            expect_sound_heap(layout.heap);
        }
        // Whichever block is freed last, the merged block begins at the lowest of the three. The
        // two headers it swallows become data, hence 24 + 32 + 48 plus two headers.
        ZR_MEM_BLOCK *merged = header_of(layout.blocks[1]);
        EXPECT_EQ(merged->magic, ZR_MEM_FREE_MAGIC);
        EXPECT_EQ(merged->size, 24u + 32 + 48 + 2 * ZR_MEM_BLOCK_HEADER);
        EXPECT_EQ(layout.heap->free_list, merged);
        EXPECT_EQ(merged->next_free, nullptr);
        // The block behind the merged one must have its back link moved to the new header;
        // otherwise it would point into the middle of free data.
        EXPECT_EQ(header_of(layout.blocks[4])->prev, merged);
    } while (std::next_permutation(order.begin(), order.end()));
}

// The figures rest on a 40-byte header and a smallest tail of 8 data bytes, so a surplus under 48
// stays with the block. Growing in place, 64 bytes and a free 200 behind them give 64 + 40 + 200 =
// 304. A request for 128 leaves 176, which is a header and 136 free bytes; a request for 280
// leaves 24, too little to split off.
TEST_F(Heap, ResizeInPlaceOrMoved) {
    struct Case {
        int size;        // the block
        int free_after;  // a free block right after it, 0 for a block in use
        int new_size;
        bool moved;
        std::uint32_t block_size;  // of the result
        std::uint32_t free_next;   // size of the free block after the result, 0 for none
    } cases[] = {
        {64, 0, 64, false, 64, 0},
        {200, 0, 160, false, 200, 0},               // shrunk by 40: nothing changes
        {200, 0, 152, false, 152, 8},               // shrunk by 48: the tail is given back
        {200, 104, 152, false, 152, 8 + 40 + 104},  // and merges with the free block after it
        {64, 200, 128, false, 128, 136},            // grown into the free block after it
        {64, 200, 304, false, 304, 0},              // taking it whole
        {64, 200, 280, false, 304, 0},              // a surplus of 24 stays with the block
        {64, 16, 128, true, 128, 0},                // the free block is too small: moved
        {64, 0, 128, true, 128, 0},
    };
    for (const Case &c : cases) {
        std::vector<int> sizes = {c.size};
        if (c.free_after) sizes.push_back(c.free_after);
        // This block in use keeps the free one from merging with the rest of the buffer. As the
        // layout leaves nothing else free, a block that cannot grow in place finds no room here
        // and has to move.
        sizes.push_back(16);
        Layout layout(sizes);
        void *p = layout.blocks[0];
        std::memset(p, 0x5A, std::size_t(c.size));
        if (c.free_after) zr_mem_free_block(layout.heap, layout.blocks[1]);
        void *q = zr_mem_realloc_block(layout.heap, p, c.new_size);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q != p, c.moved) << c.size << " -> " << c.new_size;
        EXPECT_EQ(header_of(q)->size, c.block_size) << c.size << " -> " << c.new_size;
        // Only the smaller of the two sizes has to survive: 152 bytes when 200 shrink to 152, 64
        // when 64 grow to 128.
        const std::size_t kept = std::size_t(std::min(c.size, c.new_size));
        EXPECT_TRUE(std::all_of(static_cast<char *>(q), static_cast<char *>(q) + kept,
                                [](char b) { return b == 0x5A; }));
        if (c.moved) {
            // The old header can still be read after the move, because freeing a block returns it
            // to the buffer and not to the C run time.
            EXPECT_EQ(header_of(p)->magic, ZR_MEM_FREE_MAGIC);
        } else {
            ZR_MEM_BLOCK *next = layout.after(q);
            EXPECT_EQ(next->magic, c.free_next ? ZR_MEM_FREE_MAGIC : ZR_MEM_USED_MAGIC);
            if (c.free_next) {
                EXPECT_EQ(next->size, c.free_next) << c.size << " -> " << c.new_size;
            }
        }
        expect_sound_heap(layout.heap);
    }
}

TEST_F(Heap, MixedSequencesKeepBlocksAndFiguresSound) {
    start_heap(0x4000, 0);
    const ZR_MEM_STATS *s = zr_mem_get_stats();
    // A copy, because s points at the live figures. It holds what the heap's own start-up
    // allocated, which the later sums must leave out.
    const ZR_MEM_STATS start = *s;
    struct Live {
        unsigned char *p;
        int size;
        unsigned char fill;
    };
    std::vector<Live> live;
    // A fixed seed makes a failing step number repeatable. The low 8 bits are dropped because in a
    // generator of this kind they repeat after short periods.
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        // Of ten values, 0 to 4 allocate (0 through calloc), 5 to 7 free and 8 and 9 resize. With
        // nothing live, every value allocates.
        const std::uint32_t op = next(10);
        if (op < 5 || live.empty()) {
            // One request in three ranges up to 4999 bytes, the others stay below 64. Size 0
            // occurs too and must still give a pointer.
            const int size = int(next(3) == 0 ? next(5000) : next(64));
            auto *p = static_cast<unsigned char *>(op == 0 ? zr_mem_calloc(1, std::size_t(size))
                                                           : zr_mem_malloc(std::size_t(size)));
            ASSERT_NE(p, nullptr);
            const auto fill = static_cast<unsigned char>(step);
            std::memset(p, fill, std::size_t(size));
            live.push_back({p, size, fill});
        } else {
            const std::size_t k = next(std::uint32_t(live.size()));
            Live &l = live[k];
            // The block's pattern is checked just before it is freed or resized, so a write by the
            // heap or through an overlapping block shows up here with its step.
            ASSERT_TRUE(std::all_of(l.p, l.p + l.size, [&](unsigned char b) { return b == l.fill; })) << step;
            if (op < 8) {
                EXPECT_EQ(zr_mem_free(l.p), 0);
                live.erase(live.begin() + std::ptrdiff_t(k));
            } else {
                const int size = int(next(2000));
                auto *q = static_cast<unsigned char *>(zr_mem_realloc(l.p, std::size_t(size)));
                ASSERT_NE(q, nullptr);
                // The whole block is filled again, as the bytes gained by growing hold no pattern
                // and would fail the next check.
                std::memset(q, l.fill, std::size_t(size));
                l = {q, size, l.fill};
            }
        }
        if (step % 100 == 0) expect_sound_heap(zr_mem_get_heap());
    }
    std::int64_t bytes = 0;
    // The net figure counts sizes as requested, not as rounded, plus a record and a list node for
    // each block. A block of size 0 thus still adds those two.
    for (const Live &l : live) bytes += l.size + ZR_MEM_ELE_BYTES + ZR_LIST_NODE_BYTES;
    EXPECT_EQ(s->net_bytes - start.net_bytes, bytes);
    EXPECT_EQ(s->live_allocs - start.live_allocs, std::int32_t(live.size()));
    for (const Live &l : live) zr_mem_free(l.p);
    EXPECT_EQ(s->net_bytes, start.net_bytes);
    expect_sound_heap(zr_mem_get_heap());
    // Every byte of every buffer, headers included, is either used or free, so the two figures
    // must add up to the buffer sizes even after the heap has grown.
    std::int64_t data = 0;
    for (ZR_MEM_BUFFER *b = zr_mem_get_heap(); b; b = b->next) data += b->size;
    EXPECT_EQ(s->used_heap + s->free_heap, data);
    EXPECT_EQ(zr_mem_heap_check(), 2);
}

TEST_F(Heap, GrowsByOneMegabyteOrByTheRequest) {
    start_heap(4096, 1);
    const ZR_MEM_STATS *s = zr_mem_get_stats();
    // More than the first buffer holds, but less than the growth step, so the new buffer gets the
    // step's size.
    void *small = zr_mem_malloc(10000);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(s->buffers, 2);
    ZR_MEM_BUFFER *second = zr_mem_get_heap()->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->size, std::uint32_t(ZR_MEM_GROW_BLOCK + ZR_MEM_BLOCK_HEADER));
    EXPECT_EQ(header_of(small)->buffer, second);
    // The buffer is one header larger than the growth step and holds two headers, one for the
    // block and one for the free rest. Leaving one header out on both sides gives this sum.
    EXPECT_EQ(header_of(small)->size + ZR_MEM_BLOCK_HEADER + second->free_list->size,
              std::uint32_t(ZR_MEM_GROW_BLOCK));

    // This is 1572865 bytes, more than the growth step and more than the second buffer has left.
    // Rounded to 1572872 it sets the size of the third buffer itself.
    void *large = zr_mem_malloc(0x180001);
    ASSERT_NE(large, nullptr);
    ZR_MEM_BUFFER *third = second->next;
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(header_of(large)->size, rounded(0x180001));
    EXPECT_EQ(third->free_list, nullptr);  // the request took the new buffer whole

    const std::string growing =
        std::string("In module Memory \n\n ") + zr_mem_messages[ZR_MEM_MSG_GROWING] + "\n\n";
    const std::vector<std::string> texts = box_texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), growing), 2);

    // No buffer from the C run time: the request fails and the heap stays as it was.
    hl::clear_boxes();
    hl::fail("crt.malloc", 1);
    const std::int32_t net = s->net_bytes;
    EXPECT_EQ(zr_mem_malloc(0x300000), nullptr);
    EXPECT_EQ(s->buffers, 3);
    EXPECT_EQ(s->net_bytes, net);
    // The failure text is the second box. Its buffer size is the plain request, 0x300000 =
    // 3145728, without a header.
    ASSERT_EQ(hl::boxes().size(), 2u);
    EXPECT_EQ(hl::boxes()[1].text, std::string("In module Memory \n\n malloc() failed!\n\nHeap Size = ") +
                                       std::to_string(net) + ", Buffer Size = 3145728");
    zr_mem_free(small);
    zr_mem_free(large);
    expect_sound_heap(zr_mem_get_heap());
    // Freeing the blocks does not give the added buffers back, so the total still covers all
    // three.
    EXPECT_EQ(s->used_heap + s->free_heap,
              4096 + ZR_MEM_GROW_BLOCK + ZR_MEM_BLOCK_HEADER + int(rounded(0x180001)) + ZR_MEM_BLOCK_HEADER);
}

TEST_F(Heap, RecordsAndFiguresFollowEveryCall) {
    start_heap(0x10000, 0);
    const ZR_MEM_STATS *s = zr_mem_get_stats();
    const ZR_MEM_STATS start = *s;
    // A tracked block costs its size, a 12-byte record and the record's 12-byte list node.
    void *a = zr_mem_malloc(100);
    EXPECT_EQ(s->net_bytes - start.net_bytes, 100 + ZR_MEM_ELE_BYTES + ZR_LIST_NODE_BYTES);
    EXPECT_EQ(s->live_allocs, start.live_allocs + 1);
    auto *c = static_cast<unsigned char *>(zr_mem_calloc(7, 9));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(std::all_of(c, c + 63, [](unsigned char b) { return b == 0; }));
    void *a2 = zr_mem_realloc(a, 300);
    // The resize replaces 100 by 300 in the net figure and keeps one record; the calloc adds 7 * 9
    // = 63 and a record of its own.
    EXPECT_EQ(s->net_bytes - start.net_bytes, 300 + 63 + 2 * (ZR_MEM_ELE_BYTES + ZR_LIST_NODE_BYTES));
    EXPECT_EQ(zr_mem_free(a2), 0);
    EXPECT_EQ(zr_mem_free(c), 0);
    EXPECT_EQ(s->net_bytes, start.net_bytes);
    EXPECT_EQ(s->live_allocs, start.live_allocs);
    // A resized block counts once, so the peak is two live blocks, and the peak in bytes holds the
    // 300 but not the earlier 100 beside it.
    EXPECT_EQ(s->peak_live_allocs, start.live_allocs + 2);
    EXPECT_EQ(s->peak_net_bytes, start.net_bytes + 300 + 63 + 2 * (ZR_MEM_ELE_BYTES + ZR_LIST_NODE_BYTES));
    EXPECT_EQ(s->used_heap + s->free_heap, 0x10000);
    EXPECT_TRUE(hl::boxes().empty());
    EXPECT_EQ(zr_mem_heap_check(), 2);
}

TEST_F(Heap, NamesAreKeptRenamedAndLocated) {
    start_heap(0x10000, 1);
    hl::clear_boxes();
    void *p = zr_mem_malloc(40);
    EXPECT_EQ(zr_mem_name(p, "A"), 1);
    EXPECT_STREQ(zr_mem_get_name(p), "A");
    // A new name does not replace the old one but wraps it, so each renaming makes the text
    // longer.
    EXPECT_EQ(zr_mem_name(p, "B"), 1);
    EXPECT_STREQ(zr_mem_get_name(p), "B (Previously known as A)");
    const std::string long_name(300, 'n');
    // Without a name the place alone is stored, which is why the text begins with a space.
    EXPECT_EQ(zr_mem_name_located(p, nullptr, "bitmap.cpp", 7), 1);
    EXPECT_STREQ(zr_mem_get_name(p),
                 " (Allocated or Named in file: bitmap.cpp, on line: 7) (Previously known as B (Previously "
                 "known as A))");
    void *q = zr_mem_malloc(8);
    EXPECT_EQ(zr_mem_name_located(q, long_name.c_str(), "f", 1), 1);  // grows the name buffer
    EXPECT_EQ(zr_mem_get_name(q), long_name + " (Allocated or Named in file: f, on line: 1)");
    EXPECT_TRUE(hl::boxes().empty());

    // The address of a local variable stands for a pointer that the heap has no record of. Naming
    // it fails with a report that quotes the name, while a null name on a tracked block fails
    // without one.
    int local = 0;
    struct Case {
        void *p;
        const char *name;
        int result;
        int code;  // reported message, -1 for none
        std::string detail;
    } cases[] = {
        {nullptr, "x", 0, ZR_MEM_MSG_NAME_NULL, ""},
        {&local, "lost", 0, ZR_MEM_MSG_NAME_UNTRACKED, "Name: lost"},
        {p, nullptr, 0, -1, ""},
    };
    for (const Case &c : cases) {
        hl::clear_boxes();
        EXPECT_EQ(zr_mem_name(c.p, c.name), c.result);
        if (c.code < 0) {
            EXPECT_TRUE(hl::boxes().empty());
            continue;
        }
        ASSERT_EQ(hl::boxes().size(), 1u);
        EXPECT_EQ(hl::boxes()[0].text,
                  std::string("In module Memory \n\n ") + zr_mem_messages[c.code] + "\n\n" + c.detail);
    }
    zr_mem_free(p);
    zr_mem_free(q);

    // Located calls name what they make, and their place stays on every later report.
    void *r = zr_mem_malloc_at("level.cpp", 12, 16);
    // The located allocation names the block by its place. The resize below changes only the error
    // location, as the block already has a name; a resize from null makes a new block and does
    // name it.
    EXPECT_STREQ(zr_mem_get_name(r), " (Allocated or Named in file: level.cpp, on line: 12)");
    EXPECT_STREQ(g_zr_error_location, "(File: level.cpp, Line: 12)");
    r = zr_mem_realloc_at("sound.cpp", 3, r, 400);  // already named: the name stays
    EXPECT_STREQ(zr_mem_get_name(r), " (Allocated or Named in file: level.cpp, on line: 12)");
    EXPECT_STREQ(g_zr_error_location, "(File: sound.cpp, Line: 3)");
    void *t = zr_mem_realloc_at("sound.cpp", 4, nullptr, 8);
    EXPECT_STREQ(zr_mem_get_name(t), " (Allocated or Named in file: sound.cpp, on line: 4)");
    EXPECT_EQ(zr_mem_free_at("x.cpp", 1, r), 0);
    EXPECT_EQ(zr_mem_free_at("x.cpp", 1, t), 0);
    EXPECT_TRUE(hl::boxes().empty());
}

TEST_F(Heap, MisuseIsRefusedWithoutHarm) {
    start_heap(0x10000, 1);
    const ZR_MEM_STATS *s = zr_mem_get_stats();
    void *p = zr_mem_malloc(64);
    zr_mem_name(p, "kept");
    std::memset(p, 0x33, 64);
    // A C run-time block: reading in front of it would trip the address sanitizer.
    void *foreign = pl::crt_malloc(16);
    const std::string did_not_add = "Warning, did not add with zr_malloc()";
    const std::string bad_block =
        std::string("In module Memory \n\n ") + zr_mem_messages[ZR_MEM_MSG_BAD_BLOCK] + "\n\n";
    struct Case {
        const char *what;
        void *ptr;
        int result;
        std::vector<std::string> boxes;
    } cases[] = {
        {"NULL",
         nullptr,
         1,
         {std::string("In module Memory \n\n ") + zr_mem_messages[ZR_MEM_MSG_FREE_NULL] + "\n\n"}},
        {"foreign", foreign, 1, {bad_block, did_not_add}},
        {"inside a block", static_cast<char *>(p) + 8, 1, {bad_block, did_not_add}},
    };
    for (const Case &c : cases) {
        hl::clear_boxes();
        // Copied before each call, since a refused release must leave both the count and the net
        // bytes as they were. The result is 1 for a refusal and 0 for a release.
        const ZR_MEM_STATS before = *s;
        EXPECT_EQ(zr_mem_free(c.ptr), c.result) << c.what;
        EXPECT_EQ(box_texts(), c.boxes) << c.what;
        EXPECT_EQ(s->live_allocs, before.live_allocs) << c.what;
        EXPECT_EQ(s->net_bytes, before.net_bytes) << c.what;
    }
    pl::crt_free(foreign);

    // An overflowing calloc fails instead of handing out a short block.
    hl::clear_boxes();
    // The product is 0x100010000, which cut to 32 bits would be just 0x10000 and look like a
    // request that fits. The next product overflows size_t itself.
    EXPECT_EQ(zr_mem_calloc(0x10000, 0x10001), nullptr);
    EXPECT_EQ(zr_mem_calloc(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(g_zr_error_code, ZR_MEM_MSG_CALLOC_FAILED);
    EXPECT_EQ(hl::boxes().size(), 2u);

    // A resize that cannot be had leaves the block, its contents and its record as they were.
    hl::clear_boxes();
    hl::fail("crt.malloc", 0);
    const ZR_MEM_STATS before = *s;
    // Two megabytes cannot fit the 64 KB heap, so the resize depends on a new buffer, and the
    // fault set above denies it.
    EXPECT_EQ(zr_mem_realloc(p, 0x200000), nullptr);
    hl::clear_faults();
    EXPECT_EQ(s->live_allocs, before.live_allocs);
    EXPECT_EQ(s->net_bytes, before.net_bytes);
    EXPECT_STREQ(zr_mem_get_name(p), "kept");
    EXPECT_TRUE(
        std::all_of(static_cast<char *>(p), static_cast<char *>(p) + 64, [](char b) { return b == 0x33; }));

    // A second release of the same block is refused and counts nothing.
    hl::clear_boxes();
    EXPECT_EQ(zr_mem_free(p), 0);
    EXPECT_TRUE(hl::boxes().empty());
    // The first release has changed the figures, so the second is measured against this new copy.
    const ZR_MEM_STATS after_free = *s;
    EXPECT_EQ(zr_mem_free(p), 1);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{bad_block, did_not_add}));
    EXPECT_EQ(s->live_allocs, after_free.live_allocs);
    expect_sound_heap(zr_mem_get_heap());
}

TEST_F(Heap, BeforeInitEveryCallGoesToTheCRunTime) {
    EXPECT_EQ(zr_mem_get_heap(), nullptr);
    void *p = zr_mem_malloc(10);
    ASSERT_NE(p, nullptr);
    // A block from the C run time has no record to hold a name, so naming returns 0 and, before
    // the init, reports nothing.
    EXPECT_EQ(zr_mem_name(p, "x"), 0);
    p = zr_mem_realloc(p, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zr_mem_free(p), 0);
    void *c = zr_mem_calloc(4, 4);
    EXPECT_EQ(zr_mem_free(c), 0);
    EXPECT_TRUE(hl::boxes().empty());
}

TEST_F(Heap, InitFailsWithoutItsFirstBuffer) {
    // The fault hits only the first request, the one for the heap's buffer; the small allocation
    // at the end goes through.
    hl::fail("crt.malloc", 1);
    mem_config_ = {0, 0x10000};
    EXPECT_EQ(zr_mem_init(&mem_config_), 0);
    ASSERT_EQ(hl::boxes().size(), 1u);
    EXPECT_EQ(hl::boxes()[0].text, "HEAP INIT FAILED");
    EXPECT_EQ(zr_mem_get_heap(), nullptr);
    void *p = zr_mem_malloc(8);  // the C run time serves it
    EXPECT_NE(p, nullptr);
    zr_mem_free(p);
}

// The file layer keeps its settings pointer after shutdown, so they live as long as the program.
char ini_name_[] = "zrv.ini";
ZR_FILE_CONFIG file_config_{0, nullptr, ini_name_};

class HeapExit : public BaseModules {
  protected:
    void SetUp() override {
        BaseModules::SetUp();
        // Fixed amounts of 64 MB in total and 32 MB free, so the RAM figures written at exit can
        // be compared exactly.
        hl::set_memory(0x4000000, 0x2000000);
    }
    // Reads one figure back from the ini file. A missing key fails the expectation and gives -1,
    // so the test goes on to check the others.
    int figure(const char *key) {
        int value = -1;
        EXPECT_GT(zr_io_ini_get_int("System", key, &value, ini_name_), 0) << key;
        return value;
    }
};

TEST_F(HeapExit, AllFreedWritesTheFiguresAndReturnsOne) {
    start_heap(0x10000, 0);
    zr_io_init(&file_config_);
    void *p = zr_mem_malloc(100);
    void *q = zr_mem_malloc(30);
    zr_mem_free(p);
    zr_mem_free(q);
    // The file layer is shut down before the heap, yet the heap's exit still writes its figures
    // through the settings that layer keeps.
    zr_io_deinit();
    // The peaks are copied before the exit call, to be compared with what it writes.
    const ZR_MEM_STATS seen = *zr_mem_get_stats();
    EXPECT_EQ(zr_mem_exit(), 1);
    EXPECT_TRUE(hl::boxes().empty());
    EXPECT_EQ(figure("TotalRAM"), 0x4000000);
    EXPECT_EQ(figure("FreeRAM"), 0x2000000);
    EXPECT_EQ(figure("UsedRAM"), seen.peak_net_bytes);
    EXPECT_EQ(figure("MaxNumberAlloc"), 3);  // the name buffer and the two blocks
    EXPECT_EQ(figure("NumberAlloc"), 0);
    // With everything freed and merged, the buffer is a single free block, and only that block's
    // header is missing from the size.
    EXPECT_EQ(figure("TotalSizeHeap"), 0x10000 - ZR_MEM_BLOCK_HEADER);
    EXPECT_EQ(figure("MaxUsedHeap"), seen.peak_used_heap);
    EXPECT_EQ(figure("UsedHeap"), 0);
}

TEST_F(HeapExit, LeaksAreReportedOneBoxEach) {
    start_heap(0x10000, 1);
    zr_io_init(&file_config_);
    void *a = zr_mem_malloc(100);
    zr_mem_name(a, "alpha");
    zr_mem_malloc(20);
    zr_io_deinit();
    hl::clear_boxes();
    EXPECT_EQ(zr_mem_exit(), 0);
    // One box for each of the two leaked blocks and a last one with the total; a block without a
    // name is listed with an empty one.
    ASSERT_EQ(hl::boxes().size(), 3u);
    EXPECT_EQ(hl::boxes()[0].text, "Pointer not freed before exit! Name: 'alpha' Size: '100'");
    EXPECT_EQ(hl::boxes()[0].caption, "Memory Info");
    EXPECT_EQ(hl::boxes()[1].text, "Pointer not freed before exit! Name: '' Size: '20'");
    // Left: both blocks, their records and the name copy "alpha".
    EXPECT_EQ(hl::boxes()[2].text,
              "Memory not all freed: " + std::to_string(100 + 20 + 2 * ZR_MEM_ELE_BYTES + 6) + " bytes left");
    EXPECT_EQ(hl::boxes()[2].caption, "Alert");
    EXPECT_EQ(figure("NumberAlloc"), 2);
    // Used and free bytes fill the buffer except for the header of the free block, which neither
    // figure counts.
    EXPECT_EQ(figure("UsedHeap") + figure("TotalSizeHeap") + ZR_MEM_BLOCK_HEADER, 0x10000);
    EXPECT_GE(figure("UsedHeap"), int(rounded(100) + rounded(20) + 2 * rounded(sizeof(ZR_MEM_ELE)) +
                                      rounded(6) + 4 * ZR_MEM_BLOCK_HEADER));
}

}  // namespace
