#pragma once

#include "SessionParameters.h"

#include <string>
#include <vector>

// One black-and-white fax page: rows of packed pixels, most significant bit first, 1 = black.
struct FaxPage {
    int width = 0;
    int height = 0;
    bool fine = false; // 196 lines per inch; else 98
    std::vector<unsigned char> bits;

    int rowBytes() const { return (width + 7) / 8; }
    bool operator==(const FaxPage& other) const {
        return width == other.width && height == other.height && fine == other.fine &&
               bits == other.bits;
    }
};

// A page as it travelled on the line: T.4 coded data (bits in transmission order, the first bit
// in each byte's least significant place) and the session parameters it was sent with.
struct LinePage {
    std::string data;
    SessionParameters parameters;
};

// Every page of a TIFF fax, decoded (any compression libtiff reads, one bit per pixel). False
// with the reason in `error` for a missing, damaged or non-bilevel file.
bool readFaxPages(const std::string& path, std::vector<FaxPage>* pages, std::string* error);

// Writes the pages as a two-dimensional (Group 4) TIFF fax at 204 dots per inch across.
bool writeFaxPages(const std::string& path, const std::vector<FaxPage>& pages, std::string* error);

// Writes pages captured from the line as they came: a Group 3 TIFF whose strips are the line
// data, with its rows counted from the data's end-of-line codes.
bool writeLinePages(const std::string& path, const std::vector<LinePage>& pages,
                    std::string* error);

// The page coded as T.4 one- or two-dimensional (MH or MR) data for the line, every row after
// an end-of-line code and the page closed by the return-to-control sequence (six EOLs).
std::string encodeForLine(const FaxPage& page, bool twoDimensional, std::string* error);

// The number of coded rows in T.4 data: end-of-line codes followed by row data, so fill bits,
// the return-to-control sequence and a missing first EOL do not change the count.
int countLineRows(const std::string& data, bool twoDimensional);

// A fine page as a normal-resolution one (every other row), for a receiver that takes only
// normal resolution.
FaxPage toNormalResolution(const FaxPage& page);
