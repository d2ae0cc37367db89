/*
 * Drives one catalogue effect on a before/after pair of previews of the main page. The constructor
 * builds three slider frames, a direct-preview frame and a gamma text frame. Form_Activate then
 * looks up the entry for the effect word and shows only the frame its kind needs. Slider moves and
 * the Preview buttons feed preview(), which records the values in m_previewed and hands the
 * entry's compute function to the part preview. Apply reuses the previewed whole-page result when
 * it still matches; otherwise it runs the effect on the main view. Both paths run inside one edit
 * group.
 */
#include "tools/frmImgProc.h"

#include "common/modVars.h"
#include "platform/DialogButtons.h"
#include "platform/Dialogs.h"
#include "platform/NumberText.h"
#include "platform/Screen.h"
#include "platform/effects/Effects.h"
#include "platform/view/ImageView.h"
#include "tools/NumericText.h"
#include "tools/PartPreview.h"
#include "tools/PreviewPair.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kGammaNotNumeric = QStringLiteral("Gamma values must be numeric!");
const QString kGammaOutOfRange = QStringLiteral("Gamma values must be between 0.01 and 10!");

// The box holds a single-precision number; the effect's own rule decides.
bool gammaInRange(const QString &text)
{
    // The && stops at a non-numeric text, including an empty one, before any conversion reaches
    // the effect's range rule.
    return numeric::isNumeric(text) && effects::gammaInRange(float(numeric::value(text)));
}

QGroupBox *frame(const QString &name, QWidget *parent)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

frmImgProc::frmImgProc(ImageView &ixMain, const QString &word, QWidget *parent)
    : QDialog(parent), m_main(ixMain), m_word(word)
{
    setObjectName(QStringLiteral("frmImgProc"));

    // Toolbar keys go to tlbBefore_ButtonClick, which zooms both views and then tells the part
    // preview.
    const preview::BeforeAfter pair = preview::makeBeforeAfter(this, [this](const QString &key) { tlbBefore_ButtonClick(key); });
    fraBA = pair.frame;
    QVBoxLayout *baLayout = pair.layout;
    ixBefore = pair.before;
    ixAfter = pair.after;
    tlbBefore = pair.zoom;
    preview::follow(*ixBefore, {ixAfter});
    // Failures reported by the part preview are shown as errors over this dialog.
    m_preview = new preview::PartPreview(*ixBefore, *ixAfter, [this](const QString &reason) { dialogs::showError(reason, this); },
                                         this);

    // All three slider frames are always built; Form_Activate hides the ones the effect does not
    // use.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        fraSel[i] = frame(QStringLiteral("fraSel") + n, fraBA);
        lblAttrib[i] = new QLabel(QStringLiteral("Attrib"), fraSel[i]);
        lblAttrib[i]->setObjectName(QStringLiteral("lblAttrib") + n);
        sldSel[i] = new QSlider(Qt::Horizontal, fraSel[i]);
        sldSel[i]->setObjectName(QStringLiteral("sldSel") + n);
        lblValue[i] = new QLabel(QStringLiteral("Value"), fraSel[i]);
        lblValue[i]->setObjectName(QStringLiteral("lblValue") + n);
        lblValue[i]->setMinimumWidth(31);
        auto *grid = new QGridLayout(fraSel[i]);
        grid->addWidget(lblAttrib[i], 0, 0, 1, 2);
        grid->addWidget(sldSel[i], 1, 0);
        grid->addWidget(lblValue[i], 1, 1);
        baLayout->addWidget(fraSel[i]);
        // Capturing i lets one handler serve all three sliders.
        connect(sldSel[i], &QSlider::valueChanged, this, [this, i] { sldSel_Change(i); });
    }

    fraDirect = frame(QStringLiteral("fraDirect"), fraBA);
    lblDirect = new QLabel(fraDirect);
    lblDirect->setObjectName(QStringLiteral("lblDirect"));
    cmdDirect = new QPushButton(QStringLiteral("Preview"), fraDirect);
    cmdDirect->setObjectName(QStringLiteral("cmdDirect"));
    auto *directLayout = new QHBoxLayout(fraDirect);
    directLayout->addWidget(lblDirect, 1);
    directLayout->addWidget(cmdDirect);
    baLayout->addWidget(fraDirect);
    // Hidden until Form_Activate finds a Direct entry.
    fraDirect->hide();

    fraText = frame(QStringLiteral("fraText"), fraBA);
    lblText = new QLabel(fraText);
    lblText->setObjectName(QStringLiteral("lblText"));
    txtText = new QLineEdit(fraText);
    txtText->setObjectName(QStringLiteral("txtText"));
    cmdText = new QPushButton(QStringLiteral("Preview"), fraText);
    cmdText->setObjectName(QStringLiteral("cmdText"));
    auto *textLayout = new QGridLayout(fraText);
    textLayout->addWidget(lblText, 0, 0, 1, 2);
    textLayout->addWidget(txtText, 1, 0);
    textLayout->addWidget(cmdText, 1, 1);
    baLayout->addWidget(fraText);
    // Hidden until Form_Activate finds a Gamma entry.
    fraText->hide();

    const DialogButtons buttons = makeDialogButtons(this, QStringLiteral("&Apply"), QStringLiteral("cmdApply"), false);
    cmdApply = buttons.confirm;
    cmdCancel = buttons.cancel;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraBA);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdDirect, &QPushButton::clicked, this, &frmImgProc::cmdDirect_Click);
    connect(cmdText, &QPushButton::clicked, this, &frmImgProc::cmdText_Click);
    connect(txtText, &QLineEdit::textChanged, this, &frmImgProc::txtText_Change);
    connect(cmdApply, &QPushButton::clicked, this, &frmImgProc::cmdApply_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focus leaving the gamma box is caught in eventFilter, which runs txtText_Validate.
    txtText->installEventFilter(this);

    // Runs from the constructor, so the frames and values are set before the dialog is first
    // shown.
    Form_Activate();
}

void frmImgProc::Form_Activate()
{
    // The pair is opened before the lookup, so even an unknown word leaves both views showing the
    // page.
    preview::open(*ixBefore, *ixAfter, m_main);
    m_entry = catalogue::find(m_word);
    // An unknown word leaves the window untitled, with the frames as built, and Apply then just
    // closes.
    if (!m_entry)
        return;
    setWindowTitle(m_entry->title);
    switch (m_entry->kind) {
    case catalogue::EffectKind::Direct:
        for (QGroupBox *f : fraSel)
            f->hide();
        fraDirect->show();
        lblDirect->setText(m_entry->directName);
        break;
    case catalogue::EffectKind::Gamma:
        for (QGroupBox *f : fraSel)
            f->hide();
        fraText->show();
        // Apply starts off. The setText below fires txtText_Change, which turns Apply back on when
        // the shown gamma passes the range check.
        cmdApply->setEnabled(false);
        txtText->setMaxLength(20);
        txtText->setText(numbertext::shown(ixBefore->GammaValue()));
        lblText->setText(QStringLiteral("Gamma"));
        txtText->setText(txtText->text().trimmed());
        txtText->setFocus();
        txtText->selectAll();
        break;
    case catalogue::EffectKind::Sliders: {
        const int count = int(m_entry->sliders.size());
        for (int i = 0; i < 3; ++i)
            fraSel[i]->setVisible(i < count);
        for (int i = 0; i < count; ++i) {
            const catalogue::SliderSpec &slider = m_entry->sliders[size_t(i)];
            // Blocks valueChanged while the range and default are set, so sldSel_Change does not
            // preview once per slider; a single preview follows below.
            const QSignalBlocker quiet(sldSel[i]);
            sldSel[i]->setRange(slider.min, slider.max);
            sldSel[i]->setValue(ixBefore->EffectDefault(slider.property));
        }
        for (int i = 0; i < count; ++i)
            lblAttrib[i]->setText(m_entry->sliders[size_t(i)].label);
        for (int i = 0; i < count; ++i)
            lblValue[i]->setText(QString::number(sldSel[i]->value()));
        for (int i = 0; i < count; ++i) {
            if (!m_entry->sliders[size_t(i)].legend.isEmpty())
                sldSel[i]->setToolTip(m_entry->sliders[size_t(i)].legend);
        }
        // The after view opens showing the effect with its starting values.
        preview();
        break;
    }
    }
}

catalogue::EffectValues frmImgProc::values() const
{
    catalogue::EffectValues v;
    v.s1 = sldSel[0]->value();
    v.s2 = sldSel[1]->value();
    v.s3 = sldSel[2]->value();
    // All three sliders and the gamma box are read whatever the kind. Unused fields still take the
    // controls' values, and they enter the comparison with m_previewed.
    v.gamma = float(numeric::value(txtText->text()));
    return v;
}

bool frmImgProc::previewPending() const
{
    return m_preview->pending();
}

void frmImgProc::preview()
{
    if (!m_entry)
        return;
    const catalogue::EffectValues v = values();
    // Kept so that Apply can tell whether the latest preview used the values now in the controls.
    m_previewed = v;
    const auto compute = m_entry->compute;
    // compute and v are copied into the job, so a later slider move cannot alter a preview already
    // asked for.
    m_preview->show([compute, v](const QImage &part, QPoint) { return compute(part, v); }, m_entry->reach(v));
}

void frmImgProc::sldSel_Change(int index)
{
    lblValue[index]->setText(QString::number(sldSel[index]->value()));
    // A slider past the entry's count still updates its label but asks for no preview.
    if (m_entry && m_entry->kind == catalogue::EffectKind::Sliders && index < int(m_entry->sliders.size()))
        preview();
}

void frmImgProc::cmdDirect_Click()
{
    if (!m_entry || m_entry->kind != catalogue::EffectKind::Direct)
        return;
    preview();
    // A direct effect has no values to vary, so one preview is enough and the button is spent.
    cmdDirect->setEnabled(false);
}

void frmImgProc::cmdText_Click()
{
    // A gamma that is out of range or not numeric asks for no preview.
    if (!m_entry || m_entry->kind != catalogue::EffectKind::Gamma || !gammaInRange(txtText->text()))
        return;
    preview();
}

void frmImgProc::txtText_Change()
{
    const bool valid = gammaInRange(txtText->text());
    // Preview and Apply both follow the box on every change of its text.
    cmdText->setEnabled(valid);
    cmdApply->setEnabled(valid);
}

bool frmImgProc::txtText_Validate()
{
    const QString trimmed = txtText->text().trimmed();
    // An empty box is accepted as it stands; Apply's own range check refuses it afterwards.
    if (trimmed.isEmpty())
        return true;
    txtText->setText(trimmed);
    // Only the GAMMA word is checked here; any other word passes once its text is trimmed.
    if (m_word != QLatin1String("GAMMA"))
        return true;
    QString refusal;
    if (!numeric::isNumeric(trimmed))
        refusal = kGammaNotNumeric;
    else if (!gammaInRange(trimmed))
        refusal = kGammaOutOfRange;
    if (refusal.isEmpty())
        return true;
    dialogs::showError(refusal, this);
    txtText->setFocus();
    txtText->selectAll();
    return false;
}

bool frmImgProc::eventFilter(QObject *watched, QEvent *event)
{
    // Ignored while the dialog is hidden, so closing it does not raise a refusal.
    if (watched == txtText && event->type() == QEvent::FocusOut && isVisible()) {
        // Report once the focus change has settled, then take the focus back.
        QTimer::singleShot(0, this, [this] { txtText_Validate(); });
    }
    return QDialog::eventFilter(watched, event);
}

void frmImgProc::tlbBefore_ButtonClick(const QString &key)
{
    preview::zoomStep(key, *ixBefore, {ixAfter});
    // After a zoom step the part preview is told that its source view moved.
    m_preview->sourceMoved();
}

void frmImgProc::cmdApply_Click()
{
    if (!m_entry) {
        // With no entry there is nothing to run, so the dialog just closes.
        accept();
        return;
    }
    // The box is checked again here: a value never reaches the page unchecked.
    if (m_entry->kind == catalogue::EffectKind::Gamma) {
        if (!txtText_Validate())
            return;
        // This second check catches an empty box, which txtText_Validate accepts. It also catches
        // a Gamma entry reached by a word other than GAMMA, which txtText_Validate passes
        // unchecked.
        if (!gammaInRange(txtText->text())) {
            dialogs::showError(numeric::isNumeric(txtText->text()) ? kGammaOutOfRange : kGammaNotNumeric, this);
            return;
        }
    }
    bool done;
    // The count taken before the group lets both branches below judge whether any edit actually
    // happened.
    const quint64 before = m_main.EditCount();
    {
        screen::BusyPointer busy;
        // Begin and End bracket the whole effect so that it forms one undo step. The busy pointer
        // ends with this scope, before any message is shown.
        m_main.BeginEditGroup();
        // The whole page previewed with these values is what Apply gives: it is taken as
        // it is. Otherwise the preview lets go of its copy of the page before the page is
        // computed, so that no more than the page and its result are held.
        const ImageHandle previewed = m_previewed == values() ? m_preview->wholeResult() : ImageHandle();
        // Reused only when the result covers the page at its current size and the before view
        // still holds the main view's image data, shown by equal cache keys. A page edited since
        // the dialog opened fails the last test.
        if (!previewed.isNull() && previewed.image.size() == QSize(m_main.ImageWidth(), m_main.ImageHeight())
            && ixBefore->CopyImageHandle().image.cacheKey() == m_main.CopyImageHandle().image.cacheKey()) {
            done = m_main.ApplyComputed(previewed.image);
        } else {
            preview::reset(*ixBefore, *ixAfter);
            done = m_entry->run(m_main, values());
        }
        // Closed whether the effect succeeded or not.
        m_main.EndEditGroup();
    }
    if (!done) {
        // The outcome is read before any Undo runs, so the message belongs to the failed effect.
        const bool cancelled = m_main.LastEditCancelled();
        const QString reason = m_main.LastError();
        // Brightness may have been applied before contrast failed or was cancelled: the page
        // goes back whole, and the dialog stays for another try.
        if (m_main.EditCount() != before)
            m_main.Undo();
        // A cancellation shows nothing and leaves the dialog open.
        if (!cancelled)
            dialogs::showError(reason, this);
        return;
    }
    // An effect that changed nothing (gamma 1, emboss on a fax page, grey scale of a grey
    // page) leaves the page as it was.
    if (m_main.EditCount() != before) {
        modVars.ImageModified = true;
        modVars.PageModified = true;
    }
    // Closes after success, whether or not the page actually changed.
    accept();
}
