// IFileSourceFilter: Load with the names a player may hand over, GetCurFile before and after,
// the wait for the stream with no sender and with caster.exe sending a real stream; session
// description files that ffmpeg writes as it sends, and ones that are refused with their
// reason.
#include "Graph.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "PeerSender.h"
#include "support.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int NextPort() {
    static int next = PORT_BASE;
    return next++;
}

ComPtr<IFileSourceFilter> FileSource(FilterProbe* filter) {
    ComPtr<IFileSourceFilter> file;
    filter->QueryInterface(IID_IFileSourceFilter, file.PutVoid());
    return file;
}

std::wstring Address(const char* server, int port) {
    std::string text = "udp://" + std::string(server) + ":" + std::to_string(port) + "/";
    return std::wstring(text.begin(), text.end());
}

// caster.exe sending a fixture over and over to the address until the test ends.
class Caster {
public:
    Caster(const char* fixture, const std::wstring& address) {
        std::string narrow(address.begin(), address.end());
        started =
            process.Start("\"" + test::BinPath("caster.exe") + "\" --quiet --loop --ttl 0 \"" +
                          test::FixturePath(fixture) + "\" " + narrow);
    }
    ~Caster() { process.Wait(0); }
    bool Started() const { return started; }

private:
    ChildProcess process;
    bool started = false;
};

struct CurFile {
    HRESULT result = E_UNEXPECTED;
    std::wstring name;
    bool nameNull = false;
};

CurFile ReadCurFile(IFileSourceFilter* file) {
    CurFile cur;
    LPOLESTR name = reinterpret_cast<LPOLESTR>(1);
    cur.result = file->GetCurFile(&name, nullptr);
    cur.nameNull = name == nullptr;
    if (name && name != reinterpret_cast<LPOLESTR>(1)) {
        cur.name = name;
        CoTaskMemFree(name);
    }
    return cur;
}

TEST(Load, RefusesNamesThatAreNoNumericUdpAddressAtOnce) {
    const std::wstring tooLong = L"udp://127.0.0.1:22950/" + std::wstring(278, L'x');
    const struct {
        const wchar_t* name;
        HRESULT result;
    } cases[] = {
        {nullptr, E_POINTER},
        {L"", E_INVALIDARG},
        {L"http://127.0.0.1:22950/", E_INVALIDARG},
        {L"UDP://127.0.0.1:22950/", E_INVALIDARG},
        {L"udp://", E_INVALIDARG},
        {L"udp://:10201/", E_INVALIDARG},
        {L"udp://127.0.0.1", E_INVALIDARG},        // no separator after the server
        {L"udp://localhost:22950/", E_INVALIDARG}, // a host name
        {L"udp://127.0.0:22950/", E_INVALIDARG},   // not four numbers
        // Octal, hex and filling parts, which the platform's inet_addr would read.
        {L"udp://0352.1.1.2:22950/", E_INVALIDARG},
        {L"udp://0xEA.1.1.2:22950/", E_INVALIDARG},
        {L"udp://234.1.257:22950/", E_INVALIDARG},
        {L"udp://255.255.255.255:22950/", E_INVALIDARG},
        {L"udp://127.0.0.\x0661:22950/", E_INVALIDARG}, // a digit outside ASCII
        {L"udp://127.0.0.1:0/", E_INVALIDARG},
        {L"udp://127.0.0.1:70000/", E_INVALIDARG},
        {L"udp://127.0.0.1:-5/", E_INVALIDARG},
        // Anything but digits between the port and the end or the '/'.
        {L"udp://127.0.0.1:10201xyz/", E_INVALIDARG},
        {L"udp://127.0.0.1:10201?ttl=1", E_INVALIDARG},
        {L"udp://127.0.0.1:10201 /", E_INVALIDARG},
        {L"udp://127.0.0.1: 10201/", E_INVALIDARG},
        {L"udp://127.0.0.1:+10201/", E_INVALIDARG},
        {L"udp://127.0.0.1:/", E_INVALIDARG},
        {L"udp://127.0.0.1:", E_INVALIDARG},
        {L"udp://127.0.0.1:0010201/", E_INVALIDARG},
        {L"udp://127.0.0.1:4294977497/", E_INVALIDARG}, // 10201 after wrapping at 32 bits
        {tooLong.c_str(), E_INVALIDARG},
        // Malformed options: no other stream than the one named, but none.
        {L"udp://234.1.1.2:22950/?iface=127.0.0", E_INVALIDARG},
        {L"udp://234.1.1.2:22950/?iface=234.1.1.1", E_INVALIDARG},
        {L"udp://234.1.1.2:22950/?ifce=127.0.0.1", E_INVALIDARG},
        {L"udp://192.0.2.9@10.1.1.1:22950/", E_INVALIDARG}, // a source without a group
        {L"udp://@234.1.1.2:22950/", E_INVALIDARG},
        {L"udp://192.0.2@234.1.1.2:22950/", E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name, c.name + wcslen(c.name)) : "(null)");
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Load(c.name, nullptr), c.result);
        // Refused before anything opened: no socket, no waiting, the server as it was.
        EXPECT_EQ(filter->HasReception(), false);
        char server[DatagramSourceFilter::AddressSize] = {};
        int port = 0;
        filter->GetServer(server, &port);
        EXPECT_STREQ(server, "234.1.1.2");
        EXPECT_EQ(port, 10201);
        CurFile cur = ReadCurFile(file.Get());
        EXPECT_EQ(cur.result, E_FAIL);
        EXPECT_TRUE(cur.nameNull);
    }
}

TEST(Load, GetCurFileBeforeAnyLoad) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetCurFile(nullptr, nullptr), E_POINTER);
    AM_MEDIA_TYPE type = {};
    LPOLESTR name = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(file->GetCurFile(&name, &type), E_FAIL);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(type.pbFormat, nullptr);
}

// Nothing is sent: Load gives up after about two seconds, and the reception it opened (on the
// default port, the address naming none) stays open for a stream that comes later. The server
// is one that no test sends from, so that nothing else on the default port counts.
TEST(Load, TimesOutWithoutASenderAndKeepsTheReception) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
    ASSERT_TRUE(file);
    const DWORD before = GetTickCount();
    EXPECT_EQ(file->Load(L"udp://127.0.0.9/", nullptr), VFW_E_TIMEOUT);
    const DWORD waited = GetTickCount() - before;
    // The wait is the plug-in's (202 looks 10 ms apart), not an instant refusal.
    EXPECT_GE(waited, 1900u);
    char server[DatagramSourceFilter::AddressSize] = {};
    int port = 0;
    filter->GetServer(server, &port);
    EXPECT_STREQ(server, "127.0.0.9");
    EXPECT_EQ(port, 10201);
    EXPECT_NE(filter->HasReception(), false);
    CurFile cur = ReadCurFile(file.Get());
    EXPECT_EQ(cur.result, E_FAIL);
    EXPECT_TRUE(cur.nameNull);
}

// A stream that starts after Load has given up is still detected, and the pin then connects
// through the platform's decoder as a graph's Render would connect it.
TEST(Load, AStreamAfterTheTimeOutStillRenders) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<RecordingRenderer> renderer = RecordingRenderer::Create();
    ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
    ASSERT_TRUE(file);
    const std::wstring address = Address("127.0.0.1", NextPort());
    ASSERT_EQ(file->Load(address.c_str(), nullptr), VFW_E_TIMEOUT);
    Caster caster("s44_128.mp3", address);
    ASSERT_TRUE(caster.Started());
    ASSERT_TRUE(test::WaitFor([&] { return filter->IsStreamDetected(); }, 5000));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_TRUE(graph.IsReady());
    EXPECT_EQ(graph.ConnectThroughDecoder(), S_OK);
}

// The port is the one named, with or without the closing '/': caster.exe sends on it, and a
// reception on any other port would time out.
TEST(Load, TakesThePortWithOrWithoutTheClosingSlash) {
    const struct {
        const char* format; // the port goes where %d is
    } cases[] = {
        {"udp://127.0.0.1:%d"},
        {"udp://127.0.0.1:%d/"},
        {"udp://234.1.1.2:%d"},
        {"udp://234.1.1.2:%d/?iface=127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const int port = NextPort();
        char text[64];
        std::snprintf(text, sizeof text, c.format, port);
        const std::string narrow(text);
        const std::wstring name(narrow.begin(), narrow.end());
        const std::string server = narrow.substr(6, narrow.find(':', 6) - 6);
        Caster caster("s44_128.mp3", Address(server.c_str(), port));
        ASSERT_TRUE(caster.Started());
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Load(name.c_str(), nullptr), S_OK);
        char readServer[DatagramSourceFilter::AddressSize] = {};
        int readPort = 0;
        filter->GetServer(readServer, &readPort);
        EXPECT_EQ(readServer, server);
        EXPECT_EQ(readPort, port);
        EXPECT_EQ(ReadCurFile(file.Get()).name, name);
    }
}

// The options of an address reach the reception: the interface it joins on, and the source in
// the server text, whose reception takes caster.exe's datagrams (from the loopback address) no
// more.
TEST(Load, TakesTheOptionsOfTheAddress) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
    ASSERT_TRUE(file);
    const int port = NextPort();
    Caster caster("s44_128.mp3", Address("234.1.1.2", port));
    ASSERT_TRUE(caster.Started());
    // A program applies to transport streams only: a plain stream plays as it is.
    const std::wstring withInterface =
        L"udp://234.1.1.2:" + std::to_wstring(port) + L"/?iface=127.0.0.1&program=7";
    ASSERT_EQ(file->Load(withInterface.c_str(), nullptr), S_OK);
    ReceptionOptions options = {};
    ASSERT_EQ(S_OK, filter->GetReceptionOptions(&options));
    EXPECT_STREQ("127.0.0.1", options.interfaceAddress);
    EXPECT_STREQ("", options.source);
    EXPECT_EQ(7, options.program);
    EXPECT_EQ(ReadCurFile(file.Get()).name, withInterface);

    const std::wstring otherSource = L"udp://192.0.2.9@234.1.1.2:" + std::to_wstring(port) + L"/";
    EXPECT_EQ(file->Load(otherSource.c_str(), nullptr), VFW_E_TIMEOUT);
    char server[DatagramSourceFilter::AddressSize] = {};
    int readPort = 0;
    ASSERT_EQ(S_OK, filter->GetServer(server, &readPort));
    EXPECT_STREQ("192.0.2.9@234.1.1.2", server);
    ASSERT_EQ(S_OK, filter->GetReceptionOptions(&options));
    EXPECT_STREQ("", options.interfaceAddress);
    EXPECT_STREQ("192.0.2.9", options.source);
    EXPECT_EQ(0, options.program);
    ReceptionStatus status = {};
    ASSERT_EQ(S_OK, filter->GetReceptionStatus(&status));
    EXPECT_EQ(-1, status.secondsSinceDatagram);
    EXPECT_NE(ReceptionJoinNone, status.join);
    EXPECT_NE(ReceptionJoinAnySource, status.join);
}

// caster.exe sends a real stream: Load returns once it has been detected, GetCurFile answers
// the name and the stream's type, a Load elsewhere forgets the name, and a Load on the
// connected pin is refused.
TEST(Load, FindsTheStreamOfASender) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
    ASSERT_TRUE(file);
    const std::wstring address = Address("234.1.1.2", NextPort());
    Caster caster("s44_128.mp3", address);
    ASSERT_TRUE(caster.Started());
    // The type argument is not looked at: a video type does not stop an audio stream.
    AM_MEDIA_TYPE video = {};
    video.majortype = MEDIATYPE_Video;
    ASSERT_EQ(file->Load(address.c_str(), &video), S_OK);
    EXPECT_TRUE(filter->IsStreamDetected());

    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(file->GetCurFile(&name, &type), S_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name), address);
    CoTaskMemFree(name);
    EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
    // The pin's first type: MP3, for a Layer III stream.
    EXPECT_EQ(type.subtype, Mp3Subtype);
    EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
    ASSERT_GE(type.cbFormat, sizeof(WAVEFORMATEX));
    ASSERT_NE(type.pbFormat, nullptr);
    WAVEFORMATEX format;
    std::memcpy(&format, type.pbFormat, sizeof format);
    EXPECT_EQ(format.wFormatTag, 0x55);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 16000u);
    FreeMediaType(type);
    // Without a type record only the name comes back.
    CurFile cur = ReadCurFile(file.Get());
    EXPECT_EQ(cur.result, S_OK);
    EXPECT_EQ(cur.name, address);

    // A Load elsewhere that finds nothing leaves no name behind; loading the stream's address
    // again finds it again.
    const std::wstring silent = Address("234.1.1.2", NextPort());
    EXPECT_EQ(file->Load(silent.c_str(), nullptr), VFW_E_TIMEOUT);
    cur = ReadCurFile(file.Get());
    EXPECT_EQ(cur.result, E_FAIL);
    EXPECT_TRUE(cur.nameNull);
    ASSERT_EQ(file->Load(address.c_str(), nullptr), S_OK);

    ComPtr<RecordingRenderer> renderer = RecordingRenderer::Create();
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_TRUE(graph.IsReady());
    ASSERT_EQ(graph.ConnectThroughDecoder(), S_OK);
    const std::wstring other = Address("234.1.1.2", NextPort());
    EXPECT_EQ(file->Load(other.c_str(), nullptr), VFW_E_ALREADY_CONNECTED);
    cur = ReadCurFile(file.Get());
    EXPECT_EQ(cur.result, S_OK);
    EXPECT_EQ(cur.name, address);
    char server[DatagramSourceFilter::AddressSize] = {};
    int port = 0;
    filter->GetServer(server, &port);
    EXPECT_EQ(Address(server, port), address);
}

// A folder of the test's own for description files and the sender's script.
std::string DescriptionDir() {
    static const std::string dir = [] {
        const std::string d = "/tmp/lumaplay-load-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(WinePath(d).c_str(), nullptr);
        return d;
    }();
    return dir;
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring WriteDescription(const std::string& name, const std::string& text) {
    const std::string path = WinePath(DescriptionDir() + "/" + name);
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    return Wide(path);
}

std::string Refusal(FilterProbe* filter) {
    char text[ReceptionRefusalSize] = {};
    filter->GetRefusal(text, sizeof text);
    return text;
}

// The filter opened 234.1.1.2:port for a session of that name.
void ExpectPlaying(FilterProbe* filter, int port, const char* session) {
    char server[DatagramSourceFilter::AddressSize] = {};
    int loadedPort = 0;
    filter->GetServer(server, &loadedPort);
    EXPECT_STREQ(server, "234.1.1.2");
    EXPECT_EQ(loadedPort, port);
    ReceptionStatus status = {};
    ASSERT_EQ(filter->GetReceptionStatus(&status), S_OK);
    EXPECT_STREQ(status.service, session);
}

bool WaitForFile(const std::string& winePath, int ms) {
    return test::WaitFor(
        [&] { return GetFileAttributesA(winePath.c_str()) != INVALID_FILE_ATTRIBUTES; }, ms);
}

// ffmpeg sends an RTP stream and writes its description (under its own payload type 14, and
// under a dynamic type whose map the test adds, since ffmpeg writes none for MPEG audio): Load
// of the file finds the stream, keeps the file's name and tells the session's name.
TEST(LoadDescription, PlaysTheStreamFfmpegDescribes) {
    struct Case {
        const char* name;
        const char* payloadType;
        const char* addedMap; // appended to ffmpeg's description, "" for none
    } cases[] = {{"type14", "14", ""}, {"type101", "101", "a=rtpmap:101 MPA/90000\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = NextPort();
        const std::string dir = DescriptionDir();
        const std::string written = std::string(c.name) + "-ffmpeg.sdp";
        PeerSender sender(dir, c.name);
        ASSERT_TRUE(sender.Start(
            "cp '" + UnixPath(test::FixturePath("s44_128.mp3")) +
            "' in.mp3 2>/dev/null; timeout 30 ffmpeg -nostdin -v error -re -t 6 -i in.mp3 -c:a "
            "copy -metadata title='Radio One' -payload_type " +
            c.payloadType + " -f rtp -sdp_file " + written +
            " 'rtp://234.1.1.2:" + std::to_string(port) + "?ttl=0'"));
        const std::string writtenPath = WinePath(dir + "/" + written);
        ASSERT_TRUE(WaitForFile(writtenPath, 10000)) << sender.Output();
        Sleep(200);
        const std::string text = test::ReadTextFile(writtenPath);
        ASSERT_NE(text.find("s=Radio One"), std::string::npos) << text;
        const std::wstring path = WriteDescription(std::string(c.name) + ".sdp", text + c.addedMap);

        ComPtr<FilterProbe> filter = FilterProbe::Create();
        ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
        ASSERT_TRUE(file);
        ASSERT_EQ(file->Load(path.c_str(), nullptr), S_OK) << Refusal(filter.Get());
        EXPECT_TRUE(filter->IsStreamDetected());
        CurFile cur = ReadCurFile(file.Get());
        EXPECT_EQ(cur.result, S_OK);
        EXPECT_EQ(cur.name, path);
        ExpectPlaying(filter.Get(), port, "Radio One");
        filter->CloseReception();
        EXPECT_EQ(sender.Wait(40000), 0) << sender.Output();
    }
}

// Descriptions that name no stream this build plays: nothing opens, Load answers at once and
// the refusal says why, by the format's name.
TEST(LoadDescription, RefusesWithTheReason) {
    const std::string head = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=No Name\r\n"
                             "c=IN IP4 234.1.1.2\r\nt=0 0\r\n";
    struct Case {
        const char* name;
        std::string text; // "" for a file that is not there
        HRESULT result;
        const char* refusal;
    } cases[] = {
        {"g722.sdp", head + "m=audio 5004 RTP/AVP 9\r\n", VFW_E_UNSUPPORTED_STREAM,
         "SDP: the session's audio is G722 (payload type 9), not played"},
        {"aac.SDP", head + "m=audio 5004 RTP/AVP 96\r\na=rtpmap:96 MPEG4-GENERIC/44100/2\r\n",
         VFW_E_UNSUPPORTED_STREAM,
         "SDP: the session's audio is AAC (MPEG4-GENERIC) (payload type 96), not played"},
        {"six.sdp", "v=0\r\ns=Six\r\nc=IN IP6 2001:db8::7\r\nm=audio 5004 RTP/AVP 14\r\n",
         VFW_E_UNSUPPORTED_STREAM,
         "SDP: c=IN IP6 2001:db8::7: only IPv6 multicast groups are played"},
        {"text.sdp", "s=x\r\n", VFW_E_INVALID_FILE_FORMAT,
         "SDP: the description does not begin with v=0"},
        {"big.sdp", "v=0\r\n" + std::string(20000, 'x'), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE),
         "SDP: the description is too long"},
        {"missing.sdp", "", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
         "the session description file could not be read"},
    };
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
    ASSERT_TRUE(file);
    // A reception open before the refused Load is closed by it.
    ASSERT_EQ(file->Load(Address("234.1.1.2", NextPort()).c_str(), nullptr), VFW_E_TIMEOUT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = c.text.empty() ? Wide(WinePath(DescriptionDir() + "/" + c.name))
                                                 : WriteDescription(c.name, c.text);
        EXPECT_EQ(file->Load(path.c_str(), nullptr), c.result);
        EXPECT_FALSE(filter->HasReception());
        EXPECT_EQ(Refusal(filter.Get()), c.refusal);
        EXPECT_EQ(ReadCurFile(file.Get()).result, E_FAIL);
    }
}

// A description of two streams: a closing "?program=N" plays its N-th media line, and the name
// is kept as given; a choice of no line of it, or of no number, is refused with its reason.
TEST(LoadDescription, ProgramChoosesTheMediaLine) {
    const int first = NextPort();
    const int second = NextPort();
    const std::wstring path = WriteDescription(
        "two-lines.sdp", "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=Two Lines\r\nc=IN IP4 "
                         "234.1.1.2\r\nt=0 0\r\nm=audio " +
                             std::to_string(first) + " udp mpa\r\nm=audio " +
                             std::to_string(second) + " udp mpa\r\n");
    Caster caster("s44_128.mp3", Address("234.1.1.2", second));
    ASSERT_TRUE(caster.Started());
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
    ASSERT_TRUE(file);
    const std::wstring chosen = path + L"?program=2";
    ASSERT_EQ(file->Load(chosen.c_str(), nullptr), S_OK) << Refusal(filter.Get());
    ExpectPlaying(filter.Get(), second, "Two Lines");
    EXPECT_EQ(ReadCurFile(file.Get()).name, chosen);

    const struct {
        const wchar_t* choice;
        HRESULT result;
        const char* refusal; // a part of it
    } refused[] = {
        {L"?program=3", VFW_E_UNSUPPORTED_STREAM, "no media line 3"},
        {L"?program=0", E_INVALIDARG, "program takes a media line"},
        {L"?program=two", E_INVALIDARG, "program takes a media line"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(Narrow(r.choice));
        EXPECT_EQ(file->Load((path + r.choice).c_str(), nullptr), r.result);
        EXPECT_NE(Refusal(filter.Get()).find(r.refusal), std::string::npos)
            << Refusal(filter.Get());
        EXPECT_FALSE(filter->HasReception());
    }
}

// ffmpeg announces its RTP stream over SAP: Load of sap://NAME (escaped as a URL) finds the
// session by its name and plays it; a name nobody announces is refused after the wait, with
// the names that were heard.
TEST(LoadAnnounced, FindsTheSessionFfmpegAnnouncesByName) {
    const int port = NextPort();
    PeerSender sender(DescriptionDir(), "announced");
    ASSERT_TRUE(sender.Start(
        "cp '" + UnixPath(test::FixturePath("s44_128.mp3")) +
        "' in.mp3 2>/dev/null; timeout 40 ffmpeg -nostdin -v error -re -t 14 -i in.mp3 -c:a copy "
        "-metadata title='Load Radio \xC3\x9C' -f sap 'sap://234.1.1.2:" +
        std::to_string(port) + "?announce_addr=224.2.127.254&ttl=0'"));
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
    ASSERT_TRUE(file);
    const std::wstring name = L"sap://Load%20Radio%20%C3%9C";
    ASSERT_EQ(file->Load(name.c_str(), nullptr), S_OK) << Refusal(filter.Get());
    EXPECT_TRUE(filter->IsStreamDetected());
    EXPECT_EQ(ReadCurFile(file.Get()).name, name);
    ExpectPlaying(filter.Get(), port, "Load Radio \xC3\x9C");

    EXPECT_EQ(file->Load(L"sap://Nobody%20here/", nullptr), VFW_E_TIMEOUT);
    EXPECT_FALSE(filter->HasReception());
    const std::string refusal = Refusal(filter.Get());
    EXPECT_EQ(refusal.rfind("no session named Nobody here was announced within 6 s; heard: ", 0),
              0u)
        << refusal;
    EXPECT_NE(refusal.find("Load Radio"), std::string::npos) << refusal;
    // Names that are none: nothing is listened to.
    for (const wchar_t* bad :
         {L"sap://", L"sap:///", L"sap://a%2", L"sap://a%zz", L"sap://a%0Ab"}) {
        EXPECT_EQ(file->Load(bad, nullptr), E_INVALIDARG) << Narrow(bad);
        EXPECT_EQ(Refusal(filter.Get()), "sap://NAME names no session (a name, %XX escaped)");
    }
    EXPECT_EQ(sender.Wait(60000), 0) << sender.Output();
}

// The filter's listing while ffmpeg announces a session for a few seconds: listed with its
// address and codec while announced, and gone at once when ffmpeg ends with its deletion,
// long before a timeout (an hour at least) could drop it.
TEST(AnnouncedSessions, ListedWhileAnnouncedAndGoneAfterTheDeletion) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IAnnouncedSessions> sessions;
    filter->QueryInterface(IID_IAnnouncedSessions, sessions.PutVoid());
    ASSERT_TRUE(sessions);
    int count = -1;
    EXPECT_EQ(sessions->GetAnnouncedSessions(nullptr, 1, &count), E_POINTER);
    ASSERT_EQ(sessions->GetAnnouncedSessions(nullptr, 0, &count), S_OK);
    // ffmpeg announces once every few seconds and ends after three: its first announcement
    // must find the group joined, not only the port bound.
    ASSERT_TRUE(WaitForListener(9875, "224.2.127.254", 10000));
    const int port = NextPort();
    PeerSender sender(DescriptionDir(), "short-lived");
    ASSERT_TRUE(sender.Start(
        "cp '" + UnixPath(test::FixturePath("s44_128.mp3")) +
        "' in.mp3 2>/dev/null; timeout 30 ffmpeg -nostdin -v error -re -t 3 -i in.mp3 -c:a copy "
        "-metadata title='Short Lived' -f sap 'sap://234.1.1.2:" +
        std::to_string(port) + "?announce_addr=224.2.127.254&ttl=0'"));
    std::vector<AnnouncedSessionEntry> entries(MaxAnnouncedSessions);
    auto listed = [&]() -> const AnnouncedSessionEntry* {
        int n = 0;
        if (sessions->GetAnnouncedSessions(entries.data(), MaxAnnouncedSessions, &n) != S_OK)
            return nullptr;
        for (int i = 0; i < n && i < MaxAnnouncedSessions; ++i)
            if (std::strcmp(entries[i].name, "Short Lived") == 0)
                return &entries[i];
        return nullptr;
    };
    ASSERT_TRUE(test::WaitFor([&] { return listed() != nullptr; }, 10000)) << sender.Output();
    const AnnouncedSessionEntry* entry = listed();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->address), "234.1.1.2:" + std::to_string(port));
    EXPECT_STREQ(entry->codec, "MPA");
    ASSERT_EQ(sender.Wait(30000), 0) << sender.Output();
    EXPECT_TRUE(test::WaitFor([&] { return listed() == nullptr; }, 3000));
    EXPECT_EQ(sessions->StopListening(), S_OK);
    EXPECT_EQ(sessions->StopListening(), S_OK);
}

// A refused description while the pin is connected: the stream that plays is left as it is.
TEST(LoadDescription, LeavesAConnectedStreamAlone) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IFileSourceFilter> file = FileSource(filter.Get());
    ASSERT_TRUE(file);
    const std::wstring address = Address("234.1.1.2", NextPort());
    Caster caster("s44_128.mp3", address);
    ASSERT_TRUE(caster.Started());
    ASSERT_EQ(file->Load(address.c_str(), nullptr), S_OK);
    ComPtr<RecordingRenderer> renderer = RecordingRenderer::Create();
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_TRUE(graph.IsReady());
    ASSERT_EQ(graph.ConnectThroughDecoder(), S_OK);
    const std::wstring refused = WriteDescription(
        "connected-g722.sdp", "v=0\r\ns=x\r\nc=IN IP4 234.1.1.2\r\nm=audio 5004 RTP/AVP 9\r\n");
    EXPECT_EQ(file->Load(refused.c_str(), nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_TRUE(filter->HasReception());
    EXPECT_TRUE(filter->IsStreamDetected());
    EXPECT_EQ(ReadCurFile(file.Get()).name, address);
}

} // namespace
