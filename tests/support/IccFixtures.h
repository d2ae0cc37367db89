#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>

// ICC colour profiles for tests, made here so that no test depends on the profiles a machine
// happens to have installed, and the readers of other programs to check what a file holds.
namespace iccfixture {

enum class Kind { Rgb, Grey };

inline void put32(QByteArray &b, qsizetype at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    put32(b, 0, v);
    return b;
}

inline QByteArray s15Fixed16(double v)
{
    return be32(quint32(qint32(std::lround(v * 65536.0))));
}

inline QByteArray xyzTag(double x, double y, double z)
{
    return QByteArray("XYZ ") + be32(0) + s15Fixed16(x) + s15Fixed16(y) + s15Fixed16(z);
}

// A whole, valid version 2 display profile of the kind asked for, named name (so that two
// profiles differ), with a private tag of `padding` bytes that makes it as long as a test
// needs (0: none).
inline QByteArray profile(Kind kind, const QByteArray &name, int padding = 0)
{
    QByteArray desc = QByteArray("desc") + be32(0) + be32(quint32(name.size() + 1)) + name + '\0';
    desc += be32(0) + be32(0) + QByteArray(2, '\0') + QByteArray(1, '\0') + QByteArray(67, '\0');
    const QByteArray cprt = QByteArray("text") + be32(0) + "No copyright, test data" + '\0';
    const QByteArray curve = QByteArray("curv") + be32(0) + be32(1) + QByteArray("\x02\x33", 2);
    QList<QPair<QByteArray, QByteArray>> tags = {{"desc", desc}, {"cprt", cprt}, {"wtpt", xyzTag(0.9642, 1.0, 0.8249)}};
    if (kind == Kind::Rgb) {
        tags += {{"rXYZ", xyzTag(0.4361, 0.2225, 0.0139)}, {"gXYZ", xyzTag(0.3851, 0.7169, 0.0971)},
                 {"bXYZ", xyzTag(0.1431, 0.0606, 0.7141)}, {"rTRC", curve}, {"gTRC", curve}, {"bTRC", curve}};
    } else {
        tags += {{"kTRC", curve}};
    }
    if (padding > 0) {
        QByteArray data = QByteArray("data") + be32(0) + be32(1);
        for (int i = 0; i < padding; ++i)
            data += char('a' + i % 26);
        tags += {{"zsrv", data}};
    }
    const qsizetype tableEnd = 128 + 4 + 12 * tags.size();
    QByteArray out(tableEnd, '\0');
    put32(out, 128, quint32(tags.size()));
    for (qsizetype i = 0; i < tags.size(); ++i) {
        while (out.size() % 4)
            out += '\0';
        out.replace(132 + 12 * i, 4, tags[i].first);
        put32(out, 132 + 12 * i + 4, quint32(out.size()));
        put32(out, 132 + 12 * i + 8, quint32(tags[i].second.size()));
        out += tags[i].second;
    }
    while (out.size() % 4)
        out += '\0';
    put32(out, 0, quint32(out.size()));
    out.replace(4, 4, "none");
    put32(out, 8, 0x02100000);
    out.replace(12, 4, "mntr");
    out.replace(16, 4, kind == Kind::Rgb ? "RGB " : "GRAY");
    out.replace(20, 4, "XYZ ");
    const quint16 date[] = {2024, 1, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i) {
        out[24 + 2 * i] = char(date[i] >> 8);
        out[25 + 2 * i] = char(date[i]);
    }
    out.replace(36, 4, "acsp");
    out.replace(68, 12, s15Fixed16(0.9642) + s15Fixed16(1.0) + s15Fixed16(0.8249));
    return out;
}

// What ImageMagick finds as the file's ICC profile (empty when none): another program's reader.
inline QByteArray profileReadByImageMagick(const QString &file)
{
    QProcess run;
    run.start(QStandardPaths::findExecutable(QStringLiteral("convert")), {file, QStringLiteral("icc:-")});
    run.waitForFinished(30000);
    return run.exitCode() == 0 ? run.readAllStandardOutput() : QByteArray();
}

// Has ImageMagick make `file` from `arguments` (a picture and what to do to it), then store
// the profile in it; true when it did.
inline bool madeByImageMagick(const QString &file, const QStringList &arguments, const QString &profileFile)
{
    QProcess run;
    run.start(QStandardPaths::findExecutable(QStringLiteral("convert")),
              QStringList(arguments) << QStringLiteral("-profile") << profileFile << file);
    run.waitForFinished(30000);
    return run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

// The APP2 segments of a JPEG named "ICC_PROFILE", in the order they come.
inline int iccSegmentsOf(const QByteArray &jpeg)
{
    int count = 0;
    for (qsizetype at = 2; at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF;) {
        const quint8 marker = quint8(jpeg[at + 1]);
        if (marker == 0xDA)
            break;
        const int length = quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]);
        if (marker == 0xE2 && jpeg.mid(at + 4, 12) == QByteArray("ICC_PROFILE\0", 12))
            ++count;
        at += 2 + length;
    }
    return count;
}

} // namespace iccfixture
