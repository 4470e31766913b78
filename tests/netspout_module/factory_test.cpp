// The module's class objects and its unload answer, through the exports of the loaded module.
#include "ComPtr.h"
#include "IDatagramSource.h"
#include "ICallbackSink.h"
#include "NetspoutModule.h"

#include <ocidl.h>
#include <strmif.h>

#include <gtest/gtest.h>

namespace {

// Nothing of the module's own, and the interface identifier of another deliverable.
const CLSID otherClass = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.Ready());
        ASSERT_EQ(S_OK, module.canUnloadNow()) << "objects of the module alive at the start";
    }

    NetspoutModule module;
};

TEST_F(FactoryTest, ClassObjects) {
    struct Case {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        HRESULT result;
    };
    const Case cases[] = {
        {"filter factory", &CLSID_DatagramSourceFilter, &IID_IClassFactory, S_OK},
        {"page factory", &CLSID_SourcePropertyPage, &IID_IClassFactory, S_OK},
        {"filter factory as IUnknown", &CLSID_DatagramSourceFilter, &IID_IUnknown, S_OK},
        {"page factory as IUnknown", &CLSID_SourcePropertyPage, &IID_IUnknown, S_OK},
        {"other class", &otherClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"the sink's class", &CLSID_CallbackSinkFilter, &IID_IClassFactory,
         CLASS_E_CLASSNOTAVAILABLE},
        {"filter, other interface", &CLSID_DatagramSourceFilter, &IID_IBaseFilter, E_NOINTERFACE},
        {"page, other interface", &CLSID_SourcePropertyPage, &IID_IPropertyPage, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(c.result,
                  module.getClassObject(*c.clsid, *c.iid, reinterpret_cast<void**>(&object)));
        if (c.result == S_OK) {
            ASSERT_NE(nullptr, object);
            EXPECT_EQ(S_FALSE, module.canUnloadNow());
            object->Release();
        } else {
            EXPECT_EQ(nullptr, object);
        }
        EXPECT_EQ(S_OK, module.canUnloadNow());
    }
}

// Each class's object keeps the module loaded until its last release, also after its factory
// has gone.
TEST_F(FactoryTest, ObjectsKeepTheModuleLoaded) {
    struct Case {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
    };
    const Case cases[] = {
        {"filter", &CLSID_DatagramSourceFilter, &IID_IBaseFilter},
        {"filter's interface", &CLSID_DatagramSourceFilter, &IID_IDatagramSource},
        {"page", &CLSID_SourcePropertyPage, &IID_IPropertyPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, module.getClassObject(*c.clsid, IID_IClassFactory, factory.PutVoid()));
        ComPtr<IUnknown> object;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, *c.iid, object.PutVoid()));
        ASSERT_TRUE(object);
        factory.Reset();
        EXPECT_EQ(S_FALSE, module.canUnloadNow());
        ComPtr<IUnknown> second;
        ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, second.PutVoid()));
        object.Reset();
        EXPECT_EQ(S_FALSE, module.canUnloadNow());
        second.Reset();
        EXPECT_EQ(S_OK, module.canUnloadNow());
    }
}

TEST_F(FactoryTest, LockServerKeepsTheModuleLoaded) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, module.getClassObject(CLSID_SourcePropertyPage, IID_IClassFactory,
                                          factory.PutVoid()));
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    IClassFactory* raw = factory.Detach();
    raw->Release();
    EXPECT_EQ(S_FALSE, module.canUnloadNow());
    ASSERT_EQ(S_OK, module.getClassObject(CLSID_SourcePropertyPage, IID_IClassFactory,
                                          factory.PutVoid()));
    ASSERT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_EQ(S_OK, module.canUnloadNow());
}

TEST_F(FactoryTest, PageFromTheFactoryAnswersIPropertyPage) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, module.getClassObject(CLSID_SourcePropertyPage, IID_IClassFactory,
                                          factory.PutVoid()));
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPropertyPage, page.PutVoid()));
    PROPPAGEINFO info = {};
    info.cb = sizeof info;
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"Brook Source property page", info.pszTitle);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    // An aggregating owner may only ask for the inner IUnknown.
    ComPtr<IUnknown> inner;
    EXPECT_EQ(E_NOINTERFACE,
              factory->CreateInstance(page.Get(), IID_IPropertyPage, inner.PutVoid()));
}

} // namespace
