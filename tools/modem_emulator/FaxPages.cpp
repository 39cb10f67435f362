/*
 * Reads, writes and line-codes black-and-white fax pages through libtiff. Every TIFF goes through
 * the Tiff wrapper, which gathers libtiff's first error into a string, so each public function
 * returns false with that text. readFaxPages decodes each directory into packed rows that FaxPage
 * holds, and writeFaxPages stores them as Group 4. encodeForLine has libtiff code one page as
 * Group 3 in a temporary file, reads the raw strip back and closes it with return-to-control.
 * writeLinePages stores captured line data unchanged, using countLineRows for the page height.
 */
#include "FaxPages.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <tiffio.h>
#include <unistd.h>

namespace {

// The horizontal resolution of every page written; the vertical one is 98 or 196 per page.
constexpr float kDotsPerInchAcross = 204.0f;

// A libtiff handle whose messages land in a text instead of on standard error.
class Tiff {
public:
    // A descriptor of -1 tells open() to open by path.
    Tiff(const std::string& path, const char* mode) { open(path, -1, mode); }
    // Takes over `fd` (libtiff closes it).
    Tiff(int fd, const char* mode) { open("line data", fd, mode); }
    ~Tiff() { close(); }
    Tiff(const Tiff&) = delete;
    Tiff& operator=(const Tiff&) = delete;

    TIFF* get() const { return tiff_; }
    const std::string& messages() const { return messages_; }
    // True only if no error was collected over the handle's whole life, so writers use it as their
    // final success check after libtiff flushes the file; a second call is harmless because the
    // handle is nulled.
    bool close() {
        if (tiff_)
            TIFFClose(tiff_);
        tiff_ = nullptr;
        return messages_.empty();
    }

private:
    // The handlers go in through the open options, so errors raised while opening are already
    // caught; warnings are dropped.
    void open(const std::string& name, int fd, const char* mode) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, &Tiff::collect, &messages_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, &Tiff::ignore, nullptr);
        tiff_ = fd < 0 ? TIFFOpenExt(name.c_str(), mode, options)
                       : TIFFFdOpenExt(fd, name.c_str(), mode, options);
        TIFFOpenOptionsFree(options);
        // Gives a failed open a reason even when libtiff reported none.
        if (!tiff_ && messages_.empty())
            messages_ = "cannot open " + name;
    }
    // Keeps only the first error and drops later ones; each line is cut to 511 characters.
    static int collect(TIFF*, void* text, const char* module, const char* format, va_list args) {
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        auto* messages = static_cast<std::string*>(text);
        if (messages->empty())
            *messages = (module ? std::string(module) + ": " : std::string()) + line;
        return 1;
    }
    static int ignore(TIFF*, void*, const char*, const char*, va_list) { return 1; }

    TIFF* tiff_ = nullptr;
    std::string messages_;
};

bool fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

// A page is fine above 150 dots per inch or 59 per centimetre: 196 dpi is fine and 98 is normal,
// and so are about 77 and 38.5 per centimetre. A missing vertical resolution counts as normal, and
// a missing unit as inches.
bool isFine(TIFF* tiff) {
    float yResolution = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution) != 1)
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    return unit == RESUNIT_CENTIMETER ? yResolution > 59.0f : yResolution > 150.0f;
}

// The page goes in as a single strip (rows per strip equals the height), which lets encodeForLine
// and writeLinePages treat strip 0 as the whole page. The page number field is zero-based,
// followed by the page count.
void setPageFields(TIFF* tiff, int width, int height, bool fine, int page, int pages) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, kDotsPerInchAcross);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, fine ? 196.0f : 98.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
}

void setGroup3(TIFF* tiff, bool twoDimensional) {
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, twoDimensional ? GROUP3OPT_2DENCODING : 0);
    // Least significant bit first, the same order LineBits and LinePage use for line data.
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
}

// Rows go through a scratch buffer one at a time, and writing the directory closes the page so the
// next one starts a new directory.
bool writePageRows(TIFF* tiff, const FaxPage& page) {
    std::vector<unsigned char> row(page.rowBytes());
    for (int y = 0; y < page.height; ++y) {
        const auto start = page.bits.begin() + std::ptrdiff_t(y) * page.rowBytes();
        std::copy(start, start + page.rowBytes(), row.begin());
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1)
            return false;
    }
    return TIFFWriteDirectory(tiff) == 1;
}

// Bits in transmission order: the first bit in each byte's least significant place.
class LineBits {
public:
    // The destructor flushes a partly filled last byte, with its unused high bits left zero.
    explicit LineBits(std::string* data) : data_(data) {}
    ~LineBits() {
        if (used_)
            data_->push_back(char(byte_));
    }
    void put(bool bit, int count = 1) {
        for (int i = 0; i < count; ++i) {
            // The n-th bit put lands at bit n modulo 8: putting one, zero, one gives the byte
            // 0x05.
            byte_ |= (bit ? 1u : 0u) << used_;
            if (++used_ == 8) {
                data_->push_back(char(byte_));
                byte_ = 0;
                used_ = 0;
            }
        }
    }

private:
    std::string* data_;
    unsigned byte_ = 0;
    int used_ = 0;
};

// Six EOLs of eleven zeros and a one make 72 bits, nine bytes, in one-dimensional data;
// two-dimensional data adds a tag bit to each for 78 bits, ten bytes with padding.
void appendReturnToControl(std::string* data, bool twoDimensional) {
    LineBits bits(data);
    for (int eol = 0; eol < 6; ++eol) {
        bits.put(false, 11);
        bits.put(true);
        if (twoDimensional)
            bits.put(true); // the tag of a one-dimensional row
    }
}

} // namespace

bool readFaxPages(const std::string& path, std::vector<FaxPage>* pages, std::string* error) {
    // Mode "rm" reads without memory-mapping the file.
    Tiff tiff(path, "rm");
    if (!tiff.get())
        return fail(error, tiff.messages());
    pages->clear();
    do {
        uint32_t width = 0;
        uint32_t height = 0;
        uint16_t bitsPerSample = 1;
        uint16_t samples = 1;
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        // Only one-bit, one-sample images are taken.
        if (bitsPerSample != 1 || samples != 1)
            return fail(error, path + ": not a black-and-white fax page");
        // Out-of-range sizes are refused before the pixel buffer is allocated.
        if (width == 0 || height == 0 || width > 4864 || height > 65535)
            return fail(error, path + ": page size out of range");
        FaxPage page;
        page.width = int(width);
        page.height = int(height);
        page.fine = isFine(tiff.get());
        page.bits.resize(std::size_t(page.rowBytes()) * height);
        for (uint32_t y = 0; y < height; ++y) {
            unsigned char* row = page.bits.data() + std::size_t(y) * page.rowBytes();
            if (TIFFReadScanline(tiff.get(), row, y, 0) != 1)
                return fail(error, path + ": " + tiff.messages());
            // Inverted so that 1 means black whatever the file's photometric says; padding bits in
            // a row's last byte flip too.
            if (photometric == PHOTOMETRIC_MINISBLACK) {
                for (int x = 0; x < page.rowBytes(); ++x)
                    row[x] = static_cast<unsigned char>(~row[x]);
            }
        }
        pages->push_back(std::move(page));
    } while (TIFFReadDirectory(tiff.get()) == 1);
    // An error raised while stepping to the next directory surfaces here, even after some pages
    // were read.
    return tiff.messages().empty() || fail(error, path + ": " + tiff.messages());
}

bool writeFaxPages(const std::string& path, const std::vector<FaxPage>& pages, std::string* error) {
    Tiff tiff(path, "w");
    if (!tiff.get())
        return fail(error, tiff.messages());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        setPageFields(tiff.get(), pages[i].width, pages[i].height, pages[i].fine, int(i),
                      int(pages.size()));
        // Set after the shared fields, which leave compression alone.
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        if (!writePageRows(tiff.get(), pages[i]))
            return fail(error, path + ": " + tiff.messages());
    }
    return tiff.close() || fail(error, path + ": " + tiff.messages());
}

bool writeLinePages(const std::string& path, const std::vector<LinePage>& pages,
                    std::string* error) {
    Tiff tiff(path, "w");
    if (!tiff.get())
        return fail(error, tiff.messages());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const LinePage& page = pages[i];
        // Line pages carry no height, so it is counted from the coded rows.
        const bool twoDimensional = page.parameters.twoDimensional();
        setPageFields(tiff.get(), page.parameters.pageWidth(),
                      countLineRows(page.data, twoDimensional), page.parameters.fine(), int(i),
                      int(pages.size()));
        setGroup3(tiff.get(), twoDimensional);
        // A copy, since TIFFWriteRawStrip takes a non-const buffer.
        std::string data = page.data;
        if (TIFFWriteRawStrip(tiff.get(), 0, data.data(), tmsize_t(data.size())) < 0 ||
            TIFFWriteDirectory(tiff.get()) != 1)
            return fail(error, path + ": " + tiff.messages());
    }
    return tiff.close() || fail(error, path + ": " + tiff.messages());
}

std::string encodeForLine(const FaxPage& page, bool twoDimensional, std::string* error) {
    // libtiff codes the rows; a TIFF in an unnamed temporary file carries them out again.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) {
        fail(error, "no temporary file for coding a page");
        return {};
    }
    const int fd = fileno(file.get());
    {
        // Each Tiff gets a duplicate, so libtiff closing its descriptor leaves the temporary file
        // open for the reader.
        Tiff writer(::dup(fd), "w");
        if (!writer.get()) {
            fail(error, writer.messages());
            return {};
        }
        setPageFields(writer.get(), page.width, page.height, page.fine, 0, 1);
        setGroup3(writer.get(), twoDimensional);
        // Closing the writer flushes the coded data before it is read back.
        if (!writePageRows(writer.get(), page) || !writer.close()) {
            fail(error, "coding a page: " + writer.messages());
            return {};
        }
    }
    ::lseek(fd, 0, SEEK_SET);
    Tiff reader(::dup(fd), "r");
    uint64_t* byteCounts = nullptr;
    // One strip holds the whole page because rows per strip was set to the height; the count array
    // belongs to libtiff.
    if (!reader.get() || TIFFGetField(reader.get(), TIFFTAG_STRIPBYTECOUNTS, &byteCounts) != 1) {
        fail(error, "reading a coded page: " + reader.messages());
        return {};
    }
    std::string data(std::size_t(byteCounts[0]), '\0');
    if (TIFFReadRawStrip(reader.get(), 0, data.data(), tmsize_t(data.size())) < 0) {
        fail(error, "reading a coded page: " + reader.messages());
        return {};
    }
    // Return-to-control starts on a fresh byte, so any fill bits of libtiff's last byte lie before
    // it.
    appendReturnToControl(&data, twoDimensional);
    return data;
}

int countLineRows(const std::string& data, bool twoDimensional) {
    // An end-of-line code is eleven or more zeros and a one; no row code holds that many zeros.
    // A row is counted at the end of line that follows it (or the end of the data), when any
    // one bit came since the previous end of line, which the return-to-control sequence and
    // fill bits never have. The first row may come without an end of line before it.
    int rows = 0;
    int zeros = 0;
    bool rowData = false;
    bool tagNext = false;
    for (unsigned char byte : data) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool one = (byte >> bit) & 1;
            // In two-dimensional data the bit after an EOL is a tag, skipped so a tag of 1 does
            // not look like row data.
            if (tagNext) {
                tagNext = false;
                continue;
            }
            if (!one) {
                ++zeros;
                continue;
            }
            // Example, one-dimensional "row EOL row EOL EOL EOL": the first EOL counts row one,
            // the second counts row two, the rest follow no data and count nothing, giving 2.
            if (zeros >= 11) {
                rows += rowData ? 1 : 0;
                rowData = false;
                tagNext = twoDimensional;
            } else {
                rowData = true;
            }
            zeros = 0;
        }
    }
    // Counts a last row that has no EOL after it.
    return rows + (rowData ? 1 : 0);
}

// A normal page is returned as a copy; a fine one keeps rows 0, 2, 4 and so on, so five rows
// become (5+1)/2 = 3.
FaxPage toNormalResolution(const FaxPage& page) {
    if (!page.fine)
        return page;
    FaxPage normal;
    normal.width = page.width;
    normal.height = (page.height + 1) / 2;
    normal.fine = false;
    for (int y = 0; y < page.height; y += 2) {
        const auto start = page.bits.begin() + std::ptrdiff_t(y) * page.rowBytes();
        normal.bits.insert(normal.bits.end(), start, start + page.rowBytes());
    }
    return normal;
}
