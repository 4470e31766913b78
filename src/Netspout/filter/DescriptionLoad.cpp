// Load of a session description: the file read and parsed once, the stream it names opened as
// an address would be, with the framing of its payload type and the session's name for the
// title. What the description names is only ever a group or port to receive on.
#include "DatagramSourceFilter.h"

#include "AddressOptions.h"
#include "DatagramOutputPin.h"
#include "DescribedStream.h"
#include "DescriptionFile.h"
#include "SessionDescription.h"
#include "SessionDirectory.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

HRESULT DatagramSourceFilter::RefuseLoad(HRESULT hr, const char* why) {
    // A connected pin keeps the stream it delivers, as a Load of an address leaves it.
    DatagramOutputPin* pin = OutputPin();
    if (!pin)
        return E_FAIL;
    {
        CAutoLock state(pStateLock());
        if (pin->IsConnected())
            return VFW_E_ALREADY_CONNECTED;
    }
    CloseReception();
    {
        CAutoLock lock(&loadedNameLock);
        loadedName.clear();
    }
    CAutoLock access(&receptionAccess);
    std::snprintf(openRefusal, sizeof openRefusal, "%s", why);
    return hr;
}

HRESULT DatagramSourceFilter::LoadNamed(LPCOLESTR name) {
    std::wstring path;
    int media = 0;
    if (!SplitMediaChoice(name, &path, &media))
        return RefuseLoad(E_INVALIDARG, "the option \"program\" is wrong: program takes a media "
                                        "line of the session, 1 to 8");
    if (IsDescriptionFileName(path.c_str()))
        return LoadDescriptionFile(name, path.c_str(), media);
    return LoadAnnounced(name, path.c_str(), media);
}

HRESULT DatagramSourceFilter::LoadDescriptionFile(LPCOLESTR name, LPCOLESTR path, int media) {
    std::unique_ptr<std::uint8_t[]> text(new (std::nothrow) std::uint8_t[Sdp::MaxBytes]);
    if (!text)
        return E_OUTOFMEMORY;
    int length = 0;
    HRESULT hr = ReadDescriptionFile(path, text.get(), Sdp::MaxBytes, &length);
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE))
        return RefuseLoad(hr, "SDP: the description is too long");
    if (FAILED(hr))
        return RefuseLoad(hr, "the session description file could not be read");
    return LoadDescription(name, text.get(), length, media);
}

namespace {

// How long Load waits for an announcement: the announcers' interval (ffmpeg's, VLC's and
// PulseAudio's is 5 s) and a second more.
constexpr DWORD AnnouncementWaitMs = 6000;
constexpr DWORD AnnouncementPollMs = 50;

} // namespace

HRESULT DatagramSourceFilter::LoadAnnounced(LPCOLESTR name, LPCOLESTR path, int media) {
    char wanted[Sdp::MaxText];
    if (!AnnouncedSessionName(path, wanted, sizeof wanted))
        return RefuseLoad(E_INVALIDARG, "sap://NAME names no session (a name, %XX escaped)");
    std::unique_ptr<std::uint8_t[]> text(new (std::nothrow) std::uint8_t[SapMaxDescription]);
    std::unique_ptr<SessionDirectory> listener(new (std::nothrow) SessionDirectory);
    if (!text || !listener)
        return E_OUTOFMEMORY;
    int length = 0;
    bool found = false;
    {
        // A listing that already heard the session (the Network page's) answers at once.
        CAutoLock held(&directoryLock);
        found = directory && directory->CopyDescription(wanted, text.get(), &length);
    }
    HRESULT hr = found ? S_OK : listener->Open();
    if (FAILED(hr))
        return RefuseLoad(hr, "the session directory could not listen on port 9875");
    // With no lock held: the directory's worker takes only its own.
    for (const DWORD start = GetTickCount();
         !found && !(found = listener->CopyDescription(wanted, text.get(), &length)) &&
         GetTickCount() - start < AnnouncementWaitMs;)
        Sleep(AnnouncementPollMs);
    char why[ReceptionRefusalSize];
    if (!found) {
        char heard[ReceptionRefusalSize];
        listener->Names(heard, sizeof heard);
        std::snprintf(why, sizeof why, "no session named %s was announced within %lu s; heard: %s",
                      wanted, static_cast<unsigned long>(AnnouncementWaitMs / 1000),
                      heard[0] ? heard : "none");
        return RefuseLoad(VFW_E_TIMEOUT, why);
    }
    listener.reset();
    return LoadDescription(name, text.get(), length, media);
}

HRESULT DatagramSourceFilter::LoadDescription(LPCOLESTR name, const std::uint8_t* text, int length,
                                              int media) {
    std::unique_ptr<Sdp::Description> description(new (std::nothrow) Sdp::Description);
    if (!description)
        return E_OUTOFMEMORY;
    char why[ReceptionRefusalSize];
    if (!Sdp::Parse(text, length, description.get(), why, sizeof why))
        return RefuseLoad(VFW_E_INVALID_FILE_FORMAT, why);
    DescribedStream stream;
    if (!ChooseDescribedStream(*description, media, &stream, why, sizeof why))
        return RefuseLoad(VFW_E_UNSUPPORTED_STREAM, why);
    return LoadDescribed(name, description->name, stream);
}

HRESULT DatagramSourceFilter::LoadDescribed(LPCOLESTR name, const char* sessionName,
                                            const DescribedStream& stream) {
    // A group as "S@G" when the description filters its source; any sender to the port for a
    // unicast connection address, which names this machine; an IPv6 group as its text.
    char server[ipTextSize];
    if (stream.group6.IsV6()) {
        FormatIp(stream.group6, server, sizeof server);
    } else {
        char group[AddressOptions::dottedSize];
        AddressOptions::FormatDottedQuad(stream.group, group);
        if (stream.source != 0) {
            char source[AddressOptions::dottedSize];
            AddressOptions::FormatDottedQuad(stream.source, source);
            std::snprintf(server, sizeof server, "%s@%s", source, group);
        } else {
            std::snprintf(server, sizeof server, "%s", group);
        }
    }
    return OpenLoaded(name, server, stream.port, {}, stream.framing, sessionName);
}
