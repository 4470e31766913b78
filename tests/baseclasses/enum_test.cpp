// The pin and media-type enumerators over a source with one pin that offers one type: each
// check runs on both.
#include "TestFilters.h"

#include <gtest/gtest.h>

namespace {

void Free(IPin* pin) {
    pin->Release();
}

void Free(AM_MEDIA_TYPE* type) {
    DeleteMediaType(type);
}

// bump: a change of what the enumerator walks (the filter's pins, the pin's types).
template <class Enum, class Item, class Bump> void WalkOneItem(Enum* items, Bump bump) {
    Item got[2] = {};
    ULONG fetched = 99;
    EXPECT_EQ(E_INVALIDARG, items->Next(2, got, nullptr));
    // Asked for two, it hands out the one there is.
    ASSERT_EQ(S_FALSE, items->Next(2, got, &fetched));
    ASSERT_EQ(1u, fetched);
    ASSERT_NE(nullptr, got[0]);
    Free(got[0]);
    EXPECT_EQ(S_FALSE, items->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);

    // Reset goes back to the start; a skip past the end stops at the end.
    ASSERT_EQ(S_OK, items->Reset());
    EXPECT_EQ(S_OK, items->Skip(0));
    EXPECT_EQ(S_OK, items->Skip(1));
    EXPECT_EQ(S_FALSE, items->Skip(1));
    ASSERT_EQ(S_OK, items->Reset());
    EXPECT_EQ(S_FALSE, items->Skip(5));
    EXPECT_EQ(S_FALSE, items->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);

    // A clone starts where its original stands, and walks on its own.
    ASSERT_EQ(S_OK, items->Reset());
    ComPtr<Enum> atStart;
    ASSERT_EQ(S_OK, items->Clone(atStart.Put()));
    ASSERT_EQ(S_OK, items->Skip(1));
    ComPtr<Enum> atEnd;
    ASSERT_EQ(S_OK, items->Clone(atEnd.Put()));
    EXPECT_EQ(S_FALSE, atEnd->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);
    ASSERT_EQ(S_OK, atStart->Next(1, got, nullptr));
    Free(got[0]);

    // After a change every call but Reset says so, and Reset takes the new state.
    bump();
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, items->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, items->Skip(1));
    ComPtr<Enum> copy;
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, items->Clone(copy.Put()));
    EXPECT_FALSE(copy);
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, atStart->Next(1, got, nullptr));
    ASSERT_EQ(S_OK, items->Reset());
    ASSERT_EQ(S_OK, items->Next(1, got, nullptr));
    Free(got[0]);
}

class EnumTest : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT hr = S_OK;
        source = new PushSource(nullptr, &hr);
        sourceRef = ComPtr<IBaseFilter>::Share(source);
        ASSERT_EQ(S_OK, hr);
        source->script.type = AudioType(MEDIASUBTYPE_PCM);
        output = ComPtr<IPin>(source->OutputPin());
    }

    PushSource* source = nullptr;
    ComPtr<IBaseFilter> sourceRef;
    ComPtr<IPin> output;
};

TEST_F(EnumTest, PinsWalkByPosition) {
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, sourceRef->EnumPins(pins.Put()));
    IPin* first = nullptr;
    ASSERT_EQ(S_OK, pins->Next(1, &first, nullptr));
    EXPECT_EQ(output.Get(), first);
    first->Release();
    ASSERT_EQ(S_OK, pins->Reset());
    WalkOneItem<IEnumPins, IPin*>(pins.Get(), [&] { source->IncrementPinVersion(); });
}

TEST_F(EnumTest, MediaTypesWalkByPosition) {
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, output->EnumMediaTypes(types.Put()));
    AM_MEDIA_TYPE* first = nullptr;
    ASSERT_EQ(S_OK, types->Next(1, &first, nullptr));
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, first->majortype));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, first->subtype));
    DeleteMediaType(first);
    ASSERT_EQ(S_OK, types->Reset());
    WalkOneItem<IEnumMediaTypes, AM_MEDIA_TYPE*>(types.Get(),
                                                 [&] { source->Stream()->IncrementTypeVersion(); });
}

} // namespace
