/*
 * Runs the new-image dialog: width and height boxes, a bit-depth list and red, green and blue
 * sliders with a swatch showing the colour. Create is enabled once both boxes hold text and a
 * depth is chosen. An event filter checks each box for a number when it loses focus, and Create
 * checks again. Create then checks the range, packs the colour, stores a NewImageRequest and
 * accepts; the caller reads request() after the dialog closes.
 */
#include "dialogs/frmImgNew.h"

#include "platform/Dialogs.h"
#include "platform/NumberText.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Beyond this a blank page would be far larger than any page the program can hold.
constexpr qint64 kMaxSide = 30000;
// 30000 x 30000 passes the side limit but is 900 million pixels, so the pixel limit refuses it;
// 20000 x 10000 is exactly 200 million and is accepted.
constexpr qint64 kMaxPixels = 200LL * 1000 * 1000;

bool isNumeric(const QString &text)
{
    return numbertext::read(text).has_value();
}

QSlider *colourSlider(QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    // One byte per channel; all three start at 255, so the default colour and the first swatch are
    // white.
    slider->setRange(0, 255);
    slider->setValue(255);
    return slider;
}

} // namespace

frmImgNew::frmImgNew(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImgNew"));
    setWindowTitle(QStringLiteral("   New Image"));

    txtWidth = new QLineEdit(this);
    txtWidth->setObjectName(QStringLiteral("txtWidth"));
    // At most five characters, enough for the largest side, 30000.
    txtWidth->setMaxLength(5);
    txtHeight = new QLineEdit(this);
    txtHeight->setObjectName(QStringLiteral("txtHeight"));
    txtHeight->setMaxLength(5);
    cmbBPP = new QComboBox(this);
    cmbBPP->setObjectName(QStringLiteral("cmbBPP"));
    cmbBPP->addItems({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("24")});
    // Index -1 leaves no depth chosen, so Create stays disabled until one is picked.
    cmbBPP->setCurrentIndex(-1);

    auto *colourFrame = new QGroupBox(QStringLiteral("New Image Colour"), this);
    sldR = colourSlider(colourFrame);
    sldR->setObjectName(QStringLiteral("sldR"));
    sldG = colourSlider(colourFrame);
    sldG->setObjectName(QStringLiteral("sldG"));
    sldB = colourSlider(colourFrame);
    sldB->setObjectName(QStringLiteral("sldB"));
    shpCol = new QFrame(colourFrame);
    shpCol->setObjectName(QStringLiteral("shpCol"));
    shpCol->setFrameShape(QFrame::Box);
    shpCol->setMinimumSize(48, 48);
    shpCol->setAutoFillBackground(true);
    auto *colourForm = new QFormLayout;
    colourForm->addRow(QStringLiteral("Red"), sldR);
    colourForm->addRow(QStringLiteral("Green"), sldG);
    colourForm->addRow(QStringLiteral("Blue"), sldB);
    auto *colourLayout = new QHBoxLayout(colourFrame);
    colourLayout->addLayout(colourForm, 1);
    colourLayout->addWidget(shpCol);

    cmdCreate = new QPushButton(QStringLiteral("Crea&te"), this);
    cmdCreate->setObjectName(QStringLiteral("cmdCreate"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Width (Pixels) :"), txtWidth);
    form->addRow(QStringLiteral("Height (Pixels) :"), txtHeight);
    form->addRow(QStringLiteral("Bits Per Pixel :"), cmbBPP);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCreate);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(colourFrame);
    layout->addLayout(buttons);

    connect(txtWidth, &QLineEdit::textChanged, this, &frmImgNew::fnEnableCreate);
    connect(txtHeight, &QLineEdit::textChanged, this, &frmImgNew::fnEnableCreate);
    connect(cmbBPP, &QComboBox::currentIndexChanged, this, &frmImgNew::fnEnableCreate);
    for (QSlider *slider : {sldR, sldG, sldB}) {
        // Each slider move repaints the swatch and rechecks Create.
        connect(slider, &QSlider::valueChanged, this, [this] {
            paintPreview();
            fnEnableCreate();
        });
    }
    connect(cmdCreate, &QPushButton::clicked, this, &frmImgNew::cmdCreate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Lets eventFilter see focus leaving either size box.
    txtWidth->installEventFilter(this);
    txtHeight->installEventFilter(this);

    paintPreview();
    fnEnableCreate();
}

void frmImgNew::paintPreview()
{
    QPalette p = shpCol->palette();
    // With auto-fill on, the Window colour is what paints the frame's background.
    p.setColor(QPalette::Window, QColor(sldR->value(), sldG->value(), sldB->value()));
    shpCol->setPalette(p);
}

void frmImgNew::fnEnableCreate()
{
    // Only presence is checked here; a box of spaces counts as empty. Numbers and ranges are left
    // to validateBox and cmdCreate_Click.
    cmdCreate->setEnabled(!txtWidth->text().trimmed().isEmpty() && !txtHeight->text().trimmed().isEmpty()
                          && !cmbBPP->currentText().isEmpty());
}

bool frmImgNew::validateBox(QLineEdit *box)
{
    // Trims in place, so the box shows the trimmed text afterwards.
    box->setText(box->text().trimmed());
    // An empty box passes: Create is already disabled for it, so leaving a blank box brings no
    // message.
    if (box->text().isEmpty() || isNumeric(box->text()))
        return true;
    dialogs::showError(box == txtWidth ? QStringLiteral("Width value must be numeric!")
                                       : QStringLiteral("Height value must be numeric!"),
                       this);
    // Focus goes back with the text selected so the user can type over it.
    box->setFocus();
    box->selectAll();
    return false;
}

bool frmImgNew::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == txtWidth || watched == txtHeight)) {
        auto *box = static_cast<QLineEdit *>(watched);
        // Report after the focus change has settled, then take the focus back.
        QTimer::singleShot(0, this, [this, box] { validateBox(box); });
    }
    // The event is not consumed, so the box still loses focus normally.
    return QDialog::eventFilter(watched, event);
}

void frmImgNew::cmdCreate_Click()
{
    // Width is checked first; a bad width stops before the height is looked at.
    if (!validateBox(txtWidth) || !validateBox(txtHeight))
        return;
    // A blank box cannot reach here with Create enabled; a 0 would fail the range check anyway.
    const double width = numbertext::read(txtWidth->text()).value_or(0.0);
    const double height = numbertext::read(txtHeight->text()).value_or(0.0);
    // Bounds are tested before rounding: 0.6 is refused though it would round to 1, and 30000.4
    // passes and rounds to 30000.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || width * height > double(kMaxPixels)) {
        dialogs::showError(QStringLiteral("Width and height must be whole numbers of pixels from 1 to %1, "
                                          "and the image at most %2 million pixels.")
                               .arg(kMaxSide)
                               .arg(kMaxPixels / 1000000),
                           this);
        return;
    }
    const int bits = cmbBPP->currentText().toInt();
    // Red in the low byte, as 0x00BBGGRR: R=255, G=128, B=0 gives 0x000080FF.
    const quint32 colour = quint32(sldR->value()) | (quint32(sldG->value()) << 8) | (quint32(sldB->value()) << 16);
    // Adding 0.5 then truncating rounds halves up for these positive values: 99.5 becomes 100,
    // 99.4 becomes 99.
    m_request = NewImageRequest{int(width + 0.5), int(height + 0.5), bits, colour};
    // m_request is set before accept, so request() holds a value once exec() returns Accepted.
    accept();
}
