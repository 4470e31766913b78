// The module's factory table, as Netspout.ax links it, checked against what its classes make:
// each template's object is of the template's class, and each filter's setup record names that
// class and lists as many pins, each of the direction the filter's pin really has (a source's
// pins answer numbers as their ids, so the registered names are not compared).
// Winsock's headers go before windows.h.
#include "DatagramSourceFilter.h"
#include "ComPtr.h"
#include "factory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The object a template makes, as its IUnknown.
ComPtr<IUnknown> Make(const CFactoryTemplate& t) {
    HRESULT hr = E_FAIL;
    CUnknown* object = t.createInstance(nullptr, &hr);
    if (!object)
        return {};
    ComPtr<IUnknown> unknown;
    if (FAILED(hr) ||
        FAILED(object->NonDelegatingQueryInterface(IID_IUnknown, unknown.PutVoid()))) {
        delete object;
        return {};
    }
    return unknown;
}

TEST(ModuleTable, EveryTemplateMakesAnObjectOfItsClass) {
    ASSERT_GT(g_cTemplates, 0);
    // The two property pages, each once.
    int sourcePages = 0, networkPages = 0;
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& t = g_Templates[i];
        SCOPED_TRACE(i);
        ASSERT_NE(t.name, nullptr);
        ASSERT_NE(t.clsid, nullptr);
        ComPtr<IUnknown> object = Make(t);
        ASSERT_TRUE(object);
        if (t.setupFilter) {
            ComPtr<IBaseFilter> filter;
            ASSERT_EQ(object->QueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
            CLSID clsid = {};
            EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
            EXPECT_TRUE(IsEqualCLSID(clsid, *t.clsid));
        } else {
            ComPtr<IPropertyPage> page;
            EXPECT_EQ(object->QueryInterface(IID_IPropertyPage, page.PutVoid()), S_OK);
            sourcePages += IsEqualCLSID(*t.clsid, CLSID_SourcePropertyPage) ? 1 : 0;
            networkPages += IsEqualCLSID(*t.clsid, CLSID_NetworkPropertyPage) ? 1 : 0;
        }
    }
    EXPECT_EQ(1, sourcePages);
    EXPECT_EQ(1, networkPages);
    EXPECT_EQ(3, g_cTemplates);
}

TEST(ModuleTable, FilterSetupNamesTheTemplatesClassAndListsTheFiltersPins) {
    int filters = 0;
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& t = g_Templates[i];
        if (!t.setupFilter)
            continue;
        ++filters;
        const AMOVIESETUP_FILTER& setup = *t.setupFilter;
        EXPECT_TRUE(IsEqualCLSID(*setup.clsID, *t.clsid));
        EXPECT_STREQ(setup.strName, t.name);

        ComPtr<IUnknown> object = Make(t);
        ASSERT_TRUE(object);
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(object->QueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(filter->EnumPins(pins.Put()), S_OK);
        UINT count = 0;
        IPin* raw = nullptr;
        while (pins->Next(1, &raw, nullptr) == S_OK) {
            ComPtr<IPin> pin(raw);
            ASSERT_LT(count, setup.nPins) << "a pin the setup record does not list";
            const AMOVIESETUP_PIN& listed = setup.lpPin[count];
            PIN_DIRECTION direction;
            ASSERT_EQ(pin->QueryDirection(&direction), S_OK);
            EXPECT_EQ(direction == PINDIR_OUTPUT, listed.bOutput != FALSE);
            ++count;
        }
        EXPECT_EQ(count, setup.nPins);
    }
    EXPECT_EQ(filters, 1);
}

} // namespace
