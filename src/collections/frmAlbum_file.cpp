// Reading, writing and checking the album file.
#include "collections/frmAlbum.h"

#include "collections/AlbumListModel.h"
#include "collections/AlbumMessages.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"

#include <QFileInfo>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QToolBar>
#include <QTreeView>

namespace {

// One selection range per run of neighbouring rows, so marking thousands of records stays quick.
QItemSelection rowsSelection(const AlbumListModel *model, const QList<int> &rows)
{
    QItemSelection selection;
    const int lastColumn = model->columnCount() - 1;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(model->index(rows[i], 0), model->index(rows[j], lastColumn));
        i = j + 1;
    }
    return selection;
}

} // namespace

Status frmAlbum::fnOpenAlbum(const QString &albumFileName)
{
    Result<AlbumRecords> read = AlbumFile::read(albumFileName);
    if (!read)
        return read.status();

    emptyPreview();
    m_records->clear();
    fnClearThumbs();
    m_records->setRecords(std::move(*read));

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
        if (QFileInfo::exists(name)
            && dialogs::askConfirmation(album::kOverwrite, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
            return;
    }
    // Written beside the old file and renamed over it, so a failed save keeps the old album.
    const Status written = AlbumFile::write(name, m_records->records());
    if (!written) {
        dialogs::showError(written.error(), this);
        return;
    }
    // The album takes the name only once it is saved there: a new album whose first save
    // failed stays unnamed, so the next Save asks for a place again.
    m_albumFileName = name;
    fnSetAlbumMode(QStringLiteral("SAVE"));
}

int frmAlbum::fnVerifyAlbum(bool showOK)
{
    screen::BusyPointer busy;
    m_lsvAlbum->selectionModel()->clearSelection();
    AlbumPathResolver paths;
    QList<int> missing;
    const AlbumRecords &records = m_records->records();
    for (size_t i = 0; i < records.size(); ++i) {
        if (!paths.exists(records[i].path()))
            missing.append(int(i));
    }
    if (!missing.isEmpty()) {
        m_lsvAlbum->selectionModel()->select(rowsSelection(m_records, missing), QItemSelectionModel::Select);
        dialogs::msgBox(album::kMissingHead + QString::number(missing.size()) + album::kMissingTail, dialogs::Buttons::OK,
                        dialogs::Icon::Information, QStringLiteral("Information"), this);
    } else if (showOK) {
        dialogs::msgBox(album::kAllVerified, dialogs::Buttons::OK, dialogs::Icon::Information, QStringLiteral("Information"), this);
    }
    return int(missing.size());
}
