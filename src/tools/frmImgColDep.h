#pragma once

#include <QDialog>

class ImageView;
class QComboBox;
namespace preview {
class PartPreview;
}
class QPushButton;
class QToolBar;

// The colour depth dialog: bits per pixel, palette and dither, previewed before and after;
// Apply converts the main image as one undo step.
class frmImgColDep : public QDialog {
    Q_OBJECT
public:
    explicit frmImgColDep(ImageView &ixMain, QWidget *parent = nullptr);

    ImageView *ixBefore = nullptr;
    ImageView *ixAfter = nullptr;
    QToolBar *tlbBefore = nullptr;
    QComboBox *cmbBitsPixel = nullptr;
    QComboBox *cmbPalette = nullptr;
    QComboBox *cmbDither = nullptr;
    QPushButton *cmdApply = nullptr;
    QPushButton *cmdCancel = nullptr;

    // The preview routine of all three lists. A large page is converted off the
    // user-interface thread (previewPending() until it is shown).
    void fnPreview();
    bool previewPending() const;
    void cmdApply_Click();
    // A list's code: its item's first two characters as a whole number; -1 with no selection.
    static int settingCode(const QComboBox *list);

private:
    void Form_Activate();

    ImageView &m_main;
    preview::PartPreview *m_preview = nullptr;
};
