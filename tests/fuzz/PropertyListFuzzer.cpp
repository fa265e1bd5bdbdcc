// libFuzzer entry: the property-list reader, strict and salvaging, over arbitrary bytes. A
// salvaged document must never hold more than the strict reader would refuse to give, and
// what it holds must write out again.
#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto strict = PropertyList::read(xml);
    QStringList problems;
    const auto salvaged = PropertyList::readSalvaging(xml, &problems);
    // A document the strict reader accepts is salvaged whole and without a problem (compared
    // as written out: NaN is not equal to itself).
    const QByteArray written = salvaged ? PropertyList::write(*salvaged) : QByteArray();
    if (strict && (!salvaged || PropertyList::write(*strict) != written || !problems.isEmpty()))
        std::abort();
    return 0;
}
