#pragma once

#include "dialogs/BitonalWarning.h"

#include <QDialog>
#include <QString>

class ImageView;
class QComboBox;
class QEvent;
class QFileSystemModel;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QSlider;
class QTreeView;

// What the save-as dialog needs to know of the open document.
struct SaveAsDocument {
    int pageCount = 1;
    QString startFolder;              // where the folder list starts
    // Every page, in order, for the warning that names the pages a black-and-white format
    // takes colours from (page 1 alone is kept by a one-page format); without it the
    // document counts as one page in colour.
    QList<bitonal::PageDepth> pages = {};
};

// What the user chose: the file to write, its file-type code (for TIFF the code of the
// compression) and whether pages 2 to n must go first (a one-page format was confirmed).
struct SaveAsChoice {
    QString path;
    int fileType = 0;
    bool dropPagesAfterFirst = false;
};

// The save-as dialog: folder, name, format and the format's options. It writes no file and
// changes no document: Save closes it accepted with choice() set; the caller drops pages as
// told, then puts the options on its view with applyOptions() and writes the file.
class frmImgSvSettings : public QDialog {
    Q_OBJECT
public:
    explicit frmImgSvSettings(const SaveAsDocument &document, QWidget *parent = nullptr);

    // File part
    QLineEdit *txtFolder = nullptr;   // "Save In :", the folder the file goes to
    QTreeView *dirSave = nullptr;
    QListView *fleSave = nullptr;
    QLineEdit *txtFileName = nullptr;
    QComboBox *cmbFormat = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdOptions = nullptr;

    // Option panel
    QGroupBox *fraPara = nullptr;
    QGroupBox *fraGIF = nullptr;
    QGroupBox *fraJPG = nullptr;
    QGroupBox *fraPBM = nullptr;
    QGroupBox *fraPGM = nullptr;
    QGroupBox *fraPNG = nullptr;
    QGroupBox *fraPPM = nullptr;
    QGroupBox *fraTIF = nullptr;
    QComboBox *cmbGIFType = nullptr;
    QComboBox *cmbGIFInterlace = nullptr;
    QComboBox *cmbTransparent = nullptr;
    QSlider *sldRed = nullptr;
    QSlider *sldGreen = nullptr;
    QSlider *sldBlue = nullptr;
    QFrame *shpCol = nullptr;
    QSlider *sldChrom = nullptr;
    QSlider *sldLuminance = nullptr;
    QComboBox *cmbGrayScale = nullptr;
    QComboBox *cmbProgressive = nullptr;
    QComboBox *cmbSubSampling = nullptr;
    QComboBox *cmbPBMType = nullptr;
    QComboBox *cmbPGMType = nullptr;
    QComboBox *cmbPNGInterlace = nullptr;
    QComboBox *cmbPPMType = nullptr;
    QComboBox *cmbCompression = nullptr;
    // The number each slider stands at, beside it.
    QLabel *lblRedValue = nullptr;
    QLabel *lblGreenValue = nullptr;
    QLabel *lblBlueValue = nullptr;
    QLabel *lblChromValue = nullptr;
    QLabel *lblLuminanceValue = nullptr;
    // What the chosen variant cannot hold: a GIF87a's transparency, a TIFF's progressive JPEG
    // and vertical-only sub-sampling.
    QLabel *lblGifNote = nullptr;
    QLabel *lblJpegNote = nullptr;

    // The folder the file goes to; the file list follows it.
    QString folder() const;
    void setFolder(const QString &path);
    // A file of the folder clicked as a model: its name without extension, its format.
    void fleSave_Click(const QString &fileName);
    // Selects the format item of this code (-1 when the list has none).
    void selectFormat(int code);
    void cmbFormat_Click();
    void cmdOptions_Click();
    void cmdSave_Click();
    void fnEnableSave();
    void fnDisableAllOptions();
    void fnSetFormatOptions(const QString &formatName, bool enable);
    bool optionsShown() const;

    const SaveAsChoice &choice() const { return m_choice; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // Puts the chosen format's options on view (the save options it writes with).
    void applyOptions(ImageView &view) const;

    // The path Save writes for a folder, a name as typed and a format code: the format's
    // extension is added unless the name already ends in it (any case).
    static QString fnApplyExtensionRule(const QString &folder, const QString &typedName, int code);
    // The format's own extension ("tif" for 4); empty for a code the list does not offer.
    static QString fnGetFormatExt(int code);
    // The format code an existing file's extension selects; 0 when it selects none.
    static int formatForExtension(const QString &extension);
    // The file-type code the TIFF compression item stands for (15 for "3 CCITT ...").
    static int tiffTypeForCompression(const QString &item);

private:
    int selectedCode() const;
    // The format chosen stores black and white only.
    bool isBitonalChoice() const;
    // The pages the file will hold: all of them, or the first alone.
    QList<bitonal::PageDepth> pagesWritten(bool firstOnly) const;
    QString chosenFormatText() const;
    void paintColourPreview();
    void showVariantNotes();
    // Shows or hides the option panel; the window's height follows, within the screen.
    void setPanelShown(bool shown);
    // Goes to the folder typed in the Save In box; a folder that does not exist is refused there.
    void goToTypedFolder();
    // Says that a folder does not exist; false.
    bool refuseMissingFolder(const QString &folder);
    void showFolderInTree(const QModelIndex &index);
    void buildFilePart();
    void buildOptionPanel();

    SaveAsDocument m_document;
    SaveAsChoice m_choice;
    QFileSystemModel *m_folders = nullptr;
    QFileSystemModel *m_files = nullptr;
    int m_heightWithoutPanel = 0;   // the window's height when the panel was last opened
};
