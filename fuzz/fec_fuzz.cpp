// libFuzzer target for Pro-MPEG FEC repair: media packets and row and column FEC packets in any
// mix, each datagram's lead byte choosing where it comes from (its top two bits: the media
// port, the column port, the row port), cut at lengths its bytes choose. Checked: what the
// matrix hands on reads as an RTP packet of the kept stream's payload type, no longer than it
// keeps, and a call rebuilds no more than the matrix holds.
#include "FecMatrix.h"
#include "FuzzDatagrams.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FecMatrix matrix;
    if (!matrix.IsReady())
        std::abort();
    matrix.Reset();
    std::uint32_t now = 0;
    int mediaType = -1;
    for (FuzzDatagrams cut(data, size); cut.Next();) {
        const std::uint8_t* bytes = cut.Block().get();
        const int n = cut.Length();
        now += cut.Lead() & 0x0F ? 20 : 1;
        switch (cut.Lead() >> 6) {
        case 0: {
            const Datagram media = ReadDatagram(bytes, n);
            matrix.KeepMedia(media, now);
            // The packets the matrix keeps: RTP with a payload, no longer than a cell.
            if (media.IsRtpMedia() && n > 12 && n <= FecMatrix::MaxPacket)
                mediaType = media.rtp.payloadType;
            break;
        }
        case 1:
            matrix.TakeFec(bytes, n, FecLine::Column, now);
            break;
        default:
            matrix.TakeFec(bytes, n, FecLine::Row, now);
            break;
        }
        if (matrix.RebuiltCount() < 0 || matrix.RebuiltCount() > FecMatrix::MediaCells)
            std::abort();
        for (int i = 0; i < matrix.RebuiltCount(); ++i) {
            const int length = matrix.RebuiltLength(i);
            if (length <= 12 || length > FecMatrix::MaxPacket)
                std::abort();
            const Datagram rebuilt = ReadDatagram(matrix.RebuiltData(i), length);
            if (!rebuilt.IsRtpMedia() || rebuilt.rtp.payloadType != mediaType)
                std::abort();
        }
    }
    return 0;
}
