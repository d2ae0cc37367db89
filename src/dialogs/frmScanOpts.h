#pragma once

#include <QDialog>

#include <array>

class QLineEdit;
class QPushButton;
class ScanControl;

// The scanner options dialog: the scan area of the scanning control, in inches. Each box is
// checked as the user leaves it; OK writes the area back, keeping the exact value of every
// box the user did not edit (the boxes show two decimals only).
class frmScanOpts : public QDialog {
    Q_OBJECT
public:
    explicit frmScanOpts(ScanControl &scanner, QWidget *parent = nullptr);

    QLineEdit *txtLeft = nullptr;
    QLineEdit *txtTop = nullptr;
    QLineEdit *txtRight = nullptr;
    QLineEdit *txtBottom = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdOK_Click();
    void fnEnableScanOK();
    // Trims and checks a box; false (with the reason shown) when it fails.
    bool validateBox(QLineEdit *box);

    // A value in inches cut (not rounded) to two decimals: 2.999 gives "2.99", 11 "11.00".
    static QString fnFormat2Dec(float value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();

    ScanControl &m_scanner;
    std::array<float, 4> m_read{};        // left, top, right, bottom as the control gave them
    std::array<bool, 4> m_edited{};       // the user typed into the box
};
