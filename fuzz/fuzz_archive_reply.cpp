// Feeds arbitrary bytes, as a server would send them in pieces, through the archive client's
// reply reader and every reply parser. The first byte picks the step's accepted replies and
// how the rest is cut into pieces.
#include "archive/ArchiveProtocol.h"
#include "archive/ReplyReader.h"
#include "archive/WireText.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {

const QList<QList<archive::ReplyRule>> &steps()
{
    using namespace archive::reply;
    static const QList<QList<archive::ReplyRule>> all = {
        {LoginOk, LoginInvalid, LoginExist},
        {IndexDetails},
        {PwdChgCompleted},
        {IndicesBytes, NumPaths, FileLocked, FileNotFound, PathNotFound},
        {UnlockCompleted},
        {LogoutCompleted},
        {ArchProceed, ArchConfirm},
        {ArchCompleted},
    };
    return all;
}

void parseAsEveryReply(const QByteArray &reply)
{
    using namespace archive;
    for (const QList<ReplyRule> &rules : steps()) {
        const ReplyRule *rule = recognise(reply, rules);
        if (!rule || rule->match != ReplyRule::Prefix)
            continue;
        const QString rest = restAfter(reply, *rule);
        parseLoginRights(rest);
        parseIndexDetails(rest);
        parseIndicesBytes(rest);
        parseNumPaths(rest);
        parseLockedBy(rest);
        parsePleaseConfirm(rest);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int step = data[0] % steps().size();
    const int piece = 1 + (data[0] >> 4);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    archive::ReplyReader reader;
    reader.expect(steps()[step]);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (reader.add(bytes.mid(at, piece)) == archive::ReplyReader::Progress::Complete)
            parseAsEveryReply(reader.take());
    }
    const QByteArray rest = reader.take();
    parseAsEveryReply(rest);
    archive::fromWire(rest);
    // The parsers also meet text that no rule recognised.
    const QString text = archive::fromWire(bytes);
    archive::parseLoginRights(text);
    archive::parseIndexDetails(text);
    archive::parseIndicesBytes(text);
    archive::parseNumPaths(text);
    archive::parseLockedBy(text);
    archive::parsePleaseConfirm(text);
    archive::downloadProgress(qint64(size) * 7919 - 3, qint64(bytes.size()));
    return 0;
}
