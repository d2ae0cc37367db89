#pragma once

#include <QDialog>

#include <optional>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSlider;

// What the new-image dialog asks for: a blank image of this size, depth and colour (0x00BBGGRR).
struct NewImageRequest {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    quint32 colour = 0;
};

// The new-image dialog: size, colour depth and background colour of a blank image. Create
// closes it with request() set; the caller makes the image.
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
    // Set once Create has accepted the boxes.
    const std::optional<NewImageRequest> &request() const { return m_request; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintPreview();

    std::optional<NewImageRequest> m_request;
};
