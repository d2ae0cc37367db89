/*
 * Decides whether a save type keeps colour and builds the warnings shown before pages go to a
 * format that stores black and white only. confirmLoss filters the pages with losesColours and
 * opens a dialog only when at least one page would lose something. lossMessage then picks its
 * text: one page gets a depth or two-colour sentence, several pages get one line per depth naming
 * their pages. The annotation warning is a separate OK/Cancel question built the same way.
 */
#include "dialogs/BitonalWarning.h"

#include "common/PageList.h"
#include "platform/Dialogs.h"

#include <QStringList>

#include <algorithm>

namespace bitonal {

namespace {
const QString kLoss = QStringLiteral(
    "%1 stores black and white only.\r"
    "The image has %2 bits per pixel: its colours and shades of grey will be lost, "
    "every pixel becomes black or white.\rDo you want to continue?");
const QString kTwoColourLoss = QStringLiteral(
    "%1 stores black and white only.\r"
    "The image has 1 bit per pixel in two colours that are not black and white: its colours "
    "will be lost, every pixel becomes black or white.\rDo you want to continue?");
const QString kPagesLoss = QStringLiteral(
    "%1 stores black and white only.\r"
    "Colours and shades of grey will be lost, every pixel becoming black or white, on:\r"
    "%2\rDo you want to continue?");
const QString kDepth = QStringLiteral("%1 bits per pixel");
const QString kTwoColours = QStringLiteral("1 bit per pixel in two colours that are not black and white");
const QString kAnnotationColourLoss = QStringLiteral(
    "%1 cannot hold colour.\r"
    "The annotations are burnt into the page and lose their colours: light colours such as "
    "a highlighter may disappear.\rDo you want to continue?");
}

bool holdsColour(int saveType, int tiffCompression)
{
    // In the save dialog's table 22 is PGM, which keeps grey but not colour, so it is excluded
    // along with the black-and-white-only types.
    return saveType != 22 && !isBitonalOnly(saveType, tiffCompression);
}

QString annotationColourLossMessage(const QString &formatText)
{
    return kAnnotationColourLoss.arg(formatText);
}

bool confirmAnnotationColourLoss(const QString &formatText, QWidget *owner)
{
    return dialogs::msgBox(annotationColourLossMessage(formatText), dialogs::Buttons::OKCancel,
                           dialogs::Icon::Exclamation, QStringLiteral("Warning"), owner)
        == dialogs::Answer::OK;
}

bool isBitonalOnly(int saveType, int tiffCompression)
{
    // In the save dialog's table 23 is PBM, 33 is CALS and 4 is TIFF; TIFF counts as black and
    // white only just for the four compression indices listed.
    if (saveType == 23 || saveType == 33)
        return true;
    return saveType == 4 && (tiffCompression == 1 || tiffCompression == 2 || tiffCompression == 3 || tiffCompression == 8);
}

bool losesColours(const PageDepth &page)
{
    return page.bitsPerPixel > 1 || page.colouredBitonal;
}

QString lossMessage(const QString &formatText, const QList<PageDepth> &pages)
{
    if (pages.size() == 1) {
        const PageDepth &page = pages.first();
        // A 1-bit page reaches this test from confirmLoss only when it is coloured, because
        // confirmLoss asks nothing for a plain black-and-white page.
        if (page.bitsPerPixel <= 1 && page.colouredBitonal)
            return kTwoColourLoss.arg(formatText);
        return kLoss.arg(formatText).arg(page.bitsPerPixel);
    }
    // One line for the pages of each depth, in the order the depths first come.
    QList<PageDepth> depths;
    QList<QList<int>> pagesOf;
    for (int i = 0; i < pages.size(); ++i) {
        if (!losesColours(pages[i]))
            continue;
        // Deeper pages are keyed on depth alone, so {24, true} and {24, false} share a line, while
        // 1-bit pages keep their flag. For example, pages {24}, {1, coloured}, {24}, {8} give the
        // depths 24, 1-coloured and 8, with the page lists [0, 2], [1] and [3].
        const PageDepth depth = pages[i].bitsPerPixel > 1 ? PageDepth{pages[i].bitsPerPixel, false} : pages[i];
        qsizetype at = depths.indexOf(depth);
        if (at < 0) {
            at = depths.size();
            depths << depth;
            pagesOf << QList<int>();
        }
        pagesOf[at] << i;
    }
    QStringList lines;
    for (qsizetype d = 0; d < depths.size(); ++d) {
        const QString what = depths[d].bitsPerPixel > 1 ? kDepth.arg(depths[d].bitsPerPixel) : kTwoColours;
        // Both values go in through one arg call, so a % in the page list is not read as a
        // placeholder.
        lines << QStringLiteral("%1 (%2)").arg(pageListText(pagesOf[d]), what);
    }
    return kPagesLoss.arg(formatText, lines.join(QLatin1Char('\r')));
}

bool confirmLoss(const QString &formatText, const QList<PageDepth> &pages, QWidget *owner)
{
    // An empty page list also returns true without showing a dialog.
    if (std::none_of(pages.cbegin(), pages.cend(), losesColours))
        return true;
    return dialogs::msgBox(lossMessage(formatText, pages), dialogs::Buttons::OKCancel, dialogs::Icon::Exclamation,
                           QStringLiteral("Warning"), owner)
        == dialogs::Answer::OK;
}

} // namespace bitonal
