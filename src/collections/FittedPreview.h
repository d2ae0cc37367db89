#pragma once

#include <QString>

class ImageView;

// The previews of the album manager, the folder search and the keyword search follow one
// rule: the whole page is fitted into the view, and the page shown is one the file has.

// Makes view a preview: each picture it shows is fitted whole into it, and fitted again
// when the view changes size (a window's layout settles after its first picture).
void makeFittedPreview(ImageView *view);

// Shows page of path in a preview: that page when the file has it, else the nearest page it
// has (a page kept from a longer file must not leave a shorter one unshown). The view's
// PageNumber then tells the page shown; FileType is 0 when the file cannot be read at all.
void showPreviewPage(ImageView *view, const QString &path, int page);
