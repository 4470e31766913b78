// The enumerators of the layer (a filter's pins, a pin's media types) as one walk by position
// over what their owner hands out; a change of the owner's version puts the walk out of sync.
#pragma once

#include "combase.h"

#include <vfwmsgs.h>

#include <ComPtr.h>

#include <new>

// Positions describes the walk:
//   Owner, Interface (IEnumXxx) and Item (what Next hands out);
//   Name() and Iid() of the enumerator;
//   Version(owner): the owner's current version;
//   Has(owner, position): whether an item stands at position;
//   Fetch(owner, position, item): true with the item handed out (the caller releases it).
template <class Positions>
class CPositionEnum : public CSingleInterface<typename Positions::Interface> {
public:
    using Owner = typename Positions::Owner;
    using Interface = typename Positions::Interface;
    using Item = typename Positions::Item;

    // copyFrom: the enumerator to clone, whose position and version this one starts from.
    CPositionEnum(Owner* owner, const CPositionEnum* copyFrom)
        : CSingleInterface<Interface>(Positions::Name(), Positions::Iid(), 1),
          owner(ComPtr<Owner>::Share(owner)), position(copyFrom ? copyFrom->position : 0),
          version(copyFrom ? copyFrom->version : Positions::Version(owner)) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override {
        if (!items)
            return E_POINTER;
        if (!fetched && count != 1)
            return E_INVALIDARG;
        if (fetched)
            *fetched = 0;
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG n = 0;
        while (n < count && Positions::Fetch(owner.Get(), position, &items[n])) {
            position++;
            n++;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }

    // Past the end it stops at the end and answers S_FALSE.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG n = 0;
        while (n < count && Positions::Has(owner.Get(), position)) {
            position++;
            n++;
        }
        return n == count ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Reset() override {
        version = Positions::Version(owner.Get());
        position = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(Interface** copy) override {
        if (!copy)
            return E_POINTER;
        *copy = nullptr;
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        *copy = new (std::nothrow) CPositionEnum(owner.Get(), this);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    bool OutOfSync() const { return Positions::Version(owner.Get()) != version; }

    const ComPtr<Owner> owner;
    int position;
    LONG version;
};
