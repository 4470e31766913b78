// What a reception's status and refusal tell of its senders: the played sender, the foreign
// datagrams, what was received before the stream was detected, the service name and the
// stream's format.
//
// Threads: the receive worker alone writes (the Note calls); the status calls copy it from any
// thread. boardLock is held only to write or copy the texts and counts: a leaf lock, taken
// after the filter's receptionAccess by the status calls and alone by the worker.
#pragma once

#include <windows.h>

#include "IReceptionOptions.h"
#include "OneSenderRule.h"
#include "wxutil.h"

class StatusBoard {
public:
    // The worker's notes.
    // id is the played sender (it revealed the stream, or took the place of a silent one).
    void NotePlayed(const SenderId& id);
    // The stream was detected in a datagram of id: it is played, and nothing is refused.
    void NoteDetectedBy(const SenderId& id);
    // A datagram of id, not the played sender's: counted, never queued.
    void NoteForeign(const SenderId& id);
    // A datagram of id taken while no stream is detected, and what the framing found in it
    // (null or "": nothing to tell).
    void NoteUndetected(const SenderId& id, const char* refusal);
    // A datagram of id, from neither the unicast server nor the source that the address names:
    // never taken, only told when nothing else was received.
    void NoteUnwanted(const SenderId& id);
    // The transport stream's service name after a datagram ("" none); the lock is taken only
    // when it changes.
    void NoteService(const char* name);
    // The stream played: its codec's name (MpegCodecName, AacCodecName), and the rate and
    // channels it decodes to.
    void NoteCodec(const char* name, int rate, int channels);
    // The detected stream's format as the status tells it ("" for none).
    void NoteStream(const char* text);

    // Any thread.
    // The played and foreign senders, the foreign count, the service name and the codec into
    // status.
    void CopyTo(ReceptionStatus* status) const;
    // What was received and why it is not played (IReceptionOptions::GetRefusal): false and
    // "" when nothing was received, or once the stream is detected. wanted names the only
    // sender taken ("the server 192.0.2.7"), for datagrams that came from another one.
    bool Refusal(bool streamDetected, const char* wanted, char* text, int size) const;

private:
    mutable CCritSec boardLock;
    char playedText[ReceptionSenderSize] = "";
    char foreignText[ReceptionSenderSize] = "";
    int foreignCount = 0;
    // Datagrams taken while no stream was detected, their last sender, and what the framing
    // found in them.
    int undetectedCount = 0;
    char undetectedSender[ReceptionSenderSize] = "";
    char framingRefusal[ReceptionRefusalSize] = "";
    // Datagrams from a sender the address does not take, and the last one's sender.
    int unwantedCount = 0;
    char unwantedSender[ReceptionSenderSize] = "";
    char serviceText[ReceptionServiceSize] = "";
    char codecText[ReceptionCodecSize] = "";
    int codecRate = 0;
    int codecChannels = 0;
    char streamText[ReceptionStreamSize] = "";
    // The worker's own copy of serviceText, to see a change without the lock.
    char workerService[ReceptionServiceSize] = "";
};
