/*
 * Turns a print request into the page indices of its sheets in output order, and a stored page
 * into what prints: decoded, with its annotation layer burnt into a copy.
 */
#include "document/PrintSheets.h"

#include "document/frmImgClnt.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/annotation/BurnIn.h"

QList<int> printOrder(const PrintRange &range, int copies, bool collate, bool reverse)
{
    QList<int> pages;
    // from and to are 1-based and inclusive: from 2 to 4 gives 1, 2, 3; from past to gives none.
    for (int p = range.from - 1; p <= range.to - 1; ++p)
        pages.append(p);
    if (reverse)
        std::reverse(pages.begin(), pages.end());
    QList<int> sheets;
    // Zero or negative copies print once.
    copies = std::max(1, copies);
    if (collate) {
        for (int c = 0; c < copies; ++c)
            sheets += pages;
    } else {
        for (int p : pages)
            sheets += QList<int>(copies, p);
    }
    return sheets;
}

Result<Raster> printablePage(const DocumentPage &page, bool *bitonal)
{
    Result<Raster> image = Document::decodePage(page);
    if (bitonal)
        *bitonal = image && image->image.depth() == 1;
    if (!image || page.annotations.isEmpty())
        return image;
    const auto items = annotation::decodeLayer(page.annotations);
    if (!items || items->isEmpty())
        return image;
    Raster raster = *image;
    if (Status burnt = annotation::burnIn(raster, *items, annotation::PageColour::TakeColour); !burnt)
        return Result<Raster>::failure(burnt.error());
    return raster;
}
