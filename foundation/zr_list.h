// The engine's one container "Linked List": a singly linked list of untyped pointers with one
// built-in cursor. Headers and nodes are internal blocks of the heap: they carry no tracking
// record, but their bytes count in the heap's figures (20 for a header, 12 for a node).
#pragma once

#include <cstdint>

#include "foundation/zr_error.h"

struct ZR_LIST_NODE {
    std::int32_t owns_data;  // non-zero: zr_list_clear releases data with zr_mem_free
    void *data;              // NULL is a valid value
    ZR_LIST_NODE *next;
};

struct ZR_LIST {
    ZR_LIST_NODE *head;  // NULL when empty
    std::int32_t reserved;
    std::int32_t count;    // number of nodes
    ZR_LIST_NODE *cursor;  // node zr_list_next returns next; NULL when the walk is over
};

// Bytes the heap accounts for a header and a node.
constexpr int ZR_LIST_HEADER_BYTES = 20;
constexpr int ZR_LIST_NODE_BYTES = 12;

enum : int {
    ZR_LIST_MSG_CREATE = 0,
    ZR_LIST_MSG_FREE = 1,
    ZR_LIST_MSG_REMOVE = 2,
    ZR_LIST_MSG_NULL_LIST = 3,
    ZR_LIST_MSG_COUNT = 4,
};
extern const char *const zr_list_messages[ZR_LIST_MSG_COUNT];

int zr_list_init(ZR_MODULE_CONFIG *settings);  // 1; also clears the heap's internal-allocation guard
void zr_list_exit();

int zr_list_create(ZR_LIST **out);                  // 1/0; *out NULL on failure
void zr_list_destroy(ZR_LIST *list);                // clears, then releases the header
int zr_list_append(ZR_LIST *list, void *data);      // 1, or 0 when no node could be had
int zr_list_push_front(ZR_LIST *list, void *data);  // 1, or 0 when no node could be had
int zr_list_remove(ZR_LIST *list, void *data);      // first node holding data; 0 when absent
void *zr_list_remove_last(ZR_LIST *list);
void *zr_list_pop_front(ZR_LIST *list);
void *zr_list_first(ZR_LIST *list);
void *zr_list_last(ZR_LIST *list);
int zr_list_count(ZR_LIST *list);  // -1 for a NULL list
void zr_list_clear(ZR_LIST *list);
void zr_list_copy(ZR_LIST *src, ZR_LIST *dst);
void zr_list_reverse(ZR_LIST *list);  // NULL data and owns_data flags are lost
void zr_list_set_owns_data(ZR_LIST *list, int value);
void zr_list_check(ZR_LIST *list);

// Walk: rewind, then while has_more take next. No NULL test. Removing any element during a walk is
// safe: a cursor on the removed node moves on to the node after it.
void zr_list_rewind(ZR_LIST *list);
int zr_list_has_more(ZR_LIST *list);
void *zr_list_next(ZR_LIST *list);
