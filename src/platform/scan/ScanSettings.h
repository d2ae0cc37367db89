#pragma once

#include "platform/scan/ScanError.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sane/sane.h>

#include <optional>

namespace scan {

class SaneDevice;

// The three kinds of scan the program offers, whatever a device calls its modes.
enum class ScanKind { Lineart, Gray, Color };
QString scanKindName(ScanKind kind);   // "Lineart", "Gray", "Color"

// A scan area in inches: the left and top edges and the right and bottom edges.
struct ScanArea {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const ScanArea &) const = default;
};

// What the user asked of the next acquisitions. Unset parts leave the device's own
// value; set parts are fitted to what the device offers when they are applied.
struct ScanSettings {
    std::optional<ScanKind> kind;
    std::optional<double> resolution;   // dots per inch
    std::optional<QString> source;      // one of the device's source names
    std::optional<ScanArea> area;
    // Device options by SANE name, applied in this order after the ones above; one that
    // is inactive at that moment is passed over.
    QList<QPair<QString, QVariant>> deviceOptions;

    // Replaces an earlier value of the option in place, so the order stays the first one.
    void setDeviceOption(const QString &name, const QVariant &value);
};

// What a device offers for the settings dialog, read from its option descriptors.
struct DeviceProfile {
    QString deviceName;

    QList<ScanKind> kinds;               // empty: the device has one fixed mode
    std::optional<ScanKind> kind;

    bool hasResolution = false;
    QList<double> resolutions;           // the device's list, or empty for a range
    double resolutionMin = 0;
    double resolutionMax = 0;
    double resolutionStep = 0;
    double resolution = 0;

    QStringList sources;
    QString source;

    bool hasArea = false;
    ScanArea area;                       // the device's current area, inches
    ScanArea bounds;                     // smallest left/top and largest right/bottom, inches
};

// A source that feeds sheets one after another (document feeder, duplex unit).
bool isFeederSource(const QString &source);

// Geometry option values to and from inches. Pixels count at dpi dots per inch; a
// device that names no unit is taken to count pixels.
double toInches(double value, SANE_Unit unit, double dpi);
double fromInches(double inches, SANE_Unit unit, double dpi);

// The nearest value an option allows: a list member, or a range value clamped and
// rounded to its step.
double fitToList(double wanted, const QList<double> &allowed);
double fitToRange(double wanted, double min, double max, double quant);

// On the SANE thread: applies settings to an open device, in the order source, mode,
// resolution, device options, area (pixel geometry depends on the resolution).
ScanError applySettings(SaneDevice &device, const ScanSettings &settings);

// On the SANE thread: what the device offers and its current values.
DeviceProfile readProfile(const SaneDevice &device);

// On the SANE thread: the device's resolution across and down, dots per inch.
double resolutionX(const SaneDevice &device);
double resolutionY(const SaneDevice &device);

} // namespace scan
