// Reading, writing and checking the album file.
#include "collections/frmAlbum.h"

#include "collections/AlbumListModel.h"
#include "collections/AlbumMessages.h"
#include "collections/SelectedRows.h"
#include "platform/Dialogs.h"
#include "platform/LongWork.h"
#include "platform/ReplaceQuestion.h"
#include "platform/base/ProcessMemory.h"

#include <QFileInfo>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <atomic>
#include <climits>
#include <memory>

namespace {

const QString kOpening = QStringLiteral("Opening the album...");
const QString kVerifying = QStringLiteral("Checking that the album's files exist...");
// Followed by the number of records checked, kStoppedOf and the number of records.
const QString kStoppedHead = QStringLiteral("The check was stopped after ");
const QString kStoppedOf = QStringLiteral(" of ");
const QString kStoppedTail = QStringLiteral(" records.");

// How often the progress of a check is shown.
constexpr int kStepMs = 50;
// Records that take a moment to check: from here on the check shows its progress.
constexpr size_t kLongCheck = 10000;
// An album let go of from this many records on hands its memory back before the next is read.
constexpr int kLongAlbum = 10000;

// A name typed without an extension takes the album's, as the image Save As adds its
// type's: the album is found again by its ".dvl". A "." in a folder's name, or the one that
// begins a hidden file's name, is no extension.
QString withAlbumExtension(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? name : name + QStringLiteral(".dvl");
}

// What a check of the records' files came to.
struct FileCheck {
    QList<int> missing;     // rows whose file is missing, in list order
    qsizetype checked = 0;  // records checked, from the first
};

// Checks which records' files are missing, off the window's thread. A long album shows how
// far the check has come in a progress box whose Cancel ends the check where it is; a short
// one is over before a box would show.
FileCheck checkFiles(const AlbumRecords &records, QWidget *owner)
{
    FileCheck check;
    std::atomic<qsizetype> done{0};
    std::atomic_bool stop{false};
    std::unique_ptr<dialogs::Progress> progress;
    QTimer steps;
    if (records.size() >= kLongCheck) {
        progress = dialogs::provider().progress(kVerifying, int(std::min<size_t>(records.size(), INT_MAX)), owner, true);
        QObject::connect(&steps, &QTimer::timeout, [&] {
            if (!progress->setValue(int(std::min<qsizetype>(done, INT_MAX))))
                stop = true;
        });
        steps.start(kStepMs);
    }
    longwork::runToEnd<bool>(
        [&] {
            AlbumPathResolver paths;
            for (const PackedRecord &record : records)
                paths.expect(record.path());
            for (size_t i = 0; i < records.size() && !stop; ++i) {
                if (!paths.exists(records[i].path()))
                    check.missing.append(int(i));
                done = qsizetype(i + 1);
            }
            return true;
        },
        kVerifying, progress.get());
    steps.stop();
    check.checked = done;
    return check;
}

} // namespace

Status frmAlbum::fnOpenAlbum(const QString &albumFileName)
{
    // The album shown is let go before the next is read, so two long albums are never held
    // at once. Read off the window's thread; when the read is cancelled or fails, the album
    // shown before comes back as its file holds it (its unsaved changes were given up when
    // the save question was answered).
    const QString shownBefore = m_albumFileName;
    const bool longAlbum = m_records->rowCount() >= kLongAlbum;
    emptyPreview();
    m_records->clear();
    fnClearThumbs();
    m_albumAsOpened.reset();
    if (longAlbum)
        giveBackFreedMemory();
    struct Read {
        Result<AlbumRecords> records;
        std::optional<imaging::FileAsOpened> file;
    };
    std::optional<Read> read = longwork::run<Read>([albumFileName] {
        std::optional<imaging::FileAsOpened> file;
        Result<AlbumRecords> records = AlbumFile::read(albumFileName, &file);
        return Read{std::move(records), file};
    }, {kOpening, true});
    if (!read || !read->records) {
        const Status failed = read ? read->records.status() : Status();
        if (!shownBefore.isEmpty() && shownBefore != albumFileName && fnOpenAlbum(shownBefore).ok())
            return failed;
        m_albumFileName.clear();
        setSlideOptions(false);
        setListBackground(false);
        fnSetAlbumMode(QStringLiteral("CLOSE"));
        return failed;
    }
    m_records->setRecords(std::move(*read->records));
    m_albumAsOpened = read->file;

    const int missing = fnVerifyAlbum(false);
    if (missing == 0) {
        if (m_recButtons.value(QStringLiteral("thumbs"))->isChecked()) {
            m_thumbPage = 1;
            fnFillThumbPage(m_thumbPage);
        }
    } else {
        m_recButtons.value(QStringLiteral("list"))->setChecked(true);
        fnShowListView();
        m_lsvAlbum->setFocus();
    }
    if (m_records->rowCount() >= 1)
        setSlideOptions(true);
    setListBackground(true);
    m_albumFileName = albumFileName;
    fnSetAlbumMode(QStringLiteral("OPEN"));
    return {};
}

void frmAlbum::fnSaveAlbum()
{
    QString name = m_albumFileName;
    if (name.isEmpty()) {
        if (m_records->rowCount() == 0)
            return;
        dialogs::FileRequest request;
        request.title = album::kSaveTitle;
        request.filter = album::kAlbumFilter;
        request.confirmOverwrite = false;   // the question below is the one asked
        const std::optional<QString> chosen = dialogs::provider().saveFile(request, this);
        if (!chosen)
            return;
        name = chosen->trimmed();
        if (name.isEmpty())
            return;
        name = withAlbumExtension(name);
        if (QFileInfo::exists(name)
            && dialogs::askConfirmation(album::kOverwrite, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
            return;
    }
    // The album read (or last saved) is compared with what its name leads to now: another
    // copy of the program may have saved it since.
    const std::optional<imaging::ReplacedFile> replaced =
        replacing::confirm(name, m_albumFileName, m_albumFileName.isEmpty() ? std::nullopt : m_albumAsOpened,
                           replacing::Saved::Album, this);
    if (!replaced)
        return;
    // Written beside the old file and renamed over it, so a failed save keeps the old album.
    std::optional<imaging::FileAsOpened> savedFile;
    const Status written = AlbumFile::write(name, m_records->records(), replaced, &savedFile);
    if (!written) {
        dialogs::showError(written.error(), this);
        return;
    }
    m_albumAsOpened = savedFile;
    // The album takes the name only once it is saved there: a new album whose first save
    // failed stays unnamed, so the next Save asks for a place again.
    m_albumFileName = name;
    fnSetAlbumMode(QStringLiteral("SAVE"));
}

int frmAlbum::fnVerifyAlbum(bool showOK)
{
    m_lsvAlbum->selectionModel()->clearSelection();
    const AlbumRecords &records = m_records->records();
    const FileCheck check = checkFiles(records, this);
    const QList<int> &missing = check.missing;
    if (!missing.isEmpty())
        m_lsvAlbum->selectionModel()->select(rowsSelection(*m_records, missing), QItemSelectionModel::Select);
    const QString missingText = album::kMissingHead + QString::number(missing.size()) + album::kMissingTail;
    QString report;
    if (check.checked < qsizetype(records.size())) {
        // Stopped: how far it came, and the missing files found so far (selected).
        report = kStoppedHead + QString::number(check.checked) + kStoppedOf + QString::number(records.size()) + kStoppedTail;
        if (!missing.isEmpty())
            report += QLatin1Char('\r') + missingText;
    } else if (!missing.isEmpty()) {
        report = missingText;
    } else if (showOK) {
        report = album::kAllVerified;
    }
    if (!report.isEmpty())
        dialogs::msgBox(report, dialogs::Buttons::OK, dialogs::Icon::Information, QStringLiteral("Information"), this);
    return int(missing.size());
}
