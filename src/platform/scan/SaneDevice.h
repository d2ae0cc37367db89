#pragma once

#include "platform/scan/ScanError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sane/sane.h>

#include <memory>
#include <optional>

namespace scan {

// A device as discovery lists it.
struct DeviceInfo {
    QString name;      // what sane_open takes, e.g. "test:0"
    QString vendor;
    QString model;
    QString type;

    // "Vendor Model (name)", for lists shown to the user.
    QString label() const;
};

// Lists the devices SANE can reach. localOnly leaves out network backends, which can
// take seconds to answer. Runs on the SANE thread.
ScanError discoverDevices(bool localOnly, QList<DeviceInfo> &devices);

struct OptionRange {
    double min = 0;
    double max = 0;
    double quant = 0;    // 0: any value
};

// An open SANE device with its options addressed by name. Lives on the SANE thread;
// closing it (the destructor) ends any scan first.
class SaneDevice {
public:
    static ScanError open(const QString &name, std::unique_ptr<SaneDevice> &device);
    ~SaneDevice();
    SaneDevice(const SaneDevice &) = delete;
    SaneDevice &operator=(const SaneDevice &) = delete;

    SANE_Handle handle() const { return m_handle; }
    const QString &name() const { return m_name; }

    // The option's descriptor, or nullptr when the device has no such option.
    const SANE_Option_Descriptor *descriptor(const QString &option, int *index = nullptr) const;
    // Present, active and readable.
    bool isReadable(const QString &option) const;
    // Present, active and settable by software.
    bool isSettable(const QString &option) const;

    // bool, int, double (SANE_Fixed) or QString; the first element of an array option.
    std::optional<QVariant> value(const QString &option) const;
    // A number option as double, or fallback.
    double number(const QString &option, double fallback = 0) const;
    // value is converted to the option's type; a button option is pressed.
    ScanError setValue(const QString &option, const QVariant &value);

    QStringList stringList(const QString &option) const;
    QList<double> wordList(const QString &option) const;
    std::optional<OptionRange> range(const QString &option) const;

private:
    SaneDevice(const QString &name, SANE_Handle handle) : m_name(name), m_handle(handle) {}

    QString m_name;
    SANE_Handle m_handle;
};

} // namespace scan
