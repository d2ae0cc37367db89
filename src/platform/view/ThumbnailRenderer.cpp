/*
 * Runs thumbnail decodes on a private thread pool and hands each result back through the event
 * loop. request() appends a job, and pump() starts jobs from the back of m_pending while fewer
 * jobs run than the pool's thread limit. Each worker posts a queued call to the renderer that
 * lowers m_running, delivers the result and pumps again. The running count therefore changes in
 * that queued call rather than on the worker.
 */
#include "platform/view/ThumbnailRenderer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <exception>

ThumbnailRenderer &ThumbnailRenderer::instance()
{
    // A QPointer, so a renderer deleted along with the application object is never handed out; a
    // new one is made instead.
    static QPointer<ThumbnailRenderer> renderer;
    if (!renderer)
        renderer = new ThumbnailRenderer(QCoreApplication::instance());
    return *renderer;
}

ThumbnailRenderer::ThumbnailRenderer(QObject *parent)
    : QObject(parent)
{
    // Leave a core for the UI thread; decoding is memory-bound beyond a few threads anyway.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
}

ThumbnailRenderer::~ThumbnailRenderer()
{
    // Waiting jobs are dropped first so none start, then the decodes already running are waited
    // for.
    m_pending.clear();
    m_pool.waitForDone();
}

void ThumbnailRenderer::request(QObject *receiver, const QString &path, int page, QSize box,
                                StillWanted stillWanted, Delivery deliver)
{
    m_pending.push_back(Job{receiver, path, nullptr, page, box, std::move(stillWanted), std::move(deliver)});
    pump();
}

void ThumbnailRenderer::request(QObject *receiver, std::shared_ptr<const imaging::HeldFile> file, int page, QSize box,
                                StillWanted stillWanted, Delivery deliver)
{
    const QString path = file ? file->path() : QString();
    m_pending.push_back(Job{receiver, path, std::move(file), page, box, std::move(stillWanted), std::move(deliver)});
    pump();
}

void ThumbnailRenderer::pump()
{
    while (m_running < m_pool.maxThreadCount() && !m_pending.empty()) {
        Job job = std::move(m_pending.back());
        m_pending.pop_back();
        // A job whose receiver was destroyed, or which is no longer wanted, is discarded without
        // counting toward the limit.
        if (!job.receiver || (job.stillWanted && !job.stillWanted()))
            continue;
        ++m_running;
        m_pool.start([this, job = std::move(job)]() mutable {
            imaging::LoadRequest request;
            request.page = job.page;
            request.reduceTo = job.box;
            // Starts as a failure so that every path out of the try leaves a result; any exception
            // also becomes a failure message.
            Result<imaging::DecodedPage> result = Status::failure(QStringLiteral("The page could not be read."));
            try {
                result = job.held ? job.held->loadPage(request) : imaging::loadPage(job.path, request);
            } catch (const std::exception &e) {
                result = Status::failure(QStringLiteral("The page could not be read: %1").arg(QString::fromLocal8Bit(e.what())));
            } catch (...) {
                result = Status::failure(QStringLiteral("The page could not be read."));
            }
            QMetaObject::invokeMethod(
                this,
                [this, receiver = job.receiver, deliver = std::move(job.deliver), result = std::move(result)]() {
                    --m_running;
                    if (receiver && deliver)
                        deliver(result);
                    pump();
                },
                Qt::QueuedConnection);
        });
    }
}

#include "moc_ThumbnailRenderer.cpp"
