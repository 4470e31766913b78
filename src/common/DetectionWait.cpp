#include "DetectionWait.h"

namespace {

constexpr int detectionLooks = 202;
constexpr DWORD detectionSleepMs = 10;

} // namespace

bool WaitForStreamDetection(IDatagramSource* source) {
    if (!source)
        return false;
    for (int looked = 1;; ++looked) {
        if (source->IsStreamDetected())
            return true;
        if (looked == detectionLooks)
            return false;
        Sleep(detectionSleepMs);
    }
}
