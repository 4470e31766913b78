// CMediaType and the helpers for bare AM_MEDIA_TYPE records. Format blocks live in task
// allocator memory so that types can cross module and interface boundaries.
#include "mtype.h"

#include <cstring>

// Keeps a media type as the owner of its format block and of one reference on pUnk, both given up
// on destruction. Copying goes through CopyMediaType, which duplicates the block and adds a
// reference, so two records do not share ownership. Set and the assignment operators release the
// old contents first, and a failed copy leaves an empty type. The format helpers keep pbFormat and
// cbFormat in step, and the free functions give bare records the same treatment.
CMediaType::CMediaType() : AM_MEDIA_TYPE() {
    // The base is zeroed beforehand because InitMediaType frees pbFormat and releases pUnk, which
    // must therefore be valid or null.
    InitMediaType();
}

CMediaType::CMediaType(const GUID* majorType) : AM_MEDIA_TYPE() {
    InitMediaType();
    majortype = *majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr) : AM_MEDIA_TYPE() {
    InitMediaType();
    HRESULT hr = CopyMediaType(this, &type);
    if (FAILED(hr)) {
        // The failed copy has left the source's GUIDs and flags behind but no owned pointers, so
        // this clears them without releasing anything of the source.
        InitMediaType();
        if (phr)
            *phr = hr;
    }
}

CMediaType::CMediaType(const CMediaType& type, HRESULT* phr)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(type), phr) {}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const CMediaType& type) {
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
    Set(type);
    return *this;
}

bool CMediaType::operator==(const CMediaType& type) const {
    // Sample size, the two flags and pUnk are not compared, so types that differ only in these are
    // equal.
    return IsEqualGUID(majortype, type.majortype) && IsEqualGUID(subtype, type.subtype) &&
           IsEqualGUID(formattype, type.formattype) && cbFormat == type.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, type.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& type) {
    return Set(static_cast<const AM_MEDIA_TYPE&>(type));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type) {
    // Freeing first would destroy the source when a type is assigned to itself.
    if (&type == this)
        return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &type);
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

BOOL CMediaType::IsValid() const {
    return !IsEqualGUID(majortype, GUID_NULL);
}

ULONG CMediaType::GetSampleSize() const {
    return IsFixedSize() ? lSampleSize : 0;
}

void CMediaType::SetSampleSize(ULONG size) {
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

void CMediaType::SetVariableSize() {
    // lSampleSize keeps its old value; GetSampleSize hides it by answering 0 for variable sizes.
    bFixedSizeSamples = FALSE;
}

void CMediaType::SetTemporalCompression(BOOL compressed) {
    bTemporalCompression = compressed;
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return TRUE;
    }
    BYTE* block = AllocFormatBuffer(length);
    if (!block)
        return FALSE;
    std::memcpy(block, format, length);
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    if (length == 0)
        return nullptr;
    // A block of the right length is reused with its old contents, so the caller has to fill it.
    if (pbFormat && cbFormat == length)
        return pbFormat;
    // The new block is allocated before the old one is freed, so a failure leaves the current
    // format intact.
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (length == 0)
        return nullptr;
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    if (pbFormat) {
        // Copies the shorter of the two lengths. Growing from 40 to 60 bytes keeps 40 and leaves
        // the last 20 undefined; shrinking to 20 keeps the first 20.
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
        CoTaskMemFree(pbFormat);
    }
    pbFormat = block;
    cbFormat = length;
    return block;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType() {
    ResetFormatBuffer();
    if (pUnk) {
        pUnk->Release();
        pUnk = nullptr;
    }
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    // An empty type counts as fixed size with samples of one byte.
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
}

// GUID_NULL in the given type acts as a wildcard, so one with just a major type matches any
// subtype and format. The format block is compared only when the given type names a format type.
BOOL CMediaType::MatchesPartial(const CMediaType* type) const {
    if (!IsEqualGUID(type->majortype, GUID_NULL) && !IsEqualGUID(majortype, type->majortype))
        return FALSE;
    if (!IsEqualGUID(type->subtype, GUID_NULL) && !IsEqualGUID(subtype, type->subtype))
        return FALSE;
    if (!IsEqualGUID(type->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, type->formattype))
            return FALSE;
        if (cbFormat != type->cbFormat)
            return FALSE;
        if (cbFormat && std::memcmp(pbFormat, type->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const {
    // A missing subtype alone does not make a type partial.
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

void WINAPI FreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.cbFormat != 0 || type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
        type.cbFormat = 0;
        type.pbFormat = nullptr;
    }
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source)
        return E_POINTER;
    *target = *source;
    // The plain assignment above copied the source's pointers. Each must now be replaced or given
    // its own reference, or both records would free the same things.
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            target->cbFormat = 0;
            // No reference has been added yet, so a pointer left here would make a later free
            // release the source's reference.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        // A length without a block, or a block without a length, becomes no format at all.
        target->cbFormat = 0;
        target->pbFormat = nullptr;
    }
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type)
        return nullptr;
    if (FAILED(CopyMediaType(type, source))) {
        // A failed copy owns neither a block nor a reference, so freeing the record itself is
        // enough.
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}
