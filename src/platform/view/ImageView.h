#pragma once

#include "platform/codec/ImageCodec.h"
#include "platform/base/Raster.h"
#include "platform/base/Result.h"

#include <QColor>
#include <QCursor>
#include <QPixmap>
#include <QPolygon>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class ViewOverlay;

// A page image moved between views. Copying one is cheap: the pixels are shared until
// one side changes them (QImage is copy-on-write).
using ImageHandle = Raster;

// The imaging view: holds one raster image, shows it zoomed and scrolled, loads and saves
// it by file-type code, selects, floats a pasted image, prints and transforms it. Members
// keep the names the program's windows use (FileName, ZoomToFactor, SaveFile, ...).
//
// Units: view positions are the widget's pixels; image positions are image pixels;
// pointer events report twips (the screen's twips per pixel, see platform/Screen.h);
// print geometry is in twips.
//
// A view in thumbnail mode (ThumbnailMode 1) that loads a page of a file keeps only a
// reduced rendition for display and decodes the full page when something needs it
// (CopyImageHandle, SaveFile, PrintToDC, an edit), so a long document opens without
// decoding or holding every page at full size.
class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget *parent = nullptr);
    ~ImageView() override;

    // Control arrays (ixTmb(i)): the element's index, passed with every event; -1 for a single view.
    int Index() const;
    void setIndex(int index);

    // --- Files ---
    QString FileName() const;
    // Loads page PageNumber() of path; "" empties the view. A failed load leaves FileType 0,
    // an empty view and the reason in LastError(); the caller decides what to do.
    void setFileName(const QString &path);
    int PageNumber() const;
    void setPageNumber(int page);            // 1-based
    int FileType() const;                    // 0 when nothing is loaded
    QString LastError() const;               // why the last load, save or file query failed
    QString LoadNote() const;                // why the file of the last load is damaged when its
                                             // page still loaded (shown as far as it goes), or ""
    int PageCount(const QString &path);      // 0 (with LastError) when the file cannot be read
    Result<imaging::FileInfo> GetFileInfo(const QString &path, int page);
    int ThumbnailMode() const;
    void setThumbnailMode(int mode);
    qint64 FileSize() const;                 // size of the loaded file in bytes

    // --- Image ---
    int ImageWidth() const;
    int ImageHeight() const;
    int BitsPerPixel() const;
    double ResolutionX() const;
    double ResolutionY() const;
    int ResolutionUnit() const;
    void setResolutionX(double r);
    void setResolutionY(double r);
    void setResolutionUnit(int unit);
    bool hasImage() const;
    // A blank image of the given size, depth (1, 4, 8, 24) and colour (red + 256 green + 65536 blue).
    Status CreateBlankImage(int width, int height, int bitsPerPixel, quint32 colour);
    // A copy of the page image (decodes the full page of a thumbnail when needed).
    ImageHandle CopyImageHandle();
    // Takes the image as the view's own; keeps zoom, clears selection and undo.
    void setImageHandle(const ImageHandle &image);
    // A plain picture (e.g. from the clipboard) as the view's image, at its natural depth.
    void setPicture(const QImage &picture);
    // Lets go of a page too large to hold twice (isLargePage), its undo steps with it, before
    // another is decoded in its place; the view is blank until then. Smaller pages stay.
    void letGoOfLargePage();
    // Lets go of the undo steps that hold a page too large to hold twice: a save of such a
    // page, whose read-back ends the undo history anyway, then holds the page once.
    void letGoOfLargeUndoSteps();
    // Writes piece (in the image's own format) over the image with its top-left at `at`,
    // in place: a preview computed for one part of a large page costs that part, not a
    // copy of the page. Keeps zoom, scroll, selection and undo.
    void writePart(const QImage &piece, QPoint at);

    // --- Saving (format options as the save-as dialog leaves them) ---
    QString SaveFileName() const;
    void setSaveFileName(const QString &path);
    int SaveFileType() const;
    void setSaveFileType(int type);
    bool SaveAppend() const;
    void setSaveAppend(bool append);
    int TiffCompression() const;
    void setTiffCompression(int index);
    int JpegChrominance() const;
    void setJpegChrominance(int value);
    int JpegLuminance() const;
    void setJpegLuminance(int value);
    bool JpegGrayscale() const;
    void setJpegGrayscale(bool on);
    bool JpegProgressive() const;
    void setJpegProgressive(bool on);
    int JpegSubsampling() const;
    void setJpegSubsampling(int mode);
    int GifType() const;
    void setGifType(int type);
    bool GifInterlaced() const;
    void setGifInterlaced(bool on);
    bool GifTransparent() const;
    void setGifTransparent(bool on);
    quint32 GifTransparentColor() const;
    void setGifTransparentColor(quint32 colour);
    bool PngInterlaced() const;
    void setPngInterlaced(bool on);
    int PpmFormat() const;
    void setPpmFormat(int format);
    int PgmFormat() const;
    void setPgmFormat(int format);
    int PbmFormat() const;
    void setPbmFormat(int format);
    imaging::SaveOptions saveOptions() const;
    // Writes the image to SaveFileName as SaveFileType, with the bound annotation layer
    // stored in TIFF files. Failure leaves any existing file untouched.
    Status SaveFile();

    // --- Display ---
    double ZoomFactor() const;
    void ZoomToFactor(double factor);
    void ZoomToFit(int mode);                // 0 width, 1 height, 2 whole page
    int ScrollX() const;
    void setScrollX(int x);                  // display pixels
    int ScrollY() const;
    void setScrollY(int y);
    int ScrollOffsetX() const;               // same position as ScrollX
    void setScrollOffsetX(int x);
    int ScrollOffsetY() const;
    void setScrollOffsetY(int y);
    int ScrollStepX() const;
    void setScrollStepX(int step);
    int ScrollStepY() const;
    void setScrollStepY(int step);
    int PointerX() const;                    // last pointer position over the view, view pixels
    int PointerY() const;
    bool RedrawEnabled() const;
    void setRedrawEnabled(bool on);
    void Repaint();
    void Refresh();
    // Schedules a repaint of the page area only: the scroll bars paint themselves when their
    // range or value changes, and painting them with every page costs more than the page.
    void updatePage();
    int FrameStyle() const;                  // 3 highlighted frame (selected), 0 none
    void setFrameStyle(int style);
    int MousePointer() const;                // 0/1 arrow, 2 cross, 30 magnifier, 43 size-all, 99 MouseIcon
    void setMousePointer(int pointer);
    void setMouseIcon(const QPixmap &icon);
    QColor BackColor() const;
    void setBackColor(const QColor &colour);
    int SizingMode() const;                  // 4: no scroll bars, the caller scrolls (magnifier)
    void setSizingMode(int mode);
    // Maps between image pixels and widget pixels at the current zoom and scroll.
    QTransform imageToWidget() const;

    // --- Selection (rubber band in view pixels, selection and region in image pixels) ---
    void RubberBand(bool on, int x = 0, int y = 0);
    void RubberBandTo(int x, int y);
    int SelectionLeft() const;
    int SelectionTop() const;
    int SelectionWidth() const;              // 0 = no selection
    int SelectionHeight() const;
    void setSelection(const QRect &imageRect);
    void RegionAddPoint(int x, int y);
    void RegionClose();
    void RegionClear();
    bool RegionActive() const;
    void setRegionActive(bool on);
    QPolygon region() const;

    // --- Floating image (a pasted image over the page, not yet part of it) ---
    // Starts floating image with its top-left at image pixel (x, y).
    void FloatImageStart(const ImageHandle &image, double x, double y);
    // Moves the floating image's top-left to view pixel (x, y) relative to the visible top-left.
    void FloatImageMove(int x, int y);
    // Merges the floating image into the page with its top-left at image pixel (x, y) and ends floating.
    void FloatImageMerge(int x, int y);
    // Ends floating without changing the page.
    void FloatImageEnd();
    void FloatImageMode(bool on);            // false ends any floating image
    bool floatImageActive() const;
    QRect floatImageRect() const;            // in view pixels
    QPointF floatImagePosition() const;      // its top-left in image pixels, where it is drawn

    // --- Editing (each edit can be undone once; loading or replacing the image forgets it) ---
    void CopyToClipboard();                  // the selection, else the whole image
    bool CanUndo() const;
    void Undo();
    // Changes whenever an edit or an undo changes the page's pixels or its depth.
    quint64 EditCount() const;
    // Runs each computation of an edit, a histogram or a colour separation through runner,
    // which may run it on a worker while the window keeps painting; runner returns false
    // when the user cancelled it, and the result is then dropped (the computation works on
    // copies). Without a runner each computation runs in the call. While one runs, another
    // edit of this view is refused.
    using WorkRunner = std::function<bool(std::function<void()> job)>;
    void setWorkRunner(WorkRunner runner);
    // Whether the last edit was cancelled by the user (it then changed nothing).
    bool LastEditCancelled() const;
    // Runs job as each computation of an edit runs (above), for a change of the page made
    // elsewhere: false when the user cancelled it (LastEditCancelled) or another computation
    // of this view is under way (the reason in LastError).
    bool RunWork(std::function<void()> job);
    // An edit whose result was computed beforehand (the whole-page preview of the effects
    // dialog), taken as the edit computing it would take it: one undo step, nothing when
    // it changes nothing.
    bool ApplyComputed(const QImage &result);
    // Inside the selection when there is one: every colour from `from` to `to` becomes `with`.
    // False (with the reason in LastError, or cancelled) when it was not done.
    bool ReplaceColors(quint32 from, quint32 to, quint32 with);
    void Rotate(double degrees);             // counter-clockwise for positive degrees
    void Mirror();
    void Deskew();
    void Despeckle();
    void AutoContrast();

    // --- Effects, size, depth and colours (platform/effects/Effects.h says what each does) ---
    // Each changes the whole image in place as one undo step and keeps its size (Resize and
    // the crops excepted); false, with the reason in LastError(), when it could not be done.
    // One that would change no pixel leaves the page, its depth and the undo as they were.
    bool AdjustHSL(int hue, int saturation, int luminance);
    bool AdjustRGB(int mode, int red, int green, int blue);   // mode is always 0
    bool Blend(int percent);
    bool Blur();
    bool AdjustBrightness(int intensity);
    bool AdjustContrast(int intensity);
    bool Buttonize(int style, int width, int intensity);
    bool Diffuse();
    bool Dilate();
    bool Emboss();
    bool Equalize();
    bool Erode();
    bool AdjustGamma(double gamma);
    bool MotionBlur(int intensity, int horizontal, int vertical);
    bool Median();
    bool Mosaic(int blockSize);
    bool Negate();
    bool AddNoise(int frequency, int intensity);
    bool Outline();
    bool Parabolic(int type);
    bool Perspective(int type, int percent);
    bool Pinch(int intensity);
    bool Posterize(int colours);
    bool Ripple(int frequency, int intensity, int direction);
    bool Sharpen(int intensity);
    bool Soften(int intensity);
    bool Solarize(int threshold);
    bool Swirl(double degrees);
    bool Twist(int blockSize, int angle);
    // The effects' default parameters by property name ("BlendPercent", "SwirlDegrees", ...).
    int EffectDefault(const QString &property) const;
    double GammaValue() const;

    bool Resize(int width, int height);
    bool Crop(int left, int top, int width, int height);
    bool AutoCrop(double fraction, int borderX, int borderY);
    bool CropBorder(double fraction, int type);
    bool ColorDepth(int bits, int palette, int dither);
    // The image's depth as ColorDepth's codes: bits 1, 4, 8 or 24; palette 2 grey, else 0; dither 0.
    int DepthBits();
    int DepthPalette();
    int DepthDither();

    // Level counts of levels 0..255 per channel (arrays of at least 256 elements).
    void Histogram(qint32 *red, qint32 *green, qint32 *blue);
    // Splits the image into the channels of model 0 RGB, 1 HSL, 2 CMY, 3 CMYK (grey images),
    // kept until the next separation; SeparationChannel gives one (null when there is none).
    void SeparateColors(int model);
    ImageHandle SeparationChannel(int channel) const;
    // Takes image as an edit of the page (one undo step), keeping zoom and scroll.
    bool ReplaceImage(const ImageHandle &image);
    // Edits between Begin and End undo as one step (a dialog applying two operations).
    void BeginEditGroup();
    void EndEditGroup();

    // --- Printing (twips) ---
    int PrintLeft() const;
    void setPrintLeft(int twips);
    int PrintTop() const;
    void setPrintTop(int twips);
    int PrintWidth() const;
    void setPrintWidth(int twips);
    int PrintHeight() const;
    void setPrintHeight(int twips);
    // Draws the page image into the print rectangle on painter's device (a QPrinter page).
    void PrintToDC(QPainter &painter);

    // --- Annotation overlay (the annotation control binds itself here) ---
    void setOverlay(ViewOverlay *overlay);
    ViewOverlay *overlay() const;

    // Whether the full page is decoded (a thumbnail may hold only its reduced rendition).
    bool isFullImageLoaded() const;

signals:
    // Button: 1 left, 2 right, 4 middle; Shift: 1 Shift, 2 Ctrl, 4 Alt; x, y in twips.
    void Click(int index);
    void DblClick(int index);
    void MouseDown(int index, int button, int shift, double x, double y);
    void MouseMove(int index, int button, int shift, double x, double y);
    void MouseUp(int index, int button, int shift, double x, double y);
    void KeyDown(int index, int keyCode, int shift);   // Windows virtual key codes (46 Delete, 27 Esc, ...)
    void DragDrop(int index, QObject *source, double x, double y);
    void LostFocus(int index);
    // The image changed in a way the owner may want to know (edit, float merge, undo).
    void imageChanged();
    // A thumbnail's picture, decoded when it was first shown, turned out unreadable: the
    // file's type was known but its pixels could not be read (the view shows a cross).
    void renditionFailed(int index);
    // The user scrolled the view (scroll bar or wheel); not sent when the program sets
    // ScrollX or ScrollY.
    void Scroll(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void scrollByKey(const QKeyEvent *event);

    struct Private;
    std::unique_ptr<Private> d;
};

// Draws a page image into printRect (twips) on painter's device, as PrintToDC does.
void printImage(QPainter &painter, const QImage &page, const QRect &printRect);
// The page as a printer engine keeps it: a black-and-white page with black as colour 0,
// the form Qt's PDF engine (which also feeds CUPS) embeds as a lossless 1-bit image; a
// fax page (white as colour 0) would otherwise go out as an 8-bit colour JPEG. Other
// pages are returned as they are.
QImage printableForPrinter(const QImage &page);
