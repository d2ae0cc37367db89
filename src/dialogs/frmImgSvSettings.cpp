// The save-as dialog's window, format list, folder and name, and what Save hands back.
#include "dialogs/frmImgSvSettings.h"

#include "dialogs/BitonalWarning.h"
#include "platform/Dialogs.h"
#include "platform/codec/ImageCodec.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Asked in cmdSave_Click only when the final path already exists; No keeps the dialog open.
const QString kOverwrite = QStringLiteral("File already exist! Overwrite?");
// Asked when a document of two or more pages is saved in a format other than TIF (4) or DCX (24);
// Yes sets dropPagesAfterFirst.
const QString kDiscardPages = QStringLiteral(
    "The format you have chosen does not support multi-page images.\r"
    "All pages other than the first page will be discarded!\rDo you want to continue?");
// A format the list offers that this system reads about but cannot write.
const QString kCannotWrite = QStringLiteral("Image Sorvane cannot write %1 files.\rPlease choose another format.");
// %1 is the folder as typed, or the folder part of the final path.
const QString kNoSuchFolder = QStringLiteral("The folder \"%1\" does not exist.\rPlease choose another folder.");
// The button's text is also its state: cmdOptions_Click compares it with kOptionsClosed to decide
// whether to open the panel.
const QString kOptionsClosed = QStringLiteral("&Options >>");
const QString kOptionsOpen = QStringLiteral("&Options <<");

// The text starts with the code in its first two characters, which itemCode reads back; code
// becomes the chosen file type and extension is what fnApplyExtensionRule appends.
struct FormatItem {
    const char *text;
    int code;
    const char *extension;
};

// The format list, in its order. DCX is offered only for a document of several pages.
constexpr FormatItem kFormats[] = {
    {"1  TGA - Truevision Targa", 1, "tga"},
    {"2  PCX - Zsoft", 2, "pcx"},
    {"3  GIF - Compuserve", 3, "gif"},
    {"4  TIF - Tagged Image File Format", 4, "tif"},
    {"5  BMP, DIB - OS/2 or Windows Bitmap", 5, "bmp"},
    {"6  WPG - WordPerfect Bitmap", 6, "wpg"},
    {"8  JPG, JIF Compliant JPEG", 8, "jpg"},
    {"10 PNG - Portable Network Graphics", 10, "png"},
    {"21 PPM - Portable Pixmap", 21, "ppm"},
    {"22 PGM - Portable Graymap", 22, "pgm"},
    {"23 PBM - Portable Bitmap", 23, "pbm"},
    {"24 DCX - Zsoft Multiple Page", 24, "dcx"},
    {"25 EPIC - Enhanced PIC", 25, "pic"},
    {"32 MOD:CA", 32, "mod"},
    {"33 CALS", 33, "cal"},
};

// An existing file's extension (upper case) and the format it selects.
struct ExtensionFormat {
    const char *extension;
    int code;
};
// Several extensions select one format: BMP and DIB give 5, JPG, JIF and JPEG give 8, MOD and DCA
// give 32. Matching is on the upper-cased extension, so "photo.jpeg" selects 8.
constexpr ExtensionFormat kExtensionFormats[] = {
    {"TGA", 1}, {"PCX", 2}, {"GIF", 3}, {"TIF", 4}, {"BMP", 5}, {"DIB", 5}, {"WPG", 6},
    {"JPG", 8}, {"JIF", 8}, {"JPEG", 8}, {"PNG", 10}, {"PPM", 21}, {"PGM", 22}, {"PBM", 23},
    {"DCX", 24}, {"PIC", 25}, {"MOD", 32}, {"DCA", 32}, {"CAL", 33},
};

// The code of a list item: its first two characters, trimmed.
int itemCode(const QString &item)
{
    // "8  JPG, ..." gives "8 ", trimmed to 8; "10 PNG ..." gives 10. A list item must keep its
    // code within its first two characters.
    return item.left(2).trimmed().toInt();
}

} // namespace

frmImgSvSettings::frmImgSvSettings(const SaveAsDocument &document, QWidget *parent)
    : QDialog(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("frmImgSvSettings"));
    setWindowTitle(QStringLiteral("   Save Current File As"));
    // Both parts are built before the layout because the layout places the widgets they create.
    buildFilePart();
    buildOptionPanel();

    auto *layout = new QVBoxLayout(this);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Save In :"), this));
    folderRow->addWidget(txtFolder, 1);
    layout->addLayout(folderRow);
    auto *lists = new QHBoxLayout;
    lists->addWidget(dirSave, 1);
    lists->addWidget(fleSave, 1);
    layout->addLayout(lists, 1);
    auto *nameGrid = new QGridLayout;
    nameGrid->addWidget(new QLabel(QStringLiteral("File Name :"), this), 0, 0);
    nameGrid->addWidget(txtFileName, 0, 1);
    nameGrid->addWidget(cmdSave, 0, 2);
    nameGrid->addWidget(new QLabel(QStringLiteral("Save As Type :"), this), 1, 0);
    nameGrid->addWidget(cmbFormat, 1, 1);
    nameGrid->addWidget(cmdCancel, 1, 2);
    nameGrid->addWidget(cmdOptions, 2, 2);
    nameGrid->setColumnStretch(1, 1);
    layout->addLayout(nameGrid);
    layout->addWidget(fraPara);

    // Opening: the panel hidden, nothing chosen, Save and Options disabled.
    for (const FormatItem &f : kFormats) {
        // DCX is left out for a single page, so list indices need not match positions in kFormats;
        // items are found by their code.
        if (f.code == 24 && m_document.pageCount <= 1)
            continue;
        cmbFormat->addItem(QString::fromLatin1(f.text));
    }
    // Index -1 means no format, for which selectedCode() gives 0.
    cmbFormat->setCurrentIndex(-1);
    fnDisableAllOptions();
    fraPara->hide();
    cmdSave->setEnabled(false);
    cmdOptions->setEnabled(false);

    // Falls back to the home folder when the start folder is empty or not an existing directory.
    const QString start = QFileInfo(m_document.startFolder).isDir() ? m_document.startFolder : QDir::homePath();
    setFolder(start);
    resize(620, 380);
}

void frmImgSvSettings::buildFilePart()
{
    txtFolder = new QLineEdit(this);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    m_folders = new QFileSystemModel(this);
    // The folder model lists directories only, without . and ..; rooting it at the file system's
    // root lets any folder be reached. The second model lists only files.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setRootPath(QDir::rootPath());
    dirSave = new QTreeView(this);
    dirSave->setObjectName(QStringLiteral("dirSave"));
    dirSave->setModel(m_folders);
    // Only the name column stays; QFileSystemModel's size, type and date columns are hidden.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        dirSave->hideColumn(column);
    dirSave->header()->hide();
    m_files = new QFileSystemModel(this);
    m_files->setFilter(QDir::Files);
    fleSave = new QListView(this);
    fleSave->setObjectName(QStringLiteral("fleSave"));
    fleSave->setModel(m_files);

    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    cmbFormat = new QComboBox(this);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    for (QWidget *w : {static_cast<QWidget *>(txtFileName), static_cast<QWidget *>(cmbFormat)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, QColor(192, 255, 255));
        p.setColor(QPalette::Button, QColor(192, 255, 255));
        w->setPalette(p);
    }
    cmdSave = new QPushButton(QStringLiteral("&Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOptions = new QPushButton(kOptionsClosed, this);
    cmdOptions->setObjectName(QStringLiteral("cmdOptions"));

    // Enter in the folder box goes to the folder; it must never reach the Save button.
    txtFolder->installEventFilter(this);
    // The folder list is read in the background: the start folder is shown once its
    // parents have been read.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this](const QString &loaded) {
        // Folders load one by one; once a loaded folder is a prefix of the current one and the
        // model knows the current folder, the tree reveals and selects it.
        const QModelIndex index = m_folders->index(folder());
        if (index.isValid() && folder().startsWith(loaded))
            showFolderInTree(index);
    });
    // Choosing a folder in the tree makes it current; setFolder re-selects in the tree only when
    // the index differs, which ends the round trip.
    connect(dirSave->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        if (index.isValid())
            setFolder(m_folders->filePath(index));
    });
    connect(fleSave, &QListView::clicked, this, [this](const QModelIndex &index) {
        // A clicked file fills the name and, by its extension, the format.
        fleSave_Click(m_files->fileName(index));
    });
    connect(txtFileName, &QLineEdit::textChanged, this, &frmImgSvSettings::fnEnableSave);
    // Every change of format resets the options through cmbFormat_Click.
    connect(cmbFormat, &QComboBox::currentIndexChanged, this, &frmImgSvSettings::cmbFormat_Click);
    connect(cmdOptions, &QPushButton::clicked, this, &frmImgSvSettings::cmdOptions_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmImgSvSettings::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString frmImgSvSettings::folder() const
{
    return txtFolder->text().trimmed();
}

void frmImgSvSettings::setFolder(const QString &path)
{
    // Made absolute and cleaned, e.g. "/home/a/../b/" becomes "/home/b", so the box, the tree and
    // the file list all get one form.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (txtFolder->text() != clean)
        txtFolder->setText(clean);
    const QModelIndex index = m_folders->index(clean);
    // The tree is moved only when its current index differs; this stops currentChanged from
    // calling setFolder again for the same folder.
    if (index.isValid() && dirSave->currentIndex() != index)
        showFolderInTree(index);
    // setRootPath gives the folder's index in the file model, used as the list's root so only that
    // folder's files show.
    fleSave->setRootIndex(m_files->setRootPath(clean));
}

bool frmImgSvSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFolder && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are consumed by returning true, so the dialog never treats them as
        // pressing a button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            goToTypedFolder();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmImgSvSettings::goToTypedFolder()
{
    const QString typed = folder();
    // An existing folder becomes current; anything else brings an error and puts the focus back
    // with the text selected.
    if (QFileInfo(typed).isDir()) {
        setFolder(typed);
        return;
    }
    refuseMissingFolder(typed);
    txtFolder->setFocus();
    txtFolder->selectAll();
}

bool frmImgSvSettings::refuseMissingFolder(const QString &missing)
{
    dialogs::showError(kNoSuchFolder.arg(missing), this);
    return false;
}

void frmImgSvSettings::showFolderInTree(const QModelIndex &index)
{
    // Every ancestor is expanded first, so the folder is visible when it is selected and centred.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        dirSave->expand(parent);
    dirSave->setCurrentIndex(index);
    dirSave->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void frmImgSvSettings::fleSave_Click(const QString &fileName)
{
    // Splits at the last dot: "scan.1.tif" gives the name "scan.1" and selects TIF (4). "README"
    // goes in whole, trimmed. An unknown extension such as ".txt" leaves the format as it was.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        txtFileName->setText(fileName.trimmed());
        return;
    }
    txtFileName->setText(fileName.left(dot));
    const int code = formatForExtension(fileName.mid(dot + 1));
    if (code != 0)
        selectFormat(code);
}

void frmImgSvSettings::selectFormat(int code)
{
    for (int i = 0; i < cmbFormat->count(); ++i) {
        // Setting the index already current emits no currentIndexChanged, so the reset is called
        // directly in that case.
        if (itemCode(cmbFormat->itemText(i)) == code) {
            if (cmbFormat->currentIndex() == i)
                cmbFormat_Click(); // choosing it again still puts its defaults back
            else
                cmbFormat->setCurrentIndex(i);
            // A code not in the list, such as DCX for one page, leaves the format unchanged.
            return;
        }
    }
}

int frmImgSvSettings::selectedCode() const
{
    return cmbFormat->currentIndex() < 0 ? 0 : itemCode(cmbFormat->currentText());
}

void frmImgSvSettings::cmbFormat_Click()
{
    // Any change of format closes the panel and resets the button's text.
    cmdOptions->setText(kOptionsClosed);
    setPanelShown(false);
    if (cmbFormat->currentIndex() >= 0) {
        // Only GIF, TIF, JPG, PNG, PPM, PGM and PBM have an options frame; any other format leaves
        // Options disabled.
        fnDisableAllOptions();
        static const QHash<int, QString> optionFrames = {
            {3, QStringLiteral("GIF")}, {4, QStringLiteral("TIF")}, {8, QStringLiteral("JPG")},
            {10, QStringLiteral("PNG")}, {21, QStringLiteral("PPM")}, {22, QStringLiteral("PGM")},
            {23, QStringLiteral("PBM")},
        };
        const QString frame = optionFrames.value(selectedCode());
        if (!frame.isEmpty())
            fnSetFormatOptions(frame, true);
        cmdOptions->setEnabled(!frame.isEmpty());
    }
    // Save depends on the new format's option lists, so it is rechecked.
    fnEnableSave();
}

void frmImgSvSettings::cmdOptions_Click()
{
    const bool open = cmdOptions->text() == kOptionsClosed;
    cmdOptions->setText(open ? kOptionsOpen : kOptionsClosed);
    setPanelShown(open);
    // The taller window is centred vertically; hiding the panel does not move it.
    if (const QScreen *screen = this->screen(); open && screen) {
        const QRect available = screen->availableGeometry();
        move(x(), std::max(available.top(), available.top() + (available.height() - frameGeometry().height()) / 2));
    }
}

void frmImgSvSettings::setPanelShown(bool shown)
{
    // Asking for the state already shown does nothing, so the remembered height is never
    // overwritten by the taller one.
    if (shown == optionsShown())
        return;
    if (!shown) {
        fraPara->hide();
        // The layout gives up the panel's space before the window shrinks.
        layout()->activate();
        // Back to the height the window had before the panel opened, whatever the panel took.
        if (m_heightWithoutPanel > 0)
            resize(width(), m_heightWithoutPanel);
        return;
    }
    m_heightWithoutPanel = height();
    fraPara->show();
    layout()->activate();
    // Old height plus the panel's size hint plus one spacing: 380 + 200 + 6 = 586.
    int wanted = m_heightWithoutPanel + fraPara->sizeHint().height() + layout()->spacing();
    if (const QScreen *screen = this->screen()) {
        // The folder and file lists give up height before the window leaves the screen.
        const int decoration = std::max(0, frameGeometry().height() - height());
        // decoration is the title bar and frame, the difference between frame and client heights.
        wanted = std::min(wanted, screen->availableGeometry().height() - decoration);
    }
    // Never below the layout's minimum, even where that is taller than the screen cap.
    resize(width(), std::max(wanted, minimumSizeHint().height()));
}

bool frmImgSvSettings::optionsShown() const
{
    return !fraPara->isHidden();
}

void frmImgSvSettings::fnEnableSave()
{
    // Returns when called before cmdSave is built.
    if (!cmdSave)
        return;
    bool listsFilled = true;
    auto filled = [](std::initializer_list<QComboBox *> lists) {
        for (QComboBox *list : lists) {
            // A missing list or one with nothing chosen counts as unfilled.
            if (!list || list->currentIndex() < 0)
                return false;
        }
        return true;
    };
    // Formats with options need each of their lists chosen; the others need only a name and a
    // format.
    switch (selectedCode()) {
    case 3: listsFilled = filled({cmbGIFType, cmbGIFInterlace, cmbTransparent}); break;
    case 4: listsFilled = filled({cmbCompression}); break;
    case 8: listsFilled = filled({cmbGrayScale, cmbProgressive, cmbSubSampling}); break;
    case 10: listsFilled = filled({cmbPNGInterlace}); break;
    case 21: listsFilled = filled({cmbPPMType}); break;
    case 22: listsFilled = filled({cmbPGMType}); break;
    case 23: listsFilled = filled({cmbPBMType}); break;
    default: break;
    }
    cmdSave->setEnabled(!txtFileName->text().trimmed().isEmpty() && cmbFormat->currentIndex() >= 0 && listsFilled);
}

// Extension without its dot; empty for a code not in the table, including 0.
QString frmImgSvSettings::fnGetFormatExt(int code)
{
    for (const FormatItem &f : kFormats) {
        if (f.code == code)
            return QString::fromLatin1(f.extension);
    }
    return {};
}

// 0 for an unknown extension, which fleSave_Click takes as leaving the format alone.
int frmImgSvSettings::formatForExtension(const QString &extension)
{
    const QString upper = extension.toUpper();
    for (const ExtensionFormat &e : kExtensionFormats) {
        if (upper == QLatin1String(e.extension))
            return e.code;
    }
    return 0;
}

QString frmImgSvSettings::fnApplyExtensionRule(const QString &folder, const QString &typedName, int code)
{
    // A full path typed as the name stands alone; any other name goes into the folder.
    const bool fullPath = QDir::isAbsolutePath(typedName);
    // The folder is trimmed and given a trailing slash; the typed name is used as it is.
    QString path = fullPath ? QString() : folder.trimmed();
    if (!fullPath && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += typedName;
    // The typed extension is what follows the name's last "."; a "." in a folder's name
    // is no extension.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // With no dot after the last slash the whole path is compared and never matches, so the
    // extension is added. Folder "/tmp" and name "scan" with code 4 give "/tmp/scan.tif";
    // "scan.TIF" is kept; "scan.jpeg" with code 8 gives "/tmp/scan.jpeg.jpg".
    const QString typed = dot > slash ? path.mid(dot + 1) : path;
    const QString own = fnGetFormatExt(code);
    // Compared trimmed and without regard to case.
    if (typed.trimmed().toUpper() != own.trimmed().toUpper())
        path += QLatin1Char('.') + own;
    return path;
}

QString frmImgSvSettings::chosenFormatText() const
{
    // A TIFF names its compression by the item's text from the third character; any other format
    // uses its list text from the fourth, trimmed: "23 PBM - Portable Bitmap" gives "PBM -
    // Portable Bitmap".
    if (selectedCode() == 4 && cmbCompression->currentIndex() >= 0)
        return QStringLiteral("TIFF with %1 compression").arg(cmbCompression->currentText().mid(2));
    return cmbFormat->currentText().mid(3).trimmed();
}

bool frmImgSvSettings::isBitonalChoice() const
{
    switch (selectedCode()) {
    // PBM and CALS always lose colour; TIFF does for a compression whose code, the first character
    // of its item, isBitonalOnly accepts.
    case 23: // PBM
    case 33: // CALS
        return true;
    case 4:
        return cmbCompression->currentIndex() >= 0
            && bitonal::isBitonalOnly(4, cmbCompression->currentText().left(1).toInt());
    default:
        return false;
    }
}

QList<bitonal::PageDepth> frmImgSvSettings::pagesWritten(bool firstOnly) const
{
    // A document with no page depths is judged as one default page, so confirmLoss always has a
    // page.
    if (m_document.pages.isEmpty())
        return {bitonal::PageDepth()};
    // Only page 1 when the other pages are dropped, so the warning covers just what is written.
    return firstOnly ? m_document.pages.first(1) : m_document.pages;
}

void frmImgSvSettings::cmdSave_Click()
{
    // Does nothing while Save is disabled, whatever calls it.
    if (!cmdSave->isEnabled())
        return;
    const int code = selectedCode();
    const QString path = fnApplyExtensionRule(folder(), txtFileName->text(), code);

    const int saveType = code == 4 ? 4 : code;
    // A format that cannot be written is refused before any question about the file.
    if (!imaging::canWriteType(saveType)) {
        // Refused as a format read but never written is: no title of its own, no icon.
        dialogs::msgBox(kCannotWrite.arg(cmbFormat->currentText().mid(3).trimmed()), dialogs::Buttons::OK,
                        dialogs::Icon::None, QString(), this);
        return;
    }
    // The folder is that of the final path, which a full path typed as the name can put anywhere.
    if (const QString into = QFileInfo(path).absolutePath(); !QFileInfo(into).isDir()) {
        refuseMissingFolder(into);
        return;
    }
    if (QFileInfo::exists(path)
        && dialogs::askConfirmation(kOverwrite, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
        return;
    bool dropPages = false;
    // TIF and DCX keep all pages; any other format must drop them and asks first.
    if (m_document.pageCount >= 2 && code != 4 && code != 24) {
        if (dialogs::askConfirmation(kDiscardPages, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
            return;
        dropPages = true;
    }
    // Comes after the page choice so it judges only the pages that will be written.
    if (isBitonalChoice() && !bitonal::confirmLoss(chosenFormatText(), pagesWritten(dropPages), this))
        return;

    // The choice is filled only after every question has been answered Yes.
    m_choice.path = path;
    m_choice.dropPagesAfterFirst = dropPages;
    m_choice.fileType = code;
    // A TIFF's file type comes from its compression; with none chosen it stays 4.
    if (code == 4 && cmbCompression->currentIndex() >= 0)
        m_choice.fileType = tiffTypeForCompression(cmbCompression->currentText());
    accept();
}
