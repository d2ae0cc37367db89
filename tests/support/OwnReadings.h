#pragma once

#include "platform/codec/ImageCodec.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

// The program's own reading of page `page` of the file at path, as 8-bit ARGB: a null image,
// and a failed expectation naming the refusal, when it does not read it.
inline QImage ourArgbReading(const QString &path, int page = 1)
{
    const Result<imaging::DecodedPage> loaded = imaging::loadPage(path, imaging::LoadRequest{page, {}});
    EXPECT_TRUE(loaded.ok()) << page << ": " << loaded.error().toStdString();
    return loaded.ok() ? loaded->raster.image.convertToFormat(QImage::Format_ARGB32) : QImage();
}

// A file of the test's scratch folder holding bytes: its path, or the empty text when it
// cannot be written.
inline QString scratchFileOf(const QString &name, const QByteArray &bytes)
{
    const QString path = scratchPath(name);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}
