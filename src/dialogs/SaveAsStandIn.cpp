/*
 * Runs the Save As step: it asks for a file name, chooses the format code from the name's
 * extension and warns before a multi-page document goes to a single-page format. It then records
 * the name and code in modVars and resets that format's options on the main view. It returns
 * false, with nothing changed, on cancel, on an unknown extension, or when the user declines to
 * lose pages.
 */
#include "dialogs/SaveAsStandIn.h"

#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"

#include <QFileInfo>
#include <QHash>

namespace {

struct SaveFormat {
    int code;
    const char *extension;
};

// By extension, in upper case: the format chosen and its own extension.
const QHash<QString, SaveFormat> &formatsByExtension()
{
    // Built once, on first use. Several extensions share a code: TIF and TIFF both give 4, and
    // JPG, JIF and JPEG all give 8.
    static const QHash<QString, SaveFormat> formats = {
        {QStringLiteral("TGA"), {1, "tga"}}, {QStringLiteral("PCX"), {2, "pcx"}},
        {QStringLiteral("GIF"), {3, "gif"}}, {QStringLiteral("TIF"), {4, "tif"}},
        {QStringLiteral("TIFF"), {4, "tif"}}, {QStringLiteral("BMP"), {5, "bmp"}},
        {QStringLiteral("DIB"), {5, "bmp"}}, {QStringLiteral("JPG"), {8, "jpg"}},
        {QStringLiteral("JIF"), {8, "jpg"}}, {QStringLiteral("JPEG"), {8, "jpg"}},
        {QStringLiteral("PNG"), {10, "png"}}, {QStringLiteral("PPM"), {21, "ppm"}},
        {QStringLiteral("PGM"), {22, "pgm"}}, {QStringLiteral("PBM"), {23, "pbm"}},
        {QStringLiteral("DCX"), {24, "dcx"}}, {QStringLiteral("CAL"), {33, "cal"}},
    };
    return formats;
}

const QString kFilter = QStringLiteral(
    "TIFF (*.tif *.tiff);;JPEG (*.jpg *.jpeg);;PNG (*.png);;BMP (*.bmp);;GIF (*.gif);;PCX (*.pcx);;"
    "DCX (*.dcx);;TGA (*.tga);;PPM (*.ppm);;PGM (*.pgm);;PBM (*.pbm);;CALS (*.cal)");

// The defaults of each format's options, as the dialog puts them on the main view.
void applyDefaultOptions(ImageView &view, int code)
{
    // Codes with no case here, such as BMP or PCX, keep whatever options the view already has.
    switch (code) {
    case 3:
        view.setGifInterlaced(true);
        view.setGifTransparentColor(0);
        view.setGifTransparent(false);
        view.setGifType(0);
        break;
    case 4:
        modVars.CurFileType = 15; // CCITT Group 4, the default compression
        break;
    case 8:
        view.setJpegChrominance(11);
        view.setJpegLuminance(8);
        view.setJpegGrayscale(false);
        view.setJpegProgressive(false);
        view.setJpegSubsampling(2);
        break;
    case 10:
        view.setPngInterlaced(false);
        break;
    case 21:
        view.setPpmFormat(0);
        break;
    case 22:
        view.setPgmFormat(0);
        break;
    case 23:
        view.setPbmFormat(0);
        break;
    default:
        break;
    }
}

} // namespace

bool showSaveAsStandIn(QWidget *owner, int pageCount, ImageView &mainView,
                       const std::function<void()> &removePagesAfterFirst)
{
    // The dialog opens at the current file's name and folder.
    const std::optional<QString> chosen = dialogs::provider().saveFile(
        {QStringLiteral("   Save Current File As"), kFilter, QFileInfo(modVars.CurFileName).fileName(),
         QFileInfo(modVars.CurFileName).absolutePath()},
        owner);
    if (!chosen || chosen->trimmed().isEmpty())
        return false;
    QString path = *chosen;
    // Upper-casing makes the lookup ignore case, so "scan.Tiff" gives TIFF and code 4. A name with
    // no suffix gives an empty key and the error below.
    const QString extension = QFileInfo(path).suffix().toUpper();
    const auto format = formatsByExtension().constFind(extension);
    if (format == formatsByExtension().constEnd()) {
        dialogs::showError(QStringLiteral("Please give the file name one of the extensions of the formats offered."), owner);
        return false;
    }
    const int code = format->code;
    // Only codes 4 and 24, TIFF and DCX, keep more than one page.
    if (pageCount >= 2 && code != 4 && code != 24) {
        const auto answer = dialogs::askConfirmation(
            QStringLiteral("The format you have chosen does not support multi-page images.\r"
                           "All pages other than the first page will be discarded!\rDo you want to continue?"),
            dialogs::Buttons::YesNo, owner);
        if (answer != dialogs::Answer::Yes)
            return false;
        // Pages are removed only after Yes, and before the name or type is changed.
        removePagesAfterFirst();
    }
    // The name and code are recorded only once every check has passed.
    modVars.CurFileName = path;
    modVars.CurFileType = code;
    applyDefaultOptions(mainView, code);
    return true;
}
