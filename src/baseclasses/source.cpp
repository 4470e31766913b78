// CSource: the pin array of a source filter and its state lock.
#include "source.h"

#include <new>

// Keeps the source's pins in an array that changes as pins are made and destroyed, and looks them
// up by index, text id or pointer. The methods share stateLock, which the pins use as well, and
// one holding it may call another that takes it again.
CSource::CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* phr)
    : CBaseFilter(name, outer, &stateLock, clsid, phr) {}

CSource::~CSource() {
    // Each pin takes itself out of the array as it is destroyed.
    while (pinCount > 0) {
        int before = pinCount;
        delete streams[pinCount - 1];
        // Without this, a pin that did not take itself out would keep the loop going for ever.
        if (pinCount == before)
            pinCount--;
    }
    delete[] streams;
}

int CSource::GetPinCount() {
    CAutoLock lock(&stateLock);
    return pinCount;
}

CBasePin* CSource::GetPin(int n) {
    CAutoLock lock(&stateLock);
    if (n < 0 || n >= pinCount)
        return nullptr;
    return streams[n];
}

HRESULT STDMETHODCALLTYPE CSource::FindPin(LPCWSTR id, IPin** found) {
    if (!found)
        return E_POINTER;
    *found = nullptr;
    if (!id)
        return E_POINTER;
    // Decimal digits only, few enough not to overflow.
    int number = 0;
    int digits = 0;
    for (const WCHAR* c = id; *c; c++, digits++) {
        // A tenth digit is refused, so the largest number is 999999999, which fits an int.
        if (*c < L'0' || *c > L'9' || digits >= 9)
            return VFW_E_NOT_FOUND;
        number = number * 10 + (*c - L'0');
    }
    if (digits == 0)
        return VFW_E_NOT_FOUND;
    // Held from the lookup through AddRef, so the pin cannot leave the array in between. Id "3"
    // gives index 2; "0" gives -1, which GetPin turns down.
    CAutoLock lock(&stateLock);
    CBasePin* pin = GetPin(number - 1);
    if (!pin)
        return VFW_E_NOT_FOUND;
    *found = pin;
    pin->AddRef();
    return S_OK;
}

int CSource::FindPinNumber(IPin* pin) {
    CAutoLock lock(&stateLock);
    for (int i = 0; i < pinCount; i++) {
        if (static_cast<IPin*>(streams[i]) == pin)
            return i;
    }
    return -1;
}

HRESULT CSource::AddPin(CSourceStream* pin) {
    CAutoLock lock(&stateLock);
    // The old array stays until the new one is filled, so a failed allocation changes nothing.
    auto* grown = new (std::nothrow) CSourceStream*[pinCount + 1];
    if (!grown)
        return E_OUTOFMEMORY;
    for (int i = 0; i < pinCount; i++)
        grown[i] = streams[i];
    grown[pinCount] = pin;
    delete[] streams;
    streams = grown;
    pinCount++;
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin) {
    CAutoLock lock(&stateLock);
    for (int i = 0; i < pinCount; i++) {
        if (streams[i] != pin)
            continue;
        // Closes the gap: removing B from A, B, C moves C to index 1, so its id changes from 3 to
        // 2.
        for (int j = i + 1; j < pinCount; j++)
            streams[j - 1] = streams[j];
        pinCount--;
        if (pinCount == 0) {
            delete[] streams;
            streams = nullptr;
        }
        IncrementPinVersion();
        return S_OK;
    }
    return S_FALSE;
}
