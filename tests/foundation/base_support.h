// Start-up of the base modules for the tests of the registry, heap, lists and strings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zr_error.h"
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_string.h"
#include "platform/headless/hl.h"

namespace base_test {

inline ZR_MEM_BLOCK *header_of(void *p) {
    return reinterpret_cast<ZR_MEM_BLOCK *>(static_cast<char *>(p) - ZR_MEM_BLOCK_HEADER);
}

inline std::uint32_t rounded(int size) {
    return (static_cast<std::uint32_t>(size) + ZR_MEM_ALIGN - 1) & ~std::uint32_t(ZR_MEM_ALIGN - 1);
}

inline std::vector<std::string> box_texts() {
    std::vector<std::string> texts;
    for (const auto &box : hl::boxes()) texts.push_back(box.text);
    return texts;
}

// Walks a chain of buffers and checks what every release must leave behind: blocks tile each
// buffer, back links agree, the free list is in address order and holds exactly the free blocks,
// no two free blocks touch.
inline void expect_sound_heap(ZR_MEM_BUFFER *heap) {
    for (ZR_MEM_BUFFER *buffer = heap; buffer; buffer = buffer->next) {
        char *data = reinterpret_cast<char *>(buffer) + ZR_MEM_BUFFER_HEADER;
        char *end = data + buffer->size;
        std::vector<ZR_MEM_BLOCK *> free_blocks;
        ZR_MEM_BLOCK *prev = nullptr;
        char *at = data;
        bool prev_free = false;
        while (at < end) {
            auto *block = reinterpret_cast<ZR_MEM_BLOCK *>(at);
            ASSERT_TRUE(block->magic == ZR_MEM_USED_MAGIC || block->magic == ZR_MEM_FREE_MAGIC);
            ASSERT_EQ(block->buffer, buffer);
            ASSERT_EQ(block->prev, prev);
            const bool is_free = block->magic == ZR_MEM_FREE_MAGIC;
            EXPECT_FALSE(is_free && prev_free) << "two free blocks touch";
            if (is_free) free_blocks.push_back(block);
            prev_free = is_free;
            prev = block;
            at += ZR_MEM_BLOCK_HEADER + block->size;
        }
        ASSERT_EQ(at, end);
        std::vector<ZR_MEM_BLOCK *> listed;
        ZR_MEM_BLOCK *back = nullptr;
        for (ZR_MEM_BLOCK *b = buffer->free_list; b; b = b->next_free) {
            EXPECT_EQ(b->prev_free, back);
            listed.push_back(b);
            back = b;
        }
        EXPECT_EQ(listed, free_blocks);
    }
}

// The registry, lists and heap started as the program starts them.
class BaseModules : public ::testing::Test {
  protected:
    void SetUp() override {
        hl::reset();
        g_zr_error_always = 0;
        zr_error_init(&config_);
        zr_list_init(&config_);
    }
    void TearDown() override {
        if (zr_mem_get_heap()) zr_mem_exit();
        g_zr_error_always = 0;
    }
    void start_heap(int size, int report) {
        mem_config_ = {report, size};
        ASSERT_EQ(zr_mem_init(&mem_config_), 1);
    }
    ZR_MODULE_CONFIG config_{0};
    ZR_MEM_CONFIG mem_config_{0, 0};
};

}  // namespace base_test
