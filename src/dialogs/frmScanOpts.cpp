/*
 * Edits the scanning control's scan area in inches through four boxes built from the kEdges table,
 * whose order (left, top, right, bottom) is also the order of the boxes, of m_read and of
 * m_edited. Form_Load fills the boxes from the control, and OK stays enabled only while all four
 * boxes hold text. eventFilter runs validateBox as the focus leaves a box. cmdOK_Click parses the
 * boxes and writes the area back, sending the value first read for any box the user never typed
 * into rather than its two-decimal text.
 */
#include "dialogs/frmScanOpts.h"

#include "platform/DialogButtons.h"
#include "platform/Dialogs.h"
#include "platform/NumberText.h"
#include "platform/scan/ScanControl.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kNotNumeric = QStringLiteral("Scan Area values must be numeric!");
const QString kNegative = QStringLiteral("Scan Area (%1) must be equal or greater than 0!");

// Each box: its edge's name, its partner box (by index) and the cross-check's message.
struct Edge {
    const char *name;
    // Index into kEdges, and into the box arrays, of the opposite edge: Left and Right pair as 0
    // and 2, Top and Bottom as 1 and 3.
    int partner;
    bool isLowEdge;     // left and top must not exceed their partner
    const char *inverted;
};
constexpr Edge kEdges[] = {
    {"Left", 2, true, "Scan Area (Left) must be less than Scan Area (Right)!"},
    {"Top", 3, true, "Scan Area (Top) must be less than Scan Area (Bottom)!"},
    {"Right", 0, false, "Scan Area (Right) must be greater than Scan Area (Left)!"},
    {"Bottom", 1, false, "Scan Area (Bottom) must be greater than Scan Area (Top)!"},
};

} // namespace

frmScanOpts::frmScanOpts(ScanControl &scanner, QWidget *parent)
    : QDialog(parent)
    , m_scanner(scanner)
{
    setObjectName(QStringLiteral("frmScanOpts"));
    setWindowTitle(QStringLiteral("   Scanner Options"));
    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraCriteria"));
    auto *form = new QFormLayout(frame);
    form->addRow(new QLabel(QStringLiteral("Enter Scan Area In Inches :"), frame));
    // Pointers to the member pointers, so the loop can create each box and store it in its member.
    QLineEdit **boxes[] = {&txtLeft, &txtTop, &txtRight, &txtBottom};
    const char *names[] = {"txtLeft", "txtTop", "txtRight", "txtBottom"};
    for (int i = 0; i < 4; ++i) {
        auto *box = new QLineEdit(frame);
        box->setObjectName(QString::fromLatin1(names[i]));
        box->setMaxLength(10);
        form->addRow(QString::fromLatin1(kEdges[i].name) + QStringLiteral(" :"), box);
        // textChanged also fires for loaded text, but textEdited fires only for typing, so setText
        // in Form_Load never marks a box as edited.
        connect(box, &QLineEdit::textChanged, this, &frmScanOpts::fnEnableScanOK);
        connect(box, &QLineEdit::textEdited, this, [this, i] { m_edited[i] = true; });
        box->installEventFilter(this);
        *boxes[i] = box;
    }
    const DialogButtons buttons = makeDialogButtons(this);
    cmdOK = buttons.confirm;
    cmdCancel = buttons.cancel;
    cmdOK->setEnabled(false);
    connect(cmdOK, &QPushButton::clicked, this, &frmScanOpts::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons.row);

    // Runs after cmdOK exists, since filling the boxes emits textChanged, which is what enables
    // OK.
    Form_Load();
}

void frmScanOpts::Form_Load()
{
    float left = 0, top = 0, right = 0, bottom = 0;
    // On failure the boxes stay empty, so OK stays disabled. The control's own error text is
    // preferred when it reports a nonzero code.
    if (Status read = m_scanner.GetScanArea(left, top, right, bottom); !read) {
        dialogs::showError(m_scanner.ErrorCode() != 0 ? m_scanner.ErrorString() : read.error(), this);
        return;
    }
    m_read = {left, top, right, bottom};
    QLineEdit *boxes[] = {txtLeft, txtTop, txtRight, txtBottom};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setText(fnFormat2Dec(m_read[i]));
}

QString frmScanOpts::fnFormat2Dec(float value)
{
    // Cut to two decimals by text, then shown with the user's decimal separator.
    const QString s = QString::number(value, 'g', 7).trimmed();
    const int p = s.indexOf(QLatin1Char('.'));
    QString text;
    // Example: 2.5 prints as "2.5", which has one decimal, so one zero is added to give "2.50"; 3
    // has no point and becomes "3.00".
    if (p < 0)
        text = s + QStringLiteral(".00");
    else if (int(s.size()) - p - 1 < 2)
        text = s + QString(2 - (int(s.size()) - p - 1), QLatin1Char('0'));
    else
        text = s.left(p + 3);
    // The cut is made on the point-separated text, and only the result is converted to the user's
    // separator.
    return numbertext::localised(text);
}

void frmScanOpts::fnEnableScanOK()
{
    bool filled = true;
    for (const QLineEdit *box : {txtBottom, txtLeft, txtRight, txtTop})
        filled = filled && box && !box->text().trimmed().isEmpty();
    if (cmdOK)
        cmdOK->setEnabled(filled);
}

bool frmScanOpts::validateBox(QLineEdit *box)
{
    const QLineEdit *boxes[] = {txtLeft, txtTop, txtRight, txtBottom};
    const int i = int(std::find(std::begin(boxes), std::end(boxes), box) - std::begin(boxes));
    // A watched object that is not one of the boxes passes, and so does an empty box; emptiness is
    // left to the enabling of OK.
    if (i >= 4 || box->text().trimmed().isEmpty())
        return true;
    // Rewrites only when trimming changes the text. That still emits textChanged but not
    // textEdited.
    if (box->text() != box->text().trimmed())
        box->setText(box->text().trimmed());
    QString message;
    const std::optional<double> value = numbertext::read(box->text());
    if (!value) {
        message = kNotNumeric;
    } else if (*value < 0) {
        message = kNegative.arg(QString::fromLatin1(kEdges[i].name));
    } else {
        // The cross-check is skipped when the partner box is empty or not numeric. Equal values
        // pass: with Left 5 and Right 3, the partner 3 is less than 5 and gives the Left message,
        // while with both at 5 neither comparison holds.
        const std::optional<double> partner = numbertext::read(boxes[kEdges[i].partner]->text());
        if (partner && (kEdges[i].isLowEdge ? *partner < *value : *value < *partner))
            message = QString::fromLatin1(kEdges[i].inverted);
    }
    if (message.isEmpty())
        return true;
    dialogs::showError(message, this);
    box->setFocus();
    box->selectAll();
    return false;
}

bool frmScanOpts::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving a box for another control of this window checks it; another window taking
    // the focus (a message box, another program) does not.
    if (event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        for (QLineEdit *box : {txtLeft, txtTop, txtRight, txtBottom}) {
            // The isVisible test keeps focus changes from raising checks while the dialog is
            // hidden or closing.
            if (watched == box && isVisible()) {
                // Report once the focus change has settled, then take the focus back.
                QTimer::singleShot(0, this, [this, box] { validateBox(box); });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmScanOpts::cmdOK_Click()
{
    const QLineEdit *boxes[] = {txtLeft, txtTop, txtRight, txtBottom};
    std::array<float, 4> area{};
    for (int i = 0; i < 4; ++i) {
        // Example: a read of 8.504 shows as "8.50", and if left untouched, 8.504 itself is sent
        // back instead of 8.5. A box that was typed into and restored to the same text is parsed
        // like any other.
        if (!m_edited[i] && boxes[i]->text() == fnFormat2Dec(m_read[i])) {
            area[i] = m_read[i];
            continue;
        }
        const std::optional<double> typed = numbertext::read(boxes[i]->text());
        // The check below refuses both a failed parse and a value that is not finite after
        // narrowing to float.
        area[i] = float(typed.value_or(0.0));
        if (!typed || !std::isfinite(area[i])) {
            dialogs::showError(QStringLiteral("\"%1\" is not a number.").arg(boxes[i]->text()), this);
            return;
        }
    }
    // Order and sign are checked only as boxes lose the focus, not here. On failure the error is
    // chosen as in Form_Load and the dialog stays open.
    if (Status set = m_scanner.SetScanArea(area[0], area[1], area[2], area[3]); !set) {
        dialogs::showError(m_scanner.ErrorCode() != 0 ? m_scanner.ErrorString() : set.error(), this);
        return;
    }
    accept();
}
