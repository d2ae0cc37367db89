#pragma once

#include "platform/scan/SaneDevice.h"
#include "platform/scan/SaneThread.h"
#include "platform/scan/ScanControl.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <QString>

#include <gtest/gtest.h>

// Points SANE at a private configuration that loads only its "test" backend, with two
// virtual devices ("test:0" and "test:1"), so no test probes real or network scanners.
// Call it before the process first opens a scanning session: SANE reads its
// configuration once, when the session opens, and keeps it for the life of the process.
inline QString useSaneTestBackend()
{
    static const QString dir = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/sane-config");
        QDir().mkpath(path);
        const std::pair<const char *, const char *> files[] = {
            {"dll.conf", "test\n"},
            {"test.conf", "number_of_devices 2\n"},
        };
        // Each file is replaced whole, so a process opening its session never reads one
        // half written.
        for (const auto &[name, text] : files) {
            QSaveFile file(path + QLatin1Char('/') + QLatin1String(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !file.commit())
                ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
        }
        qputenv("SANE_CONFIG_DIR", path.toLocal8Bit());
        return path;
    }();
    return dir;
}

// Puts back, on both test devices themselves, the start values of the options a test may
// change through the settings dialog or the device (source, mode, depth, resolution): the
// dialog shows and applies what a device holds, and the backend keeps what the test before
// left for the life of the process.
inline void resetTestDevices()
{
    scan::SaneThread::instance().call([] {
        if (scan::ensureSaneSession() != SANE_STATUS_GOOD)
            return;
        const std::pair<const char *, QVariant> startValues[] = {
            {"source", QStringLiteral("Flatbed")}, {"mode", QStringLiteral("Gray")}, {"depth", 8},
            {"resolution", 50}, {"three-pass-order", QStringLiteral("RGB")},
        };
        for (const char *name : {"test:0", "test:1"}) {
            std::unique_ptr<scan::SaneDevice> device;
            if (scan::SaneDevice::open(QString::fromLatin1(name), device).isError() || !device)
                continue;
            for (const auto &[option, value] : startValues) {
                if (device->isSettable(QString::fromLatin1(option)))
                    device->setValue(QString::fromLatin1(option), value);
            }
        }
    });
}

// Options every scan of a test sets on the test device, because the backend keeps option
// values for the life of the process and one test must not inherit another's.
//
// read-delay: the backend's reader thread is stopped with an asynchronous thread cancel
// at the end of every frame; when that lands inside malloc or free the next frame hangs
// for ever (about one scan in a thousand). A delay of 1 ms after each buffer keeps the
// reader asleep at that moment and costs nothing noticeable.
inline void useTestDeviceDefaults(ScanControl &control)
{
    resetTestDevices();
    control.SetDeviceOption("hand-scanner", false);
    control.SetDeviceOption("three-pass", false);
    control.SetDeviceOption("read-return-value", "Default");
    control.SetDeviceOption("read-delay", true);
    control.SetDeviceOption("read-delay-duration", 1000);
    control.SetDeviceOption("test-picture", "Solid black");
}
