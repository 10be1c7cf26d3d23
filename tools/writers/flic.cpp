#include "tools/writers/flic.h"

namespace writers {

namespace {

void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void set32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> flic_write(const FlicFile &f) {
    std::vector<uint8_t> out(128, 0);
    int frames = f.frames;
    if (frames < 0) {
        frames = 0;
        for (const FlicFrame &c : f.chunks)
            if (c.type == 0xF1FA) ++frames;
    }
    out[4] = static_cast<uint8_t>(f.magic);
    out[5] = static_cast<uint8_t>(f.magic >> 8);
    out[6] = static_cast<uint8_t>(frames);
    out[7] = static_cast<uint8_t>(frames >> 8);
    out[8] = static_cast<uint8_t>(f.width);
    out[9] = static_cast<uint8_t>(f.width >> 8);
    out[10] = static_cast<uint8_t>(f.height);
    out[11] = static_cast<uint8_t>(f.height >> 8);
    out[12] = 8;
    set32(out, 16, static_cast<uint32_t>(f.speed));
    for (const FlicFrame &c : f.chunks) {
        size_t start = out.size();
        put32(out, 0);
        put16(out, c.type);
        put16(out, static_cast<uint32_t>(c.chunks.size()));
        out.resize(start + 16, 0);
        for (const FlicChunk &s : c.chunks) {
            put32(out, static_cast<uint32_t>(6 + s.data.size()));
            put16(out, s.type);
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
        set32(out, start, static_cast<uint32_t>(out.size() - start));
    }
    set32(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

std::vector<uint8_t> flic_color(int first, int count, const uint8_t *rgb) {
    const size_t n = static_cast<size_t>(count) * 3;
    std::vector<uint8_t> out(4 + n, 0);
    out[0] = 1;  // one packet
    out[2] = static_cast<uint8_t>(first);
    out[3] = static_cast<uint8_t>(count == 256 ? 0 : count);
    for (size_t i = 0; i < n; ++i) out[4 + i] = rgb[i];
    return out;
}

std::vector<uint8_t> flic_brun(int width, int height, const uint8_t *pixels) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        size_t count_at = out.size();
        out.push_back(0);
        int packets = 0;
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
            if (run >= 3) {
                out.push_back(static_cast<uint8_t>(run));
                out.push_back(row[x]);
                x += run;
            } else {
                int lit = 0;
                while (x + lit < width && lit < 127) {
                    int r = 1;
                    while (x + lit + r < width && r < 3 && row[x + lit + r] == row[x + lit]) ++r;
                    if (r >= 3) break;
                    ++lit;
                }
                if (lit == 0) lit = 1;
                out.push_back(static_cast<uint8_t>(-lit));
                out.insert(out.end(), row + x, row + x + lit);
                x += lit;
            }
            ++packets;
        }
        out[count_at] = static_cast<uint8_t>(packets);
    }
    return out;
}

std::vector<uint8_t> flic_delta_flc(int width, int height, const uint8_t *before, const uint8_t *after) {
    std::vector<uint8_t> out;
    put16(out, 0);  // line count, set at the end
    int lines = 0, skipped = 0;
    const int pairs = width / 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t *a = before + static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint8_t *b = after + static_cast<size_t>(y) * static_cast<size_t>(width);
        auto changed = [&](int p) { return a[2 * p] != b[2 * p] || a[2 * p + 1] != b[2 * p + 1]; };
        bool any = false;
        for (int p = 0; p < pairs && !any; ++p) any = changed(p);
        if (!any) {
            ++skipped;
            continue;
        }
        if (skipped) put16(out, static_cast<uint16_t>(-skipped));
        skipped = 0;
        std::vector<uint8_t> packets;
        int count = 0, at = 0, p = 0;
        while (p < pairs) {
            if (!changed(p)) {
                ++p;
                continue;
            }
            int skip = 2 * (p - at);
            while (skip > 254) {
                packets.push_back(254);
                packets.push_back(0);
                ++count;
                skip -= 254;
            }
            int n = 0;
            while (p + n < pairs && n < 127 && changed(p + n)) ++n;
            packets.push_back(static_cast<uint8_t>(skip));
            packets.push_back(static_cast<uint8_t>(n));
            packets.insert(packets.end(), b + 2 * p, b + 2 * (p + n));
            ++count;
            p += n;
            at = p;
        }
        put16(out, static_cast<uint32_t>(count));
        out.insert(out.end(), packets.begin(), packets.end());
        ++lines;
    }
    out[0] = static_cast<uint8_t>(lines);
    out[1] = static_cast<uint8_t>(lines >> 8);
    return out;
}

std::vector<uint8_t> flic_delta_fli(int width, int height, const uint8_t *before, const uint8_t *after) {
    auto row_changed = [&](int y) {
        size_t at = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x)
            if (before[at + x] != after[at + x]) return true;
        return false;
    };
    int first = 0, last = height - 1;
    while (first < height && !row_changed(first)) ++first;
    while (last > first && !row_changed(last)) --last;
    std::vector<uint8_t> out;
    if (first == height) {  // nothing changed: one line without packets
        put16(out, 0);
        put16(out, 1);
        out.push_back(0);
        return out;
    }
    put16(out, static_cast<uint32_t>(first));
    put16(out, static_cast<uint32_t>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t *a = before + static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint8_t *b = after + static_cast<size_t>(y) * static_cast<size_t>(width);
        size_t count_at = out.size();
        out.push_back(0);
        int packets = 0, x = 0, at = 0;
        while (x < width) {
            if (a[x] == b[x]) {
                ++x;
                continue;
            }
            int skip = x - at;
            while (skip > 255) {  // a packet of no bytes carries the rest of a long skip
                out.push_back(255);
                out.push_back(0);
                ++packets;
                skip -= 255;
            }
            int run = 1;
            while (x + run < width && run < 127 && b[x + run] == b[x]) ++run;
            out.push_back(static_cast<uint8_t>(skip));
            if (run >= 3) {
                out.push_back(static_cast<uint8_t>(-run));
                out.push_back(b[x]);
            } else {
                run = 0;
                while (x + run < width && run < 127 && a[x + run] != b[x + run]) ++run;
                out.push_back(static_cast<uint8_t>(run));
                out.insert(out.end(), b + x, b + x + run);
            }
            ++packets;
            x += run;
            at = x;
        }
        out[count_at] = static_cast<uint8_t>(packets);
    }
    return out;
}

}  // namespace writers
