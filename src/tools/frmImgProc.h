#pragma once

#include "tools/EffectCatalogue.h"

#include <QDialog>

class ImageView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolBar;

// The effects dialog: one window for the effect words of the catalogue. It shows the main
// image before and after the effect, with the effect's sliders or gamma value and a live
// preview; Apply runs the effect on the main view as one undo step.
class frmImgProc : public QDialog {
    Q_OBJECT
public:
    // word: the effect word the Tools menu left in CurrToolCmd.
    frmImgProc(ImageView &ixMain, const QString &word, QWidget *parent = nullptr);

    ImageView *ixBefore = nullptr;
    ImageView *ixAfter = nullptr;
    QToolBar *tlbBefore = nullptr;
    QGroupBox *fraBA = nullptr;
    QGroupBox *fraSel[3] = {};
    QSlider *sldSel[3] = {};
    QLabel *lblAttrib[3] = {};
    QLabel *lblValue[3] = {};
    QGroupBox *fraDirect = nullptr;
    QLabel *lblDirect = nullptr;
    QPushButton *cmdDirect = nullptr;
    QGroupBox *fraText = nullptr;
    QLabel *lblText = nullptr;
    QLineEdit *txtText = nullptr;
    QPushButton *cmdText = nullptr;
    QPushButton *cmdApply = nullptr;
    QPushButton *cmdCancel = nullptr;

    void sldSel_Change(int index);
    void cmdDirect_Click();
    void cmdText_Click();
    void txtText_Change();
    // Trims the gamma box and checks it; false (with the message shown) when it is refused.
    bool txtText_Validate();
    void tlbBefore_ButtonClick(const QString &key);
    void cmdApply_Click();

    // A preview is being computed (off the user-interface thread) or waits to be.
    bool previewPending() const;

    // The effect's values as the controls hold them now.
    catalogue::EffectValues values() const;
    const catalogue::EffectEntry *entry() const { return m_entry; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Activate();
    // Asks for a preview with the current values (see preview::PartPreview).
    void preview();

    ImageView &m_main;
    QString m_word;
    const catalogue::EffectEntry *m_entry = nullptr;
    preview::PartPreview *m_preview = nullptr;
    catalogue::EffectValues m_previewed;   // the values the latest preview was asked with
};
