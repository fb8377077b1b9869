#include "blockview.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr unsigned char marker = 0xee;
} // namespace

void BlockView::attach()
{
    std::memset(data, 0, sizeof data);
    sharedView = data;
}

void BlockView::detach()
{
    sharedView = nullptr;
}

void BlockView::mark()
{
    std::memset(data, marker, sizeof data);
}

bool BlockView::untouched() const
{
    return std::all_of(std::begin(data), std::end(data), [](unsigned char c) { return c == marker; });
}

QByteArray BlockView::bytes() const
{
    return QByteArray(reinterpret_cast<const char *>(data), int(sizeof data));
}

CruiseBlockReader::Reading BlockView::reading() const
{
    return CruiseBlockReader::decode(bytes());
}
