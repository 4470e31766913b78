// Joining a stream at any datagram: what the intake finds when a listener's first datagram is
// any one of a continuous cut of the stream. Plain code on bytes, no COM.
#pragma once

#include "AdtsHeader.h"
#include "StreamIntake.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace netspout_test {

// A free-format frame's length without padding: the distance from its header at to the next
// header of its stream; 0 when there is none.
inline int FreeFormatLength(const std::vector<uint8_t>& stream, size_t at) {
    for (size_t next = at + 16; next + 4 <= stream.size(); ++next)
        if (IsSameStream(&stream[at], &stream[next]))
            return static_cast<int>(next - at) - PaddingBytes(&stream[at]);
    return 0;
}

// Where every frame of a stream that starts with a frame begins; a free-format stream's frames
// are as long as its first frame.
inline std::set<size_t> FrameStarts(const std::vector<uint8_t>& stream) {
    std::set<size_t> starts;
    int freeLength = 0;
    for (size_t at = 0; at + 4 <= stream.size();) {
        int length = IsFrameSync(&stream[at]) ? FrameLength(&stream[at]) : -1;
        if (length == 0) {
            if (freeLength == 0)
                freeLength = FreeFormatLength(stream, at);
            length = freeLength > 0 ? freeLength + PaddingBytes(&stream[at]) : 0;
        }
        if (length <= 0)
            break;
        starts.insert(at);
        at += static_cast<size_t>(length);
    }
    return starts;
}

// Where every ADTS frame of a stream that starts with one begins.
inline std::set<size_t> AdtsFrameStarts(const std::vector<uint8_t>& stream) {
    std::set<size_t> starts;
    for (size_t at = 0; at + AdtsHeaderSize <= stream.size();) {
        const int length = IsAdtsSync(&stream[at]) ? AdtsFrameLength(&stream[at]) : -1;
        if (length <= 0)
            break;
        starts.insert(at);
        at += static_cast<size_t>(length);
    }
    return starts;
}

struct JoinResult {
    int joins = 0;         // datagram positions tried
    int wrong = 0;         // detected at a position that is no frame start
    int undetected = 0;    // nothing detected before the stream ran out
    int mostDatagrams = 0; // datagrams taken until detection, at worst
    std::string firstProblem;
};

// Joins the stream cut into datagrams of size bytes at every datagram up to until (bytes from
// the start), each with a fresh intake; a join is right when the header it finds starts a frame
// of the stream (one of starts) of the stream's kind: MPEG audio with that header, or AAC.
inline JoinResult JoinEverywhere(const std::vector<uint8_t>& stream, size_t size,
                                 const std::set<size_t>& starts, bool aac,
                                 size_t until = SIZE_MAX) {
    JoinResult result;
    StreamIntake intake;
    for (size_t first = 0; first + 8192 < stream.size() && first < until; first += size) {
        ++result.joins;
        intake.Reset();
        bool found = false;
        int taken = 0;
        for (size_t at = first; at < stream.size() && taken < 16; at += size) {
            const size_t n = std::min(size, stream.size() - at);
            ++taken;
            if (!intake.Detect(ReadDatagram(&stream[at], static_cast<int>(n))))
                continue;
            size_t queued = 0;
            for (int i = 0; i < intake.PieceCount(); ++i)
                queued += static_cast<size_t>(intake.PieceLength(i));
            const size_t header = at + n - queued;
            const bool right =
                queued <= at + n && starts.count(header) == 1 && intake.IsAac() == aac &&
                (aac || std::equal(intake.Header(), intake.Header() + 4, &stream[header]));
            if (!right) {
                ++result.wrong;
                if (result.firstProblem.empty())
                    result.firstProblem =
                        "join at " + std::to_string(first) + " found " + std::to_string(header);
            }
            found = true;
            break;
        }
        if (!found) {
            ++result.undetected;
            if (result.firstProblem.empty())
                result.firstProblem = "join at " + std::to_string(first) + " found nothing";
        }
        result.mostDatagrams = std::max(result.mostDatagrams, taken);
    }
    return result;
}

inline JoinResult JoinEverywhere(const std::vector<uint8_t>& stream, size_t size) {
    return JoinEverywhere(stream, size, FrameStarts(stream), false);
}

} // namespace netspout_test
