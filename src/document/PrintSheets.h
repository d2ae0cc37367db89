#pragma once

#include "document/model/Document.h"
#include "platform/base/Raster.h"
#include "platform/base/Result.h"

#include <QList>

struct PrintRange;

// The pages (0-based) of the sheets a print makes, in the order they come out: every page
// of the range once per copy, copy after copy when collated (1 2 3, 1 2 3) or each page's
// copies together when not (1 1, 2 2, 3 3), from the last page back when reversed.
QList<int> printOrder(const PrintRange &range, int copies, bool collate, bool reverse);

// A page as it prints: its pixels with its annotations burnt in (a black-and-white page
// stays black and white unless its annotations draw in colour). Safe on a worker thread,
// on a copy of the page. bitonal, when given, tells whether the page was black and white
// before its annotations went on.
Result<Raster> printablePage(const DocumentPage &page, bool *bitonal = nullptr);
