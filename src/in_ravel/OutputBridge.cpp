// Every decoded sample from the sink goes, on the graph's streaming thread, to the player's
// two visualisation feeds and then to its output, once the output has room for all of it.
#include "StreamPlayer.h"

void StreamPlayer::Reserved(int, int) {}

int StreamPlayer::OnSample(BYTE* data, int length) {
    Out_Module* out = module->outMod;
    // Waiting here paces the whole graph by the output's consumption. The wait is bounded: an
    // output that never makes room would otherwise hold the streaming thread, and every Stop
    // of the graph with it, for good. The sample is then dropped, and so are the ones that
    // follow while the output still has no room: a Stop then waits for one bound at most,
    // however many samples the decoder still has to hand over.
    DWORD start = GetTickCount();
    while (out->CanWrite() < length) {
        if (outputStalled || GetTickCount() - start >= roomWaitMs) {
            outputStalled = true;
            return -1;
        }
        Sleep(1);
    }
    outputStalled = false;
    int timestamp = out->GetWrittenTime();
    if (module->SAAddPCMData)
        module->SAAddPCMData(data, pcmFormat.channels, pcmFormat.bitsPerSample, timestamp);
    if (module->VSAAddPCMData)
        module->VSAAddPCMData(data, pcmFormat.channels, pcmFormat.bitsPerSample, timestamp);
    return out->Write(reinterpret_cast<char*>(data), length);
}
