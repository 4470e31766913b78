// The one wait for a source's stream detection: asked at once and then every 10 ms, 202 times
// in all (about 2 s), true from the first answer that the stream is there.
#include "DetectionWait.h"

#include <gtest/gtest.h>

namespace {

// Says the stream is detected from the detectedAt-th question on (0: never).
class CountingSource : public IDatagramSource {
public:
    explicit CountingSource(int detectedAt) : detectedAt(detectedAt) {}
    virtual ~CountingSource() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetServer(const char*, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetServer(char*, int*) override { return E_NOTIMPL; }
    int GetDroppedCount() override { return 0; }
    int GetBufferedCount() override { return 0; }
    bool IsStreamDetected() override {
        ++asked;
        return detectedAt > 0 && asked >= detectedAt;
    }

    const int detectedAt;
    int asked = 0;
};

TEST(DetectionWait, AsksUntilTheStreamIsDetectedAndGivesUpAfter202Questions) {
    struct Case {
        int detectedAt;
        bool detected;
        int asked;
    };
    const Case cases[] = {
        {1, true, 1}, {2, true, 2}, {202, true, 202}, {203, false, 202}, {0, false, 202},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "detected at question " << c.detectedAt);
        CountingSource source(c.detectedAt);
        EXPECT_EQ(c.detected, WaitForStreamDetection(&source));
        EXPECT_EQ(c.asked, source.asked);
    }
    EXPECT_FALSE(WaitForStreamDetection(nullptr));
}

} // namespace
