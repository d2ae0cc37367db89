#include "support/PeerReaders.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace peers {
namespace {

// What a program writes on its standard output (empty when it is missing or fails).
QByteArray outputOf(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return {};
    QProcess run;
    run.start(program, arguments);
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return {};
    return run.readAllStandardOutput();
}

// The system's Python first: Pillow comes with it as a Debian package, while a Python of
// the user's own, earlier on the path, may lack it.
QString python()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

const QString kPillowAsPng = QStringLiteral(
    "import sys\n"
    "from PIL import Image\n"
    "image = Image.open(sys.argv[1])\n"
    "image.seek(int(sys.argv[2]))\n"
    "image.convert('RGBA').save(sys.stdout.buffer, 'PNG')\n");

} // namespace

QImage magickReading(const QString &path, int frame)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    const QByteArray png = outputOf(convert, {QStringLiteral("%1[%2]").arg(path).arg(frame), QStringLiteral("png32:-")});
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

QImage pillowReading(const QString &path, int frame)
{
    const QByteArray png = outputOf(python(), {QStringLiteral("-c"), kPillowAsPng, path, QString::number(frame)});
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

bool hasConvert()
{
    return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
}

bool hasPillow()
{
    return !outputOf(python(), {QStringLiteral("-c"), QStringLiteral("import PIL; print(1)")}).isEmpty();
}

} // namespace peers
