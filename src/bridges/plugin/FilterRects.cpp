/*
 * Chooses between the rectangles in the big-document record and those in the filter record itself,
 * with one test shared by the reader and the three setters, so that all of them agree on the
 * place.
 */
#include "bridges/plugin/FilterRects.h"

namespace FilterRects {

namespace {
bool usesBigDocument(const HostFilterRecord& record)
{
    return record.bigDocumentData && record.bigDocumentData->pluginUsing32BitCoordinates;
}
} // namespace

HostRect32 filterRect(const HostFilterRecord& record)
{
    return usesBigDocument(record) ? record.bigDocumentData->filterRect32 : record.filterRect;
}

// Both branches are lvalues of one type, so the assignment lands in the chosen field itself.
void setInRect(HostFilterRecord& record, const HostRect32& rect)
{
    (usesBigDocument(record) ? record.bigDocumentData->inRect32 : record.inRect) = rect;
}

void setOutRect(HostFilterRecord& record, const HostRect32& rect)
{
    (usesBigDocument(record) ? record.bigDocumentData->outRect32 : record.outRect) = rect;
}

void setMaskRect(HostFilterRecord& record, const HostRect32& rect)
{
    (usesBigDocument(record) ? record.bigDocumentData->maskRect32 : record.maskRect) = rect;
}

} // namespace FilterRects
