// Singly linked lists of untyped pointers with one built-in cursor. Headers and nodes are internal
// heap blocks: the guard tells the heap how many bytes they account for, and they get no record.
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"

// Keeps elements in a chain of heap nodes hung from a header that stores the head, the count and
// one cursor, but no tail, so work at the end of the list walks the whole chain. Removal unlinks a
// node, lowers the count, moves the cursor off it and then frees it, leaving the data to the
// caller. Clearing also frees the data of nodes whose owns_data flag is set. Traversal calls
// rewind first, then has_more and next; since the cursor lives in the header, two traversals of
// one list cannot be nested.
const char *const zr_list_messages[ZR_LIST_MSG_COUNT] = {
    "Could not malloc list",
    "Could not free list",
    "Could not remove from list",
    "Passed NULL list pointer to list function",
};

static ZR_MODULE_CONFIG *s_settings;
static int s_id = -1;

static void list_report(int code) {
    zr_error_raise(s_settings, s_id, code);
}

// The guard is a global read during the heap call, so it is set just before and reset just after,
// on failure too. Left set, it would also apply to the next unrelated allocation.
static void *internal_alloc(std::size_t bytes, int accounted) {
    g_zr_mem_guard = accounted;
    void *p = zr_mem_malloc(bytes);
    g_zr_mem_guard = 0;
    return p;
}

// Takes the same accounted constant the block was allocated with, not its sizeof.
static void internal_free(void *p, int accounted) {
    g_zr_mem_guard = accounted;
    zr_mem_free(p);
    g_zr_mem_guard = 0;
}

// Data is borrowed by default: a node starts with owns_data 0. Running out of memory returns null
// without a list report.
static ZR_LIST_NODE *new_node(void *data) {
    auto *node = static_cast<ZR_LIST_NODE *>(internal_alloc(sizeof(ZR_LIST_NODE), ZR_LIST_NODE_BYTES));
    if (!node) return nullptr;
    node->owns_data = 0;
    node->data = data;
    node->next = nullptr;
    return node;
}

static void free_node(ZR_LIST_NODE *node) {
    internal_free(node, ZR_LIST_NODE_BYTES);
}

int zr_list_init(ZR_MODULE_CONFIG *settings) {
    s_settings = settings;
    s_id = zr_error_register("Linked List", zr_list_messages);
    g_zr_mem_guard = 0;
    return 1;
}

void zr_list_exit() {}

int zr_list_create(ZR_LIST **out) {
    auto *list = static_cast<ZR_LIST *>(internal_alloc(sizeof(ZR_LIST), ZR_LIST_HEADER_BYTES));
    if (!list) {
        if (out) *out = nullptr;
        list_report(ZR_LIST_MSG_CREATE);
        return 0;
    }
    list->head = nullptr;
    list->reserved = 0;
    list->count = 0;
    list->cursor = nullptr;
    if (out) *out = list;
    return 1;
}

void zr_list_destroy(ZR_LIST *list) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return;
    }
    // The nodes can be reached only through the header, so they go first.
    zr_list_clear(list);
    internal_free(list, ZR_LIST_HEADER_BYTES);
}

int zr_list_append(ZR_LIST *list, void *data) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return 0;
    }
    ZR_LIST_NODE *node = new_node(data);
    if (!node) return 0;
    // link points at the pointer to change, which is head itself for an empty list, so that case
    // needs no branch of its own.
    ZR_LIST_NODE **link = &list->head;
    while (*link) link = &(*link)->next;
    *link = node;
    list->count++;
    return 1;
}

int zr_list_push_front(ZR_LIST *list, void *data) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return 0;
    }
    ZR_LIST_NODE *node = new_node(data);
    if (!node) return 0;
    node->next = list->head;
    list->head = node;
    list->count++;
    return 1;
}

// Compares addresses, not contents, and drops the first match only: removing A from A, B, A leaves
// B, A. The data is not freed, even when the node owns it.
int zr_list_remove(ZR_LIST *list, void *data) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return 0;
    }
    for (ZR_LIST_NODE **link = &list->head; *link; link = &(*link)->next) {
        ZR_LIST_NODE *node = *link;
        if (node->data != data) continue;
        *link = node->next;
        list->count--;
        if (list->cursor == node) list->cursor = node->next;  // never leave the cursor on a freed node
        free_node(node);
        return 1;
    }
    list_report(ZR_LIST_MSG_REMOVE);
    return 0;
}

void *zr_list_remove_last(ZR_LIST *list) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return nullptr;
    }
    if (!list->head) return nullptr;
    ZR_LIST_NODE **link = &list->head;
    while ((*link)->next) link = &(*link)->next;
    ZR_LIST_NODE *node = *link;
    void *data = node->data;
    *link = nullptr;
    list->count--;
    // The last node has no successor, so a traversal standing on it is now finished.
    if (list->cursor == node) list->cursor = nullptr;
    free_node(node);
    return data;
}

void *zr_list_pop_front(ZR_LIST *list) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return nullptr;
    }
    ZR_LIST_NODE *node = list->head;
    if (!node) return nullptr;
    void *data = node->data;
    list->head = node->next;
    list->count--;
    if (list->cursor == node) list->cursor = node->next;
    free_node(node);
    return data;
}

// Null means an empty list or a stored null pointer; the count tells them apart.
void *zr_list_first(ZR_LIST *list) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return nullptr;
    }
    return list->head ? list->head->data : nullptr;
}

void *zr_list_last(ZR_LIST *list) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return nullptr;
    }
    ZR_LIST_NODE *node = list->head;
    if (!node) return nullptr;
    while (node->next) node = node->next;
    return node->data;
}

int zr_list_count(ZR_LIST *list) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return -1;
    }
    return list->count;
}

void zr_list_clear(ZR_LIST *list) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return;
    }
    ZR_LIST_NODE *node = list->head;
    // The header is emptied before anything is freed, so it never points at a released node.
    list->head = nullptr;
    list->count = 0;
    list->cursor = nullptr;
    while (node) {
        ZR_LIST_NODE *next = node->next;
        // Owned data must come from zr_mem_malloc and may sit in one owning node only, or it would
        // be freed twice.
        if (node->owns_data) zr_mem_free(node->data);
        free_node(node);
        node = next;
    }
}

void zr_list_copy(ZR_LIST *src, ZR_LIST *dst) {
    if (!src || !dst) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return;
    }
    // Copying a list onto itself would clear the source before it is read.
    if (src == dst) return;
    zr_list_clear(dst);
    // Only the pointers are copied, and the new nodes do not own them.
    for (ZR_LIST_NODE *node = src->head; node; node = node->next) zr_list_append(dst, node->data);
}

// Draining 1, 2, 3 from the end builds 3, 2, 1, which is copied back so that the caller's header
// stays valid. The cursor ends up null, so rewind before the next traversal.
void zr_list_reverse(ZR_LIST *list) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return;
    }
    ZR_LIST *reversed = nullptr;
    if (!zr_list_create(&reversed)) return;
    while (zr_list_count(list) > 0) {
        void *data = zr_list_remove_last(list);
        if (data) zr_list_append(reversed, data);
    }
    zr_list_copy(reversed, list);
    zr_list_destroy(reversed);
}

// Affects the nodes present now; later additions start unowned again.
void zr_list_set_owns_data(ZR_LIST *list, int value) {
    if (!list) {
        list_report(ZR_LIST_MSG_NULL_LIST);
        return;
    }
    for (ZR_LIST_NODE *node = list->head; node; node = node->next) node->owns_data = value;
}

void zr_list_check(ZR_LIST *list) {
    if (!list) list_report(ZR_LIST_MSG_NULL_LIST);
}

void zr_list_rewind(ZR_LIST *list) {
    list->cursor = list->head;
}

int zr_list_has_more(ZR_LIST *list) {
    return list->cursor != nullptr;
}

void *zr_list_next(ZR_LIST *list) {
    ZR_LIST_NODE *node = list->cursor;
    if (!node) return nullptr;
    // The cursor moves on before the data is returned, so the caller may remove that element
    // during the traversal.
    list->cursor = node->next;
    return node->data;
}
