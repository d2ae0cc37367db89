// The save-as dialog's option panel: one frame per format with options, its defaults, and
// the save options it puts on the view.
#include "dialogs/frmImgSvSettings.h"

#include "platform/view/ImageView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace {

// The preview's fill while the GIF options are disabled, so the box shows no transparent colour
// that would not be written.
const QColor kNeutralPreview(212, 208, 200);

// Starts with no item chosen (index -1), so applyOptions skips the list and the view keeps its own
// setting until a frame's defaults or the user pick one.
QComboBox *optionList(QWidget *parent, const char *name, const QStringList &items)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(items);
    list->setCurrentIndex(-1);
    return list;
}

// Spans one byte per value, 0 to 255; arrow keys move it by 1 and Page Up or Page Down by 5.
QSlider *optionSlider(QWidget *parent, const char *name)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(0, 255);
    slider->setSingleStep(1);
    slider->setPageStep(5);
    return slider;
}

QGroupBox *optionFrame(QWidget *parent, const char *name, const char *caption)
{
    auto *frame = new QGroupBox(QString::fromLatin1(caption), parent);
    frame->setObjectName(QString::fromLatin1(name));
    return frame;
}

// The number a slider stands at, shown beside it.
QLabel *sliderValue(QWidget *parent, const char *name, QSlider *slider)
{
    auto *label = new QLabel(QString::number(slider->value()), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Made wide enough for four digits, so moving between 9 and 255 does not shift the slider's
    // row.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    // Keeps the label in step with every change, including those that fnSetFormatOptions makes in
    // code.
    QObject::connect(slider, &QSlider::valueChanged, label, qOverload<int>(&QLabel::setNum));
    return label;
}

QHBoxLayout *withValue(QSlider *slider, QLabel *value)
{
    auto *row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(value);
    return row;
}

QLabel *variantNote(QWidget *parent, const char *name, const QString &text)
{
    auto *note = new QLabel(text, parent);
    note->setObjectName(QString::fromLatin1(name));
    note->setWordWrap(true);
    // Hidden at first; showVariantNotes decides when each note is shown.
    note->hide();
    return note;
}

const QString kGif87aNote = QStringLiteral("GIF87a has no transparency: every colour is saved as it is.");
const QString kTiffJpegNote = QStringLiteral("TIFF allows no progressive JPEG: the page is written baseline.");
const QString kTiffVerticalNote = QStringLiteral(
    " Nor does it allow vertical sub-sampling alone: the colours are written without sub-sampling.");

const QStringList kTrueFalse = {QStringLiteral("TRUE"), QStringLiteral("FALSE")};
const QStringList kBinaryAscii = {QStringLiteral("0 Binary"), QStringLiteral("1 ASCII")};

// The number before the item's blank ("0 GIF89a" gives 0).
int leadingNumber(const QComboBox *list)
{
    // Takes the text before the first blank and reads it as a number: "2 Both" gives 2 and "3
    // Vertical" gives 3. An empty text or one that does not start with a number gives 0.
    return list->currentText().section(QLatin1Char(' '), 0, 0).toInt();
}

bool isTrue(const QComboBox *list)
{
    // Only the exact text "TRUE" counts, so a list with no item chosen reads as false;
    // applyOptions checks the index before calling this.
    return list->currentText() == QLatin1String("TRUE");
}

} // namespace

// Every frame is a child of fraPara, so showing or hiding fraPara shows or hides the whole panel
// at once. Each list starts with no item chosen until fnSetFormatOptions enables its frame.
void frmImgSvSettings::buildOptionPanel()
{
    fraPara = optionFrame(this, "fraPara", "Image Format Options");

    fraGIF = optionFrame(fraPara, "fraGIF", "GIF Parameters");
    cmbGIFType = optionList(fraGIF, "cmbGIFType", {QStringLiteral("0 GIF89a"), QStringLiteral("1 GIF87a")});
    cmbGIFInterlace = optionList(fraGIF, "cmbGIFInterlace", kTrueFalse);
    cmbTransparent = optionList(fraGIF, "cmbTransparent", kTrueFalse);
    sldRed = optionSlider(fraGIF, "sldRed");
    sldGreen = optionSlider(fraGIF, "sldGreen");
    sldBlue = optionSlider(fraGIF, "sldBlue");
    shpCol = new QFrame(fraGIF);
    shpCol->setObjectName(QStringLiteral("shpCol"));
    shpCol->setFrameShape(QFrame::Box);
    shpCol->setMinimumSize(40, 40);
    shpCol->setAutoFillBackground(true);
    lblRedValue = sliderValue(fraGIF, "lblRedValue", sldRed);
    lblGreenValue = sliderValue(fraGIF, "lblGreenValue", sldGreen);
    lblBlueValue = sliderValue(fraGIF, "lblBlueValue", sldBlue);
    lblGifNote = variantNote(fraGIF, "lblGifNote", kGif87aNote);
    auto *gif = new QGridLayout(fraGIF);
    auto *gifLists = new QFormLayout;
    gifLists->addRow(QStringLiteral("Type :"), cmbGIFType);
    gifLists->addRow(QStringLiteral("Interlace :"), cmbGIFInterlace);
    gifLists->addRow(QStringLiteral("Transparent :"), cmbTransparent);
    auto *gifColour = new QFormLayout;
    gifColour->addRow(QStringLiteral("Red :"), withValue(sldRed, lblRedValue));
    gifColour->addRow(QStringLiteral("Green :"), withValue(sldGreen, lblGreenValue));
    gifColour->addRow(QStringLiteral("Blue :"), withValue(sldBlue, lblBlueValue));
    gif->addLayout(gifLists, 0, 0);
    gif->addLayout(gifColour, 0, 1);
    gif->addWidget(shpCol, 0, 2);
    gif->addWidget(lblGifNote, 1, 0, 1, 3);

    fraJPG = optionFrame(fraPara, "fraJPG", "JPG Parameters");
    sldChrom = optionSlider(fraJPG, "sldChrom");
    sldLuminance = optionSlider(fraJPG, "sldLuminance");
    cmbGrayScale = optionList(fraJPG, "cmbGrayScale", kTrueFalse);
    cmbProgressive = optionList(fraJPG, "cmbProgressive", kTrueFalse);
    cmbSubSampling = optionList(fraJPG, "cmbSubSampling",
                                {QStringLiteral("0 None"), QStringLiteral("1 Horizontal"), QStringLiteral("2 Both"),
                                 QStringLiteral("3 Vertical")});
    lblChromValue = sliderValue(fraJPG, "lblChromValue", sldChrom);
    lblLuminanceValue = sliderValue(fraJPG, "lblLuminanceValue", sldLuminance);
    lblJpegNote = variantNote(fraJPG, "lblJpegNote", kTiffJpegNote);
    auto *jpg = new QFormLayout(fraJPG);
    jpg->addRow(QStringLiteral("Chrom :"), withValue(sldChrom, lblChromValue));
    jpg->addRow(QStringLiteral("Luminance :"), withValue(sldLuminance, lblLuminanceValue));
    jpg->addRow(QStringLiteral("Gray Scale :"), cmbGrayScale);
    jpg->addRow(QStringLiteral("Progressive :"), cmbProgressive);
    jpg->addRow(QStringLiteral("Sub-Sampling :"), cmbSubSampling);
    jpg->addRow(lblJpegNote);

    auto oneList = [this](const char *frameName, const char *caption, const char *label, QComboBox *&list,
                          const char *listName, const QStringList &items) {
        QGroupBox *frame = optionFrame(fraPara, frameName, caption);
        list = optionList(frame, listName, items);
        auto *form = new QFormLayout(frame);
        form->addRow(QString::fromLatin1(label), list);
        return frame;
    };
    fraPBM = oneList("fraPBM", "PBM Parameters", "Type :", cmbPBMType, "cmbPBMType", kBinaryAscii);
    fraPGM = oneList("fraPGM", "PGM Parameters", "Type :", cmbPGMType, "cmbPGMType", kBinaryAscii);
    fraPNG = oneList("fraPNG", "PNG Parameters", "Interlace :", cmbPNGInterlace, "cmbPNGInterlace", kTrueFalse);
    fraPPM = oneList("fraPPM", "PPM Parameters", "Type :", cmbPPMType, "cmbPPMType", kBinaryAscii);
    fraTIF = oneList("fraTIF", "TIF Parameters", "Compression :", cmbCompression, "cmbCompression",
                     {QStringLiteral("0 Uncompressed"), QStringLiteral("1 CCITT RLE"),
                      QStringLiteral("2 CCITT Group 3 Fax (1D)"), QStringLiteral("3 CCITT Group 4 Fax (2D)"),
                      QStringLiteral("5 Pack Bits"), QStringLiteral("6 JPEG"), QStringLiteral("7 Deflate"),
                      QStringLiteral("8 CCITT Group 3 Fax (2D)")});

    // The GIF frame takes the whole top row, and the JPG frame takes two rows on the left. The
    // one-list frames sit in two columns beside and below it.
    auto *panel = new QGridLayout(fraPara);
    panel->addWidget(fraGIF, 0, 0, 1, 3);
    panel->addWidget(fraJPG, 1, 0, 2, 1);
    panel->addWidget(fraTIF, 1, 1, 1, 2);
    panel->addWidget(fraPNG, 2, 1);
    panel->addWidget(fraPPM, 2, 2);
    panel->addWidget(fraPGM, 3, 1);
    panel->addWidget(fraPBM, 3, 2);

    // These signals also fire when fnSetFormatOptions sets defaults or clears a frame in code, so
    // fnEnableSave runs then too. They fire only if the value really changes.
    for (QComboBox *list : {cmbGIFType, cmbGIFInterlace, cmbTransparent, cmbGrayScale, cmbProgressive,
                            cmbSubSampling, cmbPBMType, cmbPGMType, cmbPNGInterlace, cmbPPMType})
        connect(list, &QComboBox::currentIndexChanged, this, &frmImgSvSettings::fnEnableSave);
    for (QSlider *slider : {sldChrom, sldLuminance})
        connect(slider, &QSlider::valueChanged, this, &frmImgSvSettings::fnEnableSave);
    // The colour sliders also repaint the preview box, so the box always shows the transparent
    // colour that will be written.
    for (QSlider *slider : {sldRed, sldGreen, sldBlue}) {
        connect(slider, &QSlider::valueChanged, this, [this] {
            paintColourPreview();
            fnEnableSave();
        });
    }
    for (QComboBox *list : {cmbGIFType, cmbTransparent, cmbSubSampling})
        connect(list, &QComboBox::currentIndexChanged, this, &frmImgSvSettings::showVariantNotes);
    // The JPEG switch: JPEG compression in a TIFF takes the JPEG frame's options.
    connect(cmbCompression, &QComboBox::currentIndexChanged, this, [this] {
        // A cleared list (index -1, as after the TIF frame is disabled) leaves the JPG frame as it
        // is. Otherwise the frame is enabled with its defaults only for "6 JPEG", where left(2)
        // gives "6 " and trimming leaves "6". Any other compression disables it and clears it.
        if (!cmbCompression->currentText().isEmpty())
            fnSetFormatOptions(QStringLiteral("JPG"), cmbCompression->currentText().left(2).trimmed() == QLatin1String("6"));
        showVariantNotes();
        fnEnableSave();
    });
}

void frmImgSvSettings::paintColourPreview()
{
    QPalette p = shpCol->palette();
    p.setColor(QPalette::Window, QColor(sldRed->value(), sldGreen->value(), sldBlue->value()));
    shpCol->setPalette(p);
}

void frmImgSvSettings::showVariantNotes()
{
    // The GIF note shows only when both apply: the type item starts with '1' and transparency is
    // TRUE.
    lblGifNote->setVisible(cmbGIFType->currentText().startsWith(QLatin1Char('1')) && isTrue(cmbTransparent));
    // JPEG pages inside a TIFF are always baseline: the progressive choice is fixed at FALSE.
    const bool tiffJpeg = cmbCompression->currentText().startsWith(QLatin1Char('6'));
    // Only disables the list; the FALSE it holds comes from the JPG defaults set when the frame
    // was enabled.
    cmbProgressive->setEnabled(!tiffJpeg);
    const bool verticalOnly = cmbSubSampling->currentText().startsWith(QLatin1Char('3'));
    // With "3 Vertical" chosen, the second sentence is added to the note's text. The note is shown
    // only for JPEG compression in a TIFF.
    lblJpegNote->setText(verticalOnly ? kTiffJpegNote + kTiffVerticalNote : kTiffJpegNote);
    lblJpegNote->setVisible(tiffJpeg);
}

void frmImgSvSettings::fnDisableAllOptions()
{
    // Each of the seven frames is disabled, its lists cleared, its sliders set to 0 and, for GIF,
    // the preview set to the neutral fill.
    for (const char *name : {"GIF", "JPG", "PBM", "PGM", "PNG", "PPM", "TIF"})
        fnSetFormatOptions(QString::fromLatin1(name), false);
}

void frmImgSvSettings::fnSetFormatOptions(const QString &formatName, bool enable)
{
    struct Frame {
        QGroupBox *frame;
        QList<QComboBox *> lists;
        QList<QSlider *> sliders;
    };
    const QHash<QString, Frame> frames = {
        {QStringLiteral("GIF"), {fraGIF, {cmbGIFType, cmbGIFInterlace, cmbTransparent}, {sldRed, sldGreen, sldBlue}}},
        {QStringLiteral("JPG"), {fraJPG, {cmbGrayScale, cmbProgressive, cmbSubSampling}, {sldChrom, sldLuminance}}},
        {QStringLiteral("PBM"), {fraPBM, {cmbPBMType}, {}}},
        {QStringLiteral("PGM"), {fraPGM, {cmbPGMType}, {}}},
        {QStringLiteral("PNG"), {fraPNG, {cmbPNGInterlace}, {}}},
        {QStringLiteral("PPM"), {fraPPM, {cmbPPMType}, {}}},
        {QStringLiteral("TIF"), {fraTIF, {cmbCompression}, {}}},
    };
    // The defaults a format's options start from when it is chosen.
    const QHash<QString, QStringList> defaultItems = {
        {QStringLiteral("GIF"), {QStringLiteral("0 GIF89a"), QStringLiteral("TRUE"), QStringLiteral("FALSE")}},
        {QStringLiteral("JPG"), {QStringLiteral("FALSE"), QStringLiteral("FALSE"), QStringLiteral("2 Both")}},
        {QStringLiteral("PBM"), {QStringLiteral("0 Binary")}},
        {QStringLiteral("PGM"), {QStringLiteral("0 Binary")}},
        {QStringLiteral("PNG"), {QStringLiteral("FALSE")}},
        {QStringLiteral("PPM"), {QStringLiteral("0 Binary")}},
        {QStringLiteral("TIF"), {QStringLiteral("3 CCITT Group 4 Fax (2D)")}},
    };
    // Only GIF and JPG have sliders. GIF's colour starts at 0, 0, 0, and JPG's Chrom and Luminance
    // start at 11 and 8.
    const QHash<QString, QList<int>> defaultValues = {
        {QStringLiteral("GIF"), {0, 0, 0}},
        {QStringLiteral("JPG"), {11, 8}},
    };
    const auto found = frames.constFind(formatName);
    // A name outside the seven formats changes nothing, not even a frame's enabled state.
    if (found == frames.constEnd())
        return;
    const Frame &f = *found;
    f.frame->setEnabled(enable);
    // Enabling always replaces what the user chose with the defaults, so calling this again for a
    // format that is already enabled resets its options.
    if (enable) {
        const QStringList items = defaultItems.value(formatName);
        for (int i = 0; i < f.lists.size(); ++i)
            f.lists[i]->setCurrentIndex(f.lists[i]->findText(items.value(i)));
        const QList<int> values = defaultValues.value(formatName);
        // value(i) gives 0 where a format has no default.
        for (int i = 0; i < f.sliders.size(); ++i)
            f.sliders[i]->setValue(values.value(i));
        if (formatName == QLatin1String("GIF"))
            paintColourPreview();
        return;
    }
    for (QComboBox *list : f.lists)
        list->setCurrentIndex(-1);
    for (QSlider *slider : f.sliders)
        slider->setValue(0);
    // Comes after the sliders are reset, because their signals repaint the preview with the slider
    // colour; this neutral fill has to be the last one set.
    if (formatName == QLatin1String("GIF")) {
        QPalette p = shpCol->palette();
        p.setColor(QPalette::Window, kNeutralPreview);
        shpCol->setPalette(p);
    }
}

int frmImgSvSettings::tiffTypeForCompression(const QString &item)
{
    static const int kTypeByFirstCharacter[] = {4, 13, 14, 15, 16, 17, 18, 19, 26};
    // Only the first character is read: "3 CCITT Group 4 Fax (2D)" gives index 3, so 15, and "8
    // CCITT Group 3 Fax (2D)" gives 26. An empty or non-digit text reads as 0 and gives 4.
    const int index = item.left(1).toInt();
    // The range check guards the nine-entry table; any index outside it falls back to 4, the same
    // as "0 Uncompressed".
    return index >= 0 && index <= 8 ? kTypeByFirstCharacter[index] : 4;
}

void frmImgSvSettings::applyOptions(ImageView &view) const
{
    // The two sliders have no unset state, so their values are always applied; each list is
    // applied only when an item is chosen.
    auto applyJpeg = [&] {
        view.setJpegChrominance(sldChrom->value());
        view.setJpegLuminance(sldLuminance->value());
        if (cmbGrayScale->currentIndex() >= 0)
            view.setJpegGrayscale(isTrue(cmbGrayScale));
        if (cmbProgressive->currentIndex() >= 0)
            view.setJpegProgressive(isTrue(cmbProgressive));
        if (cmbSubSampling->currentIndex() >= 0)
            view.setJpegSubsampling(leadingNumber(cmbSubSampling));
    };
    // Only the format selected when this runs decides which options reach the view. Codes with no
    // case here put nothing on it.
    switch (selectedCode()) {
    case 3:
        if (cmbGIFInterlace->currentIndex() >= 0)
            view.setGifInterlaced(isTrue(cmbGIFInterlace));
        // Packs red into the low byte, green into the next and blue into the third: red 255, green
        // 0, blue 0 gives 255; blue 255 alone gives 16711680.
        view.setGifTransparentColor(quint32(sldRed->value()) | quint32(sldGreen->value()) << 8
                                    | quint32(sldBlue->value()) << 16);
        if (cmbTransparent->currentIndex() >= 0)
            view.setGifTransparent(isTrue(cmbTransparent));
        if (cmbGIFType->currentIndex() >= 0)
            view.setGifType(leadingNumber(cmbGIFType));
        break;
    case 4:
        // A TIFF takes the JPG options only when the compression item starts with '6'; with any
        // other compression the view's JPEG settings are left alone.
        if (cmbCompression->currentIndex() >= 0 && cmbCompression->currentText().startsWith(QLatin1Char('6')))
            applyJpeg();
        break;
    case 8:
        // This code applies the JPG options with no extra condition.
        applyJpeg();
        break;
    case 10:
        if (cmbPNGInterlace->currentIndex() >= 0)
            view.setPngInterlaced(isTrue(cmbPNGInterlace));
        break;
    case 21:
        if (cmbPPMType->currentIndex() >= 0)
            view.setPpmFormat(leadingNumber(cmbPPMType));
        break;
    case 22:
        if (cmbPGMType->currentIndex() >= 0)
            view.setPgmFormat(leadingNumber(cmbPGMType));
        break;
    case 23:
        if (cmbPBMType->currentIndex() >= 0)
            view.setPbmFormat(leadingNumber(cmbPBMType));
        break;
    default:
        break;
    }
}
