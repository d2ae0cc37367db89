#pragma once

// How a page of a TIFF is stored, as the one walk of the file's directories finds it,
// without libtiff reading the page's tags: enough to know its depth and whether a save in
// the same compression copies it as coded.
namespace imaging {

struct PageForm {
    int bitsPerSample = 0;       // of its first sample; 0 when not known
    int samplesPerPixel = 1;
    int photometric = -1;        // -1 when not stated
    int compression = 1;
    bool group3TwoD = false;     // Group 3 coded two rows at a time
    bool plainStrips = true;     // strips (not tiles), samples interleaved, bits in libtiff's order

    int bitsPerPixel() const { return bitsPerSample * samplesPerPixel; }
    // A 1-bit page with a palette may show two colours that are not black and white: only
    // its palette tells.
    bool mayBeColouredBitonal() const { return bitsPerPixel() == 1 && photometric == 3; }
};

} // namespace imaging
