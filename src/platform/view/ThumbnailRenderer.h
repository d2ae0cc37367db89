#pragma once

#include "platform/codec/HeldFile.h"
#include "platform/codec/ImageCodec.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QThreadPool>

#include <functional>
#include <vector>

// Decodes reduced page renditions for thumbnail views on a small pool of worker threads.
// Requests and results are handled on the UI thread: the newest request runs first (so the
// views just painted, the visible ones, fill first), a request whose receiver is gone or no
// longer wants it is dropped before it starts, and a result reaches only a live receiver.
class ThumbnailRenderer : public QObject {
    Q_OBJECT

public:
    using Delivery = std::function<void(const Result<imaging::DecodedPage> &)>;
    using StillWanted = std::function<bool()>;

    // The renderer of this application (a child of the application object).
    static ThumbnailRenderer &instance();

    // Queues a decode of page of path reduced to fit box for receiver. stillWanted is asked
    // just before the decode starts; deliver gets the result (on the UI thread) when the
    // receiver is still alive.
    void request(QObject *receiver, const QString &path, int page, QSize box, StillWanted stillWanted, Delivery deliver);
    // The same for a page of a file held open (read only while it holds what it held).
    void request(QObject *receiver, std::shared_ptr<const imaging::HeldFile> file, int page, QSize box,
                 StillWanted stillWanted, Delivery deliver);

    // Decodes running or waiting; for tests and the benchmark.
    int outstanding() const { return int(m_pending.size()) + m_running; }

    ~ThumbnailRenderer() override;

private:
    explicit ThumbnailRenderer(QObject *parent);
    void pump();

    struct Job {
        QPointer<QObject> receiver;
        QString path;
        std::shared_ptr<const imaging::HeldFile> held;   // read instead of path when set
        int page = 1;
        QSize box;
        StillWanted stillWanted;
        Delivery deliver;
    };
    std::vector<Job> m_pending;   // newest at the back
    int m_running = 0;
    QThreadPool m_pool;
};
