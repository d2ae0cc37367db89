/*
 * Checks the archive protocol's pure helpers against exact expected values. These are the request
 * builders, reply matching and field parsers, the one-byte-a-character wire text, the port and
 * entry checks, and the ReplyReader that gathers a reply cut across TCP reads. Requests are built
 * and encoded with toWire. Replies are matched against ReplyRule lists, and the text after the
 * prefix goes to a parse function. ReplyReader keeps state: expect() arms it for a set of rules,
 * add() feeds it pieces, and take() hands back the reply and starts afresh.
 */
#include "archive/ArchiveInput.h"
#include "archive/ArchiveProtocol.h"
#include "archive/ReplyReader.h"
#include "archive/WireText.h"
#include "support/CpuTime.h"

#include <gtest/gtest.h>

using namespace archive;

TEST(ArchiveProtocol, RequestsAreExactBytes)
{
    // The password bytes are copied as given, comma and zero byte included: "LOGIN ATTEMPT - " is
    // 16 bytes, "JDOE," 5 more, and the 4-byte password brings the expected length to 25, so a cut
    // at the zero byte would fail.
    EXPECT_EQ(loginAttemptMessage("JDOE", QByteArray("a,\0b", 4)), QByteArray("LOGIN ATTEMPT - JDOE,a,\0b", 25));
    EXPECT_EQ(indexDetailsRequest(), "REQ INDEX DETAILS");
    EXPECT_EQ(passwordChangeMessage("JDOE", "xy"), "PWD CHG - JDOE,xy");
    // Empty fields still get their comma, so the server always sees five fields, and the flag is
    // written as TRUE or FALSE.
    EXPECT_EQ(initMessage("JDOE", "A1", "", "P2", true), "INIT - JDOE,A1,,P2,TRUE");
    EXPECT_EQ(initMessage("JDOE", "", "", "", false), "INIT - JDOE,,,,FALSE");
    EXPECT_EQ(proceedMessage(), "ACK: PLEASE PROCEED");
    EXPECT_EQ(unlockMessage("A1"), "UNLOCK - A1");
    EXPECT_EQ(logoutMessage("JDOE"), "LOGOUT - JDOE");
    EXPECT_EQ(archiveHeader(kOpsReindex, "OLD", "NEW", "P1", "P2", 1000),
              "ARCH: OPS, INDICES, BYTES - REINDEX,OLD,NEW,P1,P2,1000");
    // Each character becomes one byte: ü and ß keep their Latin-1 values, while € maps to 0x80.
    EXPECT_EQ(toWire(QStringLiteral("Gr\u00fc\u00dfe \u20ac")), "Gr\xfc\xdf" "e \x80");
}

TEST(ArchiveProtocol, UploadBodyEndsInOneZeroByte)
{
    const QByteArray file(1000, 'x');
    const QByteArray body = uploadBody(file);
    // The body is the file plus one zero byte, so 1000 bytes give 1001, and an empty file still
    // sends that byte.
    ASSERT_EQ(body.size(), 1001);
    EXPECT_EQ(body.left(1000), file);
    EXPECT_EQ(body.back(), '\0');
    EXPECT_EQ(uploadBody({}), QByteArray(1, '\0'));
}

TEST(ArchiveProtocol, RepliesMatchExactlyOrByPrefixWithCase)
{
    struct Case {
        QByteArray reply;
        const ReplyRule *rule;
        bool matches;
    };
    // Exact rules need the whole reply to be equal, so a trailing space or a doubled reply fails.
    // Prefix rules accept anything after the prefix, but the prefix itself must be there whole and
    // in the same case, trailing space included.
    const std::vector<Case> cases = {
        {"LOGIN INVALID", &reply::LoginInvalid, true},
        {"LOGIN INVALID - try again", &reply::LoginInvalid, true},
        {"login invalid", &reply::LoginInvalid, false},
        {"ACK: FILE NOT FOUND", &reply::FileNotFound, true},
        {"ACK: FILE NOT FOUND ", &reply::FileNotFound, false},
        {"ACK: FILE NOT", &reply::FileNotFound, false},
        {"UNLOCK COMPLETED", &reply::UnlockCompleted, true},
        {"UNLOCK COMPLETEDUNLOCK COMPLETED", &reply::UnlockCompleted, false},
        {"PWD CHG COMPLETED OK", &reply::PwdChgCompleted, true},
        {"INDEX DETAILS - ", &reply::IndexDetails, true},
        {"INDEX DETAILS -", &reply::IndexDetails, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        EXPECT_EQ(matches(c.reply, *c.rule), c.matches);
    }
    // recognise looks only at the rules it is given, so a reply that is valid at another step
    // still gives nullptr here.
    const QList<ReplyRule> retrieveReplies = {reply::IndicesBytes, reply::NumPaths, reply::FileLocked,
                                              reply::FileNotFound, reply::PathNotFound};
    EXPECT_EQ(recognise("ACK: FILE LOCKED - BOB", retrieveReplies)->text, reply::FileLocked.text);
    EXPECT_EQ(recognise("LOGOUT COMPLETED", retrieveReplies), nullptr) << "valid elsewhere, not here";
}

TEST(ArchiveProtocol, LoginRightsAreTrimmedUpperCasedWords)
{
    struct Case {
        QString rest;
        bool retrieve;
        bool archive;
    };
    // Each comma-separated word is trimmed and upper-cased, then compared whole: ACHVIEW grants
    // retrieve, ACHUPD grants archive, and ACHVIEWER or any other word grants nothing.
    const std::vector<Case> cases = {
        {"ACHVIEW,ACHUPD", true, true},
        {" achview ,  AchUpd ", true, true},
        {"ACHUPD", false, true},
        {"ADMIN,ACHVIEW", true, false},
        {"", false, false},
        {"ACHVIEWER", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rest.toStdString());
        const GrantedRights rights = parseLoginRights(c.rest);
        EXPECT_EQ(rights.retrieve, c.retrieve);
        EXPECT_EQ(rights.archive, c.archive);
    }
}

TEST(ArchiveProtocol, IndexDetailsTakeValuesOnlyWhereACommaFollows)
{
    using V = std::optional<QString>;
    struct Case {
        QString rest;
        V label1, len1, label2, len2;
    };
    // A field is filled only when a comma ends it. Whatever is left after the last comma lands,
    // untrimmed, in the second label, so "Case No" alone fills only that label, and an empty reply
    // leaves it empty with the other fields unset.
    const std::vector<Case> cases = {
        {"Case No,8,Year,4", "Case No", "8", "Year", "4"},
        {" Case No , 8 , Year , 4 ", "Case No", "8", "Year", "4"},
        {"Case No,,Year,", "Case No", "", "Year", ""},
        {"", {}, {}, "", {}},                    // nothing: the second label is emptied
        {"Case No,8,Year", "Case No", "8", "Year", {}},
        {"Case No,8, Year ", "Case No", "8", " Year ", {}},   // the remainder is untrimmed
        {"Case No", {}, {}, "Case No", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rest.toStdString());
        const IndexDetails d = parseIndexDetails(c.rest);
        EXPECT_EQ(d.parm1Label, c.label1);
        EXPECT_EQ(d.parm1MaxLen, c.len1);
        EXPECT_EQ(d.parm2Label, c.label2);
        EXPECT_EQ(d.parm2MaxLen, c.len2);
    }
}

TEST(ArchiveProtocol, IndicesAndBytesRejectMalformedReplies)
{
    struct Case {
        QString rest;
        bool valid;
        RecordIdentity record;
        qint64 bytes;
    };
    // Exactly four fields are needed. The identity fields keep their spaces; only the count is
    // trimmed, and it must be plain digits within range, so "-5", "1e3", an empty count or
    // 99999999999 rejects the whole reply.
    const std::vector<Case> cases = {
        {"A1,P1,P2,5000", true, {"A1", "P1", "P2"}, 5000},
        {" A1 ,P1,,  42 ", true, {" A1 ", "P1", ""}, 42},
        {"A1,P1,P2,0", true, {"A1", "P1", "P2"}, 0},
        {"A1,P1,5000", false, {}, 0},
        {"A1,P1,P2,", false, {}, 0},
        {"A1,P1,P2,abc", false, {}, 0},
        {"A1,P1,P2,-5", false, {}, 0},
        {"A1,P1,P2,1e3", false, {}, 0},
        {"A1,P1,P2,99999999999", false, {}, 0},
        {"A1,P1,P2,X,5000", false, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rest.toStdString());
        const auto parsed = parseIndicesBytes(c.rest);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed->record, c.record);
            EXPECT_EQ(parsed->byteCount, c.bytes);
        }
    }
}

TEST(ArchiveProtocol, NumPathsReadsRecordsOfThreeAndIgnoresTheCount)
{
    struct Case {
        QString rest;
        std::optional<QList<RecordIdentity>> records;
    };
    // The count before the colon is never checked: "9:" with one record yields one record. Fields
    // go in threes, a short last record fails the reply, as does "0:" with none, and only the
    // final field loses its spaces.
    const std::vector<Case> cases = {
        {"2:A1,P1,X,A2,P1,Y", QList<RecordIdentity>{{"A1", "P1", "X"}, {"A2", "P1", "Y"}}},
        {"9:A1,P1,X", QList<RecordIdentity>{{"A1", "P1", "X"}}},
        {"2:A1,P1,X,A2,P1, Y ", QList<RecordIdentity>{{"A1", "P1", "X"}, {"A2", "P1", "Y"}}},
        {"1: A1,P1 , X", QList<RecordIdentity>{{" A1", "P1 ", "X"}}},
        {"2:A1,P1,X,A2,P1", std::nullopt},
        {"2:A1,P1,X,A2", std::nullopt},
        {"2 A1,P1,X", std::nullopt},
        {"0:", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rest.toStdString());
        EXPECT_EQ(parseNumPaths(c.rest), c.records);
    }
}

TEST(ArchiveProtocol, OtherFieldReplies)
{
    // A locker's name is kept as sent. A confirm reply needs commas and, like the record list,
    // trims only its last field.
    EXPECT_EQ(parseLockedBy(" BOB "), " BOB ");
    const auto confirm = parsePleaseConfirm("A1, P1, P2 ");
    ASSERT_TRUE(confirm);
    EXPECT_EQ(*confirm, (RecordIdentity{"A1", " P1", "P2"}));
    EXPECT_FALSE(parsePleaseConfirm("A1 P1 P2"));
}

TEST(ArchiveProtocol, DownloadCompletesWithinOneByteOfTheCount)
{
    struct Case {
        qint64 received;
        DownloadProgress progress;
    };
    // With 5000 announced, 4999 to 5001 bytes count as complete, 4998 is still incomplete, and
    // 5002 or more is an overrun.
    const std::vector<Case> cases = {
        {0, DownloadProgress::Incomplete},    {4998, DownloadProgress::Incomplete},
        {4999, DownloadProgress::Complete},   {5000, DownloadProgress::Complete},
        {5001, DownloadProgress::Complete},   {5002, DownloadProgress::Overrun},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.received);
        EXPECT_EQ(downloadProgress(5000, c.received), c.progress);
    }
}

TEST(WireText, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromWire(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(toWire(text), all);
    EXPECT_EQ(fromWire("\x80\x93\x94"), QStringLiteral("\u20ac\u201c\u201d"));
    // A character outside the page fails fitsWire and goes out as a question mark, so text has to
    // be checked before it is sent.
    EXPECT_TRUE(fitsWire(QStringLiteral("\u00e9\u20ac")));
    EXPECT_FALSE(fitsWire(QStringLiteral("\u4e2d")));
    EXPECT_EQ(toWire(QStringLiteral("\u4e2d")), "?");
}

TEST(ArchiveInput, PortsAreWholeNumbersFrom1To65535)
{
    struct Case {
        QString text;
        PortCheck check;
        quint16 port;
    };
    // Surrounding spaces are trimmed and blank text is Empty. A sign, a decimal point or an
    // exponent counts as OutOfRange, not NotNumeric, and portNumber gives 0 for any text that is
    // not Valid.
    const std::vector<Case> cases = {
        {"7001", PortCheck::Valid, 7001},   {" 1 ", PortCheck::Valid, 1},
        {"65535", PortCheck::Valid, 65535}, {"", PortCheck::Empty, 0},
        {"  ", PortCheck::Empty, 0},        {"70a", PortCheck::NotNumeric, 0},
        {"0", PortCheck::OutOfRange, 0},    {"65536", PortCheck::OutOfRange, 0},
        {"-80", PortCheck::OutOfRange, 0},  {"80.5", PortCheck::OutOfRange, 0},
        {"1e3", PortCheck::OutOfRange, 0},  {"+80", PortCheck::OutOfRange, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(checkPort(c.text), c.check);
        EXPECT_EQ(portNumber(c.text), c.port);
    }
}

TEST(ArchiveInput, EntriesAndLimits)
{
    EXPECT_EQ(normalisedEntry("  ab12 c "), "AB12 C");
    EXPECT_TRUE(hasComma("A,B"));
    EXPECT_FALSE(hasComma("A B"));
    EXPECT_EQ(maxLengthFromLogin("8"), 8);
    EXPECT_EQ(maxLengthFromLogin(""), std::nullopt);
    EXPECT_EQ(maxLengthFromLogin("x"), std::nullopt);
    EXPECT_EQ(maxLengthFromLogin("-1"), std::nullopt);
    EXPECT_EQ(maxLengthFromLogin("40000"), std::nullopt);
}

TEST(ReplyReader, WaitsForTheRestOfAReplyCutByTcp)
{
    using P = ReplyReader::Progress;
    ReplyReader reader;
    // UnlockCompleted is an exact rule, so add reports Complete as soon as its bytes are all
    // there, while a part of it only asks for more.
    reader.expect({reply::UnlockCompleted});
    EXPECT_EQ(reader.add("UNLOCK COM"), P::NeedMore);
    EXPECT_EQ(reader.add("PLETED"), P::Complete);
    EXPECT_EQ(reader.take(), "UNLOCK COMPLETED");
    EXPECT_TRUE(reader.isEmpty());

    // Fields have no end mark: only a quiet line tells the count is whole.
    reader.expect({reply::IndicesBytes, reply::FileNotFound});
    EXPECT_EQ(reader.add("ACK: IN"), P::NeedMore);
    // Once the IndicesBytes prefix is whole, the reader reports Quiet. Later digits are still
    // appended, so the count read is 5000, not 50.
    EXPECT_EQ(reader.add("DICES, BYTES - A1,P1,P2,50"), P::Quiet);
    EXPECT_EQ(reader.add("00"), P::Quiet);
    EXPECT_EQ(reader.take(), "ACK: INDICES, BYTES - A1,P1,P2,5000");

    // Joined or foreign text is no exact reply: it is taken whole after the quiet moment.
    reader.expect({reply::UnlockCompleted});
    // Text that starts like an exact rule but runs on, a reply of another step, or anything at all
    // when no rule is expected is held as Quiet, never Complete.
    EXPECT_EQ(reader.add("UNLOCK COMPLETEDUNLOCK"), P::Quiet);
    reader.expect({reply::UnlockCompleted});
    EXPECT_EQ(reader.add("LOGOUT COMPLETED"), P::Quiet);
    reader.expect({});
    EXPECT_EQ(reader.add("X"), P::Quiet);
}

// A reply of a megabyte is read in one pass, not once for every field.
TEST(ArchiveProtocol, ALongRecordListIsReadInOnePass)
{
    QString rest = QStringLiteral("9:");
    while (rest.size() < (1 << 20))
        rest += QStringLiteral("A1,B,C,");
    rest.chop(1);
    std::optional<QList<RecordIdentity>> records;
    // Once per field took 25 s; one pass takes well under a second, even under the sanitizers.
    EXPECT_LT(leastCpuMs(1, [&] { records = parseNumPaths(rest); }), 2000);
    ASSERT_TRUE(records);
    // The text is 2 + 7n - 1 characters for n records, so (size - 1) / 7 gives n back.
    EXPECT_EQ(records->size(), (rest.size() - 1) / 7);
    EXPECT_EQ(records->back(), (RecordIdentity{"A1", "B", "C"}));
}

// What a reader keeps of one reply has a limit; it still counts what came beyond it.
TEST(ReplyReader, KeepsNoMoreThanItsLimit)
{
    ReplyReader reader;
    reader.expect({reply::NumPaths});
    // Six chunks of half the limit plus 7 come to about three times the limit. Every add stays
    // Quiet, because NumPaths is a field reply.
    const QByteArray chunk(ReplyReader::kMaxReplyBytes / 2 + 7, 'x');
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reader.add(i == 0 ? "ACK: NUM PATHS - " + chunk : chunk), ReplyReader::Progress::Quiet);
    EXPECT_TRUE(reader.isCut());
    // The count covers every byte sent, the 17-byte prefix included, though only kMaxReplyBytes
    // are kept. take then resets both the count and the cut flag.
    EXPECT_EQ(reader.receivedBytes(), 6 * chunk.size() + 17);
    const QByteArray kept = reader.take();
    EXPECT_EQ(kept.size(), ReplyReader::kMaxReplyBytes);
    EXPECT_TRUE(kept.startsWith("ACK: NUM PATHS - xxx"));
    EXPECT_FALSE(reader.isCut()) << "the next reply starts afresh";
    EXPECT_EQ(reader.receivedBytes(), 0);
}

// A server's text in a message: short text as it came; long text a few short lines, marked
// where it was cut, with the length of the whole.
TEST(WireText, ServerTextIsShownInAFewShortLines)
{
    struct Case {
        QByteArray text;
        QString shown;
    };
    const QByteArray longLine = QByteArray(100, 'a') + QByteArray(50, 'b');
    // Short text is shown as it came, line breaks kept and page bytes decoded. A line over 100
    // characters is cut with an ellipsis, more than four lines are cut to four, and tabs and zero
    // bytes become spaces. The total given is the length before cutting: 150 and 11 here.
    const std::vector<Case> cases = {
        {"ARCH: NO ROOM", "ARCH: NO ROOM"},
        {"TWO\r\nLINES", "TWO\r\nLINES"},
        {"\x80 costs", QStringLiteral("\u20AC costs")},
        {longLine, QString(100, 'a') + QStringLiteral("…\n(150 characters in all)")},
        {"1\n2\n3\n4\n5\n6", QStringLiteral("1\n2\n3\n4\n(11 characters in all)")},
        {QByteArray("TAB\tNUL") + '\0' + "END", "TAB NUL END"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        EXPECT_EQ(serverText(c.text), c.shown);
    }
}
