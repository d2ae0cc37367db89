#pragma once

#include "platform/base/Raster.h"
#include "platform/codec/HeldFile.h"

#include <QDialog>
#include <QString>

class ImageView;
class QLabel;
class QPushButton;

// What the properties dialog is shown for: the document's file and type, the page last
// right-clicked (0-based) and, for a document without a file, the image of the main view.
// With heldFile, the file is described as the document opened it (see HeldFile), whatever
// has since become of fileName.
struct PropertiesSubject {
    QString fileName;
    int fileType = 0;
    int pageIndex = 0;
    Raster shownImage;
    std::shared_ptr<const imaging::HeldFile> heldFile;
    QString shownName {};   // the file as the user knows it (a retrieved record's id); empty: fileName
};

// The image properties dialog: facts about the open document's page. A document with a
// file is described from the file on disk; one without (new or scanned) from its image.
class frmImgProp : public QDialog {
    Q_OBJECT
public:
    explicit frmImgProp(const PropertiesSubject &subject, QWidget *parent = nullptr);

    QLabel *lblFileName = nullptr;
    QLabel *lblFileFormat = nullptr;
    QLabel *lblFileSize = nullptr;
    QLabel *lblNumPages = nullptr;
    QLabel *lblImgWidth = nullptr;
    QLabel *lblImgHeight = nullptr;
    QLabel *lblBPP = nullptr;
    QLabel *lblResUnit = nullptr;
    QLabel *lblXRes = nullptr;
    QLabel *lblYRes = nullptr;
    QPushButton *cmdOK = nullptr;
    ImageView *ixProp = nullptr;

    // Fills the value labels (run as the dialog opens).
    void fillLabels();

    // The text of a resolution unit code; empty for a code without one.
    static QString resolutionUnitText(int code);

private:
    PropertiesSubject m_subject;
};
