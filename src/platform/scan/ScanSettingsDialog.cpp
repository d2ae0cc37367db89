/*
 * Builds the pre-scan settings form from a DeviceProfile, creating only the controls the device
 * supports and presetting each from the caller's settings, or else from the device's current
 * value. Controls that are not shown stay null, and chosenSettings reads back only the existing
 * ones over a copy of the original settings, so everything else passes through untouched. The four
 * area boxes are kept in order by keepAreaOrdered, and the area is written back only when the user
 * changed it from what was first shown.
 */
#include "platform/scan/ScanSettingsDialog.h"

#include "platform/NumberText.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace scan {
namespace {

// Inches are shown to a hundredth, which is why an untouched area keeps its exact earlier value
// instead of the rounded one.
constexpr int kAreaDecimals = 2;

// Shows inches with the user's decimal separator and takes a full stop for it as well.
class InchBox final : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

protected:
    // The text passes through numbertext::localised before the spin box's own check, so a full
    // stop typed for the separator is judged as the user's separator.
    QValidator::State validate(QString &text, int &pos) const override
    {
        QString typed = withUsersSeparator(text);
        return QDoubleSpinBox::validate(typed, pos);
    }
    // Converted the same way as in validate, so text that validates also parses.
    double valueFromText(const QString &text) const override
    {
        return QDoubleSpinBox::valueFromText(withUsersSeparator(text));
    }
    // The corrected text stays in the user's form after the base fixup.
    void fixup(QString &text) const override
    {
        text = withUsersSeparator(text);
        QDoubleSpinBox::fixup(text);
    }

private:
    QString withUsersSeparator(const QString &text) const
    {
        return numbertext::localised(text);
    }
};

// The caller sets each box's range; only the look and the 0.1 inch step are set here.
QDoubleSpinBox *areaBox(const QString &name, QWidget *parent)
{
    auto *box = new InchBox(parent);
    box->setObjectName(name);
    box->setDecimals(kAreaDecimals);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" in"));
    return box;
}

} // namespace

ScanSettingsDialog::ScanSettingsDialog(const DeviceProfile &profile, const ScanSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_profile(profile)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("dlgScanSettings"));
    setWindowTitle(QStringLiteral("   Scan Settings"));
    auto *form = new QFormLayout;

    // No mode combo for a device with one fixed mode; m_mode then stays null.
    if (!profile.kinds.isEmpty()) {
        m_mode = new QComboBox(this);
        m_mode->setObjectName(QStringLiteral("cboMode"));
        for (ScanKind kind : profile.kinds)
            m_mode->addItem(scanKindName(kind), int(kind));
        // The stored wish wins over the device's current kind; findData gives -1 for a kind not in
        // the list, and max(0, …) selects the first item instead.
        const std::optional<ScanKind> kind = settings.kind ? settings.kind : profile.kind;
        if (kind)
            m_mode->setCurrentIndex(std::max(0, m_mode->findData(int(*kind))));
        form->addRow(QStringLiteral("Mode :"), m_mode);
    }

    if (profile.hasResolution) {
        // The stored resolution, or else the device's current one.
        const double wanted = settings.resolution.value_or(profile.resolution);
        if (!profile.resolutions.isEmpty()) {
            m_resolutionList = new QComboBox(this);
            m_resolutionList->setObjectName(QStringLiteral("cboResolution"));
            for (double dpi : profile.resolutions)
                m_resolutionList->addItem(QString::number(dpi), dpi);
            // The wish is fitted to the list first, so a value the device lacks still selects the
            // nearest entry: 200 in {150, 300} selects 150.
            m_resolutionList->setCurrentIndex(std::max(0, m_resolutionList->findData(fitToList(wanted, profile.resolutions))));
            form->addRow(QStringLiteral("Resolution (dpi) :"), m_resolutionList);
        } else {
            m_resolutionRange = new QSpinBox(this);
            m_resolutionRange->setObjectName(QStringLiteral("spnResolution"));
            // Ceiling and floor keep fractional limits inside the device's range, e.g. 49.5 to
            // 1200.7 becomes 50 to 1200.
            m_resolutionRange->setRange(int(std::ceil(profile.resolutionMin)), int(std::floor(profile.resolutionMax)));
            // A step of 0, as for a continuous range, becomes 1.
            m_resolutionRange->setSingleStep(std::max(1, int(std::lround(profile.resolutionStep))));
            // QSpinBox clamps a value outside the range to the nearer limit.
            m_resolutionRange->setValue(int(std::lround(wanted)));
            form->addRow(QStringLiteral("Resolution (dpi) :"), m_resolutionRange);
        }
    }

    if (!profile.sources.isEmpty()) {
        m_source = new QComboBox(this);
        m_source->setObjectName(QStringLiteral("cboSource"));
        m_source->addItems(profile.sources);
        // A stored source is used only when the device still lists it.
        const QString source = settings.source && profile.sources.contains(*settings.source) ? *settings.source : profile.source;
        m_source->setCurrentIndex(std::max(0, m_source->findText(source)));
        form->addRow(QStringLiteral("Source :"), m_source);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);

    if (profile.hasArea) {
        auto *frame = new QGroupBox(QStringLiteral("Scan Area In Inches"), this);
        frame->setObjectName(QStringLiteral("fraArea"));
        auto *areaForm = new QFormLayout(frame);
        m_left = areaBox(QStringLiteral("spnLeft"), frame);
        m_top = areaBox(QStringLiteral("spnTop"), frame);
        m_right = areaBox(QStringLiteral("spnRight"), frame);
        m_bottom = areaBox(QStringLiteral("spnBottom"), frame);
        // Left and right share the horizontal bounds, top and bottom the vertical ones, so each
        // edge can reach anywhere on the bed.
        m_left->setRange(profile.bounds.left, profile.bounds.right);
        m_right->setRange(profile.bounds.left, profile.bounds.right);
        m_top->setRange(profile.bounds.top, profile.bounds.bottom);
        m_bottom->setRange(profile.bounds.top, profile.bounds.bottom);
        // The stored area wins over the device's current one.
        const ScanArea area = settings.area.value_or(profile.area);
        m_left->setValue(area.left);
        m_top->setValue(area.top);
        m_right->setValue(area.right);
        m_bottom->setValue(area.bottom);
        // Taken from the boxes after they clamped and rounded, so chosenSettings compares values
        // in the same form. The ordering handler is connected only below, so loading these values
        // does not run it.
        m_shownArea = {m_left->value(), m_top->value(), m_right->value(), m_bottom->value()};
        areaForm->addRow(QStringLiteral("Left :"), m_left);
        areaForm->addRow(QStringLiteral("Top :"), m_top);
        areaForm->addRow(QStringLiteral("Right :"), m_right);
        areaForm->addRow(QStringLiteral("Bottom :"), m_bottom);
        layout->addWidget(frame);
        for (QDoubleSpinBox *box : {m_left, m_top, m_right, m_bottom})
            connect(box, &QDoubleSpinBox::valueChanged, this, &ScanSettingsDialog::keepAreaOrdered);
    }

    auto *scan = new QPushButton(QStringLiteral("&Scan"), this);
    scan->setObjectName(QStringLiteral("cmdScan"));
    scan->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(scan);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The buttons only close the dialog; the caller reads chosenSettings after an accept.
    connect(scan, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ScanSettingsDialog::keepAreaOrdered()
{
    // An edge moved past its partner drags the partner along, so the area never inverts.
    auto *moved = qobject_cast<QDoubleSpinBox *>(sender());
    // Only the partner of the moved box changes. Example: left set to 2 with right at 1.5 moves
    // right to 2; the partner's own valueChanged then finds the pair ordered and changes nothing
    // more.
    if (moved == m_left && m_right->value() < m_left->value())
        m_right->setValue(m_left->value());
    else if (moved == m_right && m_left->value() > m_right->value())
        m_left->setValue(m_right->value());
    else if (moved == m_top && m_bottom->value() < m_top->value())
        m_bottom->setValue(m_top->value());
    else if (moved == m_bottom && m_top->value() > m_bottom->value())
        m_top->setValue(m_bottom->value());
}

ScanSettings ScanSettingsDialog::chosenSettings() const
{
    // Starts from the settings given, so device options and parts without a control carry over
    // unchanged.
    ScanSettings chosen = m_settings;
    if (m_mode)
        chosen.kind = ScanKind(m_mode->currentData().toInt());
    if (m_resolutionList)
        chosen.resolution = m_resolutionList->currentData().toDouble();
    if (m_resolutionRange)
        chosen.resolution = m_resolutionRange->value();
    if (m_source)
        chosen.source = m_source->currentText();
    if (m_left) {
        const ScanArea shown{m_left->value(), m_top->value(), m_right->value(), m_bottom->value()};
        // Unchanged boxes leave chosen.area as it was, even unset: 0.333 shown as 0.33 is not
        // written back as 0.33.
        if (shown != m_shownArea)
            chosen.area = shown;
    }
    return chosen;
}

} // namespace scan
