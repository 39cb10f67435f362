#pragma once

#include "FaxPages.h"

#include <vector>

// Fax pages with something on them: a frame on the edges (so the first and last rows are not
// white), the page's number as bars, and many small blocks placed by a seeded generator. Their
// T.4 coding holds every kind of code and, on any page of some size, DLE bytes the line must
// escape. The same arguments always give the same page.
FaxPage sampleFaxPage(int number, int height, bool fine);
std::vector<FaxPage> sampleFaxPages(int count, int height, bool fine);
