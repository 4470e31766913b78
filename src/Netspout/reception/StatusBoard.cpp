// The status's texts and counts and the refusal's sentence, copied whole under the board's
// lock.
#include "StatusBoard.h"

#include <cstdio>
#include <cstring>

void StatusBoard::NotePlayed(const SenderId& id) {
    CAutoLock held(&boardLock);
    FormatSender(id, playedText, sizeof playedText);
}

void StatusBoard::NoteDetectedBy(const SenderId& id) {
    CAutoLock held(&boardLock);
    FormatSender(id, playedText, sizeof playedText);
    undetectedCount = 0;
    framingRefusal[0] = '\0';
}

void StatusBoard::NoteForeign(const SenderId& id) {
    CAutoLock held(&boardLock);
    ++foreignCount;
    FormatSender(id, foreignText, sizeof foreignText);
}

void StatusBoard::NoteUndetected(const SenderId& id, const char* refusal) {
    CAutoLock held(&boardLock);
    ++undetectedCount;
    FormatSender(id, undetectedSender, sizeof undetectedSender);
    std::snprintf(framingRefusal, sizeof framingRefusal, "%s", refusal ? refusal : "");
}

void StatusBoard::NoteUnwanted(const SenderId& id) {
    CAutoLock held(&boardLock);
    ++unwantedCount;
    FormatSender(id, unwantedSender, sizeof unwantedSender);
}

void StatusBoard::NoteService(const char* name) {
    // A service name, once the SDT has named the program played, changes seldom.
    if (std::strncmp(name, workerService, sizeof workerService - 1) == 0)
        return;
    std::snprintf(workerService, sizeof workerService, "%s", name);
    CAutoLock held(&boardLock);
    std::memcpy(serviceText, workerService, sizeof serviceText);
}

void StatusBoard::NoteCodec(const char* name, int rate, int channels) {
    CAutoLock held(&boardLock);
    std::snprintf(codecText, sizeof codecText, "%s", name);
    codecRate = rate;
    codecChannels = channels;
}

void StatusBoard::NoteStream(const char* text) {
    CAutoLock held(&boardLock);
    std::snprintf(streamText, sizeof streamText, "%s", text);
}

void StatusBoard::CopyTo(ReceptionStatus* status) const {
    CAutoLock held(&boardLock);
    std::memcpy(status->stream, streamText, sizeof status->stream);
    std::memcpy(status->sender, playedText, sizeof status->sender);
    status->foreignDatagrams = foreignCount;
    std::memcpy(status->foreignSender, foreignText, sizeof status->foreignSender);
    std::memcpy(status->service, serviceText, sizeof status->service);
    std::memcpy(status->codec, codecText, sizeof status->codec);
    status->codecRate = codecRate;
    status->codecChannels = codecChannels;
}

bool StatusBoard::Refusal(bool streamDetected, const char* wanted, char* text, int size) const {
    if (!text || size <= 0)
        return false;
    text[0] = '\0';
    CAutoLock held(&boardLock);
    if (streamDetected)
        return false;
    if (undetectedCount == 0 && unwantedCount > 0 && wanted) {
        std::snprintf(text, static_cast<size_t>(size), "received %d %s from %s, which is not %s",
                      unwantedCount, unwantedCount == 1 ? "datagram" : "datagrams", unwantedSender,
                      wanted);
        return true;
    }
    if (undetectedCount == 0)
        return false;
    const char* datagrams = undetectedCount == 1 ? "datagram" : "datagrams";
    if (framingRefusal[0] != '\0')
        std::snprintf(text, static_cast<size_t>(size), "received %d %s from %s: %s",
                      undetectedCount, datagrams, undetectedSender, framingRefusal);
    else
        std::snprintf(text, static_cast<size_t>(size), "received %d %s from %s, not MPEG audio",
                      undetectedCount, datagrams, undetectedSender);
    return true;
}
