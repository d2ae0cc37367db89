/*
 * Translates the program's scan settings into SANE device options and reads a device's options
 * back into a profile for the settings dialog. applySettings sets the source, then mode and depth,
 * resolution, free-form device options and last the area, because geometry in pixels is converted
 * at the resolution in force when it is set. Modes are matched by the words in the backend's own
 * mode names through classifyMode, and modeFor picks the best-ranked one or falls back to 1-bit
 * grey for line-art. Wanted values are fitted to an option's word list or range before they are
 * set. readProfile runs the same modeFor test for each kind, so the dialog offers only kinds that
 * applySettings can set, and it reports geometry in inches.
 */
#include "platform/scan/ScanSettings.h"

#include "platform/scan/SaneDevice.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace scan {
namespace {

// Millimetres in one inch, used for geometry options whose unit is SANE_UNIT_MM.
constexpr double kMillimetresPerInch = 25.4;

// Standard SANE option names: a combined resolution option beside separate X and Y ones, and one
// option per edge of the scan area.
const QString kMode = QStringLiteral(SANE_NAME_SCAN_MODE);
const QString kDepth = QStringLiteral(SANE_NAME_BIT_DEPTH);
const QString kSource = QStringLiteral(SANE_NAME_SCAN_SOURCE);
const QString kResolution = QStringLiteral(SANE_NAME_SCAN_RESOLUTION);
const QString kResolutionX = QStringLiteral(SANE_NAME_SCAN_X_RESOLUTION);
const QString kResolutionY = QStringLiteral(SANE_NAME_SCAN_Y_RESOLUTION);
const QString kLeft = QStringLiteral(SANE_NAME_SCAN_TL_X);
const QString kTop = QStringLiteral(SANE_NAME_SCAN_TL_Y);
const QString kRight = QStringLiteral(SANE_NAME_SCAN_BR_X);
const QString kBottom = QStringLiteral(SANE_NAME_SCAN_BR_Y);

// Backends name their modes freely ("Lineart", "Binary", "Black & White", "Gray",
// "Grayscale", "Color", "24bit Color"); the kind is read from the words.
std::optional<ScanKind> classifyMode(const QString &mode)
{
    // Lower-cased once so every test ignores case. The line-art words are tested first, so a name
    // holding both line-art and grey words, such as "Gray Halftone", counts as line-art; "bw"
    // counts only when it is the whole name.
    const QString m = mode.toLower();
    if (m.contains(QLatin1String("lineart")) || m.contains(QLatin1String("binary")) || m.contains(QLatin1String("black"))
        || m.contains(QLatin1String("halftone")) || m.contains(QLatin1String("threshold")) || m == QLatin1String("bw"))
        return ScanKind::Lineart;
    if (m.contains(QLatin1String("gray")) || m.contains(QLatin1String("grey")))
        return ScanKind::Gray;
    if (m.contains(QLatin1String("color")) || m.contains(QLatin1String("colour")) || m.contains(QLatin1String("rgb")))
        return ScanKind::Color;
    // A name with none of these words belongs to no kind and is never chosen for a scan.
    return std::nullopt;
}

// How to ask a device for a kind of scan: one of its modes, and a depth when the device
// has a depth option (line-art on a device without a line-art mode is 1-bit grey).
struct ModeChoice {
    // The device's own mode string, passed back to it unchanged.
    QString mode;
    // Unset means the depth option is left as the device has it.
    std::optional<int> depth;
};

// Returns nothing when the device has no mode list or its mode option cannot be set now, and
// nothing for a kind none of its modes match.
std::optional<ModeChoice> modeFor(const SaneDevice &device, ScanKind kind)
{
    const QStringList modes = device.stringList(kMode);
    if (modes.isEmpty() || !device.isSettable(kMode))
        return std::nullopt;
    // Empty when depth cannot be set, so no depth is chosen and the fallback below cannot apply.
    const QList<double> depths = device.isSettable(kDepth) ? device.wordList(kDepth) : QList<double>();

    // The standard name first, then any other match, a halftone mode last.
    QString best;
    // Worked example: for Gray with modes "Grayscale", "Gray", the exact "Gray" ranks 0 and wins
    // though it comes second; for Lineart with "Halftone", "Binary", "Binary" ranks 1 and beats
    // "Halftone" at 2. Equal ranks keep the earlier mode because the test is strict.
    int bestRank = std::numeric_limits<int>::max();
    for (const QString &mode : modes) {
        if (classifyMode(mode) != kind)
            continue;
        const int rank = mode == scanKindName(kind) ? 0 : mode.contains(QLatin1String("halftone"), Qt::CaseInsensitive) ? 2 : 1;
        if (rank < bestRank) {
            best = mode;
            bestRank = rank;
        }
    }
    if (!best.isEmpty()) {
        ModeChoice choice{best, std::nullopt};
        // Line-art wants 1 bit, grey and colour 8; a depth missing from the device's list stays
        // unset and the device keeps its own.
        const int wantedDepth = kind == ScanKind::Lineart ? 1 : 8;
        if (depths.contains(wantedDepth))
            choice.depth = wantedDepth;
        return choice;
    }
    // Line-art through a grey mode at depth 1. The recursive call asks for Gray, so it cannot
    // reach this branch again.
    if (kind == ScanKind::Lineart && depths.contains(1)) {
        if (const auto gray = modeFor(device, ScanKind::Gray))
            return ModeChoice{gray->mode, 1};
    }
    return std::nullopt;
}

// Mirrors the fallback in modeFor: a grey mode read back at depth 1 is reported as line-art, so
// the dialog shows the kind that was asked for.
std::optional<ScanKind> currentKind(const SaneDevice &device)
{
    const std::optional<QVariant> mode = device.value(kMode);
    if (!mode)
        return std::nullopt;
    std::optional<ScanKind> kind = classifyMode(mode->toString());
    if (kind == ScanKind::Gray && device.isReadable(kDepth) && device.number(kDepth) == 1)
        kind = ScanKind::Lineart;
    return kind;
}

// A word list wins over a range; an option with neither constraint takes the wanted value
// unchanged.
double fitToOption(const SaneDevice &device, const QString &option, double wanted)
{
    const QList<double> list = device.wordList(option);
    if (!list.isEmpty())
        return fitToList(wanted, list);
    if (const auto r = device.range(option))
        return fitToRange(wanted, r->min, r->max, r->quant);
    return wanted;
}

// Reported values under 25 dpi are taken as meaningless, and 200 dpi is used in their place.
constexpr double kLowestUsefulDpi = 25;
constexpr double kDefaultDpi = 200;

ScanError setResolution(SaneDevice &device, std::optional<double> wanted)
{
    // Each of the three options is handled on its own, so a device with separate X and Y options
    // gets both set to the same target.
    for (const QString &option : {kResolution, kResolutionX, kResolutionY}) {
        if (!device.isSettable(option))
            continue;
        const double current = device.number(option);
        // A device may report a meaningless value before its resolution was ever set (the
        // SANE test device says 50/65536 dpi); without a wish such a value becomes a
        // document resolution instead of a page of a few pixels.
        const double usable = current >= kLowestUsefulDpi ? current : kDefaultDpi;
        // Worked example without a wish: the device reports 50/65536, usable becomes 200, and a
        // list {75, 150, 300} fits that to 150, which differs from current and is therefore set.
        const double target = fitToOption(device, option, wanted.value_or(usable));
        // Without a wish the device's value stays, unless the device's own value lies
        // outside what it allows.
        if (!wanted && target == current)
            continue;
        // The first failing option stops the loop and its error is returned.
        if (ScanError e = device.setValue(option, target); e.isError())
            return e;
    }
    return {};
}

ScanError setArea(SaneDevice &device, const ScanArea &area)
{
    const QString edges[4] = {kLeft, kTop, kRight, kBottom};
    for (const QString &edge : edges) {
        // All four edges must be settable; otherwise the area is skipped and success is returned.
        if (!device.isSettable(edge))
            return {};   // a device with a fixed area scans what it scans
    }
    // Read here rather than passed in, so in applySettings the resolution just set governs the
    // pixel conversion.
    const double dpiX = resolutionX(device);
    const double dpiY = resolutionY(device);
    auto deviceValue = [&](const QString &edge, double inches) {
        const SANE_Option_Descriptor *d = device.descriptor(edge);
        const double dpi = (edge == kLeft || edge == kRight) ? dpiX : dpiY;
        // Worked example: a left edge of 1.5 in becomes 450 at 300 dpi for a pixel unit, or 38.1
        // for SANE_UNIT_MM.
        double v = fromInches(inches, d->unit, dpi);
        if (const auto r = device.range(edge))
            v = fitToRange(v, r->min, r->max, r->quant);
        return v;
    };
    // Open the area fully first, so no backend refuses a left edge beyond the old right one.
    for (const QString &edge : {kRight, kBottom}) {
        // Only edges with a range are opened; an edge without one keeps its value until the loop
        // below.
        if (const auto r = device.range(edge)) {
            if (ScanError e = device.setValue(edge, r->max); e.isError())
                return e;
        }
    }
    // Left and top are set before right and bottom, which were just moved to their maximum.
    const std::pair<QString, double> values[4] = {{kLeft, area.left}, {kTop, area.top}, {kRight, area.right}, {kBottom, area.bottom}};
    for (const auto &[edge, inches] : values) {
        if (ScanError e = device.setValue(edge, deviceValue(edge, inches)); e.isError())
            return e;
    }
    return {};
}

} // namespace

// Also the preferred mode name in modeFor, where an exact match outranks other names.
QString scanKindName(ScanKind kind)
{
    switch (kind) {
    case ScanKind::Lineart: return QStringLiteral("Lineart");
    case ScanKind::Gray: return QStringLiteral("Gray");
    case ScanKind::Color: return QStringLiteral("Color");
    }
    // Reached only for a value outside the three enumerators, giving an empty string.
    return {};
}

// Names are kept unique by this search, so a repeated option updates its first entry.
void ScanSettings::setDeviceOption(const QString &name, const QVariant &value)
{
    for (auto &option : deviceOptions) {
        if (option.first == name) {
            option.second = value;
            return;
        }
    }
    deviceOptions.append({name, value});
}

bool isFeederSource(const QString &source)
{
    // Matches names such as "ADF Front" or "Automatic Document Feeder" but not "Flatbed".
    const QString s = source.toLower();
    return s.contains(QLatin1String("adf")) || s.contains(QLatin1String("feeder")) || s.contains(QLatin1String("duplex"));
}

double toInches(double value, SANE_Unit unit, double dpi)
{
    // Millimetres divide by 25.4; any other unit is treated as pixels and divided by dpi. A dpi of
    // 0 or less yields 0 instead of dividing by zero.
    if (unit == SANE_UNIT_MM)
        return value / kMillimetresPerInch;
    return dpi > 0 ? value / dpi : 0;
}

double fromInches(double inches, SANE_Unit unit, double dpi)
{
    // Inverse of toInches; for pixels a dpi of 0 gives 0.
    if (unit == SANE_UNIT_MM)
        return inches * kMillimetresPerInch;
    return inches * dpi;
}

// An empty list returns wanted unchanged; on equal distance the earlier entry stays because the
// test is strict. Example: 200 in {150, 250} gives 150.
double fitToList(double wanted, const QList<double> &allowed)
{
    double best = wanted;
    double distance = std::numeric_limits<double>::infinity();
    for (double v : allowed) {
        if (std::abs(v - wanted) < distance) {
            best = v;
            distance = std::abs(v - wanted);
        }
    }
    return best;
}

double fitToRange(double wanted, double min, double max, double quant)
{
    // Clamping to max(min, max) keeps std::clamp's lower bound from exceeding its upper one. The
    // step rounding is capped again because rounding up can pass the top: min 0, max 10, quant 4,
    // wanted 10 rounds to 12 and is cut to 10; min 50, quant 25, wanted 333 gives 325.
    double v = std::clamp(wanted, min, std::max(min, max));
    if (quant > 0)
        v = std::min(min + std::round((v - min) / quant) * quant, std::max(min, max));
    return v;
}

ScanError applySettings(SaneDevice &device, const ScanSettings &settings)
{
    // A source the device does not list is ignored rather than sent.
    if (settings.source && device.isSettable(kSource) && device.stringList(kSource).contains(*settings.source)) {
        if (ScanError e = device.setValue(kSource, *settings.source); e.isError())
            return e;
    }
    if (settings.kind) {
        // A kind the device cannot produce is ignored and the device keeps its mode.
        if (const auto choice = modeFor(device, *settings.kind)) {
            if (ScanError e = device.setValue(kMode, choice->mode); e.isError())
                return e;
            // Depth is set only after the mode and only while the depth option is still settable
            // then.
            if (choice->depth && device.isSettable(kDepth)) {
                if (ScanError e = device.setValue(kDepth, *choice->depth); e.isError())
                    return e;
            }
        }
    }
    // Resolution comes before the area, whose pixel conversion reads it.
    if (ScanError e = setResolution(device, settings.resolution); e.isError())
        return e;
    // Options go in the order stored in settings, so a later one can depend on an earlier one
    // having been set.
    for (const auto &[name, value] : settings.deviceOptions) {
        // An option that the other choices made inactive (three-pass outside colour) has
        // nothing to say for this scan; an option the device lacks is an error.
        if (device.descriptor(name) && !device.isSettable(name))
            continue;
        if (ScanError e = device.setValue(name, value); e.isError())
            return e;
    }
    // The area goes last, after everything that can change the resolution.
    if (settings.area) {
        if (ScanError e = setArea(device, *settings.area); e.isError())
            return e;
    }
    return {};
}

DeviceProfile readProfile(const SaneDevice &device)
{
    DeviceProfile profile;
    profile.deviceName = device.name();

    // A kind is offered only when modeFor would find a way to set it.
    for (ScanKind kind : {ScanKind::Lineart, ScanKind::Gray, ScanKind::Color}) {
        if (modeFor(device, kind))
            profile.kinds.append(kind);
    }
    profile.kind = currentKind(device);

    // The combined option is preferred; otherwise the X option stands for the resolution shown.
    const QString resolution = device.isSettable(kResolution) ? kResolution : kResolutionX;
    if (device.isSettable(resolution)) {
        profile.hasResolution = true;
        profile.resolutions = device.wordList(resolution);
        if (const auto r = device.range(resolution)) {
            profile.resolutionMin = r->min;
            profile.resolutionMax = r->max;
            profile.resolutionStep = r->quant;
        }
        // A list device also fills resolutions, a range device the min, max and step.
        profile.resolution = device.number(resolution);
    }

    if (device.isSettable(kSource)) {
        profile.sources = device.stringList(kSource);
        if (const auto v = device.value(kSource))
            profile.source = v->toString();
    }

    const QString edges[4] = {kLeft, kTop, kRight, kBottom};
    // The area is shown when all four edges can be read, even if setArea could not set them.
    profile.hasArea = true;
    for (const QString &edge : edges)
        profile.hasArea = profile.hasArea && device.isReadable(edge);
    if (profile.hasArea) {
        const double dpiX = resolutionX(device);
        const double dpiY = resolutionY(device);
        auto inches = [&](const QString &edge, double value) {
            return toInches(value, device.descriptor(edge)->unit, (edge == kLeft || edge == kRight) ? dpiX : dpiY);
        };
        profile.area = {inches(kLeft, device.number(kLeft)), inches(kTop, device.number(kTop)),
                        inches(kRight, device.number(kRight)), inches(kBottom, device.number(kBottom))};
        // Bounds start as the current area and each edge with a range takes its outer limit: the
        // minimum for left and top, the maximum for right and bottom.
        profile.bounds = profile.area;
        if (const auto r = device.range(kLeft))
            profile.bounds.left = inches(kLeft, r->min);
        if (const auto r = device.range(kTop))
            profile.bounds.top = inches(kTop, r->min);
        if (const auto r = device.range(kRight))
            profile.bounds.right = inches(kRight, r->max);
        if (const auto r = device.range(kBottom))
            profile.bounds.bottom = inches(kBottom, r->max);
    }
    return profile;
}

double resolutionX(const SaneDevice &device)
{
    // Falls back to the combined option when there is no separate X option.
    if (device.isReadable(kResolutionX))
        return device.number(kResolutionX);
    return device.number(kResolution);
}

double resolutionY(const SaneDevice &device)
{
    // Falls back to resolutionX, and so to the combined option, when there is no separate Y
    // option.
    if (device.isReadable(kResolutionY))
        return device.number(kResolutionY);
    return resolutionX(device);
}

} // namespace scan
