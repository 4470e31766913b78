// libFuzzer target for the session description reader and the choice of its stream: any text,
// in a heap block of exactly its size. Checked: every text kept is terminated within its field,
// counts stay within their bounds, a stream chosen names only a port and a multicast group (or
// none) with its source, and every refusal says it is the description's.
#include "DescribedStream.h"
#include "SessionDescription.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void CheckText(const char* text, std::size_t size) {
    if (!std::memchr(text, '\0', size))
        std::abort();
}

void CheckChoice(const Sdp::Description& d, int media) {
    DescribedStream stream;
    char why[256];
    if (!ChooseDescribedStream(d, media, &stream, why, sizeof why)) {
        if (std::strncmp(why, "SDP: ", 5) != 0)
            std::abort();
        return;
    }
    if (stream.group6.IsV6() && (!IsMulticast(stream.group6) || stream.group != 0))
        std::abort();
    const bool group = (stream.group >> 28) == 0xE;
    if (stream.port < 1 || stream.port > 65535 || (stream.group != 0 && !group) ||
        (stream.source != 0 && !group))
        std::abort();
    CheckText(stream.codec, sizeof stream.codec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<std::uint8_t[]> text(new std::uint8_t[size ? size : 1]);
    std::memcpy(text.get(), data, size);
    static Sdp::Description d;
    char why[256];
    if (!Sdp::Parse(text.get(), static_cast<int>(size), &d, why, sizeof why)) {
        if (std::strncmp(why, "SDP: ", 5) != 0)
            std::abort();
        return 0;
    }
    CheckText(d.name, sizeof d.name);
    CheckText(d.info, sizeof d.info);
    CheckText(d.origin, sizeof d.origin);
    if (d.mediaCount < 0 || d.mediaCount > Sdp::MaxMedia)
        std::abort();
    for (int i = 0; i < d.mediaCount; ++i) {
        const Sdp::Media& m = d.media[i];
        if (m.formatCount > Sdp::MaxFormats || m.mapCount > Sdp::MaxFormats)
            std::abort();
        CheckText(m.fmtp, sizeof m.fmtp);
        for (int k = 0; k < m.mapCount; ++k)
            CheckText(m.maps[k].encoding, sizeof m.maps[k].encoding);
    }
    for (int media = 0; media <= d.mediaCount; ++media)
        CheckChoice(d, media);
    return 0;
}
