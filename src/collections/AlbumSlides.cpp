/*
 * Hands a slide show each picture's path and page from the album's records, and checks, one slide
 * at a time, whether any picture is of a readable kind.
 */
#include "collections/AlbumSlides.h"

#include "platform/codec/ImageCodec.h"

QString AlbumSlides::file(int index) const
{
    return index >= 0 && index < count() ? m_records[size_t(index)].path() : QString();
}

int AlbumSlides::page(int index) const
{
    return index >= 0 && index < count() ? AlbumFile::pageNumber(m_records[size_t(index)].page()) : 1;
}

QString SlidePaths::realPath(const QString &storedPath)
{
    constexpr qsizetype kMostListings = 64;
    // Past 64 listings the resolver is replaced by a fresh one, dropping every listing it held.
    if (m_resolver.listingsHeld() > kMostListings)
        m_resolver = AlbumPathResolver();
    const QString real = m_resolver.resolve(storedPath);
    return real.isEmpty() ? storedPath : real;
}

bool anySlideCanBeShown(const SlideList &slides, const std::atomic<bool> &stop)
{
    SlidePaths paths;
    for (int i = 0; i < slides.count(); ++i) {
        if (stop)
            return true;
        if (imaging::detectFileType(paths.realPath(slides.file(i))) != 0)
            return true;
    }
    return false;
}
