// C run-time routines whose results must not depend on the machine's C library: the classic 15-bit
// generator, a stable sort, number and case conversions, and the C heap with its fault points.
#include <cstdlib>
#include <cstring>

#include "platform/pl.h"
#include "platform/pl_backend.h"

namespace pl {

namespace {
std::uint32_t g_rand_state = 1;

unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}
unsigned char upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Element copies of the common sizes get a fixed-size copy that the compiler can inline.
inline void copy_one(unsigned char *dst, const unsigned char *src, std::size_t size) {
    switch (size) {
        case 4:
            std::memcpy(dst, src, 4);
            break;
        case 8:
            std::memcpy(dst, src, 8);
            break;
        default:
            std::memcpy(dst, src, size);
            break;
    }
}

// Merges the sorted runs [a, a + na) and [b, b + nb) into out; on equal keys the left run goes
// first, which keeps the sort stable.
void merge(const unsigned char *a, std::size_t na, const unsigned char *b, std::size_t nb, unsigned char *out,
           std::size_t size, int (*cmp)(const void *, const void *)) {
    while (na && nb) {
        if (cmp(b, a) < 0) {
            copy_one(out, b, size);
            b += size;
            --nb;
        } else {
            copy_one(out, a, size);
            a += size;
            --na;
        }
        out += size;
    }
    std::memcpy(out, a, na * size);
    out += na * size;
    std::memcpy(out, b, nb * size);
}

// Without room for a second copy the sort falls back to insertion, which is stable too.
void insertion_sort(unsigned char *base, std::size_t n, std::size_t size,
                    int (*cmp)(const void *, const void *), unsigned char *tmp) {
    for (std::size_t i = 1; i < n; ++i) {
        std::size_t j = i;
        while (j > 0 && cmp(base + (j - 1) * size, base + i * size) > 0) --j;
        if (j == i) continue;
        std::memcpy(tmp, base + i * size, size);
        std::memmove(base + (j + 1) * size, base + j * size, (i - j) * size);
        std::memcpy(base + j * size, tmp, size);
    }
}
}  // namespace

void crt_reset_rand() {
    g_rand_state = 1;
}

void crt_srand(unsigned seed) {
    g_rand_state = seed;
}

int crt_rand() {
    g_rand_state = g_rand_state * 214013u + 2531011u;
    return static_cast<int>((g_rand_state >> 16) & 0x7FFF);
}

void crt_qsort(void *base, std::size_t n, std::size_t size, int (*cmp)(const void *, const void *)) {
    if (!base || n < 2 || size == 0 || !cmp) return;
    if (n > static_cast<std::size_t>(-1) / size) return;
    auto *data = static_cast<unsigned char *>(base);
    auto *buf = static_cast<unsigned char *>(std::malloc(n * size));
    if (!buf) {
        auto *one = static_cast<unsigned char *>(std::malloc(size));
        if (!one) return;
        insertion_sort(data, n, size, cmp, one);
        std::free(one);
        return;
    }
    // Runs of a few elements are sorted in place by insertion, then merged bottom-up, the runs
    // doubling each pass and the data moving between the two copies.
    constexpr std::size_t k_run = 16;
    for (std::size_t lo = 0; lo < n; lo += k_run) {
        insertion_sort(data + lo * size, n - lo < k_run ? n - lo : k_run, size, cmp, buf);
    }
    unsigned char *src = data, *dst = buf;
    for (std::size_t width = k_run; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            std::size_t mid = lo + width < n ? lo + width : n;
            std::size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            merge(src + lo * size, mid - lo, src + mid * size, hi - mid, dst + lo * size, size, cmp);
        }
        unsigned char *t = src;
        src = dst;
        dst = t;
    }
    if (src != data) std::memcpy(data, src, n * size);
    std::free(buf);
}

char *crt_itoa(int value, char *buf, int radix) {
    if (!buf) return buf;
    if (radix < 2 || radix > 36) {
        buf[0] = '\0';
        return buf;
    }
    // Only base 10 shows a sign; in any other base the bits are read as unsigned.
    bool negative = radix == 10 && value < 0;
    std::uint32_t u = static_cast<std::uint32_t>(value);
    if (negative) u = 0u - u;
    char digits[33];
    int len = 0;
    do {
        std::uint32_t d = u % static_cast<std::uint32_t>(radix);
        digits[len++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        u /= static_cast<std::uint32_t>(radix);
    } while (u);
    char *p = buf;
    if (negative) *p++ = '-';
    while (len) *p++ = digits[--len];
    *p = '\0';
    return buf;
}

char *crt_strupr(char *s) {
    if (!s) return s;
    for (char *p = s; *p; ++p) *p = static_cast<char>(upper(static_cast<unsigned char>(*p)));
    return s;
}

char *crt_strlwr(char *s) {
    if (!s) return s;
    for (char *p = s; *p; ++p) *p = static_cast<char>(lower(static_cast<unsigned char>(*p)));
    return s;
}

int crt_strnicmp(const char *a, const char *b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        int ca = lower(static_cast<unsigned char>(a[i]));
        int cb = lower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int crt_stricmp(const char *a, const char *b) {
    return crt_strnicmp(a, b, static_cast<std::size_t>(-1));
}

void *crt_malloc(std::size_t n) {
    if (sys().inject_fault("crt.malloc")) return nullptr;
    return std::malloc(n);
}

void *crt_calloc(std::size_t n, std::size_t size) {
    if (sys().inject_fault("crt.calloc")) return nullptr;
    return std::calloc(n, size);
}

void *crt_realloc(void *p, std::size_t n) {
    // A size of 0 frees the block, as the Windows C library does; a failure leaves p as it was.
    if (p && n == 0) {
        std::free(p);
        return nullptr;
    }
    if (sys().inject_fault("crt.realloc")) return nullptr;
    return std::realloc(p, n);
}

void crt_free(void *p) {
    std::free(p);
}

}  // namespace pl
