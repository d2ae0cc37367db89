#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class ImageView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The crop and resize dialog: resize the main image, crop it to the selection, crop it
// automatically to its content or crop away a border. No preview; Apply changes the main
// view as one undo step and closes.
class frmImgSize : public QDialog {
    Q_OBJECT
public:
    // word: "CROP" opens with the automatic crop chosen, any other word with resizing.
    // clearSelection drops the main view's selection (called before cropping to it).
    frmImgSize(ImageView &ixMain, const QString &word, std::function<void()> clearSelection, QWidget *parent = nullptr);

    QRadioButton *optAutoCrop = nullptr;
    QRadioButton *optCropCurr = nullptr;
    QRadioButton *optCropBorder = nullptr;
    QRadioButton *optResize = nullptr;
    QLineEdit *txtCropPct = nullptr;
    QLineEdit *txtBdrX = nullptr;
    QLineEdit *txtBdrY = nullptr;
    QLineEdit *txtCPCropPct = nullptr;
    QComboBox *cmbCPType = nullptr;
    QLineEdit *txtWidth = nullptr;
    QLineEdit *txtHeight = nullptr;
    QCheckBox *chkKeepRatio = nullptr;
    QPushButton *cmdDefaults = nullptr;
    QPushButton *cmdApply = nullptr;
    QPushButton *cmdCancel = nullptr;

    double aspectRatio() const { return m_aspectRatio; }

    void optionClicked(QRadioButton *option);
    void enableApplyFor(QLineEdit *box);
    // The check made when the focus leaves a box; false (message shown, focus kept) when refused.
    bool validateBox(QLineEdit *box);
    void cmdApply_Click();
    void cmdDefaults_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Activate();
    void putDefaults();
    // Why a box's text is refused, empty when it is accepted.
    QString refusalFor(QLineEdit *box) const;
    void refuse(QLineEdit *box, const QString &message);
    // The selected option's boxes checked again, as Apply needs them: false when refused.
    bool boxesReadyForApply();
    // Checks the boxes typed in since their last check, in the order they were typed in;
    // false when one is refused.
    bool checkTypedBoxes();

    ImageView &m_main;
    QString m_word;
    std::function<void()> m_clearSelection;
    double m_aspectRatio = 1.0;
    QList<QLineEdit *> m_typedBoxes;   // typed in since their last check, oldest first
};
