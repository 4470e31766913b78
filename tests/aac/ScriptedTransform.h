// A stand-in for the platform's AAC decoder transform, for what Wine's cannot be made to do:
// hold output until it is drained, provide its own output samples, offer float alone, or
// change its output stream (as SBR does). Registered in the test process as the class of
// CLSID_CMSAACDecMFT (CoRegisterClassObject), so the real filter in Pcmdock.ax makes it. Each
// input makes one output of 1024 stereo frames: the left sample is the input's number, the
// right the frame's place in it, stamped with the input's time.
#pragma once

#include <ComPtr.h>

#include <mftransform.h>

#include <deque>
#include <memory>

struct TransformScript {
    bool providesSamples = false;
    bool floatOnly = false;
    int held = 0;            // outputs kept back until more input or a drain
    int streamChangeAt = -1; // the output before which the stream changes to twice the rate
};

// The class object, registered for the lifetime of the object.
class ScriptedTransformClass {
public:
    explicit ScriptedTransformClass(const TransformScript& script);
    ~ScriptedTransformClass();
    bool Registered() const { return cookie != 0; }
    // How many transforms were made.
    int Made() const;

private:
    struct Factory;
    std::unique_ptr<Factory> factory;
    DWORD cookie = 0;
};
