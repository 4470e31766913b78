// The player's side of an input plug-in's records: the visualisation feeds, SetInfo, the DSP
// and the output module. A host answers those calls by overriding the hooks below; this class
// fills the records, routes their function pointers (which carry no context) to the one host
// attached, applies the active DSP and holds the plug-in to the host's rules.
#pragma once

#include "HostDsp.h"
#include "HostRules.h"
#include "WinampModules.h"

#include <atomic>
#include <string>
#include <vector>

class WinampHost {
public:
    WinampHost() = default;
    virtual ~WinampHost();
    WinampHost(const WinampHost&) = delete;
    WinampHost& operator=(const WinampHost&) = delete;

    // Fills the host's fields of module and makes this the host attached; the rules start
    // over. The window and instance are set only when given.
    void Attach(In_Module* module, HWND window = nullptr, HINSTANCE dll = nullptr);
    In_Module* Module() const { return module; }

    void SetDsp(HostDsp dsp) { this->dsp = dsp; }
    HostDsp Dsp() const { return dsp; }

    // The rules broken so far: how many, and the first few, one line each.
    int BreachCount() const { return rules.BreachCount(); }
    std::vector<std::string> Breaches() const { return rules.Breaches(); }

protected:
    // Stops the plug-in while this host still answers its calls: a host that goes away calls
    // it in its own destructor.
    void QuitPlugin();

    // Out_Module
    virtual const char* OutputName() const = 0;
    virtual int Open(int sampleRate, int channels, int bitsPerSample, int bufferMs,
                     int prebufferMs) = 0;
    virtual void Close() = 0;
    // Called once the Write has been checked against the rules.
    virtual int Write(char* data, int length) = 0;
    virtual int CanWrite() = 0;
    virtual int IsPlaying() { return Unused(); }
    virtual int Pause(int) { return Unused(); }
    virtual void SetVolume(int) { Unused(); }
    virtual void SetPan(int) { Unused(); }
    virtual void Flush(int) { Unused(); }
    virtual int GetOutputTime() = 0;
    virtual int GetWrittenTime() = 0;

    // In_Module's host functions
    virtual void VisualisationInit(int, int) {}
    virtual void VisualisationDeInit() {}
    virtual void SpectrumData(void*, int, int, int) {}
    virtual void WaveformData(void*, int, int, int) {}
    // Called once the order of the arguments has been checked.
    virtual void VisualisationInfo(int, int) {}
    virtual void Info(int, int, int, int) {}
    // Called before the active DSP is applied to the block.
    virtual void DspBlock(short*, int, int, int, int) {}
    // What the plug-in has no business calling here (Config, About, Init, Quit of the output,
    // the visualisation's modes and Add functions): answers 0.
    virtual int Unused() { return 0; }

private:
    friend struct HostCalls;

    In_Module* module = nullptr;
    Out_Module out = {};
    std::atomic<HostDsp> dsp{HostDsp::None};
    HostRules rules;
};
