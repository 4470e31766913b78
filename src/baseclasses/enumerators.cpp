// What the pin and media-type enumerators hand out (the walk itself is CPositionEnum).
#include "amfilter.h"

// Answers a walk's question for one position: false means nothing stands there, true hands the
// item over for the caller to release. A pin goes out with a reference added, a media type as a
// task-allocated copy.
bool PinPositions::Fetch(CBaseFilter* filter, int position, IPin** pin) {
    if (position >= filter->GetPinCount())
        return false;
    CBasePin* found = filter->GetPin(position);
    if (!found)
        return false;
    found->AddRef();
    *pin = found;
    return true;
}

bool MediaTypePositions::Has(CBasePin* pin, int position) {
    CMediaType type;
    return pin->GetMediaType(position, &type) == S_OK;
}

bool MediaTypePositions::Fetch(CBasePin* pin, int position, AM_MEDIA_TYPE** type) {
    CMediaType found;
    if (pin->GetMediaType(position, &found) != S_OK)
        return false;
    // The local type frees its format block on return, so the caller gets a separate copy.
    AM_MEDIA_TYPE* copy = CreateMediaType(&found);
    if (!copy)
        return false;
    *type = copy;
    return true;
}
