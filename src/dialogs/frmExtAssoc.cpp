/*
 * Builds the file-association dialog and writes the choices. extensions() gives each offered
 * extension an image MIME type, taken from the desktop's database or from a type the registration
 * declares; an extension with neither is marked unusable with a reason. The constructor lays out
 * one checkbox per extension and greys out the typeless ones. It also explains them in a label
 * underneath, and Form_Load then ticks and locks types whose default is already this program. OK
 * enables only for a new tick. cmdOK_Click confirms, rereads the user's default-application list,
 * puts the desktop id first for each ticked type and has registration::installWithList write it.
 */
#include "dialogs/frmExtAssoc.h"

#include "dialogs/MimeAppsList.h"
#include "dialogs/Registration.h"
#include "platform/DialogButtons.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kConfirm = QStringLiteral(
    "The Image Sorvane can be associated the following file types.\r"
    "Once associated, the Image Sorvane will be the default application\r"
    "used to open these file types. Do you want to continue?");
const QString kDone = QStringLiteral(
    "File type association completed successfully.\r"
    "These associations can be changed back in the desktop's settings\r"
    "under Default Applications, or in a file's Open With choice.");
// %1 is the list file's path and %2 the reading error; shown by cmdOK_Click before anything is
// changed.
const QString kUnreadableList = QStringLiteral(
    "The list of default applications \"%1\" could not be read (%2).\r"
    "It was left as it is; no file type was associated.");

const QString kCannotOpen = QStringLiteral("Image Sorvane cannot open %1 files.");
const QString kNoImageType = QStringLiteral(
    "This desktop knows no image type for %1 files, so no program can be made their default here.");

// ".a", ".a and .b", ".a, .b and .c"
QString listed(const QStringList &extensions)
{
    // Zero or one extension joins to "" or ".bmp"; for {".dca", ".mod", ".pic"} all but the last
    // join with ", " and the last follows " and ", giving ".dca, .mod and .pic".
    if (extensions.size() < 2)
        return extensions.join(QString());
    return extensions.mid(0, extensions.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + extensions.last();
}

// One row of the offered table; ownType points at a type string from the registration and is used
// only when the desktop's database gives no image type.
struct Offered {
    const char *extension;
    bool opens;                 // the program reads files of this extension
    const QString *ownType;     // the type the program declares for it, when the desktop has none
};

// In the dialog's order. PIC (EPIC) and MOD:CA (.mod, .dca) files cannot be read on Linux.
const Offered kOffered[] = {
    {"bmp", true, nullptr}, {"cal", true, &registration::kCalsMimeType}, {"dib", true, nullptr},
    {"dca", false, nullptr}, {"dcx", true, &registration::kDcxMimeType}, {"gif", true, nullptr},
    {"jif", true, nullptr}, {"jpg", true, nullptr}, {"jpeg", true, nullptr}, {"mod", false, nullptr},
    {"pcx", true, nullptr}, {"pbm", true, nullptr}, {"pgm", true, nullptr}, {"pic", false, nullptr},
    {"ppm", true, nullptr}, {"png", true, nullptr}, {"tga", true, nullptr}, {"tif", true, nullptr},
    {"wmf", true, nullptr}, {"wpg", true, nullptr},
};
// Boxes fill a column top to bottom before the next: box i goes to row 1 + i % 7, column i / 7, so
// the twenty boxes take three columns, the last holding six.
constexpr int kRowsPerColumn = 7;

} // namespace

QList<frmExtAssoc::Extension> frmExtAssoc::extensions()
{
    // The desktop decides what type a name ending in the extension is; a type that is not
    // an image (".mod" is a music module to most desktops) is left to its own program.
    QMimeDatabase db;
    QList<Extension> out;
    for (const Offered &offered : kOffered) {
        const QString name = QString::fromLatin1(offered.extension);
        Extension e {QLatin1Char('.') + name, {}, Unusable::No, {}};
        // Matched by name only, with a placeholder base name "x", so no file has to exist and no
        // content is read.
        const QMimeType type = db.mimeTypeForFile(QStringLiteral("x") + e.extension, QMimeDatabase::MatchExtension);
        // Unreadable formats are refused before their type is looked at, so .dca, .mod and .pic
        // are CannotOpen whatever the desktop calls them; a desktop image type wins over ownType,
        // and isDefault() rules out Qt's fallback type.
        if (!offered.opens) {
            e.why = Unusable::CannotOpen;
            e.reason = kCannotOpen.arg(e.extension);
        } else if (type.isValid() && !type.isDefault() && type.name().startsWith(QLatin1String("image/"))) {
            e.mimeType = type.name();
        } else if (offered.ownType) {
            e.mimeType = *offered.ownType;
        } else {
            // mimeType stays empty, which both greys the box and makes cmdOK_Click skip it.
            e.why = Unusable::NoImageType;
            e.reason = kNoImageType.arg(e.extension);
        }
        out.append(e);
    }
    return out;
}

// m_extensions is filled before the body runs because the loop below indexes it; chkExtensions is
// kept parallel, index i in both.
frmExtAssoc::frmExtAssoc(QWidget *parent)
    : QDialog(parent)
    , m_extensions(extensions())
{
    setObjectName(QStringLiteral("frmExtAssoc"));
    setWindowTitle(QStringLiteral("   File Type Associations"));
    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraList"));
    auto *grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("Associate the following file types with Image Sorvane :"), frame), 0, 0, 1, 3);
    for (int i = 0; i < m_extensions.size(); ++i) {
        // mid(1) drops the dot: ".bmp" gives the caption "bmp" and the object name "chkBMP".
        const QString ext = m_extensions[i].extension.mid(1);
        auto *box = new QCheckBox(ext, frame);
        box->setObjectName(QStringLiteral("chk") + ext.toUpper());
        // A box that could never do anything is greyed out and says why.
        box->setEnabled(!m_extensions[i].mimeType.isEmpty());
        box->setToolTip(m_extensions[i].reason);
        connect(box, &QCheckBox::toggled, this, &frmExtAssoc::fnEnableAssocOK);
        grid->addWidget(box, 1 + i % kRowsPerColumn, i / kRowsPerColumn);
        chkExtensions.append(box);
    }
    // Tool tips of disabled boxes do not show: the reasons are written under the boxes too.
    QStringList reasons;
    // One sentence per reason, CannotOpen first, naming all its extensions, e.g. kCannotOpen with
    // ".dca, .mod and .pic"; a reason no extension has adds nothing.
    for (const auto &[why, text] : {std::pair{Unusable::CannotOpen, kCannotOpen}, std::pair{Unusable::NoImageType, kNoImageType}}) {
        QStringList greyed;
        for (const Extension &e : std::as_const(m_extensions)) {
            if (e.why == why)
                greyed.append(e.extension);
        }
        if (!greyed.isEmpty())
            reasons.append(text.arg(listed(greyed)));
    }
    lblGreyed = new QLabel(reasons.join(QLatin1Char('\n')), frame);
    lblGreyed->setObjectName(QStringLiteral("lblGreyed"));
    lblGreyed->setWordWrap(true);
    lblGreyed->setVisible(!reasons.isEmpty());
    // Row 8 lies below the seven box rows; the label spans all three columns.
    grid->addWidget(lblGreyed, 1 + kRowsPerColumn, 0, 1, 3);
    const DialogButtons buttons = makeDialogButtons(this, QStringLiteral("&OK"), QStringLiteral("cmdOK"), false);
    cmdOK = buttons.confirm;
    cmdCancel = buttons.cancel;
    cmdOK->setEnabled(false);
    connect(cmdOK, &QPushButton::clicked, this, &frmExtAssoc::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons.row);
    // Runs last because it indexes chkExtensions by the same i as m_extensions.
    Form_Load();
}

// Linear search by the extension with its dot (".bmp"); nullptr for any extension not offered.
QCheckBox *frmExtAssoc::check(const QString &extension) const
{
    for (int i = 0; i < m_extensions.size(); ++i) {
        if (m_extensions[i].extension == extension)
            return chkExtensions[i];
    }
    return nullptr;
}

void frmExtAssoc::Form_Load()
{
    // An unreadable list leaves every box unticked here; the error is shown only when OK tries to
    // read it again.
    const std::optional<MimeAppsList> list = MimeAppsList::readUserFile();
    if (!list)
        return;   // reported when OK would write it
    for (int i = 0; i < m_extensions.size(); ++i) {
        const QString &type = m_extensions[i].mimeType;
        // A type counts as ours only when the desktop id is first among its defaults; such a box
        // is ticked and disabled, so OK neither counts nor rewrites it.
        if (!type.isEmpty() && list->isFirst(MimeAppsList::kDefaults, type, registration::kDesktopId)) {
            chkExtensions[i]->setChecked(true);
            chkExtensions[i]->setEnabled(false);
        }
    }
}

void frmExtAssoc::fnEnableAssocOK()
{
    bool chosen = false;
    for (const QCheckBox *box : std::as_const(chkExtensions))
        chosen = chosen || (box->isChecked() && box->isEnabled());
    cmdOK->setEnabled(chosen);
}

void frmExtAssoc::cmdOK_Click()
{
    // Nothing is read or written unless the user answers Yes.
    if (dialogs::askConfirmation(kConfirm, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
        return;
    QString error;
    // Read again rather than kept from Form_Load, so the write starts from the list as it is at
    // the moment OK is pressed.
    std::optional<MimeAppsList> list = MimeAppsList::readUserFile(&error);
    if (!list) {
        dialogs::showError(kUnreadableList.arg(MimeAppsList::userFilePath(), error), this);
        return;
    }
    bool written = false;
    for (int i = 0; i < m_extensions.size(); ++i) {
        const QString &type = m_extensions[i].mimeType;
        // Unticked, locked and typeless boxes are all skipped; the type check holds even if a
        // typeless box were enabled.
        if (!chkExtensions[i]->isChecked() || !chkExtensions[i]->isEnabled() || type.isEmpty())
            continue;
        // The desktop id goes first in both the defaults and the added sections for the type.
        list->putFirst(MimeAppsList::kDefaults, type, registration::kDesktopId);
        list->putFirst(MimeAppsList::kAdded, type, registration::kDesktopId);
        written = true;
    }
    // With nothing to write the file is untouched and the dialog stays open.
    if (!written)
        return;
    if (Status saved = registration::installWithList(*list); !saved) {
        dialogs::showError(saved.error(), this);
        return;
    }
    dialogs::showInformation(kDone, this);
    // Closes only after the write succeeded; a failed write keeps the dialog open with its error
    // shown.
    accept();
}
