#pragma once

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include <unistd.h>

// A file made and removed by the bytes of its name, which Qt cannot do for a name that is
// not valid in the file system's encoding.
class RawNamedFile {
public:
    explicit RawNamedFile(QByteArray path) : m_path(std::move(path))
    {
        FILE *f = std::fopen(m_path.constData(), "w");
        EXPECT_NE(f, nullptr) << m_path.constData();
        if (f)
            std::fclose(f);
    }
    ~RawNamedFile() { ::unlink(m_path.constData()); }

private:
    QByteArray m_path;
};
