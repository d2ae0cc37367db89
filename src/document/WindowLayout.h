#pragma once

// Margins of the main window's frames (twips), shared by its layout rules: a frame ends
// this far short of the window's right edge, and the control inside a frame is this much
// narrower and lower than the frame.
namespace layout {

constexpr int kFrameRightMargin = 130;
constexpr int kInnerWidthMargin = 80;
constexpr int kInnerHeightMargin = 180;

} // namespace layout
