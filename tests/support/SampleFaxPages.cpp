/*
 * Draws deterministic sample pages into 1728-pixel-wide one-bit bitmaps. fill sets every bit of a
 * rectangle clipped to the page, with the leftmost pixel in the top bit of each byte.
 * sampleFaxPage draws a frame, one bar per page number and pseudo-random blocks from a generator
 * seeded by that number. sampleFaxPages numbers its pages from 1.
 */
#include "SampleFaxPages.h"

#include <algorithm>
#include <cstdint>

namespace {

void fill(FaxPage* page, int left, int top, int width, int height) {
    // Clipping: a 3-wide fill at x 1727 stops at 1728; pixel 10 is bit 0x20 of byte 1.
    const int right = std::min(page->width, left + width);
    const int bottom = std::min(page->height, top + height);
    for (int y = std::max(0, top); y < bottom; ++y) {
        unsigned char* row = page->bits.data() + std::size_t(y) * page->rowBytes();
        for (int x = std::max(0, left); x < right; ++x)
            row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
}

} // namespace

FaxPage sampleFaxPage(int number, int height, bool fine) {
    FaxPage page;
    page.width = 1728;
    page.height = height;
    page.fine = fine;
    page.bits.assign(std::size_t(page.rowBytes()) * height, 0);
    fill(&page, 0, 0, page.width, 2);
    fill(&page, 0, height - 2, page.width, 2);
    fill(&page, 0, 0, 3, height);
    fill(&page, page.width - 3, 0, 3, height);
    // Bar n starts at x 40 + 24n and is 12 wide, so page 3 gets bars at 40, 64 and 88.
    for (int bar = 0; bar < number; ++bar)
        fill(&page, 40 + bar * 24, 20, 12, 60);
    // Shift-and-xor steps whose state depends only on the page number, so equal arguments give
    // equal pages; next(height - 120) requires a height above 120.
    std::uint32_t state = 2463534242u + std::uint32_t(number);
    auto next = [&state](int limit) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state % std::uint32_t(limit));
    };
    // Draws height / 2 blocks, each 1–30 pixels wide and 1–12 high, placed from x 8 and y 100.
    for (int block = 0; block < height / 2; ++block)
        fill(&page, 8 + next(page.width - 40), 100 + next(height - 120), 1 + next(30),
             1 + next(12));
    return page;
}

std::vector<FaxPage> sampleFaxPages(int count, int height, bool fine) {
    std::vector<FaxPage> pages;
    for (int number = 1; number <= count; ++number)
        pages.push_back(sampleFaxPage(number, height, fine));
    return pages;
}
