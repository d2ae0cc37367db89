// Builds a batch directory from arbitrary bytes (folders and files named by the input:
// index files, documents, markers and anything else, with the input's bytes) and runs the
// batch verifier's pass and the batch sender's choice of a folder over it, as they meet a
// batch directory that other programs and users fill on a shared drive.
#include "archive/BatchDirectory.h"
#include "archive/frmArchBatch.h"
#include "archive/frmArchVerify.h"
#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/codec/ImageCodec.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QString batchRoot()
{
    static std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sorvane-fuzz-batch-XXXXXX"));
        if (!d->isValid())
            std::abort();
        return d;
    }();
    return dir->filePath(QStringLiteral("batch"));
}

// A name taken from the input, made one that can be created.
QString entryName(const QByteArray &raw)
{
    QString name = QString::fromUtf8(raw).remove(QChar(0)).replace(QLatin1Char('/'), QLatin1Char('_')).left(100);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("X");
    return name;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The input lays out the batch directory as text: a line "== FOLDER/FILE" starts a file of
// that folder, whose content is every line up to the next such line ("== FOLDER" alone
// makes an empty folder). Anything before the first such line is ignored.
void fillBatch(const QString &root, const QByteArray &input)
{
    constexpr int kMaxEntries = 32;
    int entries = 0;
    QString path;
    QByteArray content;
    auto flush = [&] {
        if (!path.isEmpty())
            writeFile(path, content);
        path.clear();
        content.clear();
    };
    qsizetype at = 0;
    while (at < input.size()) {
        qsizetype end = input.indexOf('\n', at);
        end = end < 0 ? input.size() : end + 1;
        const QByteArray line = input.mid(at, end - at);
        at = end;
        if (!line.startsWith("== ")) {
            content += line;
            continue;
        }
        flush();
        if (++entries > kMaxEntries)
            break;
        const QByteArray header = line.mid(3).chopped(line.endsWith('\n') ? 1 : 0);
        const qsizetype slash = header.indexOf('/');
        const QString folder = root + QLatin1Char('/') + entryName(slash < 0 ? header : header.left(slash));
        QDir().mkpath(folder);
        if (slash >= 0)
            path = folder + QLatin1Char('/') + entryName(header.mid(slash + 1));
    }
    flush();
}

// The marker is known by its name in any case.
bool holdsMarker(const QString &folder)
{
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(files.begin(), files.end(), [](const QString &name) {
        return archive::batch::roleOf(name) == archive::batch::FileRole::Marker;
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    static dialogs::Unattended silent(dialogs::Answer::No);
    dialogs::setProvider(&silent);
    imaging::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString root = batchRoot();
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    modVars.BatchDir = root;
    modVars.Parm1Label = QStringLiteral("Case No");
    modVars.Parm2Label = QStringLiteral("Year");
    modTCP.RemoteHost = QStringLiteral("127.0.0.1");
    modTCP.AchPort = QStringLiteral("1");   // nothing listens: the run stops before it sends
    fillBatch(root, input);

    for (const QString &name : archive::batch::subFolders(root)) {
        bool ok = false;
        archive::batch::readIndexLines(root + QLatin1Char('/') + name, &ok);
        for (const QString &file : QDir(root + QLatin1Char('/') + name).entryList(QDir::Files))
            archive::batch::readIndexLines(root + QLatin1Char('/') + name + QLatin1Char('/') + file, &ok);
    }

    int ready = 0;
    {
        frmArchVerify verifier;
        verifier.tmrVerify_Timer();
        if (!verifier.hasRun())
            std::abort();
        for (int i = 0; i < verifier.lsvItem->topLevelItemCount(); ++i)
            ready += verifier.lsvItem->topLevelItem(i)->text(1) == QLatin1String("Ready for archival") ? 1 : 0;
    }
    {
        frmArchBatch sender;
        sender.cmdStart_Click();
        const bool chosen = sender.BatchState == frmArchBatch::ConnectionWait;
        // A folder the verifier found ready is sent (this one or another marked before it),
        // and only a marked folder is ever sent.
        if (ready > 0 && !chosen)
            std::abort();
        if (chosen && !holdsMarker(sender.BatchFolder))
            std::abort();
    }
    return 0;
}
