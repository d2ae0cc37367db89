#pragma once

#include <QDialog>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSlider;

// The new-image dialog: size, colour depth and background colour of a blank image, handed
// to the main window's fnNewImgFile.
class frmImgNew : public QDialog {
    Q_OBJECT
public:
    explicit frmImgNew(QWidget *parent = nullptr);

    QLineEdit *txtWidth = nullptr;
    QLineEdit *txtHeight = nullptr;
    QComboBox *cmbBPP = nullptr;
    QSlider *sldR = nullptr;
    QSlider *sldG = nullptr;
    QSlider *sldB = nullptr;
    QFrame *shpCol = nullptr;
    QPushButton *cmdCreate = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdCreate_Click();
    void fnEnableCreate();
    // Trims and checks a box when it is left; false when its text is not numeric.
    bool validateBox(QLineEdit *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintPreview();
};
