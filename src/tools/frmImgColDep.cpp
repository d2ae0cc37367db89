/*
 * Changes the main image's bits per pixel, palette and dither, with a before-and-after preview.
 * The constructor builds the preview pair and three lists, then Form_Activate loads the main image
 * into the pair and selects each list from the before view's current settings. Every list change
 * runs fnPreview, which converts the whole page through the part preview, at once for a small page
 * and off the user-interface thread for a large one. Apply reads the same three codes, runs
 * ImageView::ColorDepth on the main view, and sets the shared modified flags only if the edit
 * count changed.
 */
#include "tools/frmImgColDep.h"

#include "common/modVars.h"
#include "platform/DialogButtons.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/effects/Effects.h"
#include "platform/view/ImageView.h"
#include "tools/PartPreview.h"
#include "tools/PreviewPair.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kChooseAll = QStringLiteral("Choose the bits per pixel, the palette and the dither first.");

// Each list starts with no selection, so settingCode gives -1 and no preview runs until all three
// are chosen.
QComboBox *list(const char *name, const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    return combo;
}

// Selects the first item that begins with text; none when no item does.
void selectLeading(QComboBox *combo, const QString &text)
{
    // Compares only the item's leading characters, so depth 2 selects "2 - Gray Scale" and 24
    // selects "24"; if nothing matches, the selection stays as it was.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).left(text.size()) == text) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace

frmImgColDep::frmImgColDep(ImageView &ixMain, QWidget *parent)
    : QDialog(parent), m_main(ixMain)
{
    setObjectName(QStringLiteral("frmImgColDep"));
    setWindowTitle(QStringLiteral("   Colour Depth"));

    const preview::BeforeAfter pair = preview::makeBeforeAfter(this, [this](const QString &key) {
        preview::zoomStep(key, *ixBefore, {ixAfter});
    });
    QGroupBox *fraBA = pair.frame;
    ixBefore = pair.before;
    ixAfter = pair.after;
    tlbBefore = pair.zoom;
    preview::follow(*ixBefore, {ixAfter});
    m_preview = new preview::PartPreview(*ixBefore, *ixAfter, [this](const QString &reason) { dialogs::showError(reason, this); },
                                         this);

    auto *fraSel = new QGroupBox(fraBA);
    fraSel->setObjectName(QStringLiteral("fraSel"));
    cmbBitsPixel = list("cmbBitsPixel", {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("24")}, fraSel);
    cmbPalette = list("cmbPalette",
                      {QStringLiteral("0 - Optimized"), QStringLiteral("1 - Fixed"), QStringLiteral("2 - Gray Scale"),
                       QStringLiteral("3 - Palette File"), QStringLiteral("4 - User Defined"), QStringLiteral("5 - Optimized With Dither"),
                       QStringLiteral("6 - Gray Scale With Dither"), QStringLiteral("7 - Palette File With Dither")},
                      fraSel);
    cmbDither = list("cmbDither",
                     {QStringLiteral("0 - None"), QStringLiteral("1 - Floyd-Steinberg"), QStringLiteral("2 - Ordered"),
                      QStringLiteral("3 - Enhanced")},
                     fraSel);
    auto *form = new QFormLayout(fraSel);
    form->addRow(QStringLiteral("Bits Per Pixel :"), cmbBitsPixel);
    form->addRow(QStringLiteral("Palette :"), cmbPalette);
    form->addRow(QStringLiteral("Dither :"), cmbDither);
    pair.layout->addWidget(fraSel);

    const DialogButtons buttons = makeDialogButtons(this, QStringLiteral("&Apply"), QStringLiteral("cmdApply"), false);
    cmdApply = buttons.confirm;
    cmdCancel = buttons.cancel;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraBA);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected before Form_Activate runs, so the selections it makes start the first preview once
    // all three lists have one.
    for (QComboBox *c : {cmbBitsPixel, cmbPalette, cmbDither})
        connect(c, &QComboBox::currentIndexChanged, this, &frmImgColDep::fnPreview);
    connect(cmdApply, &QPushButton::clicked, this, &frmImgColDep::cmdApply_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    Form_Activate();
}

void frmImgColDep::Form_Activate()
{
    // The pair must be opened from the main view first: the current depth, palette and dither are
    // read from the before view.
    preview::open(*ixBefore, *ixAfter, m_main);
    selectLeading(cmbBitsPixel, QString::number(ixBefore->DepthBits()));
    selectLeading(cmbPalette, QString::number(ixBefore->DepthPalette()));
    selectLeading(cmbDither, QString::number(ixBefore->DepthDither()));
}

// The first two characters are trimmed and parsed: "24" gives 24 and "5 - Optimized With Dither"
// gives 5. Text that does not parse gives 0, QString::toInt's failure value.
int frmImgColDep::settingCode(const QComboBox *list)
{
    if (list->currentText().isEmpty())
        return -1;
    return list->currentText().left(2).trimmed().toInt();
}

void frmImgColDep::fnPreview()
{
    const int bits = settingCode(cmbBitsPixel), palette = settingCode(cmbPalette), dither = settingCode(cmbDither);
    // A list with no selection means there is nothing to convert yet.
    if (bits < 0 || palette < 0 || dither < 0)
        return;
    // The palette and the dither depend on the whole page: it is converted whole, as Apply does.
    const preview::PartOperation convert = [bits, palette, dither](const QImage &page, QPoint) {
        return effects::colorDepth(page, bits, palette, dither);
    };
    const preview::Reach whole{0, 1, true};
    // The product is taken in 64 bits so a large page cannot overflow int. At or below
    // kWholePreviewPixels the conversion is shown at once; above it, off the user-interface
    // thread.
    if (qint64(ixBefore->ImageWidth()) * ixBefore->ImageHeight() <= preview::kWholePreviewPixels)
        m_preview->showNow(convert, whole, bits);
    else
        m_preview->show(convert, whole, bits);
}

bool frmImgColDep::previewPending() const
{
    return m_preview->pending();
}

void frmImgColDep::cmdApply_Click()
{
    // The codes are read again at click time rather than taken from the last preview.
    const int bits = settingCode(cmbBitsPixel), palette = settingCode(cmbPalette), dither = settingCode(cmbDither);
    // A list without a choice has nothing to pass on.
    if (bits < 0 || palette < 0 || dither < 0) {
        dialogs::showError(kChooseAll, this);
        return;
    }
    bool done;
    // The edit count before the conversion tells a real change from a conversion that left the
    // page as it was.
    const quint64 before = m_main.EditCount();
    {
        // The busy pointer lasts only for the conversion, so it is gone before any error box is
        // shown.
        screen::BusyPointer busy;
        done = m_main.ColorDepth(bits, palette, dither);
    }
    // On failure the dialog stays open; an error is shown only when the failure was not a
    // cancellation.
    if (!done) {
        // Cancelled: the dialog stays for another choice.
        if (!m_main.LastEditCancelled())
            dialogs::showError(m_main.LastError(), this);
        return;
    }
    // The page's own depth with the same colours changes nothing.
    if (m_main.EditCount() != before) {
        // These flags are shared through modVars, so the rest of the program learns that the image
        // and the page changed.
        modVars.ImageModified = true;
        modVars.PageModified = true;
    }
    // The dialog closes only after a successful conversion.
    accept();
}
