// The recent media packets of an RTP stream and the Pro-MPEG FEC packets sent beside it: a
// media packet that is the only one missing from a row or a column is rebuilt from the others
// and that line's FEC packet, and a rebuilt one may complete another line in turn (a column's
// repair leaves one missing in a row, which its row then repairs). Bounded: the media packets
// of the last WindowBehind sequence numbers (two matrices of the largest, since a column's FEC
// packet comes while the next matrix is sent) and FecCells FEC packets of each line that still
// wait for their lines to come down to one missing. A FEC packet that names packets far from
// the stream's numbering, or has a wrong size, changes nothing. Plain code on bytes and
// millisecond ticks (which may wrap).
#pragma once

#include "Datagram.h"
#include "FecPacket.h"

#include <cstdint>
#include <memory>

class FecMatrix {
public:
    // The media packets kept, by sequence number: those up to WindowBehind behind the highest
    // (more than two matrices of the largest) and up to WindowAhead ahead of it (a FEC packet
    // may overtake the last packets of its line).
    static constexpr int MediaCells = 256;
    static constexpr int WindowAhead = 32;
    static constexpr int WindowBehind = MediaCells - WindowAhead - 1;
    // FEC packets of each line still waiting: two matrices' rows or columns.
    static constexpr int FecCells = 2 * MaxFecSide;
    // The longest media packet kept, and so the longest FEC packet used.
    static constexpr int MaxPacket = 2048;

    FecMatrix();
    FecMatrix(const FecMatrix&) = delete;
    FecMatrix& operator=(const FecMatrix&) = delete;

    // False when the buffers could not be allocated; nothing else may then be called.
    bool IsReady() const { return mediaBytes && fecBytes && rebuilt && strayBytes; }
    // Forgets every packet and every measure.
    void Reset();

    // A media packet of the stream as it came, at now; one of another SSRC or payload type
    // than those kept starts the matrix over.
    void KeepMedia(const Datagram& media, std::uint32_t now);
    // The n bytes of a datagram from line's FEC port, at now.
    void TakeFec(const std::uint8_t* data, int n, FecLine line, std::uint32_t now);

    // The media packets that the last KeepMedia or TakeFec rebuilt, whole RTP packets in the
    // order rebuilt; valid until the next call.
    int RebuiltCount() const { return rebuiltCount; }
    const std::uint8_t* RebuiltData(int i) const;
    int RebuiltLength(int i) const;

    // Whether FEC packets of line came, and the longest one came after the first of the
    // packets it protects, over the last FecCells of them: how long a repair by that line
    // needs the stream held back.
    bool Sends(FecLine line) const { return waits[Index(line)].count > 0; }
    std::uint32_t WaitMs(FecLine line) const;

private:
    struct Cell {
        bool present;
        bool rebuilt;
        std::uint16_t sequence;
        int length;
        std::uint32_t arrival;
    };
    struct WaitingFec {
        bool used;
        FecPacket packet; // its payload in fecBytes
        std::uint32_t arrival;
    };
    struct Waits {
        std::uint32_t ms[FecCells];
        int count;
        int next;
    };

    static int Index(FecLine line) { return line == FecLine::Row ? 1 : 0; }
    std::uint8_t* CellBytes(std::uint16_t sequence) const;
    Cell& CellOf(std::uint16_t sequence) { return cells[sequence % MediaCells]; }
    bool Has(std::uint16_t sequence) const;
    bool InWindow(std::uint16_t sequence) const;
    bool SetInWindow(const FecPacket& fec) const;
    void ClearMedia();
    void NoteWait(const FecPacket& fec, std::uint32_t now);
    // Repairs what fec's line can, then what each rebuilt packet's other lines can. False when
    // the line still misses more than one packet (fec is worth keeping).
    bool RepairFrom(const FecPacket& fec, std::uint32_t now);
    // -1 when none of fec's packets is missing, -2 when more than one is, else the missing one.
    long MissingOf(const FecPacket& fec) const;
    bool Rebuild(const FecPacket& fec, std::uint16_t missing, std::uint32_t now);
    void Keep(const FecPacket& fec, FecLine line, std::uint32_t now);
    // The waiting FEC packets whose lines hold sequence, tried again.
    void RetryAround(std::uint16_t sequence, std::uint32_t now);

    std::unique_ptr<std::uint8_t[]> mediaBytes;
    Cell cells[MediaCells] = {};
    bool started = false;
    std::uint16_t highest = 0;
    std::uint32_t ssrc = 0;
    int payloadType = -1;
    // A packet far behind the window: a stray, unless the next one follows it; kept aside.
    bool strayed = false;
    std::uint16_t strayNext = 0;
    std::unique_ptr<std::uint8_t[]> strayBytes;
    Cell stray = {};

    std::unique_ptr<std::uint8_t[]> fecBytes;
    WaitingFec waiting[2][FecCells] = {};
    Waits waits[2] = {};

    // Sequence numbers rebuilt by the current call, and those whose other lines are still to
    // be tried.
    std::unique_ptr<std::uint16_t[]> rebuilt;
    int rebuiltCount = 0;
    std::uint16_t pending[MediaCells] = {};
    int pendingCount = 0;
};
