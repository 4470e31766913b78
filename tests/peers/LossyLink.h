// A lossy link inside the namespace: loss-relay takes ffmpeg's RTP stream on one group and
// sends it on to the group player.exe plays, dropping datagrams of the stream's port as its
// LOSS arguments say (and passing the FEC ports beside it whole).
#pragma once

#include "WavFile.h"

#include <string>

struct LossRun {
    std::string problem; // set when the run itself could not be made
    int playerCode = -1, senderCode = -1;
    // What the relay dropped of the datagrams of the stream's port; -1 when it did not say.
    int dropped = -1, total = -1;
    std::string log, senderOutput;
    WavFile wav;
};

// player.exe (with playerOptions) on the play group's port while ffmpeg sends fixture (a file
// of the peer fixtures) with output (its options after the input, up to the RTP address) to
// the relay, which listens six ports up and drops as loss says ("40": one in 40; "50 37": the
// 37th and 38th of every 50).
LossRun PlayThroughLossyLink(const std::string& name, const std::string& fixture,
                             const std::string& output, const std::string& loss, int port,
                             const std::string& playerOptions);
