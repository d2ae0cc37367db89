/*
 * Shows the main page beside up to four channel images of a colour model and lets one channel
 * replace the page. Choosing a separation type runs SeparateColors on the original view and hands
 * each channel image to its own view, relabelling it. A mouse release on a channel view, caught by
 * the event filter, marks that view and enables Select. Select copies the marked view's image into
 * the main view, sets the modified flags and closes the dialog. The zoom toolbar steps the
 * original and all four channel views together.
 */
#include "tools/frmImgColSep.h"

#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/LongWork.h"
#include "platform/Screen.h"
#include "platform/view/ImageView.h"
#include "tools/PreviewPair.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Shown by Select when the marked view is empty and no separation type has been chosen yet.
const QString kEmptyChannel = QStringLiteral("The marked view holds no channel. Choose a separation type first.");
const QString kSeparating = QStringLiteral("Separating the colours...");
// Shown by Select when a type is chosen but the marked view holds no channel. For example, after
// "0 - RGB", which offers three channels, the fourth view is marked.
const QString kNotApplicable =
    QStringLiteral("The marked view is not applicable to this separation type. Mark one of the views that hold a channel.");

// One separation type. code is matched against the first character of a combo item, model is
// passed to SeparateColors, and names labels the channel views in order, ending at the first null.
struct Model {
    QChar code;
    int model;
    const char *names[4];
};

const Model kModels[] = {
    {QLatin1Char('0'), 0, {"RED", "GREEN", "BLUE", nullptr}},
    {QLatin1Char('1'), 1, {"HUE", "SATURATION", "LUMINANCE", nullptr}},
    {QLatin1Char('2'), 2, {"CYAN", "MAGENTA", "YELLOW", nullptr}},
    {QLatin1Char('3'), 3, {"CYAN", "MAGENTA", "YELLOW", "BLACK"}},
};

} // namespace

frmImgColSep::frmImgColSep(ImageView &ixMain, QWidget *parent)
    : QDialog(parent), m_main(ixMain)
{
    setObjectName(QStringLiteral("frmImgColSep"));
    setWindowTitle(QStringLiteral("   Colour Separation"));

    auto *fraColSep = new QGroupBox(this);
    fraColSep->setObjectName(QStringLiteral("fraColSep"));
    auto *grid = new QGridLayout(fraColSep);
    ixOrig = preview::makePreviewView(QStringLiteral("ixOrig"), fraColSep);
    lblOrig = new QLabel(QStringLiteral("Original"), fraColSep);
    lblOrig->setObjectName(QStringLiteral("lblOrig"));
    grid->addWidget(ixOrig, 0, 0);
    grid->addWidget(lblOrig, 1, 0, Qt::AlignHCenter);
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        ixC[i] = preview::makePreviewView(QStringLiteral("ixC") + n, fraColSep);
        // The index lets the view say which channel it shows; the event filter below routes its
        // mouse releases to ixC_Click.
        ixC[i]->setIndex(i);
        ixC[i]->installEventFilter(this);
        lblC[i] = new QLabel(QStringLiteral("Channel ") + n, fraColSep);
        lblC[i]->setObjectName(QStringLiteral("lblC") + n);
        grid->addWidget(ixC[i], 0, i + 1);
        grid->addWidget(lblC[i], 1, i + 1, Qt::AlignHCenter);
    }
    tlbBefore = preview::makeZoomToolbar(fraColSep, [this](const QString &key) {
        // One toolbar key zooms the original and all four channel views by the same step.
        preview::zoomStep(key, *ixOrig, {ixC[0], ixC[1], ixC[2], ixC[3]});
    });
    preview::follow(*ixOrig, {ixC[0], ixC[1], ixC[2], ixC[3]});
    grid->addWidget(tlbBefore, 2, 4, Qt::AlignRight);

    cmbSepType = new QComboBox(this);
    cmbSepType->setObjectName(QStringLiteral("cmbSepType"));
    cmbSepType->addItems({QStringLiteral("0 - RGB"), QStringLiteral("1 - HSL"), QStringLiteral("2 - CMY"), QStringLiteral("3 - CMYK")});
    // No type starts selected, so no channels are made until the user picks one; this runs before
    // the change signal is connected.
    cmbSepType->setCurrentIndex(-1);
    cmdSelect = new QPushButton(QStringLiteral("&Select"), this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdSelect->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Separation Type :"), this));
    bottom->addWidget(cmbSepType);
    bottom->addStretch();
    bottom->addWidget(cmdSelect);
    bottom->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraColSep);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmbSepType, &QComboBox::currentIndexChanged, this, &frmImgColSep::cmbSepType_Change);
    connect(cmdSelect, &QPushButton::clicked, this, &frmImgColSep::cmdSelect_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The channels of a large page take a while: they are made off the window's thread.
    ixOrig->setWorkRunner([](std::function<void()> job) { return longwork::runJob(std::move(job), {kSeparating, true}); });
    preview::openSource(*ixOrig, m_main);
}

void frmImgColSep::cmbSepType_Change()
{
    const QString text = cmbSepType->currentText();
    // With no current item the text is empty and nothing is separated.
    if (text.isEmpty())
        return;
    const Model *model = nullptr;
    // Matches the item's leading digit: "2 - CMY" picks the entry with code '2', whose model 2
    // goes to SeparateColors.
    for (const Model &m : kModels) {
        if (text.at(0) == m.code)
            model = &m;
    }
    if (!model)
        return;
    const screen::BusyPointer busy;   // the channels of a large page take a moment
    ixOrig->SeparateColors(model->model);
    // Fills views in order until the model's names run out: three views for RGB, HSL and CMY, four
    // for CMYK.
    for (int k = 0; k < 4 && model->names[k]; ++k) {
        ixC[k]->setImageHandle(ixOrig->SeparationChannel(k));
        // Each channel opens scrolled to the spot where the original is shown.
        ixC[k]->setScrollX(ixOrig->ScrollX());
        ixC[k]->setScrollY(ixOrig->ScrollY());
        lblC[k]->setText(QString::fromLatin1(model->names[k]));
    }
    // A three-channel model empties the fourth view, so a channel left from an earlier CMYK choice
    // cannot be selected.
    if (!model->names[3]) {
        ixC[3]->setImageHandle(ImageHandle{});
        lblC[3]->setText(QStringLiteral("Not Applicable"));
    }
}

void frmImgColSep::ixC_Click(int index)
{
    for (int i = 0; i < 4; ++i)
        ixC[i]->setFrameStyle(i == index ? 3 : 0);
    // Select stays disabled until some channel view has been clicked.
    cmdSelect->setEnabled(true);
}

bool frmImgColSep::eventFilter(QObject *watched, QEvent *event)
{
    // A release on any channel view marks it; the event still goes on to the base filter and is
    // not consumed.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 4; ++i) {
            if (watched == ixC[i])
                ixC_Click(i);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmImgColSep::cmdSelect_Click()
{
    // Only a view with frame style 3 is used. If none carries it, the loop ends and accept()
    // closes the dialog with the page untouched.
    for (ImageView *view : ixC) {
        if (view->FrameStyle() != 3)
            continue;
        // A marked view without a channel would empty the page: refused, saying why.
        if (!view->hasImage()) {
            dialogs::showError(cmbSepType->currentIndex() < 0 ? kEmptyChannel : kNotApplicable, this);
            return;
        }
        // A null copy or a refused replace shows the main view's error, unless the edit was
        // cancelled; the dialog stays open either way.
        const ImageHandle image = view->CopyImageHandle();
        if (image.isNull() || !m_main.ReplaceImage(image)) {
            if (!m_main.LastEditCancelled())
                dialogs::showError(m_main.LastError(), this);
            return;
        }
        modVars.ImageModified = true;
        modVars.PageModified = true;
        break;
    }
    accept();
}
