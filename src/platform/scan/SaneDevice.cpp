/*
 * Wraps the SANE C interface for the rest of the scan code: it lists devices, opens one and owns
 * its handle, and reads and writes that device's options by name. Every option accessor first
 * finds the option through descriptor(), which walks the descriptors from index 1. value() reads
 * into a zero-padded buffer and converts the result by the option's type. setValue() turns a
 * QVariant into SANE words, or into a string padded to the option's size. The constraint readers
 * copy string lists, word lists and ranges into Qt types.
 */
#include "platform/scan/SaneDevice.h"

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <vector>

namespace scan {
namespace {

// A null C string, which SANE may give for a device's vendor, model or type, becomes a null
// QString.
QString text(SANE_String_Const s)
{
    return s ? QString::fromLocal8Bit(s) : QString();
}

double wordToNumber(SANE_Value_Type type, SANE_Word w)
{
    // SANE_Fixed is 16.16 fixed point, so the word 65536 becomes 1.0; integer words are taken as
    // they are.
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

SANE_Word numberToWord(SANE_Value_Type type, double v)
{
    // Integers are rounded to the nearest value, with halves going away from zero: 2.5 becomes 3
    // and -2.5 becomes -3.
    return type == SANE_TYPE_FIXED ? SANE_FIX(v) : SANE_Word(std::lround(v));
}

} // namespace

QString DeviceInfo::label() const
{
    // Joining and then trimming leaves no stray space when vendor or model is empty. For example,
    // vendor "" and model "X" give "X (name)", and both empty give just the name.
    const QString product = QStringList{vendor, model}.join(QLatin1Char(' ')).trimmed();
    return product.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(product, name);
}

ScanError discoverDevices(bool localOnly, QList<DeviceInfo> &devices)
{
    // Cleared first, so a failed search leaves the list empty rather than stale.
    devices.clear();
    const SANE_Device **list = nullptr;
    const SANE_Status status = sane_get_devices(&list, localOnly ? SANE_TRUE : SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        return ScanError::fromSaneStatus(status);
    // SANE's list ends with a null entry; a null list counts as no devices.
    for (int i = 0; list && list[i]; ++i)
        devices.append({text(list[i]->name), text(list[i]->vendor), text(list[i]->model), text(list[i]->type)});
    return {};
}

ScanError SaneDevice::open(const QString &name, std::unique_ptr<SaneDevice> &device)
{
    // Reset first, so on failure the caller holds no device.
    device.reset();
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(name.toLocal8Bit().constData(), &handle);
    if (status != SANE_STATUS_GOOD)
        return ScanError::fromSaneStatus(status);
    device.reset(new SaneDevice(name, handle));
    return {};
}

SaneDevice::~SaneDevice()
{
    sane_cancel(m_handle);
    sane_close(m_handle);
}

const SANE_Option_Descriptor *SaneDevice::descriptor(const QString &option, int *index) const
{
    // Option 0 is the option count; descriptors are looked up afresh because a change
    // of one option can reload the others (SANE_INFO_RELOAD_OPTIONS).
    const QByteArray wanted = option.toLatin1();
    // The loop ends at the first index with no descriptor, which is past the last option. Group
    // entries are skipped because they only head sections and carry no value.
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(m_handle, i);
        if (!d)
            return nullptr;
        if (d->name && wanted == d->name && d->type != SANE_TYPE_GROUP) {
            if (index)
                *index = i;
            return d;
        }
    }
}

bool SaneDevice::isReadable(const QString &option) const
{
    const SANE_Option_Descriptor *d = descriptor(option);
    // Button options are left out because they have no value to read.
    return d && SANE_OPTION_IS_ACTIVE(d->cap) && (d->cap & SANE_CAP_SOFT_DETECT) && d->type != SANE_TYPE_BUTTON;
}

bool SaneDevice::isSettable(const QString &option) const
{
    const SANE_Option_Descriptor *d = descriptor(option);
    return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

std::optional<QVariant> SaneDevice::value(const QString &option) const
{
    int index = 0;
    const SANE_Option_Descriptor *d = descriptor(option, &index);
    // A size of zero or less leaves nothing to read.
    if (!d || !isReadable(option) || d->size <= 0)
        return std::nullopt;
    // The extra zero byte keeps a string terminated even when the backend fills all d->size bytes.
    std::vector<char> buffer(size_t(d->size) + 1, 0);
    if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    SANE_Word word;
    switch (d->type) {
    case SANE_TYPE_BOOL:
        // The value is copied out because a char buffer need not be aligned for a SANE_Word; only
        // the first element of an array is read.
        std::memcpy(&word, buffer.data(), sizeof word);
        return QVariant(word != SANE_FALSE);
    case SANE_TYPE_INT:
        std::memcpy(&word, buffer.data(), sizeof word);
        return QVariant(int(word));
    case SANE_TYPE_FIXED:
        std::memcpy(&word, buffer.data(), sizeof word);
        return QVariant(SANE_UNFIX(word));
    case SANE_TYPE_STRING:
        return QVariant(QString::fromLocal8Bit(buffer.data()));
    default:
        return std::nullopt;
    }
}

double SaneDevice::number(const QString &option, double fallback) const
{
    const std::optional<QVariant> v = value(option);
    if (!v)
        return fallback;
    bool ok = false;
    const double n = v->toDouble(&ok);
    return ok ? n : fallback;
}

ScanError SaneDevice::setValue(const QString &option, const QVariant &value)
{
    int index = 0;
    const SANE_Option_Descriptor *d = descriptor(option, &index);
    if (!d)
        return ScanError::fromSaneStatus(SANE_STATUS_INVAL, QStringLiteral("the device has no option \"%1\"").arg(option));
    if (!isSettable(option))
        return ScanError::fromSaneStatus(SANE_STATUS_INVAL, QStringLiteral("option \"%1\" cannot be set now").arg(option));

    SANE_Status status = SANE_STATUS_GOOD;
    SANE_Int info = 0;
    switch (d->type) {
    case SANE_TYPE_BOOL:
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
        // An array option gets the value in every element.
        const size_t count = std::max<size_t>(1, size_t(d->size) / sizeof(SANE_Word));
        const SANE_Word word = d->type == SANE_TYPE_BOOL ? (value.toBool() ? SANE_TRUE : SANE_FALSE)
                                                         : numberToWord(d->type, value.toDouble());
        std::vector<SANE_Word> words(count, word);
        status = sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, words.data(), &info);
        break;
    }
    case SANE_TYPE_STRING: {
        QByteArray bytes = value.toString().toLocal8Bit();
        // The string needs room for its terminator, so an option of size 8 takes at most 7 bytes.
        // It is then padded with zeros to the full size, which the backend may read.
        if (bytes.size() >= d->size)
            return ScanError::fromSaneStatus(SANE_STATUS_INVAL, QStringLiteral("value too long for option \"%1\"").arg(option));
        bytes.resize(d->size, '\0');
        status = sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, bytes.data(), &info);
        break;
    }
    case SANE_TYPE_BUTTON:
        // Pressing a button passes no value.
        status = sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, nullptr, &info);
        break;
    default:
        status = SANE_STATUS_UNSUPPORTED;
        break;
    }
    return ScanError::fromSaneStatus(status, QStringLiteral("option \"%1\"").arg(option));
}

QStringList SaneDevice::stringList(const QString &option) const
{
    QStringList out;
    const SANE_Option_Descriptor *d = descriptor(option);
    if (d && d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const *s = d->constraint.string_list; s && *s; ++s)
            out.append(QString::fromLocal8Bit(*s));
    }
    return out;
}

QList<double> SaneDevice::wordList(const QString &option) const
{
    QList<double> out;
    const SANE_Option_Descriptor *d = descriptor(option);
    if (d && d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
        const SANE_Word *list = d->constraint.word_list;   // list[0] is the count
        // The elements run from index 1 to list[0] inclusive.
        for (SANE_Word i = 1; i <= list[0]; ++i)
            out.append(wordToNumber(d->type, list[i]));
    }
    return out;
}

std::optional<OptionRange> SaneDevice::range(const QString &option) const
{
    const SANE_Option_Descriptor *d = descriptor(option);
    if (!d || d->constraint_type != SANE_CONSTRAINT_RANGE || !d->constraint.range)
        return std::nullopt;
    const SANE_Range *r = d->constraint.range;
    return OptionRange{wordToNumber(d->type, r->min), wordToNumber(d->type, r->max), wordToNumber(d->type, r->quant)};
}

} // namespace scan
