#include "LossyLink.h"

#include "support.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "PeerSender.h"

#include <cstdio>

namespace {

const char sendGroup[] = "234.1.1.2";
const char playGroup[] = "234.1.1.3";

} // namespace

LossRun PlayThroughLossyLink(const std::string& name, const std::string& fixture,
                             const std::string& output, const std::string& loss, int port,
                             const std::string& playerOptions) {
    LossRun r;
    const std::string dir = "/tmp/lumaplay-loss-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WinePath(dir).c_str(), nullptr);
    CopyFileA(WinePath(std::string(PEER_FIXTURE_DIR "/") + fixture).c_str(),
              WinePath(dir + "/" + fixture).c_str(), FALSE);
    const std::string wavPath = TempPath(name + "-loss.wav");
    const std::string logPath = TempPath(name + "-loss.log");
    // The relay listens on the next three ports up (the stream's, the columns', the rows').
    const int sendPort = port + 6;
    char command[1024];
    snprintf(command, sizeof command,
             "python3 '%s' %s %d %s %d %s & sleep 0.5; ffmpeg -nostdin -v error -re -i %s %s "
             "'rtp://%s:%d?ttl=0'; status=$?; wait; exit $status",
             LOSS_RELAY, sendGroup, sendPort, playGroup, port, loss.c_str(), fixture.c_str(),
             output.c_str(), sendGroup, sendPort);
    ChildProcess player;
    PeerSender sender(dir, name);
    const std::string address =
        "udp://" + std::string(playGroup) + ":" + std::to_string(port) + "/";
    if (!player.Start("\"" + test::BinPath("player.exe") + "\" " + playerOptions + " --wav \"" +
                          wavPath + "\" " + address,
                      logPath))
        r.problem = "cannot start player.exe";
    else if (!WaitForListener(port, playGroup, 20000))
        r.problem = "player.exe never joined the group";
    else if (!sender.Start(command))
        r.problem = "cannot start the sender";
    r.playerCode = player.Wait(90000);
    r.senderCode = sender.Wait(30000);
    r.senderOutput = sender.Output();
    r.log = test::ReadTextFile(logPath);
    r.wav = ReadWav(wavPath);
    const size_t at = r.senderOutput.find("loss-relay: ");
    if (at == std::string::npos ||
        sscanf(r.senderOutput.c_str() + at, "loss-relay: %d of %d", &r.dropped, &r.total) != 2)
        r.dropped = -1;
    DeleteFileA(wavPath.c_str());
    DeleteFileA(logPath.c_str());
    return r;
}
