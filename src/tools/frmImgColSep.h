#pragma once

#include <QDialog>

class ImageView;
class QComboBox;
class QLabel;
class QPushButton;
class QToolBar;

// The colour separation dialog: the main image beside up to four channel images of a
// colour model; Select puts the marked channel into the main view as one undo step.
class frmImgColSep : public QDialog {
    Q_OBJECT
public:
    explicit frmImgColSep(ImageView &ixMain, QWidget *parent = nullptr);

    ImageView *ixOrig = nullptr;
    ImageView *ixC[4] = {};
    QLabel *lblOrig = nullptr;
    QLabel *lblC[4] = {};
    QToolBar *tlbBefore = nullptr;
    QComboBox *cmbSepType = nullptr;
    QPushButton *cmdSelect = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmbSepType_Change();
    void ixC_Click(int index);
    void cmdSelect_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ImageView &m_main;
};
