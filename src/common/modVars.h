#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The pictures of a slide show, in order: each one's file as its album names it and the page
// of it to show (1-based). The album manager hands over its own list, which the show reads a
// picture at a time, so a show of a million pictures starts at once. Read from any thread.
class SlideList {
public:
    virtual ~SlideList() = default;
    virtual int count() const = 0;
    virtual QString file(int index) const = 0;
    virtual int page(int index) const = 0;
};

// The open document's state that every window reads and writes by name. The document
// model (document/model/Document.h) works on this one instance, the one in modVars, so
// each value has one home whichever side writes it.
struct DocumentState {
    QString CurFileName;          // path of the open document; empty for a new, scanned or closed one
    int CurFileType = 0;          // file-type code of the open document; 0 = none or new
    bool ImageModified = false;   // unsaved changes: closing asks to save
    bool PageModified = false;    // the shown page has edits not yet stored into its page
    int CurPage = 0;              // 0-based page shown in the main view; -1 only while a Scan New waits for its first page
    QString AchID;                // archive identifier; empty = not an archived document
    QString Parm1;
    QString Parm2;
    QString OrigAchID;            // the AchID as retrieved, sent with a commit
    bool SavingForCommit = false; // true only while Archive, Send saves the document in place

    // Whether the document differs from the file it was read from. Save, archive and send
    // rewrite a file only when it does: an unchanged file on disk already is what the user
    // sees, and coding it again (a lossy JPEG above all) could only make it worse.
    bool differsFromItsFile() const { return ImageModified || PageModified; }
};

// The program-wide shared state. One instance of each module lives for the program's
// life; every window reads and writes it directly. Default member values are the start
// values the main window's load step puts in. The pages themselves and their annotation
// blocks live in the document model.
struct ModVars : DocumentState {
    qint32 AnnoLayer = 0;         // handle of the annotation layer on the main view; 0 = none

    // Archive login state (the logged-in marker itself is the "LOGIN" status panel)
    bool RightRetrieve = false;
    bool RightArchive = false;
    QString Parm1Label;
    QString Parm2Label;
    QString Parm1MaxLen;          // as text; empty = no limit
    QString Parm2MaxLen;

    // Directories and command words
    QString IndexDir;
    QString BatchDir;
    QString ScanMode;             // "NEW", "APPEND", "INSERT", "PAGE"
    QString CurrToolCmd;          // the operation an editing dialog runs; never cleared
    bool ScannerPresent = false;
    QString AppendSourceFile;     // the file whose pages the page-import dialog offers
    int PopupThumbIndex = 0;      // thumbnail last clicked with the right button
    bool MainActivated = false;   // the main window's first activation has run
    int AlbumAddCount = 0;        // items added by an album folder search, -1 when cancelled

    // Slide-show parameters, written by the album manager and read by the slide show
    std::shared_ptr<const SlideList> Slides;   // SlideCount pictures
    QString SlideMode;            // "AUTO" or "MANUAL"
    int SlideInterval = 0;        // milliseconds
    int SlideCount = 0;
    bool SlideLoop = false;
    bool SlideShowPath = false;
    bool SlideLimitZoom = false;

};

// The archive connection values.
struct ModTCP {
    QString RemoteHost;
    QString RetPort;              // port of the request server
    QString AchPort;              // port of the archive server
    QString TcpCommand;           // the socket window's job: "RETRIEVE", "ARCHIVE", "UNLOCK", "LOGOUT" or "LOOKUP"
    // The record this user holds locked on the server, as the server named it: set by a
    // retrieve that asked for the lock, cleared by an unlock and by a commit (the server
    // frees a record when it stores it). Empty when none is held.
    QString HeldLock;
    // The record the last retrieve brought, when it arrived with fewer bytes than the server
    // announced (a download is let to complete one byte short): that record less its end,
    // never committed back as it stands. Announced is 0 when the record arrived whole.
    struct ShortRecord {
        QString achId;
        qint64 announced = 0;
        qint64 received = 0;
    };
    ShortRecord ArrivedShort;
};

extern ModVars modVars;
extern ModTCP modTCP;

// Puts every shared variable but the slide-show parameters back to its start value, so a
// test starts from a fresh program (the main window's own load step clears only what it
// lists).
void resetSharedState();
