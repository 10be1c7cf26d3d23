// Lists: order, removal by value, the cursor, clearing with and without owned data, reverse.
#include "tests/foundation/base_support.h"

using namespace base_test;

namespace {

// Runs on the registry and the lists alone unless a test calls start_heap. Reporting starts off; a
// test turns it on by writing config_.report_errors, which takes effect at once because init was
// handed the address of config_.
class List : public BaseModules {
  protected:
    // Goes through the list's own cursor, rewinding first and leaving it at the end, so a call
    // inside another walk of the same list would end that walk early.
    std::vector<void *> walk(ZR_LIST *list) {
        std::vector<void *> seen;
        zr_list_rewind(list);
        while (zr_list_has_more(list)) seen.push_back(zr_list_next(list));
        return seen;
    }
};

int a, b, c;

TEST_F(List, KeepsOrderAndRemovesTheFirstMatch) {
    ZR_LIST *list = nullptr;
    ASSERT_EQ(zr_list_create(&list), 1);
    EXPECT_EQ(zr_list_count(list), 0);
    EXPECT_TRUE(walk(list).empty());
    for (void *p : {&a, &b, &c, &b}) EXPECT_EQ(zr_list_append(list, p), 1);
    EXPECT_EQ(walk(list), (std::vector<void *>{&a, &b, &c, &b}));
    EXPECT_EQ(zr_list_first(list), &a);
    EXPECT_EQ(zr_list_last(list), &b);

    EXPECT_EQ(zr_list_remove(list, &b), 1);  // only the first of the two
    EXPECT_EQ(walk(list), (std::vector<void *>{&a, &c, &b}));
    EXPECT_EQ(zr_list_remove(list, &b), 1);
    EXPECT_EQ(zr_list_count(list), 2);
    // Reporting stays off up to here, so the one box expected below must come from this third
    // removal, which finds no b left.
    config_.report_errors = 1;
    EXPECT_EQ(zr_list_remove(list, &b), 0);
    ASSERT_EQ(hl::boxes().size(), 1u);
    EXPECT_EQ(hl::boxes()[0].text, "In module Linked List \n\n Could not remove from list\n\n");

    // The list is a, c here, so the push makes c, a, c: the front gives up one c, the back the
    // other, then a. Both ends return null once it is empty.
    EXPECT_EQ(zr_list_push_front(list, &c), 1);
    EXPECT_EQ(zr_list_pop_front(list), &c);
    EXPECT_EQ(zr_list_remove_last(list), &c);
    EXPECT_EQ(zr_list_remove_last(list), &a);
    EXPECT_EQ(zr_list_remove_last(list), nullptr);
    EXPECT_EQ(zr_list_pop_front(list), nullptr);
    zr_list_destroy(list);
}

TEST_F(List, AWalkMayRemoveWhatItJustTook) {
    ZR_LIST *list = nullptr;
    zr_list_create(&list);
    for (void *p : {&a, &b, &c}) zr_list_append(list, p);
    std::vector<void *> seen;
    zr_list_rewind(list);
    while (zr_list_has_more(list)) {
        void *p = zr_list_next(list);
        seen.push_back(p);
        // zr_list_next has already moved the cursor past p, so dropping its node does not cut the
        // walk short.
        zr_list_remove(list, p);
    }
    EXPECT_EQ(seen, (std::vector<void *>{&a, &b, &c}));
    EXPECT_EQ(zr_list_count(list), 0);
    zr_list_destroy(list);
}

TEST_F(List, ClearReleasesOnlyOwnedData) {
    start_heap(0x10000, 0);
    const ZR_MEM_STATS *s = zr_mem_get_stats();
    const ZR_MEM_STATS start = *s;
    for (int owns : {1, 0}) {
        ZR_LIST *list = nullptr;
        ASSERT_EQ(zr_list_create(&list), 1);
        std::vector<void *> blocks;
        for (int i = 0; i < 3; ++i) {
            blocks.push_back(zr_mem_malloc(32));
            zr_list_append(list, blocks.back());
        }
        zr_list_set_owns_data(list, owns);
        zr_list_clear(list);
        EXPECT_EQ(zr_list_count(list), 0);
        // Owned blocks went with the clear, leaving the count at its start; unowned ones add 3.
        // The list header still exists but is not part of live_allocs.
        EXPECT_EQ(s->live_allocs, start.live_allocs + (owns ? 0 : 3));
        zr_list_destroy(list);
        if (!owns) {
            for (void *p : blocks) EXPECT_EQ(zr_mem_free(p), 0);
        }
        // Headers and nodes count in the figures while they exist and leave nothing behind.
        EXPECT_EQ(s->net_bytes, start.net_bytes);
    }
    EXPECT_TRUE(hl::boxes().empty());
}

TEST_F(List, ReverseDropsNullData) {
    ZR_LIST *list = nullptr;
    zr_list_create(&list);
    for (void *p : {static_cast<void *>(&a), static_cast<void *>(nullptr), static_cast<void *>(&b)})
        zr_list_append(list, p);
    // From a, null, b the reverse keeps two items, so the count falls from 3 to 2.
    zr_list_reverse(list);
    EXPECT_EQ(walk(list), (std::vector<void *>{&b, &a}));
    EXPECT_EQ(zr_list_count(list), 2);

    ZR_LIST *copy = nullptr;
    zr_list_create(&copy);
    zr_list_append(copy, &c);
    // Source first, target second; the c already in the target is gone afterwards.
    zr_list_copy(list, copy);
    EXPECT_EQ(walk(copy), (std::vector<void *>{&b, &a}));
    zr_list_destroy(copy);
    zr_list_destroy(list);
}

TEST_F(List, FailuresAreReportedAndLeaveTheListAsItWas) {
    config_.report_errors = 1;
    const std::string null_list = "In module Linked List \n\n Passed NULL list pointer to list function\n\n";
    EXPECT_EQ(zr_list_count(nullptr), -1);
    EXPECT_EQ(zr_list_append(nullptr, &a), 0);
    EXPECT_EQ(zr_list_first(nullptr), nullptr);
    zr_list_copy(nullptr, nullptr);
    zr_list_check(nullptr);
    EXPECT_EQ(box_texts(), std::vector<std::string>(5, null_list));

    ZR_LIST *list = nullptr;
    zr_list_create(&list);
    zr_list_append(list, &a);
    // No heap is started in this test, so the node comes from the C runtime, and this makes that
    // request fail.
    hl::fail("crt.malloc", 1);
    EXPECT_EQ(zr_list_append(list, &b), 0);  // no node could be had
    EXPECT_EQ(walk(list), std::vector<void *>{&a});
    EXPECT_EQ(zr_list_count(list), 1);

    hl::clear_boxes();
    hl::fail("crt.malloc", 1);
    // Starts out non-null so that the null below must have been written by the failed create; list
    // keeps the real pointer for the destroy.
    ZR_LIST *none = list;
    EXPECT_EQ(zr_list_create(&none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"In module Linked List \n\n Could not malloc list\n\n"});
    zr_list_destroy(list);
}

}  // namespace
